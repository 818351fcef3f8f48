/*
 * Resets one rate's part of a channel record in memory and splits a time delay into two register
 * values, without touching a chip. The defaults come from the shared Ostrel radix and the Velmar
 * DAC constants, so the result still has to be programmed by whoever calls. The two rates use
 * separate members, and a call for one leaves the other's as they were.
 */
#include "families/tolvi/tolvi_ostrel_cal_data.h"

#include <algorithm>
#include <iterator>

#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"

namespace Tolvi {

namespace tolvi_ostrel_cal_data {

using Velmar::cVelmarOstrelCalMgr;

// N is deduced from the array, so one loop serves both the 20 GSa/s and the longer 40 GSa/s slice
// arrays.
template <size_t N>
void DefaultWeights(sTolviSliceWeights (&weights)[N]) {
  for (sTolviSliceWeights& w : weights) {
    std::copy(std::begin(kOstrelDefaultRadix.weight), std::end(kOstrelDefaultRadix.weight),
              w.weight);
    w.offset = kOstrelDefaultRadix.offset;
  }
}

template <size_t N>
void DefaultSliceDacs(int32_t (&dacs)[N][2]) {
  for (auto& d : dacs) {
    d[0] = cVelmarOstrelCalMgr::kDefaultSliceGainDac;
    d[1] = cVelmarOstrelCalMgr::kDefaultSliceOffsetDac;
  }
}

}  // namespace tolvi_ostrel_cal_data

int32_t SetTolviAdcDefaults(sTolviChannelCal& cal, int32_t is40, int32_t withFrontEnd,
                            int32_t calLoaded) {
  using namespace tolvi_ostrel_cal_data;
  constexpr int32_t kGroupDac = cVelmarOstrelCalMgr::kDefaultGroupDac;
  if (is40) {
    std::fill(std::begin(cal.globalGainDac40), std::end(cal.globalGainDac40), kGroupDac);
    cal.globalGainDac40A = cal.globalGainDac40B = kGroupDac;
    DefaultSliceDacs(cal.sliceDac40);
    cal.is12Bit40 = 0;
    DefaultWeights(cal.sliceWeights40);
    std::fill(std::begin(cal.mainTimingVern40), std::end(cal.mainTimingVern40), 0);
    std::fill(std::begin(cal.minorTimingVern40), std::end(cal.minorTimingVern40), 0);
    std::fill(std::begin(cal.absTimeDelay), std::end(cal.absTimeDelay), kTolviMidTimeDelay);
    std::fill(std::begin(cal.absTimeDelay20), std::end(cal.absTimeDelay20), kTolviMidTimeDelay);
    return kTolviMidTimeDelay;
  }
  std::fill(std::begin(cal.globalGainDac), std::end(cal.globalGainDac), kGroupDac);
  cal.globalGainDacSingle = kGroupDac;
  DefaultSliceDacs(cal.sliceDac);
  cal.is12Bit = 0;
  DefaultWeights(cal.sliceWeights);
  std::fill(std::begin(cal.mainTimingVern), std::end(cal.mainTimingVern), 0);
  std::fill(std::begin(cal.minorTimingVern), std::end(cal.minorTimingVern), 0);
  // Values that came with a stored block survive a reset: with withFrontEnd 1 and calLoaded 1
  // these three arrays stay as loaded.
  if (withFrontEnd && !calLoaded)
    for (int32_t half = 0; half < 2; ++half) {
      cal.peakingDacs[half] = cVelmarOstrelCalMgr::kDefaultTiming[0];
      cal.thermalTail[half] = cVelmarOstrelCalMgr::kDefaultTiming[1];
      cal.termAdj[half] = cVelmarOstrelCalMgr::kDefaultTiming[2];
    }
  std::fill(std::begin(cal.bist), std::end(cal.bist), uint8_t{0});
  return 0;
}

// At most one field is nonzero and neither exceeds 127: 0 gives (127, 0), 127 gives (0, 0) and 254
// gives (0, 127).
bool SplitTimeDelay(int32_t d, int32_t* early, int32_t* late) {
  if (d < 0 || d > kTolviMaxTimeDelay) return false;
  *early = d <= kTolviMidTimeDelay ? kTolviMidTimeDelay - d : 0;
  *late = d <= kTolviMidTimeDelay ? 0 : d - kTolviMidTimeDelay;
  return true;
}

}  // namespace Tolvi
