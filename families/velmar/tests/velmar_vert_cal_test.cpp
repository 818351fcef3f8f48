// The vertical calibration of one input over a model of its front end: the calibrator's DC level
// reaches the converter through the gain and offset the DAC codes set, with the input's own gain
// and offset errors, which the linearity calibration finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/calibrator.h"
#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_calibrator_cals.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"

namespace velmar_vert_cal_test {

using Velmar::cVelmarFtEndDriver;
using Velmar::cVelmarOffsetDriver;

constexpr double kSlope[7] = {0.0005, 0.00062, 0.0015, 0.003, 0.006, 0.015, 0.03};
constexpr double kCodesPerVolt[7] = {-28000, -28000, -9000, -5200, -3000, -960, -551};
constexpr int32_t kGainDac = 9, kOffsetDac = 7, kNullDac = 6;

// A calibrator that produces exactly the level asked.
class ExactCalibrator : public cCalibrator {
 public:
  double level = 0;
  int32_t mode = -1;
  void SetMode(int32_t m) override { mode = m; }
  double SetLevel(double volts) override { return level = volts; }
  double CodeToVolts(int32_t code) const override { return code; }
  int32_t VoltsToCode(double volts) const override { return static_cast<int32_t>(volts); }
  void WriteLevelCode(int32_t) override {}
  int32_t GetLevelCode() const override { return 0; }
};

// One input, its drivers and the model of its front end, the calibrator installed.
struct Rig {
  explicit Rig(double gainError = 0, double offsetCodes = 0)
      : gainError(gainError), offsetCodes(offsetCodes) {
    input.hw.acquireMean = [this](int32_t, int32_t points, double* mean) {
      ++acquisitions;
      lastPoints = points;
      if (failAcquisitions) return false;
      if (source) return source(calibrator.level, mean);
      *mean = clipAfter >= 0 && acquisitions > clipAfter ? 0.5 : MeanCode(calibrator.level);
      return true;
    };
    gain = std::make_unique<cVelmarFtEndDriver>(0, input.hw);
    offset = std::make_unique<cVelmarOffsetDriver>(0, input.hw, gain.get());
    gain->SetOffsetDriver(offset.get());
    held = g_pCalibrator;
    g_pCalibrator = &calibrator;
    SetCalLogWindow(&log);
  }
  ~Rig() {
    SetCalLogWindow(nullptr);
    g_pCalibrator = held;
  }
  // What the converter reads of `volts` at the input, as the DAC codes and the errors make it.
  double MeanCode(double volts) const {
    const int32_t s = gain->GetScale();
    const double expansion = (RangeCode(input.chip.Code(kGainDac)) - 4096) / 8192.0;
    const double voltsPerCode = kSlope[s] * expansion * (1 + gainError);
    const double centre =
        (input.chip.Code(kOffsetDac) - 8192) / (kCodesPerVolt[s] * (1 + offsetScaleError));
    // The input bias moves an open input by the INull DAC's distance from its null; a short
    // takes most of it away.
    const double bias = nullCodesPerStep * (input.chip.Code(kNullDac) - trueNull) *
                        (shorted ? kShortedShare : 1.0);
    return std::clamp(127.5 + (volts - centre) / voltsPerCode + offsetCodes + bias, 0.0, 255.0);
  }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  // The gain DAC's code that sets the range: with a top, the control folds back above 15200 (the
  // range narrowing) up to the top and rises again past it.
  double RangeCode(int32_t code) const {
    constexpr double kKnee = 15200;
    if (gainTop == 0 || code <= kKnee) return code;
    if (code <= gainTop) return 2 * kKnee - code;
    return 2 * kKnee - 2 * gainTop + code;
  }

  static constexpr double kShortedShare = 0.1;
  int32_t gainTop = 0;
  double gainError, offsetCodes;
  double offsetScaleError = 0;
  double nullCodesPerStep = 0, trueNull = 8608;
  bool shorted = false;
  velmar_test::Input input;
  std::unique_ptr<cVelmarFtEndDriver> gain;
  std::unique_ptr<cVelmarOffsetDriver> offset;
  ExactCalibrator calibrator;
  cCalibrator* held = nullptr;
  sTextWin log{400, 100};
  int32_t acquisitions = 0, lastPoints = 0, clipAfter = -1;
  bool failAcquisitions = false;
  // In place of the model: the mean code of a calibrator level.
  std::function<bool(double level, double* mean)> source;
  std::string LogText() const {
    std::string text;
    for (int32_t r = 0; r < log.Rows(); ++r) text += log.RowText(r) + "\n";
    return text;
  }
};

// After the gain and linearity calibrations a level at 30 % of full scale reads within 0.5 % of
// full scale on every scale, whatever gain and offset errors the input has; before them, the
// errors show.
TEST(VelmarLinearityCal, ALevelReadsRightOnEveryScaleAfterItWhateverTheErrors) {
  struct Case {
    double gain, offsetCodes;
  };
  for (const Case& c : {Case{0, 0}, Case{0.08, 0}, Case{-0.12, 6}, Case{0.2, -9.5}}) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << " offset " << c.offsetCodes);
    Rig rig(c.gain, c.offsetCodes);
    auto reading = [&](int32_t s) {
      rig.gain->SetNominalRange(s);
      rig.offset->SetOffset(0);
      const double n = cVelmarFtEndDriver::GetNominalRange(s);
      const double code = rig.MeanCode(0.3 * n) - 127.5;
      return Velmar::Cubic(rig.input.block->vert[0].scale[s].linearity, code) / n - 0.3;
    };
    bool wrongBefore = false;
    for (int32_t s = 0; s < 7; ++s) wrongBefore |= std::fabs(reading(s)) > 0.005;
    EXPECT_EQ(wrongBefore, c.gain != 0 || c.offsetCodes != 0);
    ASSERT_EQ(rig.gain->RunGainCal(nullptr), kCalPassed) << rig.LogText();
    ASSERT_EQ(rig.gain->RunLinearityCal(nullptr), kCalPassed) << rig.LogText();
    for (int32_t s = 0; s < 7; ++s) EXPECT_NEAR(reading(s), 0.0, 0.005) << "scale " << s;
  }
}

TEST(VelmarLinearityCal, FailuresAreLoggedAndKeepThePreviousCurve) {
  struct Case {
    const char* what;
    int32_t clipAfter;
    bool fail;
    const char* logged;
  };
  for (const Case& c : {Case{"25 points", 25, false, "Not Enough Data Points = 25"},
                        Case{"no acquisition", -1, true, "Acquisition Failed"}}) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.clipAfter = c.clipAfter;
    rig.failAcquisitions = c.fail;
    const Velmar::sVelmarScaleCal before = rig.input.block->vert[0].scale[0];
    EXPECT_EQ(rig.gain->RunLinearityCal(nullptr), kCalFailed);
    EXPECT_TRUE(rig.Logged(c.logged));
    EXPECT_EQ(rig.input.block->vert[0].scale[0].linearity[1], before.linearity[1]);
  }
}

TEST(VelmarLinearityCal, ACancelInTheProgressCallbackEndsItAsAborted) {
  Rig rig;
  EXPECT_EQ(rig.gain->RunLinearityCal([](int32_t) { return kCalAborted; }), kCalAborted);
  EXPECT_EQ(rig.acquisitions, 0);
}

// The signal check: scale 5 with the calibrator at -2.4 V and +2.4 V; a difference of 100 codes
// or more is a signal. Clipped ends count as 0 and 256.
TEST(VelmarCheckCalSignal, TheCodesAtEitherEndMustDifferByAHundred) {
  struct Case {
    double low, high;
    int32_t noSignal;
  };
  for (const Case& c : {Case{100, 199, 1}, Case{100, 200, 0}, Case{127.5, 127.5, 1},
                        Case{1, 254, 0}, Case{60, 254, 0}}) {
    SCOPED_TRACE(testing::Message() << c.low << " " << c.high);
    Rig rig;
    rig.source = [&](double level, double* mean) {
      *mean = level < 0 ? c.low : c.high;
      return true;
    };
    EXPECT_EQ(rig.gain->CheckCalSignal(), c.noSignal);
    EXPECT_EQ(rig.gain->GetScale(), 5);
    EXPECT_EQ(rig.calibrator.mode, 0) << "DC";
  }
}

TEST(VelmarCheckCalSignal, AFailedAcquisitionSeesNoSignal) {
  Rig rig;
  rig.failAcquisitions = true;
  EXPECT_EQ(rig.gain->CheckCalSignal(), 1);
}

// Mean codes come from 400000 points on the two most sensitive scales and 40000 on the others,
// rounded to five significant digits, with their clip status.
TEST(VelmarMeasureMeanCode, PointsRoundingAndClipStatus) {
  struct Case {
    int32_t scale;
    double raw, mean;
    int32_t status, points;
  };
  const Case cases[] = {{0, 127.123456, 127.12, 0, 400000}, {1, 1.99, 1.99, 1, 400000},
                        {2, 253.01, 253.01, 2, 40000},      {6, 2.0, 2.0, 0, 40000},
                        {4, 253.0, 253.0, 0, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    Rig rig;
    rig.source = [&](double, double* mean) {
      *mean = c.raw;
      return true;
    };
    rig.gain->SelectScale(c.scale);
    double mean = 0;
    EXPECT_EQ(rig.gain->MeasureMeanCode(&mean), c.status);
    EXPECT_DOUBLE_EQ(mean, c.mean);
    EXPECT_EQ(rig.lastPoints, c.points);
  }
}

// Beyond the calibrator's +-2.4 V the input's offset carries 2 V of the level.
TEST(VelmarCalibratorLevel, AssistedLevelsBeyondTheCalibratorsReachUseTheOffset) {
  struct Case {
    double asked, calibrator, offset;
  };
  for (const Case& c : {Case{3.8, 1.8, -2.0}, Case{-3.0, -1.0, 2.0}, Case{2.4, 2.4, 0.0}}) {
    Rig rig;
    rig.gain->SelectScale(6);
    EXPECT_DOUBLE_EQ(rig.gain->SetCalibratorLevel(c.asked, true), c.asked);
    EXPECT_DOUBLE_EQ(rig.calibrator.level, c.calibrator);
    EXPECT_DOUBLE_EQ(rig.offset->GetHeldOffset(), c.offset);
  }
}

// Answers the calibration prompts: the shorting cap goes on at prompt 261 (or Cancel and Yes).
struct PromptResponder {
  explicit PromptResponder(Rig& rig, bool cancel = false) {
    held = ui::SetMessageBoxResponder([&rig, cancel, this](const ui::MessageBoxRequest& r) {
      texts.push_back(r.text);
      if (r.caption == "Cancel Calibration") return IDYES;
      if (cancel) return IDCANCEL;
      if (r.text.find("shorting cap") != std::string::npos) rig.shorted = true;
      return IDOK;
    });
  }
  ~PromptResponder() { ui::SetMessageBoxResponder(held); }
  ui::MessageBoxResponder held;
  std::vector<std::string> texts;
};

// The null is where the open and the shorted input read alike, wherever the input's bias puts it.
TEST(VelmarNullOffsetCal, FindsTheSeededNullWithinTwoCodes) {
  for (double trueNull : {3000.0, 8608.0, 12500.0}) {
    SCOPED_TRACE(trueNull);
    Rig rig(0.05, 3);
    rig.nullCodesPerStep = 0.002;
    rig.trueNull = trueNull;
    PromptResponder prompts(rig);
    ASSERT_EQ(rig.offset->RunNullOffsetCal(), kCalPassed) << rig.LogText();
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Connect a BNC shorting cap to Channel 1");
    const int32_t found = rig.input.block->vert[0].offsetNull;
    EXPECT_NEAR(found, trueNull, 2);
    EXPECT_EQ(rig.input.chip.Code(kNullDac), found) << "the DAC holds the new null";
  }
}

TEST(VelmarNullOffsetCal, FailuresKeepTheNullAndTheDac) {
  struct Case {
    const char* what;
    int32_t validOpenPoints;  // INull codes below this many sweep steps read, the rest clip
    bool cancel;
    double codesPerStep;
    int32_t result;
    const char* logged;
    size_t prompts;
  };
  const Case cases[] = {
      {"19 open points", 19, false, 0.002, kCalFailed, "Couldn't Acquire Enough Pts", 0},
      {"cancelled at the cap", 64, true, 0.002, kCalAborted, "", 2},
      {"no bias at all", 64, false, 0, kCalFailed, "No Difference in Gain Equations", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.nullCodesPerStep = c.codesPerStep;
    rig.trueNull = 6000;
    rig.source = [&rig, &c](double level, double* mean) {
      if (rig.input.chip.Code(kNullDac) >= c.validOpenPoints * 255 && !rig.shorted)
        *mean = 255;
      else
        *mean = rig.MeanCode(level);
      return true;
    };
    PromptResponder prompts(rig, c.cancel);
    EXPECT_EQ(rig.offset->RunNullOffsetCal(), c.result) << rig.LogText();
    EXPECT_TRUE(rig.Logged(c.logged)) << rig.LogText();
    EXPECT_EQ(prompts.texts.size(), c.prompts);
    EXPECT_EQ(rig.input.block->vert[0].offsetNull, 8608);
    EXPECT_EQ(rig.input.chip.Code(kNullDac), 8608);
  }
}

// A mean code near the middle is averaged over four records, one elsewhere; the ends report
// their clipping.
TEST(VelmarMeasureCode, NearTheMiddleFourRecordsAreAveraged) {
  struct Case {
    double mean;
    int32_t records, status;
  };
  const Case cases[] = {
      {125.0, 4, cVelmarFtEndDriver::kMeasured},    {126.4, 4, cVelmarFtEndDriver::kMeasured},
      {127.0, 1, cVelmarFtEndDriver::kMeasured},    {124.0, 1, cVelmarFtEndDriver::kMeasured},
      {255.0, 1, cVelmarFtEndDriver::kClippedHigh}, {0.5, 1, cVelmarFtEndDriver::kClippedLow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    Rig rig;
    rig.source = [&c](double, double* mean) {
      *mean = c.mean;
      return true;
    };
    double measured = 0;
    EXPECT_EQ(rig.offset->MeasureCode(&measured, false), c.status);
    EXPECT_EQ(rig.acquisitions, c.records);
    EXPECT_DOUBLE_EQ(measured, c.mean);
  }
}

// A converter that reads clipped high whatever the offset DAC does has no centre code: the
// search fails, says so and gives no code.
TEST(VelmarFindCenterCode, AnInputClippedHighEverywhereHasNoCentre) {
  Rig rig;
  rig.source = [](double, double* mean) {
    *mean = 255;
    return true;
  };
  int32_t code = -1;
  EXPECT_NE(rig.offset->FindCenterCode(&code, false), 0);
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(rig.Logged("Couldnt' Find Center Point")) << rig.LogText();
}

// Every scale's offset codes per volt follow the input's offset DAC, whatever its error.
TEST(VelmarOffsetCal, EveryScaleTakesTheOffsetDacsCodesPerVolt) {
  for (double error : {0.0, 0.06, -0.04}) {
    SCOPED_TRACE(error);
    Rig rig(0.03, -2);
    rig.offsetScaleError = error;
    ASSERT_EQ(rig.offset->RunOffsetCal(nullptr), kCalPassed) << rig.LogText();
    for (int32_t s = 0; s < 7; ++s)
      EXPECT_NEAR(rig.input.block->vert[0].scale[s].offsetScale / (kCodesPerVolt[s] * (1 + error)),
                  1.0, 0.01)
          << "scale " << s;
    EXPECT_EQ(rig.calibrator.level, 0.0);
  }
}

TEST(VelmarOffsetCal, ACancelEndsItAtOnce) {
  Rig rig;
  EXPECT_EQ(rig.offset->RunOffsetCal([](int32_t) { return kCalAborted; }), kCalAborted);
  EXPECT_EQ(rig.acquisitions, 0);
  EXPECT_EQ(rig.input.block->vert[0].scale[3].offsetScale, kCodesPerVolt[3]);
}

// The limits step finds the 6 dB gain DAC's top (the code of the least span among its last
// codes) within one step of the search; a DAC without a top ends at the lower bracket.
TEST(VelmarGainLimitsCal, FindsTheGainDacsTop) {
  for (int32_t top : {0, 15500, 15800, 16200}) {
    SCOPED_TRACE(testing::Message() << "top " << top);
    Rig rig(0.05, 4);
    rig.gainTop = top;
    rig.offset->SetOffset(0);  // as the signal checks before it leave the input
    ASSERT_EQ(rig.gain->RunGainLimitsCal(), kCalPassed) << rig.LogText();
    const Velmar::sVelmarVertChanCal& cal = rig.input.block->vert[0];
    EXPECT_NEAR(cal.maxDac6dB, top == 0 ? 15360 : top, 1);
    EXPECT_EQ(cal.maxDac1dB, 16383);
    EXPECT_EQ(cal.maxDac4dB, 16383);
    char logged[40];
    std::snprintf(logged, sizeof logged, "6dB Max Code = 0x%x", cal.maxDac6dB);
    EXPECT_TRUE(rig.Logged(logged)) << rig.LogText();
    EXPECT_EQ(rig.gain->GetScale(), 6) << "left on the least sensitive setting";
  }
}

// With a top, the gain calibration sweeps up to it and still finds every scale's curve.
TEST(VelmarGainLimitsCal, TheGainCalibrationWorksUpToTheTop) {
  struct Case {
    double gain, offsetCodes;
    int32_t top;
  };
  // A top far above the knee with less range than nominal: the codes past the knee fold the
  // range back, and only the rising part holds the curve.
  for (const Case& c : {Case{-0.07, -5, 15700}, Case{0.12, 2.5, 15500}, Case{0.06, 4, 15800},
                        Case{-0.08, 1, 16100}}) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << " top " << c.top);
    Rig rig(c.gain, c.offsetCodes);
    rig.gainTop = c.top;
    rig.offset->SetOffset(0);
    ASSERT_EQ(rig.gain->RunGainLimitsCal(), kCalPassed) << rig.LogText();
    ASSERT_EQ(rig.gain->RunGainCal(nullptr), kCalPassed) << rig.LogText();
    ASSERT_EQ(rig.gain->RunLinearityCal(nullptr), kCalPassed) << rig.LogText();
    for (int32_t s = 0; s < 7; ++s) {
      rig.gain->SetNominalRange(s);
      rig.offset->SetOffset(0);
      const double n = cVelmarFtEndDriver::GetNominalRange(s);
      const double code = rig.MeanCode(0.3 * n) - 127.5;
      EXPECT_NEAR(Velmar::Cubic(rig.input.block->vert[0].scale[s].linearity, code) / n, 0.3, 0.005)
          << "scale " << s;
    }
  }
}

// No span to measure (every acquisition failed) leaves no top: the step fails and keeps the code.
TEST(VelmarGainLimitsCal, NoSpansFailWithAnUnreasonableValue) {
  Rig rig;
  rig.input.block->vert[0].maxDac6dB = 16000;
  rig.failAcquisitions = true;
  EXPECT_EQ(rig.gain->RunGainLimitsCal(), kCalFailed);
  EXPECT_TRUE(rig.Logged("Unreasonable value for GainDAC 9: Value = 0x0")) << rig.LogText();
  EXPECT_EQ(rig.input.block->vert[0].maxDac6dB, 16000);
}

}  // namespace velmar_vert_cal_test

namespace velmar_calibrator_cal_test {

using velmar_vert_cal_test::Rig;

// A level DAC whose zero lies off the block's line: the output is (code - zero) / 13148 V for the
// code the block's line gives.
class OffsetCalibrator : public cCalibrator {
 public:
  OffsetCalibrator(Velmar::sVelmarCalBlock& block, double zero) : block_(block), zero_(zero) {}
  void SetMode(int32_t m) override { mode = m; }
  double SetLevel(double volts) override {
    code = static_cast<int32_t>(block_.calibratorDcLevel[0] + block_.calibratorDcLevel[1] * volts + 0.5);
    return volts;
  }
  // Aux Out's volts: the level in DC, 0 V off, the pulses' mean in a pulse mode (they rest at 0 V
  // and fall to -0.5 V half the time).
  double Output() const {
    if (mode == Velmar::cVelmarCalibrator::kOffMode) return 0.0;
    if (mode != Velmar::cVelmarCalibrator::kDcMode) return kPulsesMean;
    return (code - zero_) / 13148.0;
  }
  static constexpr double kPulsesMean = -0.25;
  double CodeToVolts(int32_t c) const override { return c; }
  int32_t VoltsToCode(double volts) const override { return static_cast<int32_t>(volts); }
  void WriteLevelCode(int32_t) override {}
  int32_t GetLevelCode() const override { return code; }
  int32_t mode = Velmar::cVelmarCalibrator::kDcMode, code = 0;

 private:
  Velmar::sVelmarCalBlock& block_;
  double zero_;
};

// The main step reads the input's zero point at 0 V; the reference step finds the level DAC code
// that reads the same, whatever the input's own gain and offset errors. An unattended run on a
// fixture's splitter keeps every input on the cable, so the main step's input reads whatever Aux
// Out gives: the step switches it off first. Before, the zero point read Aux Out's level DAC at
// the line's zero code (3.65 mV with the zero 48 codes lower; pulses left running kept the input
// off its centre), the reference step found that code again, and every input calibrated against
// the calibrator read DC levels that much low.
TEST(VelmarCalibratorCal, TheLevelDacsZeroIsFoundWhereTheInputReadsItsZeroPoint) {
  constexpr int32_t kDc = Velmar::cVelmarCalibrator::kDcMode;
  constexpr int32_t kHesitationPulses = 10;  // the mode the hesitation step leaves running
  const struct {
    double trueZero;
    bool mainOnCable;
    int32_t modeBefore;
  } cases[] = {
      {32768.0, false, kDc},  {32700.0, false, kDc},
      {32851.5, false, kDc},  {32720.0, true, kDc},
      {32720.0, true, kHesitationPulses},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.trueZero << (c.mainOnCable ? " on the splitter" : "")
                                      << " mode " << c.modeBefore);
    Rig rig(0.06, 7);
    Velmar::sVelmarCalBlock& block = *rig.input.block;
    Velmar::cVelmarCalibrator::SetCalibratorDefaults(block);
    OffsetCalibrator calibrator(block, c.trueZero);
    calibrator.SetMode(c.modeBefore);
    calibrator.SetLevel(0);
    bool cabled = c.mainOnCable;
    rig.source = [&](double, double* mean) {
      *mean = rig.MeanCode(cabled ? calibrator.Output() : 0.0);
      return true;
    };
    double zero = 0;
    int32_t centre = 0;
    ASSERT_EQ(Velmar::MeasureZeroPoint(*rig.gain, *rig.offset, rig.input.hw, 0, calibrator, &zero,
                                       &centre),
              kCalPassed)
        << rig.LogText();
    EXPECT_NEAR(zero, 127.5, 1.0);
    EXPECT_TRUE(rig.Logged("Zero Point = ")) << rig.LogText();
    cabled = true;
    ASSERT_EQ(Velmar::FitCalibratorZero(*rig.gain, *rig.offset, rig.input.hw, 0, calibrator, block,
                                        zero, centre),
              kCalPassed)
        << rig.LogText();
    EXPECT_NEAR(static_cast<double>(block.calibratorDcLevel[0]), c.trueZero, 1.0);
    EXPECT_EQ(calibrator.mode, kDc);
    EXPECT_NEAR(calibrator.Output(), 0.0, 1.0 / 13148) << "left at 0 V";
  }
}

TEST(VelmarCalibratorCal, AFailedRecordKeepsTheLine) {
  Rig rig;
  Velmar::sVelmarCalBlock& block = *rig.input.block;
  Velmar::cVelmarCalibrator::SetCalibratorDefaults(block);
  OffsetCalibrator calibrator(block, 32700);
  rig.failAcquisitions = true;
  EXPECT_EQ(Velmar::FitCalibratorZero(*rig.gain, *rig.offset, rig.input.hw, 0, calibrator, block,
                                      127.5, 8192),
            kCalFailed);
  EXPECT_TRUE(rig.Logged("Acquire Failed!"));
  EXPECT_EQ(static_cast<double>(block.calibratorDcLevel[0]), 32768.0);
}

}  // namespace velmar_calibrator_cal_test
