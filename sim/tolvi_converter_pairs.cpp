/*
 * Works out the input of each converter from the output enables, first converter by converter and
 * then pair by pair to find interleaving. The overload taking the ports gathers the enables and
 * hands them to the other, so both follow the same rules.
 */
#include "sim/tolvi_converter_pairs.h"

#include "sim/pellow_ports.h"

namespace sim {

std::array<sConverterFeed, kTolviConverters> TolviConverterFeeds(const tOutputEnables& enabled,
                                                                 int32_t pellowRevision) {
  std::array<sConverterFeed, kTolviConverters> feeds{};
  for (int32_t n = 0; n < kTolviConverters; ++n) {
    // Converter 3, for instance, takes output 1 and has partner channel 2; its own channel wins
    // when both have that output on.
    const int32_t output = n & 1, partner = n ^ 1;
    sConverterFeed& f = feeds[static_cast<size_t>(n)];
    if (enabled[static_cast<size_t>(n)][static_cast<size_t>(output)])
      f.input = n;
    else if (enabled[static_cast<size_t>(partner)][static_cast<size_t>(output)])
      f.input = partner;
    else
      continue;
    f.inverted = output == 0 && pellowRevision < kTolviUprightOutputRevision;
  }
  // A pair on one channel interleaves: its odd converter samples between the even one's samples.
  for (int32_t even = 0; even < kTolviConverters; even += 2) {
    sConverterFeed& odd = feeds[static_cast<size_t>(even + 1)];
    // Two idle converters both hold -1 and would compare equal, hence the test for a real input.
    odd.halfSampleLate = odd.input >= 0 && odd.input == feeds[static_cast<size_t>(even)].input;
  }
  return feeds;
}

std::array<sConverterFeed, kTolviConverters> TolviConverterFeeds(const cPellowPorts& pellow,
                                                                 int32_t pellowRevision) {
  tOutputEnables enabled{};
  for (int32_t c = 0; c < kTolviConverters; ++c)
    for (int32_t j = 0; j < 2; ++j)
      enabled[static_cast<size_t>(c)][static_cast<size_t>(j)] = pellow.OutputEnabled(c, j);
  return TolviConverterFeeds(enabled, pellowRevision);
}

}  // namespace sim
