/*
 * Calibrates each input's AD5532 chip in two stages: a halving search for the offset code that
 * brings the node to its target voltage, then a straight-line fit of node volts over five test DAC
 * codes. CalibrateChip stores the results only after both stages succeed, so a failure keeps the
 * old values. Run then resets the chip and reapplies the input's settings, because calibration
 * leaves it on test codes.
 */
#include "families/velmar/velmar_fedac_cal.h"

#include <cmath>
#include <cstdio>

#include "acquisition/dac.h"
#include "acquisition/meas_adc.h"
#include "acquisition/scope_timer.h"
#include "calibration/numeric/poly_fit.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_hw_obj.h"

namespace Velmar {

namespace {

constexpr double kFeDacSettleSeconds = 25e-6;
constexpr int32_t kFeDacMidCode = 8192;
// The offset search: from the default code in halving steps, the last pass at step 0.
constexpr int32_t kFeDacFirstOffsetStep = 4096;
constexpr double kFeDacNoErrorYet = 1e9;
// The line: five test DAC codes 4096 + i x 1638.4.
constexpr int32_t kFeDacLinePoints = 5;
constexpr double kFeDacFirstLineCode = 4096, kFeDacLineCodeStep = 1638.4;
constexpr int32_t kFeDacLineOrder = 1;

}  // namespace

cVelmarFEDACCal::cVelmarFEDACCal() : cCal(kVelmarChannels * kValuesPerChannel, "FrntEnd DAC") {}

// ftEndDac[0] holds the volts at code 0 and ftEndDac[1] the volts per code, the order in which
// CalibrateChip stores its fit.
void cVelmarFEDACCal::SetChannelDefaults(sVelmarVertChanCal& cal) {
  cal.fedacOffset = kDefaultOffsetCode;
  cal.ftEndDac[0] = kDefaultLineZero;
  cal.ftEndDac[1] = kDefaultLineSlope;
}

// The 0.0 returned without an ADC lies 0.5 V from the target, over the 0.05 V limit, so
// CalibrateChip then fails and stores nothing.
double cVelmarFEDACCal::MeasureNode(int32_t channel) {
  cHSMeasAdc* adc = g_pVelmarHwObj ? g_pVelmarHwObj->MeasAdc() : nullptr;
  return adc ? adc->MeasureAvg(kNodeInput, static_cast<uint32_t>(channel)) : 0.0;
}

sFeDacOffsetSearch SearchFeDacOffset(cAD5532Dac& chip, double target,
                                     const std::function<double()>& readNode) {
  sFeDacOffsetSearch s;
  int32_t code = cVelmarFEDACCal::kDefaultOffsetCode;
  s.best = code;
  s.bestError = kFeDacNoErrorYet;
  // After step 1 comes 0, which still measures the last code reached, and then -1, which ends the
  // loop.
  for (int32_t step = kFeDacFirstOffsetStep; step >= 0; step = step > 0 ? step / 2 : -1) {
    chip.WriteOffset(code);
    g_ScopeTimerTable.Delay(kFeDacSettleSeconds);
    readNode();  // the first reading after a change is not kept
    const double r = readNode();
    if (std::fabs(r - target) < s.bestError) {
      s.bestError = std::fabs(r - target);
      s.best = code;
    }
    (r > target ? s.above : s.atOrBelow) = true;
    // From 9557 a reading above the target leads to 13653, and one at or below it to 5461.
    code += r > target ? step : -step;
    if (code < 0) code = 0;
    if (code > cAD5532Dac::kMaxCode) code = cAD5532Dac::kMaxCode;
  }
  return s;
}

bool FitFeDacLine(cAD5532Dac& chip, int32_t testDac, const std::function<double()>& readNode,
                  double line[2]) {
  double codes[kFeDacLinePoints], volts[kFeDacLinePoints];
  for (int32_t i = 0; i < kFeDacLinePoints; ++i) {
    // The codes are cut to whole numbers before they enter the fit, so it uses the values written
    // to the chip: 4096, 5734, 7372, 9011 and 10649.
    codes[i] = static_cast<int32_t>(kFeDacFirstLineCode + i * kFeDacLineCodeStep);
    chip.WriteChannel(testDac, static_cast<int32_t>(codes[i]));
    g_ScopeTimerTable.Delay(kFeDacSettleSeconds);
    volts[i] = readNode();
  }
  return PolyFitLeastSquares(codes, volts, kFeDacLinePoints, kFeDacLineOrder, line) != 0;
}

int32_t cVelmarFEDACCal::CalibrateChip(cAD5532Dac& chip, sVelmarVertChanCal& cal, int32_t channel,
                                       const std::function<double()>& readNode) {
  chip.ResetCodeCache();
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) chip.WriteChannel(c, kFeDacMidCode);
  const sFeDacOffsetSearch search = SearchFeDacOffset(chip, kNodeTarget, readNode);
  const int32_t best = search.best;
  const double bestError = search.bestError;
  CalLogPrintf("Offset Dac Chan %d : 0x%x", channel + 1, static_cast<unsigned>(best));
  // The search stops on its last code, which need not be the best one, so the best is written
  // again before the line is measured on top of it.
  chip.WriteOffset(best);
  g_ScopeTimerTable.Delay(kFeDacSettleSeconds);
  if (bestError > kMostNodeError) {
    CalLogPrintf("Offset Dac Chan %d : node %f V from %f V", channel + 1, bestError, kNodeTarget);
    return kCalFailed;
  }
  double line[kFeDacLineOrder + 1] = {};
  // The negated test rejects a NaN slope as well as a zero or negative one.
  if (!FitFeDacLine(chip, kTestDac, readNode, line) || !(line[1] > 0)) {
    CalLogPrintf("Front End Dac Chan %d : no line", channel + 1);
    return kCalFailed;
  }
  cal.fedacOffset = best;
  cal.ftEndDac[0] = line[0];
  cal.ftEndDac[1] = line[1];
  return kCalPassed;
}

int32_t cVelmarFEDACCal::Run(int32_t /*channel*/) {
  int32_t result = kCalPassed;
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    cVelmarFrontEnd* fe = CalFrontEnd(c);
    cAD5532Dac* chip = fe && fe->Hw().dacs ? fe->Hw().dacs->Chip() : nullptr;
    // A missing chip or calibration block fails the whole step, but the remaining inputs are still
    // calibrated.
    if (!chip || !fe->Hw().block) {
      result = kCalFailed;
      continue;
    }
    if (CalibrateChip(*chip, fe->Hw().block->vert[c], c, [c] { return MeasureNode(c); }) !=
        kCalPassed)
      result = kCalFailed;
    // The chip afresh with the stored offset (the new one, or the old one after a failure),
    // then the input's settings again.
    fe->ResetChannelDacs();
    fe->ReapplyAll();
  }
  return result;
}

void cVelmarFEDACCal::SetDefaults(int32_t /*channel*/) {
  for (int32_t c = 0; c < kVelmarChannels; ++c)
    if (cVelmarFrontEnd* fe = CalFrontEnd(c); fe && fe->Hw().block)
      SetChannelDefaults(fe->Hw().block->vert[c]);
}

void cVelmarFEDACCal::NameValues(int32_t first) {
  static const char* const kFormats[kValuesPerChannel] = {
      "Chan %d:FEDAC Ofst Code", "Chan %d:FEDAC Gain", "Chan %d:FEDAC Offset"};
  char name[kNameBytes];
  for (int32_t c = 0; c < kVelmarChannels; ++c)
    for (int32_t k = 0; k < kValuesPerChannel; ++k) {
      std::snprintf(name, sizeof name, kFormats[k], c);
      // Each input takes three slots in a row: the second value of input 2 lands at first + 7.
      SetValueName(first + c * kValuesPerChannel + k, name);
    }
}

void cVelmarFEDACCal::RecordValues(int32_t first) {
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    cVelmarFrontEnd* fe = CalFrontEnd(c);
    if (!fe || !fe->Hw().block) continue;
    const sVelmarVertChanCal& v = fe->Hw().block->vert[c];
    RecordValue(first + c * kValuesPerChannel, v.fedacOffset);
    // The slope goes before the zero point, against the array order, to match the Gain and Offset
    // names set in NameValues.
    RecordValue(first + c * kValuesPerChannel + 1, v.ftEndDac[1]);
    RecordValue(first + c * kValuesPerChannel + 2, v.ftEndDac[0]);
  }
}

cVelmarFEDACCal& VelmarFEDACCal() {
  static cVelmarFEDACCal step;
  return step;
}

}  // namespace Velmar
