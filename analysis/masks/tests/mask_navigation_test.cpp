// Stepping through a run's failures: the index's moves, the zoom onto each recorded time with the
// timebase reference's half screen, the mask following the failure while its reference stays, and
// the panel's text.
#include "analysis/masks/mask_navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "core/run_state.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"

namespace mask_navigation_test {

constexpr int32_t kTimebase = 4, kReferenceId = 3, kScaleId = 9;
constexpr int32_t kLeft = 0, kCentre = 1, kRight = 2;
constexpr int32_t kFailedCounter = 2;
constexpr int32_t kDatabaseKind = 4;  // the colour-grade database the run accumulates in
constexpr double kScale = 1e-4;  // 100 us a division: half a screen is 500 us

class MaskNavigation : public mask_test_kit::MaskTest {
 protected:
  void SetUp() override {
    MaskTest::SetUp();
    ClearMaskFailureTimes();
    Set(kTimebase, kScaleId, kScale);
    Set(kTimebase, kReferenceId, kCentre);
    Set(kMaskGroup, kMaskNavigationModeId, kMaskNavigateFailures);
    UpdateControls(0, kMaskGroup);
    scale_ = GetControlDouble(kTimebase, kScaleId);
  }
  double scale_ = 0.0;  // the time per division the timebase took
  void TearDown() override {
    ClearMaskFailureTimes();
    RemoveDerivedDefinition(kMaskDatabaseDefinition);
    MaskTest::TearDown();
  }
  // A run that counted `failed` failures and recorded these times.
  static void Run(int32_t failed, const std::vector<double>& times) {
    ClearMaskFailureTimes();
    for (double t : times) RecordMaskFailureTime(t);
    int32_t source = 0;
    sDerivedRequest r;
    r.sources = &source;
    r.sourceCount = 1;
    DefineDerived(kMaskDatabaseDefinition, kDatabaseKind, kModeNSignals, r);
    sDerivedDef* d = FindDerived(kMaskDatabaseDefinition);
    ASSERT_NE(d, nullptr);
    d->runCounters[kFailedCounter] = failed;
    MaskEngineState().running = true;
  }
  static void Press(int32_t id) { PressControlById(kMaskGroup, id); }
  static int32_t Index() { return GetControlInt(kMaskGroup, kMaskFailureIndexId); }
  double LastCentre() const { return rec->zooms.empty() ? -1.0 : rec->zooms.back().centre; }
};

// The index after each action over runs with failures and without; each action that lands on a
// failure zooms onto it, also when the index keeps its value.
TEST_F(MaskNavigation, TheActionsMoveTheIndexWithinTheFailures) {
  struct Case {
    const char* what;
    int32_t failed;
    std::vector<double> times;
    std::vector<int32_t> actions;
    int32_t index;
    size_t zooms;
  };
  const std::vector<double> three = {1e-3, 2e-3, 3e-3};
  const Case cases[] = {
      {"start shows failure 1", 3, three, {kMaskNavigateStartId}, 1, 1},
      {"next", 3, three, {kMaskNavigateStartId, kMaskNavigateNextId}, 2, 2},
      {"next at the last failure applies it again", 3, three,
       {kMaskNavigateStartId, kMaskNavigateLastId, kMaskNavigateNextId}, 3, 3},
      {"previous at the first failure applies it again", 3, three,
       {kMaskNavigateStartId, kMaskNavigatePreviousId}, 1, 2},
      {"first after last", 3, three, {kMaskNavigateStartId, kMaskNavigateLastId, kMaskNavigateFirstId},
       1, 3},
      {"previous with no failures keeps 0", 0, {}, {kMaskNavigateStartId, kMaskNavigatePreviousId}, 0,
       0},
      {"a count beyond the recorded times is held to them", 5, three,
       {kMaskNavigateStartId, kMaskNavigateLastId}, 3, 2},
      {"failures without recorded times are not navigated", 4, {}, {kMaskNavigateStartId,
       kMaskNavigateNextId}, 0, 0},
  };
  for (const Case& c : cases) {
    Run(c.failed, c.times);
    rec->zooms.clear();
    for (int32_t a : c.actions) Press(a);
    EXPECT_EQ(Index(), c.index) << c.what;
    EXPECT_EQ(rec->zooms.size(), c.zooms) << c.what;
    if (c.index > 0 && !rec->zooms.empty()) {
      EXPECT_DOUBLE_EQ(LastCentre(), c.times[static_cast<size_t>(c.index - 1)]) << c.what;
    }
  }
}

TEST_F(MaskNavigation, StartingStopsARunningTest) {
  Run(2, {1e-3, 2e-3});
  Press(kMaskNavigateStartId);
  EXPECT_FALSE(MaskEngineState().running);
  EXPECT_TRUE(rec->navigationShown);
  EXPECT_EQ(Index(), 1) << "the counts of the stopped run";
}

// The zoom centre moves half a screen toward the timebase reference for a channel source.
TEST_F(MaskNavigation, TheReferenceMovesTheZoomByHalfAScreen) {
  const double t = 2.5e-3, half = 5 * scale_;
  ASSERT_NEAR(scale_, kScale, 1e-9);
  struct Case {
    int32_t reference;
    double centre;
  } cases[] = {{kLeft, t - half}, {kCentre, t}, {kRight, t + half}};
  for (const Case& c : cases) {
    Set(kTimebase, kReferenceId, c.reference);
    UpdateControls(0, kMaskGroup);
    Run(1, {t});
    rec->zooms.clear();
    Press(kMaskNavigateStartId);
    ASSERT_EQ(rec->zooms.size(), 1u) << c.reference;
    EXPECT_DOUBLE_EQ(rec->zooms[0].centre, c.centre) << c.reference;
    EXPECT_DOUBLE_EQ(rec->zooms[0].scale, scale_);
    EXPECT_EQ(rec->zooms[0].target, 0) << "channel 1, the mask test's source";
  }
}

TEST_F(MaskNavigation, TheMaskFollowsTheFailureWhileItsReferenceStays) {
  Set(kMaskGroup, kMaskX1Id, 1e-6);
  ASSERT_DOUBLE_EQ(MaskScaleCache().horizontalReference, 1e-6);
  Run(2, {1e-3, 2e-3});
  Press(kMaskNavigateStartId);
  EXPECT_NEAR(GetControlDouble(kMaskGroup, kMaskX1Id), 1e-6 + 1e-3, 1e-15);
  Press(kMaskNavigateNextId);
  EXPECT_NEAR(GetControlDouble(kMaskGroup, kMaskX1Id), 1e-6 + 2e-3, 1e-15);
  EXPECT_DOUBLE_EQ(MaskScaleCache().horizontalReference, 1e-6);
  EXPECT_FALSE(MaskScaleCache().navigating);
}

// Starting applies the time per division again from its stored value: the timebase keeps it (ten
// times it, taken as a value, would zoom the display out).
TEST_F(MaskNavigation, StartingKeepsTheTimePerDivision) {
  Run(1, {1e-3});
  Press(kMaskNavigateStartId);
  EXPECT_DOUBLE_EQ(GetControlDouble(kTimebase, kScaleId), scale_);
  EXPECT_EQ(Index(), 1);
}

// A change of the mode shows the panel (drawn for mask failures) and refreshes the dialogs; while
// the acquisition runs the shown failure is applied again (the display zooms onto it once more), a
// stopped acquisition keeps its display.
TEST_F(MaskNavigation, TheModeShowsThePanelAndAppliesTheFailureAgainWhileRunning) {
  constexpr int32_t kSerialSearch = 1;
  struct Case {
    const char* what;
    int32_t from, to;
    bool running;
    size_t zooms;
  } cases[] = {
      {"failures", kSerialSearch, kMaskNavigateFailures, false, 0},
      {"serial search", kMaskNavigateFailures, kSerialSearch, false, 0},
      {"running: the failure again", kSerialSearch, kMaskNavigateFailures, true, 1},
      {"off: the panel goes", kMaskNavigateFailures, kMaskNavigateOff, false, 0},
  };
  for (const Case& c : cases) {
    Run(2, {1e-3, 2e-3});
    Press(kMaskNavigateStartId);
    Set(kMaskGroup, kMaskNavigationModeId, c.from);
    rec->zooms.clear();
    rec->navigation.clear();
    rec->navigationShown = c.to == kMaskNavigateOff;  // shown before it goes
    const int32_t refreshes = rec->dialogRefreshes;
    g_AcqRunning = c.running ? 1 : 0;
    Set(kMaskGroup, kMaskNavigationModeId, c.to);
    g_AcqRunning = 0;
    ASSERT_EQ(GetControlInt(kMaskGroup, kMaskNavigationModeId), c.to) << c.what;
    EXPECT_EQ(rec->navigationShown, c.to != kMaskNavigateOff) << c.what;
    EXPECT_GT(rec->dialogRefreshes, refreshes) << c.what;
    EXPECT_EQ(rec->zooms.size(), c.zooms) << c.what;
    EXPECT_EQ(!rec->navigation.empty(), c.to == kMaskNavigateFailures) << c.what << ": the panel drawn";
    if (c.zooms > 0) {
      EXPECT_DOUBLE_EQ(LastCentre(), 1e-3) << c.what;
    }
  }
}

TEST_F(MaskNavigation, ThePanelShowsTheIndexAndTheCount) {
  Run(2, {1e-3, 2e-3});
  rec->navigation.clear();
  Press(kMaskNavigateStartId);
  auto written = [&](int32_t row, int32_t column, const std::string& text) {
    for (const auto& c : rec->navigation)
      if (c.row == row && c.column == column && c.text == text) return true;
    return false;
  };
  EXPECT_TRUE(written(0, 0, "Navigating mask failures"));
  EXPECT_TRUE(written(2, 0, "      Mask failure index"));
  EXPECT_TRUE(written(3, 0, "     Number of failed UI"));
  EXPECT_TRUE(written(3, 27, "2"));
  ASSERT_FALSE(rec->navigation.empty());
  EXPECT_EQ(rec->navigation.back().row, 2);
  EXPECT_EQ(rec->navigation.back().column, 27);
  EXPECT_EQ(rec->navigation.back().text, "1");
  // Navigating the serial search the panel is not the mask test's.
  Set(kMaskGroup, kMaskNavigationModeId, 1);
  rec->navigation.clear();
  DrawNavigationPanel();
  EXPECT_TRUE(rec->navigation.empty());
}

TEST(MaskFailureTimes, OnlyFiniteTimesAreKept) {
  ClearMaskFailureTimes();
  for (double t : {1.0, std::nan(""), HUGE_VAL, -2.0}) RecordMaskFailureTime(t);
  EXPECT_EQ(MaskFailureTimes(), (std::vector<double>{1.0, -2.0}));
  ClearMaskFailureTimes();
}

}  // namespace mask_navigation_test
