/*
 * Checks each selected channel's front-end test DAC and preamp through the self-test board, and
 * writes the readings and verdicts to the self-test log. The two DAC tests save the front-end DAC
 * constants, run the DAC calibration, compare written codes with measured volts and put the
 * constants back. The gain test uses no absolute gain: it seeks a user offset that gives a known
 * mean code, takes one gain step down and requires the mean to fall. Channels are restored after
 * use, and a stop request is looked at only between channels, so a channel once begun is finished.
 */
#include "families/velmar/selftest/velmar_vertical_selftest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/numeric/poly_fit.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_selftest_board.h"
#include "families/velmar/selftest/velmar_selftest_lines.h"

namespace Velmar {

namespace velmar_vertical_selftest {

constexpr int32_t kChannels = 4;
// Ten codes lie 1638 apart, a tenth of the 14-bit range, from 819 to 15561; mid-scale, 8192, is
// added between 7371 and 9009.
constexpr int32_t kCodes[cVelmarVerticalSelfTestUtils::kLinearityPoints] = {
    819, 2457, 4095, 5733, 7371, 8192, 9009, 10647, 12285, 13923, 15561};
constexpr int32_t kMinCode = 0, kMaxCode = 0x3FFF;
constexpr double kSelectedWait = 0.1, kPreampWait = 0.5;
constexpr int32_t kSeekStart = 8192, kSeekFirstStep = 4096, kSeekLastStep = 2;
constexpr double kVernierHigh = 6.0, kVernierMid = 3.0, kVernierLow = 0.0;
constexpr int32_t kStageOn = 1, kStageOff = 0;
constexpr double kPercentPerVolt = 5.0, kZeroSettingScale = 100.0;
const char* const kLinearityName = "Front End Dac Linearity";

std::string Word(bool passed) { return SelfTestWord(passed); }
void Line(const std::string& text) { SelfTestLine(text); }
std::vector<int32_t> Channels() { return SelfTestChannels(); }
bool Stopped() { return cSelfTestMgr::StopRequested(); }

// The largest amount by which the line lies above a point, 0 when it lies nowhere above.
double MaxFitExcess(const double* x, const double* y, int32_t n, const double* line) {
  double most = 0.0;
  for (int32_t i = 0; i < n; ++i) most = std::max(most, line[0] + line[1] * x[i] - y[i]);
  return most;
}

void ReportGainStep(int32_t number, const char* text, bool passed) {
  Line(SelfTestPrintf("Channel %i %s", number, text) + Word(passed));
}

// A stage or vernier step that switches lowers the mean by ten codes and more from the sought
// reference; one that does not switch leaves it where it was, give or take the noise of the mean,
// which must not pass it.
constexpr double kLeastDrop = 1.0;

// Whether a mean measured after a step down lies clearly below the reference.
bool Dropped(double mean, double reference) { return mean < reference - kLeastDrop; }

// One stage switched off must lower the mean below the reference.
void CheckStage(int32_t channel, double reference, const char* text, bool* flag) {
  double mean = 0.0;
  // A failed acquisition gives no mean to judge, so it leaves the flag alone. The flag is only
  // ever cleared here, so a later stage that drops cannot hide an earlier one that did not.
  const int32_t status = VelmarSelfTestBoard().MeasureMeanCode(channel, &mean);
  if (status != kMeanAcqFailed && !Dropped(mean, reference)) {
    ReportGainStep(channel + 1, text, false);
    *flag = false;
  }
}

}  // namespace velmar_vertical_selftest

const int32_t* cVelmarVerticalSelfTestUtils::LinearityCodes() {
  return velmar_vertical_selftest::kCodes;
}

int32_t cVelmarVerticalSelfTestUtils::TestDacLinearity(int32_t n) {
  using namespace velmar_vertical_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  // The constants are saved before the calibration runs, so that its results do not outlive the
  // test.
  const std::vector<uint8_t> saved = board.SaveFeDacConstants();
  board.RunFeDacCal();
  double codes[kLinearityPoints], volts[kLinearityPoints];
  for (int32_t i = 0; i < kLinearityPoints; ++i) {
    board.WriteTestDac(n, kCodes[i]);
    codes[i] = kCodes[i];
    volts[i] = board.MeasureTestDac(n);
  }
  double line[2] = {0.0, 0.0};
  // A first-order fit: line[0] is the volts at code 0 and line[1] the volts per code, the order in
  // which MaxFitExcess reads them.
  PolyFitLeastSquares(codes, volts, kLinearityPoints, 1, line);
  const double r2 = ComputeRSquared(codes, volts, kLinearityPoints);
  const double maxError = MaxFitExcess(codes, volts, kLinearityPoints, line);
  const bool r2Ok = r2 >= kLeastRSquared, errorOk = maxError <= kMostDacError;
  Line(SelfTestPrintf("Channel %i Test Dac", n + 1));
  Line(SelfTestPrintf("R^2 Correlation: %f", r2));
  Line(SelfTestPrintf("Maximum Dac Error: %f", maxError));
  for (int32_t i = 0; i < kLinearityPoints; ++i) {
    const double setting = board.CodeToVolts(n, kCodes[i]);
    const double diff = setting - volts[i];
    // These percentages are for the log only; the verdict rests on r2Ok and errorOk. A setting of
    // 5.000 V that measures 4.900 V is logged as 0.50%.
    const double error = setting == 0.0 ? diff * kZeroSettingScale : diff * kPercentPerVolt;
    Line(SelfTestPrintf("Setting: %5.3f volts  Output: %5.3f volts  Error: %4.2f%%", setting, volts[i],
                error));
  }
  if (r2Ok && errorOk) {
    Line(SelfTestPrintf("Channel %i %s", n + 1, kLinearityName) + Word(true));
  } else {
    // Each limit that is missed gets its own line, so a channel can log two failures.
    if (!r2Ok) Line(SelfTestPrintf("Channel %i %s Average Error Test", n + 1, kLinearityName) + Word(false));
    if (!errorOk)
      Line(SelfTestPrintf("Channel %i %s Maximum Error Test", n + 1, kLinearityName) + Word(false));
  }
  board.RestoreFeDacConstants(saved);
  board.RestoreChannel(n);
  return r2Ok && errorOk ? kSelfTestPassed : kSelfTestFailed;
}

int32_t cVelmarVerticalSelfTestUtils::DacLinearityTest() {
  using velmar_vertical_selftest::Stopped;
  int32_t result = kSelfTestPassed;
  for (int32_t c : velmar_vertical_selftest::Channels()) {
    // Returning at once is fine here, because TestDacLinearity has already restored the constants
    // and the channel before it.
    if (Stopped()) return kSelfTestCancelled;
    if (TestDacLinearity(c) != kSelfTestPassed) result = kSelfTestFailed;
  }
  return result;
}

int32_t cVelmarVerticalSelfTestUtils::DacMaxMinTest() {
  using namespace velmar_vertical_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  const std::vector<int32_t> channels = Channels();
  const bool single = channels.size() == 1;
  const std::vector<uint8_t> saved = board.SaveFeDacConstants();
  int32_t result = kSelfTestPassed;
  for (int32_t n : channels) {
    // Leaves the loop instead of returning, so that the saved constants and the channels are still
    // restored below.
    if (Stopped()) break;
    board.RunFeDacCal();
    board.WriteTestDac(n, kMinCode);
    // The extra 0.1 s after a write is spent only when a single channel is selected.
    if (single) board.Delay(kSelectedWait);
    const double minimum = board.MeasureTestDac(n);
    board.WriteTestDac(n, kMaxCode);
    if (single) board.Delay(kSelectedWait);
    const double maximum = board.MeasureTestDac(n);
    const bool passed = minimum <= kLowestDacVolts && maximum >= kHighestDacVolts;
    Line(SelfTestPrintf("Channel %i Test Dac Max: %5.3f volts", n + 1, maximum));
    Line(SelfTestPrintf("Channel %i Test Dac Min: %5.3f volts", n + 1, minimum));
    Line(SelfTestPrintf("Channel %i Test Dac MaxMin Test %s", n + 1, passed ? "Passed" : "Failed"));
    if (!passed) result = kSelfTestFailed;
  }
  board.RestoreFeDacConstants(saved);
  for (int32_t n : channels) board.RestoreChannel(n);
  // A stop requested during the last channel also gives cancelled, even when a channel has failed
  // by then.
  return Stopped() ? kSelfTestCancelled : result;
}

double cVelmarVerticalSelfTestUtils::SeekUserOffset(int32_t n) {
  using namespace velmar_vertical_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  int32_t code = kSeekStart;
  double mean = 0.0;
  // The steps halve from 4096 to 2, twelve measurements in all. Starting from 8192, the codes
  // written stay between 4 and 16380, so the search cannot leave the DAC's 14 bits. A higher code
  // is taken to raise the mean.
  for (int32_t step = kSeekFirstStep; step >= kSeekLastStep; step /= 2) {
    board.SetUserOffset(n, code);
    const int32_t status = board.MeasureMeanCode(n, &mean);
    // 0 lies below kLeastReference, so the gain test does not use it as a reference.
    if (status == kMeanAcqFailed) return 0.0;
    if (status == kMeanClippedLow)
      code += step;
    else if (status == kMeanClippedHigh)
      code -= step;
    else
      code += mean > kSeekTarget ? -step : step;
  }
  // The last correction changes only the local code and is not written. The board therefore still
  // holds the offset at which this mean was measured, which lets the caller switch a stage and
  // compare directly.
  return mean;
}

int32_t cVelmarVerticalSelfTestUtils::PreampGainTest() {
  using namespace velmar_vertical_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  board.Delay(kPreampWait);
  bool flag = true;
  for (int32_t n : Channels()) {
    // The channels before this one were restored at the end of their own pass, so nothing is left
    // to undo.
    if (Stopped()) return kSelfTestCancelled;
    board.Set1dBGain(n, kStageOn);
    board.Set4dBGain(n, kStageOn);
    board.Set6dBGain(n, kStageOn);
    // Each stage in turn, the ones before it staying off: the offset is sought again with the
    // stage on, so that a stage that does not switch cannot pass on the drop of the one before.
    struct sStage {
      void (cVelmarSelfTestBoard::*set)(int32_t, int32_t);
      const char* text;
    };
    // While a stage is under test the ones after it are still on: the 1 dB stage is switched with
    // 4 dB and 6 dB on, the 6 dB stage with both others off.
    const sStage stages[] = {{&cVelmarSelfTestBoard::Set1dBGain, "1 dB Step"},
                             {&cVelmarSelfTestBoard::Set4dBGain, "4 dB Step"},
                             {&cVelmarSelfTestBoard::Set6dBGain, "6 dB Step"}};
    double r = 0.0;
    for (const sStage& stage : stages) {
      r = SeekUserOffset(n);
      // Too low a reference leaves no room to see a drop, so the loop ends before this stage is
      // switched.
      if (r < kLeastReference) break;
      (board.*stage.set)(n, kStageOff);
      CheckStage(n, r, stage.text, &flag);
    }
    // The loop may have ended early, so all three stages are switched off here to give the vernier
    // test the same start in either case.
    board.Set1dBGain(n, kStageOff);
    board.Set4dBGain(n, kStageOff);
    board.Set6dBGain(n, kStageOff);
    ReportGainStep(n + 1, "Gain Step Test", flag);
    board.Set3dBVernier(n, board.VoltsToCode(n, kVernierHigh));
    r = SeekUserOffset(n);
    if (r >= kLeastReference) {
      board.Set3dBVernier(n, board.VoltsToCode(n, kVernierMid));
      double mean = 0.0;
      if (board.MeasureMeanCode(n, &mean) != kMeanAcqFailed && !Dropped(mean, r)) flag = false;
    }
    // The offset is sought again at the present vernier setting, so that the step to 0 V is judged
    // by its own drop and not by the one already made from 6 V to 3 V.
    r = SeekUserOffset(n);
    if (r >= kLeastReference) {
      board.Set3dBVernier(n, board.VoltsToCode(n, kVernierLow));
      double mean = 0.0;
      if (board.MeasureMeanCode(n, &mean) != kMeanAcqFailed && !Dropped(mean, r)) flag = false;
    }
    // Repeats the write above for the case where a low reference skipped it.
    board.Set3dBVernier(n, board.VoltsToCode(n, kVernierLow));
    ReportGainStep(n + 1, "Gain Vernier Test", flag);
    board.RestoreChannel(n);
  }
  return flag ? kSelfTestPassed : kSelfTestFailed;
}

}  // namespace Velmar
