// The display strategies' service controls: their defaults, their limits and the display's
// settings following every change.
#include "settings/display_debug_controls.h"

#include <gtest/gtest.h>

#include "display/display_debug_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace display_debug_controls_test {

constexpr int32_t kServiceGroup = 40;

// The slope is a single-precision control: its requests carry a float.
void SetSlope(float value, uint16_t flags = 0) {
  // The request starts zeroed and the value goes into its float member, so SetControlIntById
  // cannot be used for this control.
  sControlRequest r{};
  r.flags = flags;
  r.value.f = value;
  SetControl(FindControl(kServiceGroup, kTaviSlopeControl), &r);
}

class DisplayDebugControls : public ::testing::Test {
 protected:
  void SetUp() override { settings_test::StartDatabase(); }
  // The settings are a global that the controls write to, so they are put back to their initial
  // state for the tests that follow.
  void TearDown() override { g_DisplayDebug = sDisplayDebugSettings(); }
};

TEST_F(DisplayDebugControls, TheControlsStartAtTheirDefaults) {
  struct Case {
    int32_t id;
    double value;
  } cases[] = {{kTaviModeControl, 2},      {kTaviThresholdControl, 4}, {kDigitalStyleControl, 0},
               {kTwoColoursControl, 0},    {kTaviSlopeControl, 1.6},   {kDisplaySizeControl, 4001}};
  for (const Case& c : cases) {
    ASSERT_NE(FindControl(kServiceGroup, c.id), nullptr) << c.id;
    // The slope is stored as a float, and 1.6f differs from 1.6 by about 2.4e-8, so the values are
    // compared with a tolerance.
    EXPECT_NEAR(GetControlDouble(kServiceGroup, c.id), c.value, 1e-6) << c.id;
  }
}

TEST_F(DisplayDebugControls, ChangesReachTheDisplaySettingsWithinTheirLimits) {
  SetControlIntById(kServiceGroup, kTaviModeControl, 3);
  SetControlIntById(kServiceGroup, kDigitalStyleControl, 1);
  SetControlIntById(kServiceGroup, kTaviThresholdControl, 50);
  SetSlope(2.5f);
  EXPECT_EQ(g_DisplayDebug.taviMode, 3);
  EXPECT_EQ(g_DisplayDebug.digitalStyle, 1);
  EXPECT_EQ(g_DisplayDebug.taviThreshold, 50);
  EXPECT_FLOAT_EQ(g_DisplayDebug.taviSlope, 2.5f);
  // Out of range: the limits hold.
  SetControlIntById(kServiceGroup, kTaviThresholdControl, 500, kReqNoMessage);
  // Checks only the upper bound, so it holds whether the request is cut to 100 or refused and the
  // earlier 50 stays.
  EXPECT_LE(g_DisplayDebug.taviThreshold, 100);
  SetSlope(20.0f, kReqNoMessage);
  EXPECT_LE(g_DisplayDebug.taviSlope, 10.0f);
}

}  // namespace display_debug_controls_test
