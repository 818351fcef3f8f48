// What the signals ask of the acquisition: the board family's data strategy for the buffers of
// an acquired channel, and a stop of the running acquisition when a long analysis is given up.
// The acquisition installs its answers at start-up; until then there is no family strategy (the
// record is read as stored) and there is no acquisition to stop.
#pragma once
#include <cstdint>
#include <memory>

class cDataStrategy;

class cAcquisitionNeighbours {
 public:
  virtual ~cAcquisitionNeighbours() = default;
  // A new data strategy of the board family for the caller to own: 1 the hardware data path of
  // acquired signals, 0 the software reducer of stored signals. Null without a family.
  virtual std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware);
  // Asks the acquisition to stop before its next cycle.
  virtual void RequestStop() {}
  // The fixed digital depth of the acquisition interface: the most points a function signal
  // keeps a copy of in its own source slots.
  static constexpr int32_t kDefaultFixedDigitalDepth = 8192;
  virtual int32_t FixedDigitalDepth() { return kDefaultFixedDigitalDepth; }
};
cAcquisitionNeighbours& AcquisitionNeighbours();                                  // never null
void InstallAcquisitionNeighbours(std::unique_ptr<cAcquisitionNeighbours> impl);  // null: defaults
