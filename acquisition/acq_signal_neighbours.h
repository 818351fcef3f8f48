// The acquisition's answers to what the signals ask of it (signals/acquisition_neighbours.h):
// the data strategies come from the board family's acquisition interface and a stop request goes
// to the acquisition status, each while the family's object exists. Installed at start-up.
#pragma once
#include <cstdint>
#include <memory>

#include "signals/acquisition_neighbours.h"

class cAcqSignalNeighbours final : public cAcquisitionNeighbours {
 public:
  std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware) override;
  void RequestStop() override;
  int32_t FixedDigitalDepth() override;
};
