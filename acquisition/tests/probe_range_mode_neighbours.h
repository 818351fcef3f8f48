// The acquisition loop's neighbours as a front-end test wants them: every probe reports the range
// mode the test gives (0: no offset control of its own).
#pragma once
#include <cstdint>

#include "acquisition/acq_neighbours.h"

namespace acqtest {

class cProbeRangeModeNeighbours : public cAcqLoopNeighbours {
 public:
  explicit cProbeRangeModeNeighbours(int32_t mode) : mode_(mode) {}
  int32_t ProbeRangeMode(int32_t) override { return mode_; }

 private:
  int32_t mode_;
};

}  // namespace acqtest
