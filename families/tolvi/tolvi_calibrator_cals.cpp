/*
 * Runs five calibration steps that fill the calibrator and test DAC fields of g_TolviCalBlock and
 * some results in g_TolviCalibratorRecord. The main step keeps its zero reading, offset code and
 * chip image in its own object, and the reference slot step replays them to find the level DAC
 * code with the same reading, so the main step has to pass first. The rise-time and duty-cycle
 * steps put trial values in the block and let the calibrator's SetMode carry them to the DACs,
 * then judge the pulses by screen measurements.
 */
#include "families/tolvi/tolvi_calibrator_cals.h"

#include <cmath>
#include <vector>

#include "acquisition/dac.h"
#include "acquisition/front_end.h"
#include "acquisition/meas_adc.h"
#include "calibration/cal_measure_setup.h"
#include "calibration/cal_neighbours.h"
#include "calibration/numeric/poly_fit.h"
#include "core/number_format.h"
#include "acquisition/scope_timer.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_calibrator.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_duty_search.h"
#include "families/velmar/velmar_fedac_cal.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"

namespace Tolvi {

namespace tolvi_calibrator_cals {

constexpr int32_t kChannels = 4;
// The middle of the DAC's 0 to 0x3FFF range.
constexpr int32_t kFeDacMidCode = 8192;
// The front-end test voltage: input 0 of the channel's multiplexer.
constexpr int32_t kTestVoltageInput = 0;
constexpr double kTestVoltageTarget = 0.0;

// The zero point's set-up: DC, 50 ohm, no probe; 100 us across, 40 mV full scale, the edge
// trigger of the calibration set-up.
constexpr double kInputDefaults[5] = {1, 0, 1.0, 0, 0};
constexpr int32_t kMiddleReference = 1;
constexpr double kZeroTimebase = 1e-4, kZeroRange = 0.04;
constexpr int32_t kZeroTriggerSource = 3, kZeroTriggerSlope = 1, kZeroTriggerMode = 2;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kZeroRecords = 4, kZeroPoints = 200000, kZeroDigits = 5;
// The reference step's sweep of the level DAC about its nominal zero.
constexpr int32_t kFirstSweepCode = 0x7F80, kLastSweepCode = 0x8080, kSweepStep = 16;
constexpr int32_t kLineOrder = 1;

// The rise-time step: 0.8 V full scale about -0.25 V, 0x20000 points averaged 4 times at
// 20 GSa/s, 20 ns a division (whole periods of the pulses on the screen).
constexpr double kRiseRange = 0.8, kPulseOffset = -0.25, kRiseTimebase = 2e-7;
constexpr int32_t kRisePoints = 0x20000, kRiseAverages = 4;
// At this rate the duty step's 8192 points last 409.6 ns, about four times its 100 ns screen.
constexpr double kPulseRate = 20e9;
constexpr int32_t kPulseSlope = 1;
constexpr int32_t kStepRiseTime = 8192;
// The duty step: 1.6 V full scale, 8192 points (the depth of the instrument's table nearest
// 10,000 below it) at 10 ns a division; the level readings at duty codes 0 and 0x3FFF with
// amplitude 0x3FFF and rise time 0.
constexpr double kDutyRange = 1.6, kDutyTimebase = 1e-7;
constexpr int32_t kDutyPoints = 8192;
constexpr int32_t kDacTop = 0x3FFF;
constexpr double kLevelWaitSeconds = 0.01, kDutyWaitSeconds = 0.1, kModeWaitSeconds = 25e-6;
constexpr double kTargetDuty = 50.0;
constexpr int32_t kUserThresholds = kThresholdAbsolute;

cTolviFrontEnd* FrontEnd(int32_t channel) {
  // The cast gives null both for a missing front end and for one of another type, so callers test
  // the result before use.
  return dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(channel));
}

cTolviCalibrator* Calibrator() { return g_pTolviCalibrator; }

int32_t FirstSelectedChannel() {
  // The lowest set bit wins: a set of 0b1100 gives channel 2. An empty set falls back to channel
  // 0.
  const uint32_t set = CalNeighbours().SelectedChannels();
  for (int32_t c = 0; c < kChannels; ++c)
    if ((set >> c) & 1u) return c;
  return 0;
}

// The mean 8-bit code of four raw records of 200,000 points, each to 5 significant digits.
bool ZeroMean(const sTolviChannelHw& hw, int32_t channel, double* mean) {
  double sum = 0;
  for (int32_t i = 0; i < kZeroRecords; ++i) {
    double one = 0;
    // One failed record ends the whole reading and leaves *mean unwritten.
    if (!hw.acquireMean || !hw.acquireMean(channel, kZeroPoints, &one)) return false;
    // Five significant digits turn 127.43678 into 127.44 before it enters the sum.
    sum += RoundToSignificant(one, kZeroDigits);
  }
  *mean = sum / kZeroRecords;
  return true;
}

void SetUpZeroChannel(int32_t channel) {
  // DC and 50 ohm, the only input the Tolvi channels have (the values they hold: another would be
  // refused with an error in the queue); no probe factor, no skew.
  double input[5] = {kInputDefaults[0], kInputDefaults[1], kInputDefaults[2], kInputDefaults[3],
                     kInputDefaults[4]};
  input[0] = GetControlInt(ChannelGroup(channel), kChCoupling);
  input[1] = GetControlInt(ChannelGroup(channel), kChImpedance);
  SetChannelInput(channel, input);
  SetTimebaseState(kMiddleReference, kZeroTimebase, 0);
  SetChannelScaleOffset(channel, kMiddleReference, kZeroRange, 0);
  SetEdgeTrigger(kZeroTriggerSource, kZeroTriggerSlope, 0.0, kZeroTriggerMode, 0);
  UpdateControls(0, kAllGroups);
}

}  // namespace tolvi_calibrator_cals

namespace tcc = tolvi_calibrator_cals;

// ---- "FrntEnd DAC"

int32_t cTolviFEDACCal::Run(int32_t /*channel*/) {
  // The one index picks the chip, the ADC input and the front end to refresh, so all three belong
  // to the same channel whatever channel the step is run for.
  constexpr int32_t kFirstInput = 0;
  cAD5532Dac* chip = g_pTolviHwObj ? g_pTolviHwObj->Map().Dac(kFirstInput) : nullptr;
  cHSMeasAdc* adc = g_pTolviHwObj ? g_pTolviHwObj->MeasAdc() : nullptr;
  if (!chip || !adc) return kCalFailed;
  const auto read = [adc] {
    return adc->MeasureAvg(tcc::kTestVoltageInput, static_cast<uint32_t>(kFirstInput));
  };
  int32_t held[cAD5532Dac::kChannels];
  // The codes have to be read before ResetCodeCache below, since the restore in finish depends on
  // what the chip object still remembers.
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) held[c] = chip->GetChannelCode(c);
  const int32_t heldOffset = chip->GetOffsetCode();
  // The chip's 32 codes come back on every path (those it knew: a channel never written keeps
  // the search's mid-code), the new offset code only after a pass.
  const auto finish = [&](int32_t result) {
    // A failed run puts the old offset back before the channel codes, so the chip returns to the
    // pair it held on entry.
    if (result != kCalPassed) chip->WriteOffset(heldOffset);
    chip->ResetCodeCache();
    for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c)
      if (held[c] != cAD5532Dac::kUnknownCode) chip->WriteChannel(c, held[c]);
    // The step wrote to the chip behind the front end's back, so the front end is made to send its
    // settings again.
    if (cTolviFrontEnd* fe = tcc::FrontEnd(kFirstInput)) fe->ForceUpdate();
    return result;
  };
  chip->ResetCodeCache();
  // Channels are parked at mid-code first, so the search looks for the offset code that makes the
  // middle of the range read 0 V.
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) chip->WriteChannel(c, tcc::kFeDacMidCode);
  const Velmar::sFeDacOffsetSearch search =
      Velmar::SearchFeDacOffset(*chip, tcc::kTestVoltageTarget, read);
  // The search must have seen readings on both sides of the target; with one side only there is no
  // crossing and best means nothing.
  if (!search.above || !search.atOrBelow) {
    CalLogPrintf("Binary Search of Offset DAC Failed");
    CalLogPrintf("This could be caused by the Mux-ADC test system having");
    CalLogPrintf("a fault, or the AD5532 DAC (on channel 1) is not working");
    return finish(kCalFailed);
  }
  // The offset is fixed before the line is fitted, because the line is valid only for the offset
  // it was measured with.
  chip->WriteOffset(search.best);
  double line[2] = {};
  if (!Velmar::FitFeDacLine(*chip, cTolviRegMap::TestDacChannel(g_TolviBoardRevision), read,
                            line))
    return finish(kCalFailed);
  // The block changes only once both the search and the fit have succeeded, so offset and line
  // stay a matching set.
  g_TolviCalBlock.fedacOffset = search.best;
  g_TolviCalBlock.ftEndDac[0] = line[0];
  g_TolviCalBlock.ftEndDac[1] = line[1];
  CalLogPrintf("Offset DAC = 0x%x, Gain = %f, Offset = %f", static_cast<unsigned>(search.best),
               line[1], line[0]);
  return finish(kCalPassed);
}

void cTolviFEDACCal::SetDefaults(int32_t /*channel*/) {
  // The default line crosses zero near mid-code: -10.5 + 0.0012816 * 8192 is about -0.001 V, in
  // keeping with the search's target.
  g_TolviCalBlock.fedacOffset = kDefaultOffsetCode;
  g_TolviCalBlock.ftEndDac[0] = kDefaultLineZero;
  g_TolviCalBlock.ftEndDac[1] = kDefaultLineSlope;
}

void cTolviFEDACCal::NameValues(int32_t first) {
  SetValueName(first, "FEDAC Ofst Code");
  SetValueName(first + 1, "FEDAC Gain");
  SetValueName(first + 2, "FEDAC Offset");
}

void cTolviFEDACCal::RecordValues(int32_t first) {
  // The order follows NameValues: code, gain, offset. The gain is element 1 of the line and the
  // offset element 0, hence the swapped indices.
  RecordValue(first, g_TolviCalBlock.fedacOffset);
  RecordValue(first + 1, g_TolviCalBlock.ftEndDac[1]);
  RecordValue(first + 2, g_TolviCalBlock.ftEndDac[0]);
}

// ---- "Calibrator (Main)"

int32_t cTolviCalibratorCalMain::Run(int32_t /*channel*/) {
  // The channel passed in is ignored; the step measures on the first selected channel and
  // remembers which one it was.
  const int32_t channel = tcc::FirstSelectedChannel();
  cTolviFrontEnd* fe = tcc::FrontEnd(channel);
  if (!fe || !fe->GetFtEndDriver() || !fe->GetOffsetDriver()) return kCalFailed;
  tcc::SetUpZeroChannel(channel);
  // An input left on the calibrator's cable (a fixture's splitter) reads 0 V too, not the level
  // DAC at a zero code not yet found nor pulses an earlier step left running.
  if (cTolviCalibrator* calibrator = tcc::Calibrator())
    calibrator->SetMode(cTolviCalibrator::kQuietMode);
  // The bracket lives to the end of the function, so it also closes on each of the failure returns
  // below.
  const Velmar::RawRecordsBracket raw;
  cTolviFtEndDriver& gain = *fe->GetFtEndDriver();
  cTolviOffsetDriver& offset = *fe->GetOffsetDriver();
  // Gain and offset are brought to a known state before the centring, so the code it finds depends
  // on the channel and not on earlier settings.
  gain.ResetForCal();
  offset.SetOffset(0);
  int32_t span = 0, code = 0;
  // Zero means success here; another value is the search's own failure code and is passed on
  // unchanged.
  if (const int32_t r = offset.CentreSignalChecked(&span, &code); r != 0) {
    CalLogPrintf("Couldn't Find Center Point");
    return r;
  }
  double zero = 0;
  if (!tcc::ZeroMean(gain.Hw(), channel, &zero)) {
    CalLogPrintf("Acquire Failed!");
    return kCalFailed;
  }
  // The image is copied after the mean was taken, so it holds the chip settings that go with this
  // zero point. No failure return follows, so a failed run leaves the image, channel, zero point
  // and offset code of the last good run untouched.
  if (cPellowChip* chip = gain.Hw().pellow) chip->CopyImage(&image_);
  channel_ = channel;
  zeroPoint_ = zero;
  offsetCode_ = code;
  CalLogPrintf("Zero Point = %f", zero);
  CalLogPrintf("OffsetDAC = 0x%x", static_cast<unsigned>(code));
  g_TolviCalibratorRecord.calibratorOffsetDac = code;
  g_TolviCalibratorRecord.calibratorZeroAdcCode = zero;
  return kCalPassed;
}

void cTolviCalibratorCalMain::SetDefaults(int32_t /*channel*/) {
  // This resets the whole set of calibrator defaults, the rise time and duty cycle as well as the
  // DC line. The amplitude is left to the rise-time step's defaults.
  cTolviCalibrator::SetCalibratorDefaults(g_TolviCalBlock);
}

// ---- "Calibrator (Ref Slot)"

int32_t cTolviCalibratorCalRefSlot::CheckZeroCode(double code) {
  // The fraction is cut off before the comparison: 33024.9 becomes 33024 (0x8100) and passes,
  // 33025.0 fails.
  const int32_t whole = static_cast<int32_t>(code);
  if (whole >= kLowestZeroCode && whole <= kHighestZeroCode) return kCalPassed;
  CalLogPrintf("The DAC Code for the offset of the calibrator DAC fell outside");
  CalLogPrintf("the expected range of 0x8000 +/- 0x100 codes");
  return kCalFailed;
}

int32_t cTolviCalibratorCalRefSlot::Run(int32_t channel) {
  cTolviFrontEnd* fe = tcc::FrontEnd(channel);
  cTolviCalibrator* calibrator = tcc::Calibrator();
  if (!fe || !fe->GetFtEndDriver() || !fe->GetOffsetDriver() || !calibrator) return kCalFailed;
  // The main step's results are read from its object, not from the record block, so it must have
  // passed earlier in the same run of the program. Before that its zero point and offset code are
  // 0.
  const cTolviCalibratorCalMain& main = TolviCalibratorCalMain();
  tcc::SetUpZeroChannel(channel);
  calibrator->SetMode(cTolviCalibrator::kDcMode);
  const Velmar::RawRecordsBracket raw;
  cTolviFtEndDriver& gain = *fe->GetFtEndDriver();
  cTolviOffsetDriver& offset = *fe->GetOffsetDriver();
  gain.ResetForCal();
  offset.SetOffset(0);
  // The main step's offset code is used instead of a new centring. A fresh centring would hide the
  // very difference in level that the sweep has to measure.
  offset.SetMainOffsetCode(main.OffsetCode());
  calibrator->SetMode(cTolviCalibrator::kDcMode);
  calibrator->SetDcLevel(0.0);
  // The front end exactly as the main step measured its zero point (on the reference input).
  if (cPellowChip* chip = gain.Hw().pellow) chip->ApplyImage(main.PellowImage());
  std::vector<double> means, codes;
  // Both ends are included, which gives 17 points from 32640 to 32896.
  for (int32_t code = tcc::kFirstSweepCode; code <= tcc::kLastSweepCode; code += tcc::kSweepStep) {
    // The sweep moves the zero of the calibrator line and then asks for 0 V, so the line's zero is
    // the code that reaches the DAC. SetDcLevel reads the block on each call, which is what makes
    // this work.
    g_TolviCalBlock.calibratorDcLevel[0] = code;
    calibrator->SetDcLevel(0.0);
    double mean = 0;
    if (!tcc::ZeroMean(gain.Hw(), channel, &mean)) {
      CalLogPrintf("Acquire Failed!");
      return kCalFailed;
    }
    means.push_back(mean);
    // Codes in this sweep have five digits, so the rounding leaves them as they are.
    codes.push_back(RoundToSignificant(code, tcc::kZeroDigits));
  }
  double line[tcc::kLineOrder + 1] = {};
  // The mean is the abscissa and the code the ordinate, so evaluating the line at a reading gives
  // the code directly, with no inversion.
  if (!PolyFitLeastSquares(means.data(), codes.data(), static_cast<int32_t>(means.size()),
                           tcc::kLineOrder, line)) {
    CalLogPrintf("Acquire Failed!");
    return kCalFailed;
  }
  // For example, with a fitted line of code = 26368 + 50 * mean and a zero point of 128, the zero
  // code is 32768.
  const double zeroCode = PolyEvalLinear(main.ZeroPoint(), line);
  g_TolviCalBlock.calibratorDcLevel[0] = zeroCode;
  CalLogPrintf("DAC Code : %f", zeroCode);
  // The calibrator still holds the last sweep code, so 0 V is set again to take up the fitted one.
  calibrator->SetDcLevel(0.0);
  return CheckZeroCode(zeroCode);
}

void cTolviCalibratorCalRefSlot::RecordValues(int32_t first) {
  RecordValue(first, g_TolviCalBlock.calibratorDcLevel[0]);
}

// ---- "Cal Risetime"

int32_t cTolviCalRisetimeCal::SearchAmplitude(
    const std::function<int32_t(int32_t setting, double* vpp)>& measure, int32_t* setting,
    double* amplitude) {
  // The steps add up to 8191, so the setting stays within 1 and 16383 and never leaves the DAC's
  // 14-bit range.
  int32_t code = kStartSetting;
  double vpp = 0;
  for (int32_t step = kFirstStep; step >= 1; step /= 2) {
    if (const int32_t r = measure(code, &vpp); r != 0) return r;
    // A reading of exactly the target counts as too low. If the target lies near setting 5000,
    // with amplitude rising with the setting, the path starts 8192, 4096, 6144, 5120, 4608.
    code += vpp > kTargetAmplitude ? -step : step;
  }
  *setting = code;
  *amplitude = vpp;
  // The amplitude handed back was read before the last step of 1, so it belongs to the setting
  // next to the one returned.
  return kCalPassed;
}

int32_t cTolviCalRisetimeCal::Run(int32_t channel) {
  cTolviCalibrator* calibrator = tcc::Calibrator();
  if (!calibrator) return kCalFailed;
  // The zero-point steps drive the gain and offset parts directly, so the front end is made to
  // restore its own settings before pulses are measured.
  if (cTolviFrontEnd* fe = tcc::FrontEnd(channel)) fe->ForceUpdate();
  cCalMeasureSetup setup;
  setup.ClearChannels();
  setup.AddChannel(channel);
  setup.ShowChannels();
  setup.SetChannelScaleOffset(channel, tcc::kRiseRange, tcc::kPulseOffset);
  setup.SetEdgeTrigger(channel, tcc::kPulseOffset, tcc::kPulseSlope, 0, 1);
  setup.SetAveragedTimebase(tcc::kRisePoints, tcc::kRiseTimebase, tcc::kPulseRate,
                            tcc::kRiseAverages);
  setup.Commit();
  Velmar::ApplyAcquisitionAfterRawRecords();
  setup.SelectMeasurement(cCalMeasureSetup::kVpp, channel);
  // This has to be in the block before the search starts, because each SetMode below copies the
  // rise time from there.
  g_TolviCalBlock.calibratorRiseTime = tcc::kStepRiseTime;
  int32_t setting = 0;
  double amplitude = 0;
  const int32_t r = SearchAmplitude(
      [&](int32_t code, double* vpp) {
        // The trial setting goes through the block since SetMode writes the amplitude DAC from it;
        // writing the DAC first would be undone by SetMode.
        g_TolviCalBlock.calibratorAmplitude = code;
        calibrator->SetMode(cTolviCalibrator::kEdgeMode);
        return setup.Measure(vpp);
      },
      &setting, &amplitude);
  if (r != kCalPassed) return r;
  // The block gets the final setting, while the DAC keeps the last one tried until the next
  // SetMode.
  g_TolviCalBlock.calibratorAmplitude = setting;
  CalLogPrintf("Amplitude Ctrl Setting = 0x%x Amplitude = %e", static_cast<unsigned>(setting),
               amplitude);
  return kCalPassed;
}

void cTolviCalRisetimeCal::SetDefaults(int32_t /*channel*/) {
  cTolviCalibrator::SetPulseDefaults(g_TolviCalBlock);
}

void cTolviCalRisetimeCal::RecordValues(int32_t first) {
  RecordValue(first, g_TolviCalBlock.calibratorAmplitude);
}

// ---- "Cal DutyCycle"

double cTolviCalDutyCycle::DutyOf(bool dutyMeasured, double duty, bool averageMeasured,
                                  double average, double mid, int32_t* status) {
  *status = 0;
  // A real duty reading comes first. The average serves only signals without one, such as a level
  // that stays high: with mid at -0.25 V, an average of -0.02 V counts as 100 %, and an average
  // equal to mid as 0 %.
  if (dutyMeasured) return duty;
  if (averageMeasured) return average > mid ? 100.0 : 0.0;
  *status = 1;
  return 0.0;
}

int32_t cTolviCalDutyCycle::Run(int32_t channel) {
  cTolviCalibrator* calibrator = tcc::Calibrator();
  if (!calibrator) return kCalFailed;
  cCalMeasureSetup setup;
  setup.ClearChannels();
  setup.AddChannel(channel);
  setup.ShowChannels();
  sThresholdRecords& t = Thresholds();
  // The user's thresholds are overwritten further down, so they are saved here and each later
  // return goes through finish to put them back.
  const float held[3] = {t.lowerAbs[channel], t.middleAbs[channel], t.upperAbs[channel]};
  const int32_t heldDefinition = t.definition[channel];
  const auto finish = [&](int32_t result) {
    t.lowerAbs[channel] = held[0];
    t.middleAbs[channel] = held[1];
    t.upperAbs[channel] = held[2];
    t.definition[channel] = heldDefinition;
    return result;
  };
  if (cTolviFrontEnd* fe = tcc::FrontEnd(channel)) fe->ForceUpdate();
  setup.SetChannelScaleOffset(channel, tcc::kDutyRange, tcc::kPulseOffset);
  setup.SetEdgeTrigger(channel, tcc::kPulseOffset, tcc::kPulseSlope, 0, 1);
  setup.SetTimebase(tcc::kDutyPoints, tcc::kDutyTimebase, tcc::kPulseRate);
  setup.Commit();
  Velmar::ApplyAcquisitionAfterRawRecords();
  setup.SelectMeasurement(cCalMeasureSetup::kVAvg, channel);
  // The pulses' two levels: duty code 0 and the top code.
  double levels[2] = {};
  const int32_t codes[2] = {0, tcc::kDacTop};
  for (int32_t i = 0; i < 2; ++i) {
    // The two extreme duty codes hold the output at one level or the other, so a plain average
    // reads each level.
    g_TolviCalBlock.calibratorDutyCycle = codes[i];
    calibrator->SetMode(cTolviCalibrator::kPulseMode);
    // The direct writes come after SetMode, which has just loaded the block's amplitude and rise
    // time into the same DACs. In the other order the levels would be read with the block's
    // settings.
    calibrator->WriteAmplitudeDac(tcc::kDacTop);
    calibrator->WriteRiseTimeDac(0);
    g_ScopeTimerTable.Delay(tcc::kLevelWaitSeconds);
    if (setup.Measure(&levels[i]) != 0) {
      // The block holds a trial code of 0 or 0x3FFF at this point, so the default replaces it
      // before the step gives up.
      cTolviCalibrator::SetDutyDefaults(g_TolviCalBlock);
      return finish(kCalFailed);
    }
  }
  const double low = levels[0], high = levels[1];
  // With levels of -0.5 V and 0 V, mid is -0.25 V and hysteresis 0.25 V, which puts the thresholds
  // at -0.5, -0.25 and 0 V.
  const double mid = (high + low) / 2, hysteresis = (high - low) / 2;
  CalLogPrintf("High = %f Low = %f Mid = %f Hst = %f", high, low, mid, hysteresis);
  t.lowerAbs[channel] = static_cast<float>(mid - hysteresis);
  t.middleAbs[channel] = static_cast<float>(mid);
  t.upperAbs[channel] = static_cast<float>(mid + hysteresis);
  t.definition[channel] = tcc::kUserThresholds;

  const auto measureDuty = [&](int32_t* status) {
    double duty = 0, average = 0;
    // The duty measurement is selected anew on each call because the fallback below may have left
    // the average selected.
    setup.SelectMeasurement(cCalMeasureSetup::kDutyCycle, channel);
    const bool dutyMeasured = setup.Measure(&duty) == 0;
    bool averageMeasured = false;
    // Near the ends of the range the signal may have no edges to time; the average then still
    // tells the search which way to go.
    if (!dutyMeasured) {
      setup.SelectMeasurement(cCalMeasureSetup::kVAvg, channel);
      averageMeasured = setup.Measure(&average) == 0;
    }
    return DutyOf(dutyMeasured, duty, averageMeasured, average, mid, status);
  };
  // The search starts from the default duty code, and a failed search leaves that default in the
  // block.
  cTolviCalibrator::SetDutyDefaults(g_TolviCalBlock);
  calibrator->SetMode(cTolviCalibrator::kPulseMode);
  calibrator->WriteRiseTimeDac(0);
  calibrator->WriteAmplitudeDac(tcc::kDacTop);
  g_ScopeTimerTable.Delay(tcc::kModeWaitSeconds);
  const Velmar::sDutySearchResult found = Velmar::cVelmarDutySearch::Run([&](int32_t code) {
    // Trial codes go straight to the DAC and not to the block; there is no SetMode during the
    // search to overwrite them.
    calibrator->WriteDutyCycleDac(code);
    g_ScopeTimerTable.Delay(tcc::kDutyWaitSeconds);
    Velmar::sDutyReading r;
    r.duty = measureDuty(&r.status);
    return r;
  });
  if (found.outcome != Velmar::eDutySearch::kFound) return finish(kCalFailed);
  // The found code is stored and sent through SetMode as in normal use, then measured once more,
  // so the verdict rests on a fresh reading and not on the search's last one.
  g_TolviCalBlock.calibratorDutyCycle = found.code;
  calibrator->SetMode(cTolviCalibrator::kPulseMode);
  calibrator->WriteRiseTimeDac(0);
  calibrator->WriteAmplitudeDac(tcc::kDacTop);
  g_ScopeTimerTable.Delay(tcc::kLevelWaitSeconds);
  int32_t status = 0;
  const double duty = measureDuty(&status);
  CalLogPrintf("Test Duty Cycle = %f%%", duty);
  // The duty is recorded before the verdict, so a run that fails on tolerance still shows what was
  // measured.
  g_TolviCalibratorRecord.dutyCycleVal = duty;
  // The limits are exclusive: 40 % and 60 % both fail. The status test is needed to tell a missing
  // reading from a duty of 0.
  return finish(status == 0 && std::fabs(duty - tcc::kTargetDuty) < kTolerance ? kCalPassed
                                                                               : kCalFailed);
}

void cTolviCalDutyCycle::SetDefaults(int32_t /*channel*/) {
  cTolviCalibrator::SetDutyDefaults(g_TolviCalBlock);
}

void cTolviCalDutyCycle::RecordValues(int32_t first) {
  RecordValue(first, g_TolviCalBlock.calibratorDutyCycle);
}

cTolviFEDACCal& TolviFEDACCal() {
  static cTolviFEDACCal step;
  return step;
}

cTolviCalibratorCalMain& TolviCalibratorCalMain() {
  // One object serves the whole program. The reference slot step reaches the zero point through
  // this same accessor, so a second instance would not carry the results over.
  static cTolviCalibratorCalMain step;
  return step;
}

cTolviCalibratorCalRefSlot& TolviCalibratorCalRefSlot() {
  static cTolviCalibratorCalRefSlot step;
  return step;
}

cTolviCalRisetimeCal& TolviCalRisetimeCal() {
  static cTolviCalRisetimeCal step;
  return step;
}

cTolviCalDutyCycle& TolviCalDutyCycle() {
  static cTolviCalDutyCycle step;
  return step;
}

}  // namespace Tolvi
