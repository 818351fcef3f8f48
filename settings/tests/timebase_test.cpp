// The horizontal settings: the window the main timebase gives, the twins, the zoom window's
// limits, the delayed sweep's exclusions and the external reference's fall-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "settings/acquisition_settings.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace {

using namespace settings_test;

sControl* Tb(int32_t id) { return FindControl(kGroupTimebase, id); }

class Timebase : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTimebaseNeighbours();
    StartDatabase();
    UpdateControls(0, 44);
  }
};

TEST_F(Timebase, DefaultsGiveACentredMicrosecondWindow) {
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-7f);
  EXPECT_EQ(D(Tb(kTbPosition)), 0.0);
  EXPECT_EQ(V(Tb(kTbReference)), 1);
  EXPECT_FLOAT_EQ(F(Tb(kTbRange)), 1e-6f);
  double start = 1, span = 0;
  GetWindowTimeRange(0, &start, &span);
  EXPECT_NEAR(start, -5e-7, 1e-18);
  EXPECT_NEAR(span, 1e-6, 1e-18);
}

TEST(TimebaseWindow, ReferenceSetsTheLeftEdge) {
  struct Case {
    int32_t reference;
    double position, scale, start, span;
  } cases[] = {{0, 0, 1e-7, 0, 1e-6},
               {1, 0, 1e-7, -5e-7, 1e-6},
               {2, 0, 1e-7, -1e-6, 1e-6},
               {1, 2e-6, 1e-6, -3e-6, 1e-5},
               {2, 1e-3, 1e-4, 0, 1e-3}};
  for (const Case& c : cases) {
    double start, span;
    ComputeMainWindow(c.reference, c.position, c.scale, &start, &span);
    EXPECT_NEAR(start, c.start, 1e-15) << c.reference << " " << c.position;
    EXPECT_NEAR(span, c.span, 1e-15);
  }
}

TEST_F(Timebase, ScaleAndRangeFollowEachOther) {
  SetF(Tb(kTbScale), 2e-6f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbRange)), 2e-5f);
  double start, span;
  GetWindowTimeRange(0, &start, &span);  // the main apply ran again
  EXPECT_NEAR(span, 2e-5, 1e-15);
  EXPECT_NEAR(start, -1e-5, 1e-15);

  SetF(Tb(kTbRange), 5e-3f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 5e-4f);
  SetD(Tb(kTbPosition), 1e-4);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPositionUnit)), 1e-4);
}

TEST_F(Timebase, DelayedScaleEqualToTheMainScaleLeavesTheZoomNoFreedom) {
  SetF(Tb(kTbDelayedScale), 1e-7f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbDelayedScale)), 1e-7f);
  // With the delayed sweep off an out-of-window position is clamped silently.
  EXPECT_EQ(SetD(Tb(kTbDelayedPosition), 3e-8), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(D(Tb(kTbDelayedPosition)), 0.0);
  EXPECT_FALSE(Shown(24));

  // A smaller zoom can move within the main window only.
  SetF(Tb(kTbDelayedScale), 1e-8f);
  UpdateControls(0, 44);
  SetD(Tb(kTbDelayedPosition), 1e-6);
  UpdateControls(0, 44);
  EXPECT_NEAR(D(Tb(kTbDelayedPosition)), 4.5e-7, 1e-15);  // 5 x (1e-7 - 1e-8)
}

TEST_F(Timebase, DelayedSweepIsRefusedWhileAnExcludingAnalysisRuns) {
  SetOneOfNById(kGroupDisplayConfig, 4, 1);  // "Cfg Hist Mode"
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 0);
  EXPECT_TRUE(Shown(142));

  SetOneOfNById(kGroupDisplayConfig, 4, 0);
  Messages().clear();
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 1);
  EXPECT_FALSE(Shown(142));
}

TEST_F(Timebase, TheToggleTwiceReturnsToOneWindow) {
  std::vector<int32_t> seen;
  static std::vector<int32_t>* s_seen;
  s_seen = &seen;
  TimebaseNeighbours().delayedSweepSwitched = [](int32_t on, int32_t) { s_seen->push_back(on); };
  PressControlById(kGroupTimebase, kTbToggleDelayed);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 1);
  PressControlById(kGroupTimebase, kTbToggleDelayed);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0}));
}

TEST_F(Timebase, ExternalReferenceFallsBackToInternal) {
  SetControlIntById(kGroupTimebase, kTbExternalReference, 1);
  EXPECT_EQ(V(Tb(kTbExternalReference)), 0);
  EXPECT_TRUE(Shown(98));
}

TEST_F(Timebase, RollModeWhileRunningHoldsTheScaleAndThePosition) {
  TimebaseNeighbours().acquisitionRunning = [] { return true; };
  SetOneOfNById(kGroupDisplayConfig, 5, 1);
  EXPECT_EQ(SetF(Tb(kTbScale), 1e-3f), kResultChanged);  // deferred
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 0.2f);
  SetD(Tb(kTbPosition), 1.0);
  UpdateControls(0, 44);
  EXPECT_EQ(D(Tb(kTbPosition)), 0.0);

  // Stopped, the limits are the family's again.
  TimebaseNeighbours().acquisitionRunning = [] { return false; };
  SetF(Tb(kTbScale), 1e-3f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-3f);
}

TEST_F(Timebase, MaskTestHoldsTheReferenceAtTheCentre) {
  SetOneOfNById(kGroupMaskTest, 81, 1);
  SetControlIntById(kGroupTimebase, kTbReference, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 1);
  SetOneOfNById(kGroupMaskTest, 81, 0);
  SetControlIntById(kGroupTimebase, kTbReference, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 0);
  EXPECT_NEAR(GetZoomGeometry().start, 0.0, 1e-12);  // delayed position 0 at the left edge
}

TEST_F(Timebase, SetTimebaseStateAndSummary) {
  SetTimebaseState(0, 1e-3, 2e-4);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 0);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-4f);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPosition)), 2e-4);
  char text[200];
  FormatHorizontalSummary(text, sizeof text);
  EXPECT_EQ(std::string(text).rfind("Timebase:\nscale ", 0), 0u) << text;
  EXPECT_NE(std::string(text).find("reference left"), std::string::npos) << text;
  char tiny[4];
  FormatHorizontalSummary(tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "Tim");
}

TEST_F(Timebase, TheHorizontalRecordRoundTripsThroughItsBlock) {
  SetD(Tb(kTbPosition), 3e-7);
  UpdateControls(0, 44);
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupTimebase);
  ASSERT_EQ(b.size, 92);
  double position;
  std::memcpy(&position, b.current + 20, 8);
  EXPECT_DOUBLE_EQ(position, 3e-7);
  float scale;
  std::memcpy(&scale, b.defaults + 16, 4);
  EXPECT_FLOAT_EQ(scale, 1e-7f);
  // A recall writes the shadow and lets the group reapply it.
  const double recalled = -2e-7;
  std::memcpy(b.shadow + 20, &recalled, 8);
  ReapplyGroup(kGroupTimebase, 1, 0);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPosition)), -2e-7);
}

TEST(TimebaseTriggerWindow, CoversTheHoldoffSpan) {
  double width, centre;
  ComputeWindowTriggerSpan(1e-6, -5e-7, -1e-6, 2e-6, 1e-7, &width, &centre);
  EXPECT_NEAR(width, 3e-6, 1e-15);
  EXPECT_NEAR(centre, 5e-7, 1e-15);
  ComputeWindowTriggerSpan(1e-5, -5e-6, -1e-6, 1e-6, 1e-7, &width, &centre);
  EXPECT_NEAR(width, 1e-5, 1e-15);
  EXPECT_NEAR(centre, 0, 1e-15);
}

}  // namespace

namespace {

TEST_F(Timebase, AutomaticRateFollowsTheScale) {
  // 4096 points over 10 x 1e-3 s: at most 409.5 kSa/s, so 400 kSa/s.
  sControlRequest r{};
  r.value.f = 1e-3f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 4e5f);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqRateMode), 1);
  // Fast timebases run at the table's top rate.
  r.value.f = 1e-8f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 1e9f);
  // A manual rate stays.
  SetControlIntById(kGroupAcquisition, kAcqRateMode, 0);
  UpdateControls(0, 44);
  r.value.f = 1e-3f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 1e9f);
}

}  // namespace

#include "core/key_bindings.h"

namespace {

TEST_F(Timebase, TheKnobsFollowTheDelayedSweep) {
  EXPECT_EQ(GetKeyBinding(40).control, Tb(kTbToggleDelayed));
  EXPECT_EQ(GetKeyBinding(208).control, Tb(kTbScale));
  EXPECT_EQ(GetKeyBinding(192).control, Tb(kTbPosition));
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetKeyBinding(208).control, Tb(kTbDelayedScale));
  EXPECT_EQ(GetKeyBinding(192).control, Tb(kTbDelayedPosition));
  EXPECT_EQ(GetKeyBinding(433).control, FindControl(kGroupAcquisition, kAcqPollStatus));
}

}  // namespace
