// The scale controls of a shown math function: a change reaches its signal at once, the step
// sizes follow the scales, and the scales the evaluation chose are copied back into the controls.
#include "settings/function_scales.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/analysis_requests.h"
#include "math/derived_eval.h"
#include "settings/acquisition_settings.h"
#include "settings/fft_callbacks.h"
#include "settings/tests/function_controls_fixture.h"
#include "signals/display_settings.h"

using namespace settings_test;

namespace function_scales_test {

constexpr int32_t kF1 = 4;  // Function 1
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;

class FunctionScales : public FunctionControls {
 protected:
  void SetUp() override {
    FunctionControls::SetUp();
    g_ZoomRatio = 0.1;
    g_ZoomOffsetRatio = 0.25;
    Show(kKindMagnify);
  }
  void TearDown() override {
    g_ZoomRatio = 1.0;
    g_ZoomOffsetRatio = 0.0;
    SetControlIntById(kGroupAcquisition, kAcqExpandAbout, 0);
    g_DerivedEval.autoScaleReports = sSignalSet(16);
    FunctionControls::TearDown();
  }
  // Function 1 on `kind` of ch1 (or ch1 against ch2), shown and holding data.
  static void Show(int32_t kind) {
    const int32_t g = FunctionGroup(kF1);
    SetControlIntById(g, kFnCtlOperator, kind);
    SetControlIntById(g, kFnCtlOperand1, 0);
    SetControlIntById(g, kFnCtlOperand1 + 1, 1);
    SetControlIntById(g, kFnCtlDisplay, 1);
    ASSERT_TRUE(IsDerivedDefined(kF1));
    Signal().SetAcquiredDataCount(1);
  }
  static cScopeSignal& Signal() { return *g_pSignalMgr->Signal(kF1Signal); }
  static const sFunctionLimits& Limits() { return FunctionScaleState(kF1).limits; }
  static void SetDouble(int32_t id, double value) {
    SetControlDoubleById(FunctionGroup(kF1), id, value, 0);
  }
  // Reports Function 1's signal as rescaled and runs the transfer as system action 407 does.
  static void TakeOverScales() {
    g_DerivedEval.autoScaleReports.Add(kF1);
    PressControlById(FunctionGroup(0), kFnCtlApplyAutoScales);
  }
};

TEST_F(FunctionScales, TheVerticalScaleSetsTheRangeAndTheOffsetStep) {
  struct sCase {
    float scale;
    double range, step;
  } const cases[] = {{0.5f, 4.0, 0.01}, {2.0f, 16.0, 0.04}, {0.00123f, 0.00984, 2.46e-5}};
  for (const sCase& c : cases) {
    SetFloat(FunctionGroup(kF1), kFnCtlVerticalScale, c.scale);
    EXPECT_NEAR(Signal().GetVerticalRange(kCur), c.range, c.range * 1e-6) << c.scale;
    EXPECT_NEAR(Limits().offset.stepA, c.step, c.step * 1e-4) << c.scale;
    EXPECT_TRUE(Signal().TestVerticalChangeBits(0x1, kCur));
    EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(kF1Signal));
  }
  // A manual change takes back the vertical rescale request.
  EXPECT_EQ(Section().functions[kF1].scaleFlags & kScaleVerticalRequest, 0u);
  // Without data the record changes, the signal does not.
  Signal().SetAcquiredDataCount(0);
  const double range = Signal().GetVerticalRange(kCur);
  SetFloat(FunctionGroup(kF1), kFnCtlVerticalScale, 3.0f);
  EXPECT_FLOAT_EQ(Section().functions[kF1].verticalScale, 3.0f);
  EXPECT_DOUBLE_EQ(Signal().GetVerticalRange(kCur), range);
}

TEST_F(FunctionScales, ExpandingAboutGroundScalesTheOffset) {
  struct sCase {
    int32_t expandAbout;
    float offset;
  } const cases[] = {{1, 0.6f}, {0, 0.3f}};
  for (const sCase& c : cases) {
    SetControlIntById(kGroupAcquisition, kAcqExpandAbout, c.expandAbout);
    SetFloat(FunctionGroup(kF1), kFnCtlVerticalScale, 1.0f);
    SetFloat(FunctionGroup(kF1), kFnCtlOffset, 0.3f);
    SetFloat(FunctionGroup(kF1), kFnCtlVerticalScale, 2.0f);
    EXPECT_FLOAT_EQ(Section().functions[kF1].offset, c.offset) << c.expandAbout;
    EXPECT_NEAR(Signal().GetVerticalCentre(kCur), c.offset, 1e-6) << c.expandAbout;
  }
}

TEST_F(FunctionScales, TheOffsetPlacesTheTraceByItsDataKind) {
  struct sCase {
    int32_t kind;
    double centre, start;
  } const cases[] = {
      {kKindMagnify, 1.0, -7.0},  // the start is left alone
      {kKindHorzHist, 1.0 + 2.0, -7.0},
      {kKindVertHist, 1.0, 1.0 - 3.0},
  };
  for (const sCase& c : cases) {
    Signal().SetOperatorKind(c.kind, kCur);
    Signal().SetVerticalRange(4.0, kCur);
    Signal().SetHorizontalSpan(6.0, kCur);
    Signal().SetHorizontalStart(-7.0, kCur);
    SetFloat(FunctionGroup(kF1), kFnCtlOffset, 0.0f);
    SetFloat(FunctionGroup(kF1), kFnCtlOffset, 1.0f);
    EXPECT_DOUBLE_EQ(Signal().GetVerticalCentre(kCur), c.centre) << c.kind;
    EXPECT_DOUBLE_EQ(Signal().GetHorizontalStart(kCur), c.start) << c.kind;
  }
}

TEST_F(FunctionScales, TheHorizontalScaleAndPositionPlaceBothWindows) {
  Signal().SetSampleInterval(1e-9, kCur);
  SetDouble(kFnCtlPosition, 2e-3);
  SetFloat(FunctionGroup(kF1), kFnCtlHorizontalScale, 1e-3f);
  const double span = 1e-2;
  EXPECT_NEAR(Signal().GetHorizontalSpan(kContextWindow1), span, 1e-9);
  EXPECT_NEAR(Signal().GetHorizontalStart(kContextWindow1), 2e-3 - span / 2, 1e-9);
  EXPECT_NEAR(Signal().GetHorizontalSpan(kContextWindow2), 0.1 * span, 1e-9);
  EXPECT_NEAR(Signal().GetHorizontalStart(kContextWindow2), 0.25 * span + 2e-3 - span / 2, 1e-9);
  // The position steps by 2 % of the scale, and keeps a thousandth of a sample.
  EXPECT_NEAR(Limits().position.stepA, 2e-5, 1e-12);
  EXPECT_NEAR(Limits().position.resolution, 1e-12, 1e-18);
  // A new position moves both windows.
  SetDouble(kFnCtlPosition, 0.0);
  EXPECT_NEAR(Signal().GetHorizontalStart(kContextWindow1), -span / 2, 1e-9);
  EXPECT_NEAR(Signal().GetHorizontalStart(kContextWindow2), 0.25 * span - span / 2, 1e-9);
  EXPECT_TRUE(Signal().GetHorizontalChangeBits(kContextWindow2) & 0x1);
}

TEST_F(FunctionScales, AVersusFunctionIsCentredOnItsPosition) {
  Show(kKindVersus);
  SetControlIntById(FunctionGroup(kF1), kFnCtlHorizontalMode, 1);
  SetDouble(kFnCtlPosition, 0.5);
  EXPECT_DOUBLE_EQ(Signal().GetHorizontalStart(kContextWindow1), 0.5);
  SetFloat(FunctionGroup(kF1), kFnCtlHorizontalScale, 2.0f);
  EXPECT_DOUBLE_EQ(Signal().GetHorizontalSpan(kContextWindow1), 12.0);
  EXPECT_DOUBLE_EQ(Signal().GetHorizontalStart(kContextWindow1), 0.5);
  // Expanding about ground scales the position with the scale.
  SetControlIntById(kGroupAcquisition, kAcqExpandAbout, 1);
  SetFloat(FunctionGroup(kF1), kFnCtlHorizontalScale, 4.0f);
  EXPECT_DOUBLE_EQ(Section().functions[kF1].position, 1.0);
  // The scales taken back: the scale is a sixth of the span, the position its centre.
  Signal().SetHorizontalSpan(12.0, kCur);
  Signal().SetHorizontalStart(-0.25, kCur);
  TakeOverScales();
  EXPECT_FLOAT_EQ(Section().functions[kF1].horizontalScale, 2.0f);
  EXPECT_DOUBLE_EQ(Section().functions[kF1].position, -0.25);
  EXPECT_NEAR(Limits().position.stepA, 0.04, 1e-12);
}

TEST_F(FunctionScales, AScaleModeReachesTheDefinition) {
  const int32_t g = FunctionGroup(kF1);
  SetControlIntById(g, kFnCtlVerticalMode, 1);
  EXPECT_EQ(Section().functions[kF1].scaleFlags & kScaleVerticalAuto, 0u);
  EXPECT_EQ(FindDerived(kF1)->scaleFlags & kScaleVerticalAuto, 0u);
  g_AnalysisRequests.changedData = sSignalSet(kSignalCount);
  SetControlIntById(g, kFnCtlVerticalMode, 0);
  EXPECT_NE(Section().functions[kF1].scaleFlags & kScaleVerticalAuto, 0u);
  // Automatic again: the definition is asked for a new vertical scale and the source is marked.
  EXPECT_NE(FindDerived(kF1)->scaleFlags & kScaleVerticalRequest, 0u);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(0));
}

TEST_F(FunctionScales, TheEvaluationsScalesAreTakenIntoTheControls) {
  Signal().SetVerticalRange(16.0, kCur);
  Signal().SetVerticalCentre(1.5, kCur);
  Signal().SetHorizontalSpan(1e-3, kCur);
  Signal().SetHorizontalStart(-5e-4, kCur);
  Signal().SetSampleInterval(1e-6, kCur);
  Signal().SetVerticalChangeBits(0, kCur);
  TakeOverScales();
  const sFuncSettings& r = Section().functions[kF1];
  EXPECT_FLOAT_EQ(r.verticalScale, 2.0f);
  EXPECT_FLOAT_EQ(r.offset, 1.5f);
  EXPECT_FLOAT_EQ(r.horizontalScale, 1e-4f);
  EXPECT_NEAR(r.position, 0.0, 1e-12);
  EXPECT_FLOAT_EQ(Pending().functions[kF1].verticalScale, 2.0f);
  EXPECT_NEAR(Limits().offset.stepA, 0.04, 1e-9);
  EXPECT_NEAR(Limits().position.stepA, 2e-6, 1e-15);
  EXPECT_NEAR(Limits().position.resolution, 1e-9, 1e-18);
  EXPECT_TRUE(Signal().TestVerticalChangeBits(0x200, kCur));
  EXPECT_TRUE(g_DerivedEval.autoScaleReports.IsEmpty());
  // The same scales again change nothing.
  Signal().SetVerticalChangeBits(0, kCur);
  TakeOverScales();
  EXPECT_FALSE(Signal().TestVerticalChangeBits(0x200, kCur));
  // A record without a horizontal extent leaves the horizontal values alone; a position beyond
  // its limits is held there.
  for (double span : {0.0, std::nan("")}) {
    Signal().SetHorizontalSpan(span, kCur);
    TakeOverScales();
    EXPECT_FLOAT_EQ(Section().functions[kF1].horizontalScale, 1e-4f) << span;
    EXPECT_NEAR(Section().functions[kF1].position, 0.0, 1e-12) << span;
    EXPECT_NEAR(Limits().position.stepA, 2e-6, 1e-15) << span;
  }
  Signal().SetHorizontalSpan(1e-3, kCur);
  Signal().SetHorizontalStart(5e12, kCur);
  TakeOverScales();
  EXPECT_DOUBLE_EQ(Section().functions[kF1].position, 1e12);
  // A scale beyond the control's limits is held there and placed on the signal.
  Signal().SetVerticalRange(1e20, kCur);
  TakeOverScales();
  EXPECT_FLOAT_EQ(Section().functions[kF1].verticalScale, 1e16f);
  EXPECT_NEAR(Signal().GetVerticalRange(kCur), 8e16, 8e10);
}

TEST_F(FunctionScales, ASpectrumsPositionMovesByWholeBins) {
  Show(kKindFftMagnitude);
  struct sCase {
    double bin;
    double step;
  } const cases[] = {{2.0, 1.0}, {0.5, 0.5}};
  for (const sCase& c : cases) {
    Signal().SetSampleInterval(c.bin, kCur);
    Signal().SetHorizontalSpan(1000.0, kCur);
    TakeOverScales();
    EXPECT_DOUBLE_EQ(Limits().position.stepA, c.step) << c.bin;
    EXPECT_DOUBLE_EQ(Limits().position.resolution, c.step) << c.bin;
    EXPECT_FLOAT_EQ(Section().fft[kF1].resolution, static_cast<float>(c.bin)) << c.bin;
    EXPECT_FLOAT_EQ(Limits().horizontalScale.min, 1.0f);
  }
  // Back on the time axis the limits are the control table's.
  Show(kKindMagnify);
  Signal().SetSampleInterval(1e-9, kCur);
  TakeOverScales();
  EXPECT_FLOAT_EQ(Limits().horizontalScale.min, 1e-12f);
}

TEST_F(FunctionScales, TheSerialOffsetMovesTheDecodeRow) {
  SetFloat(FunctionGroup(kF1), kFnCtlSerialOffset, 0.25f);
  UpdateControls(0, kControlGroupCount);
  EXPECT_FLOAT_EQ(Section().functions[kF1].serialOffset, 0.25f);
  EXPECT_FLOAT_EQ(Signal().GetSerialDecodeOffset(kCur), 0.25f);
}

}  // namespace function_scales_test
