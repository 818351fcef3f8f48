/*
 * Each getter picks one entry of the loaded calibration block, and the level and hysteresis
 * getters choose it by live state: the trigger control's hysteresis setting and the gain range of
 * the input's front end. Both are read afresh at each use, so an answer goes stale when either
 * changes. The positive and negative level getters share Equation, which settles the external
 * trigger first, then the mean mode, then the channel's own path.
 */
#include "families/kandor/kandor_cal_values.h"

#include <algorithm>

#include "families/kandor/kandor_cal_block.h"
#include "families/kandor/kandor_front_end.h"
#include "families/kandor/kandor_hw_obj.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "trigger/drivers/krn_reg_port.h"

namespace Kandor {

namespace kandor_cal_values {
// The trigger control whose value is the hysteresis index.
constexpr int32_t kHysteresisControl = 6;
constexpr int32_t kMeanMode = 2;
constexpr int32_t kAcCoupling = 1, kHfReject = 2, kLfReject = 3;

// Which of an input's three hysteresis codes applies, by gain range and hysteresis index, and
// the trigger output amplitude by gain range.
constexpr int32_t kHystValueIndex[kGainRanges][2] = {{2, 2}, {0, 2}, {0, 1}};
constexpr int32_t kTrigOutputAmplitude[kGainRanges] = {1, 1, 5};

// Element 0 of a stored pair is the offset and element 1 the gain.
sLevelCal Level(const sPackedF64 (&record)[2]) { return {record[0], record[1]}; }

int32_t HysteresisIndex() {
  return GetControlInt(kGroupTrigger, kHysteresisControl) != 0 ? 1 : 0;
}

// The gain range the input's front end is in now (0 without a Kandor front end).
int32_t GainRangeOf(int32_t input) {
  const cKandorFrontEnd* fe = KandorFrontEnd(input);
  // A range past the last reads as the last and a negative one as 0, which keeps the table lookups
  // in bounds.
  return fe ? std::clamp(fe->GetPathState().gainRange, 0, kGainRanges - 1) : 0;
}

const sKandorTrigPathCal* PathOf(int32_t source, int32_t coupling) {
  if (source < 0 || source >= kCalChannels) return nullptr;
  return &KandorCalBlock().trigPath[source][CouplingClass(coupling)];
}

sLevelCal Equation(int32_t source, int32_t mode, int32_t coupling, int32_t main, bool positive) {
  const sKandorCalBlock& b = KandorCalBlock();
  // This test comes first because source 36 has no channel path, and PathOf would answer null for
  // it.
  if (source == kExtTriggerSource) return Level(positive ? b.auxPath[0].posLev[0] : b.auxPath[0].negLev[0]);
  // The sign is dropped here, so in mean mode the positive and negative getters give the same
  // equation.
  if (mode == kMeanMode) return GetTrigLevelCalMean(coupling, source, main);
  const sKandorTrigPathCal* path = PathOf(source, coupling);
  if (!path) return {};
  const int32_t h = HysteresisIndex();
  if (positive) return Level(main ? path->posLev[h] : path->posSupLev[h]);
  return Level(main ? path->negLev[h] : path->negSupLev[h]);
}
}  // namespace kandor_cal_values

int32_t GetOscTuneCal1() {
  const sKandorCalBlock& b = KandorCalBlock();
  // Where both chips are present the logic trigger's tune wins.
  if (gKandorLogicTrigIF) return b.ltOscTune;
  if (g_pKrnRegPort) return b.krn.osc1Tune;
  return kDefaultOscTune;
}

int32_t GetOscTuneCal2() { return g_pKrnRegPort ? KandorCalBlock().krn.osc2Tune : kDefaultOscTune; }

int32_t CouplingClass(int32_t coupling) {
  using namespace kandor_cal_values;
  if (coupling == kAcCoupling || coupling == kLfReject) return 1;
  if (coupling == kHfReject) return 2;
  return 0;
}

sLevelCal GetTrigLevelCalPos(int32_t source, int32_t mode, int32_t coupling, int32_t main) {
  return kandor_cal_values::Equation(source, mode, coupling, main, true);
}

sLevelCal GetTrigLevelCalNeg(int32_t source, int32_t mode, int32_t coupling, int32_t main) {
  return kandor_cal_values::Equation(source, mode, coupling, main, false);
}

sLevelCal GetTrigLevelCalMean(int32_t coupling, int32_t source, int32_t main) {
  using namespace kandor_cal_values;
  const sKandorTrigPathCal* path = PathOf(source, coupling);
  if (!path) return {};
  const int32_t h = HysteresisIndex();
  sLevelCal pos = Level(main ? path->posLev[h] : path->posSupLev[h]);
  const sLevelCal neg = Level(main ? path->negLev[h] : path->negSupLev[h]);
  // Offsets of 2000 and 2100 give 2050; the gain stays the positive equation's.
  pos.offset = 0.5 * (pos.offset + neg.offset);
  return pos;
}

int32_t GetTrigHystCalCode(int32_t input) {
  using namespace kandor_cal_values;
  if (input < 0 || input >= kCalChannels) return 0;
  // In gain range 2, index 0 picks value 0 and index 1 picks value 1; in range 0 both indices pick
  // value 2.
  const int32_t value = kHystValueIndex[GainRangeOf(input)][HysteresisIndex()];
  return KandorCalBlock().edgeTrigHyst[input][value];
}

int32_t GetTrigOutputAmplitude(int32_t input) {
  return kandor_cal_values::kTrigOutputAmplitude[kandor_cal_values::GainRangeOf(input)];
}

float GetAuxTrigSkewCal() { return KandorCalBlock().auxTrigSkew; }

double GetLogicNullThreshCal(int32_t index) {
  // The index is checked before the array is read, so another index never reaches it.
  return index == 0 || index == 1 ? static_cast<double>(KandorCalBlock().nullThreshVolts[index])
                                  : 0.0;
}

}  // namespace Kandor
