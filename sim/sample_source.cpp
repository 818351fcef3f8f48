/*
 * Codes come straight from index and channel, with no state kept between calls.
 */
#include "sim/sample_source.h"

namespace sim {

void cSampleSource::Codes(int32_t channel, const sSampleAt* at, size_t n, uint8_t* out) const {
  for (size_t i = 0; i < n; ++i) out[i] = Code(channel, at[i]);
}

uint8_t cPatternSource::Code(int32_t channel, const sSampleAt& at) const {
  const int64_t v = int64_t{p_.first} + at.index * p_.step + int64_t{channel} * p_.channelStep;
  // Negative sums wrap too: -1 gives 255.
  return static_cast<uint8_t>(v & 0xFF);
}

}  // namespace sim
