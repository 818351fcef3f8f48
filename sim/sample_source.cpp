#include "sim/sample_source.h"

namespace sim {

uint8_t cPatternSource::Code(int32_t channel, uint64_t, int64_t index, double) const {
  const int64_t v = int64_t{p_.first} + index * p_.step + int64_t{channel} * p_.channelStep;
  return static_cast<uint8_t>(v & 0xFF);
}

}  // namespace sim
