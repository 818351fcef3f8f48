#include "sim/roll_ring.h"

#include <algorithm>
#include <cmath>

namespace sim {

cSimAcquisition::sSegment RollingSegment(const cSimAcquisition::sChipLink& chip,
                                         uint64_t acquisition, uint64_t runStartNs,
                                         uint64_t sinceStartNs) {
  cSimAcquisition::sSegment s;
  s.valid = true;
  s.rolling = true;
  s.acquisition = acquisition;
  s.log2 = std::clamp(chip.writeLog2, 10, 40);
  s.sampleNs = chip.SampleNs();
  s.triggerAddress = chip.FirstAddress();
  s.triggerFractionNs = 0;
  s.crossingNs = runStartNs;
  s.crossingFractionNs = 0;
  // The sample at the run's start is the first written (at the chip's first address): n samples
  // later the n-th.
  s.postSamples = static_cast<uint64_t>(std::floor(static_cast<double>(sinceStartNs) / s.sampleNs));
  s.firstIndex = 0;
  return s;
}

}  // namespace sim
