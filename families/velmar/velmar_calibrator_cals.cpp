/*
 * Works out the calibrator's zero in two steps that share a result. The main step measures, on
 * input 0, the offset code that centres the input and the mean converter code read there; the
 * reference step then sweeps the calibrator's level DAC on its own channel and solves for the DAC
 * code that gives that same mean. The Run methods find the drivers and hand them to
 * MeasureZeroPoint and FitCalibratorZero. The main step has to run first, because its zero point
 * and centre code live in its static step object and are both 0 until then. The answer ends up in
 * calibratorDcLevel[0] of the block.
 */
#include "families/velmar/velmar_calibrator_cals.h"

#include <vector>

#include "acquisition/calibrator.h"
#include "calibration/numeric/poly_fit.h"
#include "core/number_format.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"

namespace Velmar {

namespace velmar_calibrator_cals {

// The most sensitive scale, at no offset.
constexpr int32_t kZeroScale = 0;
// The zero point rests on 4 x 200000 = 800000 points, while the sweep takes 4 x 100000 = 400000 at
// each of its codes.
constexpr int32_t kZeroRecords = 4;
constexpr int32_t kZeroPoints = 200000;
constexpr int32_t kZeroDigits = 5;
// The level DAC sweep about the nominal zero code.
constexpr int32_t kFirstSweepCode = 32640, kLastSweepCode = 32896, kSweepStep = 16;
constexpr int32_t kSweepRecords = 4;
constexpr int32_t kSweepPoints = 100000;
constexpr int32_t kLineOrder = 1;
constexpr int32_t kDcMode = 0;

// The mean code of `records` records (each to `digits` significant digits); false when one failed.
bool MeanOfRecords(const sVelmarChannelHw& hw, int32_t channel, int32_t records, int32_t points,
                   int32_t digits, double* mean) {
  // `records` must be at least 1, since the sum is divided by it.
  double sum = 0;
  for (int32_t i = 0; i < records; ++i) {
    double one = 0;
    // An empty acquireMean counts as a failed record. One failure gives up the whole mean and
    // leaves *mean unwritten.
    if (!hw.acquireMean || !hw.acquireMean(channel, points, &one)) return false;
    // Rounding is applied to each record and not to the mean, so the result can carry more digits:
    // 127.99 and three times 128.01 give 128.005.
    sum += digits > 0 ? RoundToSignificant(one, digits) : one;
  }
  *mean = sum / records;
  return true;
}

}  // namespace velmar_calibrator_cals


int32_t MeasureZeroPoint(cVelmarFtEndDriver& gain, cVelmarOffsetDriver& offset,
                         const sVelmarChannelHw& hw, int32_t channel, cCalibrator& calibrator,
                         double* zero, int32_t* centre) {
  calibrator.SetMode(cVelmarCalibrator::kOffMode);
  gain.SelectScale(velmar_calibrator_cals::kZeroScale);
  offset.SetOffset(0);
  int32_t code = 0;
  // A nonzero answer means that no centre was found; both outputs then keep their earlier values.
  if (offset.FindCenterCode(&code, true)) {
    CalLogPrintf("Couldn't Find Center Point");
    return kCalFailed;
  }
  // A record that fails leaves the zero point as it was.
  double mean = 0;
  if (velmar_calibrator_cals::MeanOfRecords(hw, channel, velmar_calibrator_cals::kZeroRecords, velmar_calibrator_cals::kZeroPoints, velmar_calibrator_cals::kZeroDigits, &mean)) *zero = mean;
  *centre = code;
  CalLogPrintf("Zero Point = %f", *zero);
  CalLogPrintf("OffsetDAC = 0x%x", static_cast<unsigned>(code));
  return kCalPassed;
}

int32_t FitCalibratorZero(cVelmarFtEndDriver& gain, cVelmarOffsetDriver& offset,
                          const sVelmarChannelHw& hw, int32_t channel, cCalibrator& calibrator,
                          sVelmarCalBlock& block, double zeroPoint, int32_t centre) {
  calibrator.SetMode(velmar_calibrator_cals::kDcMode);
  gain.SelectScale(velmar_calibrator_cals::kZeroScale);
  offset.SetOffset(0);
  // Written after SetOffset(0) so that the main step's centre code is the one left in force. Both
  // inputs are then read at the same offset code, which is what makes their mean codes comparable.
  offset.WriteOffsetCode(centre);
  // The sweep uses this entry as its working cell, because SetLevel(0) takes its code from there.
  // Every failing exit after this must put the held value back and call SetLevel(0) again, or a
  // trial code would stay in the block and on the calibrator.
  const double held = block.calibratorDcLevel[0];
  std::vector<double> means, codes;
  // 256 / 16 + 1 = 17 codes, both ends included, with 32768 in the middle.
  for (int32_t code = velmar_calibrator_cals::kFirstSweepCode; code <= velmar_calibrator_cals::kLastSweepCode; code += velmar_calibrator_cals::kSweepStep) {
    block.calibratorDcLevel[0] = code;
    calibrator.SetLevel(0);
    double mean = 0;
    if (!velmar_calibrator_cals::MeanOfRecords(hw, channel, velmar_calibrator_cals::kSweepRecords, velmar_calibrator_cals::kSweepPoints, 0, &mean)) {
      CalLogPrintf("Acquire Failed!");
      block.calibratorDcLevel[0] = held;
      calibrator.SetLevel(0);
      return kCalFailed;
    }
    // Mean code is x and DAC code is y, so the fitted line gives a DAC code directly and needs no
    // inversion.
    means.push_back(mean);
    codes.push_back(code);
  }
  double line[velmar_calibrator_cals::kLineOrder + 1] = {};
  if (!PolyFitLeastSquares(means.data(), codes.data(), static_cast<int32_t>(means.size()),
                           velmar_calibrator_cals::kLineOrder, line)) {
    CalLogPrintf("Acquire Failed!");
    block.calibratorDcLevel[0] = held;
    calibrator.SetLevel(0);
    return kCalFailed;
  }
  // If the means ran from 120 at code 32640 to 136 at 32896, a zero point of 128.5 would give
  // 32640 + 8.5 x 16 = 32776. The result is not held to the swept range: a zero point outside the
  // measured means is extrapolated.
  const double zeroCode = PolyEvalLinear(zeroPoint, line);
  block.calibratorDcLevel[0] = zeroCode;
  CalLogPrintf("DAC Code : %f", zeroCode);
  calibrator.SetLevel(0);
  return kCalPassed;
}

int32_t cVelmarCalibratorCalMain::Run(int32_t /*channel*/) {
  constexpr int32_t kFirstInput = 0;
  cVelmarFrontEnd* fe = CalFrontEnd(kFirstInput);
  if (!fe || !g_pCalibrator) return kCalFailed;
  return MeasureZeroPoint(*fe->GetGainDriver(), *fe->GetOffsetDriver(), fe->Hw(), kFirstInput,
                          *g_pCalibrator, &zeroPoint_, &centre_);
}

// Of the two steps only this one loads the calibrator's defaults; the reference step does not
// override SetDefaults.
void cVelmarCalibratorCalMain::SetDefaults(int32_t /*channel*/) {
  if (cVelmarFrontEnd* fe = CalFrontEnd(0); fe && fe->Hw().block)
    cVelmarCalibrator::SetCalibratorDefaults(*fe->Hw().block);
}

int32_t cVelmarCalibratorCalRefSlot::Run(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  if (!fe || !fe->Hw().block || !g_pCalibrator) return kCalFailed;
  const cVelmarCalibratorCalMain& main = VelmarCalibratorCalMain();
  // Its raw records set the memory controllers up for themselves: the steps after it in the
  // channel's pass read their records through the controllers as the pass holds them.
  const RawRecordsBracket raw;
  // `raw` is destroyed only after the return value is computed, so the bracket spans the whole
  // sweep.
  return FitCalibratorZero(*fe->GetGainDriver(), *fe->GetOffsetDriver(), fe->Hw(), channel,
                           *g_pCalibrator, *fe->Hw().block, main.ZeroPoint(), main.CentreCode());
}

void cVelmarCalibratorCalRefSlot::RecordValues(int32_t first) {
  if (cVelmarFrontEnd* fe = CalFrontEnd(0); fe && fe->Hw().block)
    RecordValue(first, fe->Hw().block->calibratorDcLevel[0]);
}

// The function-local static carries the zero point from one step to the other, so both must go
// through this accessor and not build a step of their own.
cVelmarCalibratorCalMain& VelmarCalibratorCalMain() {
  static cVelmarCalibratorCalMain step;
  return step;
}

cVelmarCalibratorCalRefSlot& VelmarCalibratorCalRefSlot() {
  static cVelmarCalibratorCalRefSlot step;
  return step;
}

}  // namespace Velmar
