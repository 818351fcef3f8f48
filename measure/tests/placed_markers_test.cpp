/*
 * Draws cursor, general-purpose and trigger-level markers on one channel's record and checks what
 * comes out at two recorders: w holds the marker moves and readouts the posted values. The drawing
 * code takes its input from the globals g_MarkerState and g_MarkerRedrawFlags, so each test edits
 * those, calls a draw function or the engine, then reads the recorders. Expected positions come
 * from TimeMarkerColumn and LevelMarkerRow, so these tests check that the right value reaches the
 * mapping, not the mapping itself.
 */
#include "measure/placed_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "measure/marker_state.h"
#include "measure/measure_engine.h"
#include "measure/tests/marker_fixture.h"

namespace placed_markers_test {

int16_t Flat(int32_t) { return 0; }

// Markers placed by hand on channel 1 (record of 1000 points at 1 us from time 0).
class PlacedMarkers : public MarkerRecordTest {
 protected:
  // The base fixture comes first because Show and the recorders depend on it. The posted list is
  // cleared last, so nothing posted during setup can satisfy a later check.
  void SetUp() override {
    MarkerRecordTest::SetUp();
    Show(Flat);
    g_MarkerState = sMarkerState{};
    g_MarkerState.mode = 1;
    g_MarkerState.sourceA = g_MarkerState.sourceB = kChannel;
    g_MarkerState.sourcesSet = 1;
    g_MarkerState.x1 = 100e-6;
    g_MarkerState.x2 = 350e-6;
    g_MarkerState.y1 = -0.01f;
    g_MarkerState.y2 = 0.02f;
    g_MarkerRedrawFlags = 0;
    readouts->posted.clear();
  }
  // The marker state is global and would otherwise carry over into the next test.
  void TearDown() override {
    g_MarkerState = sMarkerState{};
    g_MarkerRedrawFlags = 0;
    MarkerRecordTest::TearDown();
  }
  // Searches from the back, so the latest post of an id wins; null if there is none. The pointer
  // goes into the vector and is invalid after another post or a clear.
  const sPostedReadout* Posted(int32_t id) const {
    for (auto it = readouts->posted.rbegin(); it != readouts->posted.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
};


TEST_F(PlacedMarkers, ManualPlacementPutsBothPairsAndPostsTheCursorReadouts) {
  ASSERT_TRUE(DrawPlacedMarkers(kChannel, 0));
  // Arguments of Last: false for time or true for level, then the window, then the marker's
  // number.
  const sMarkerMove* ax = w.Last(false, 0, 0);
  const sMarkerMove* bx = w.Last(false, 0, 1);
  ASSERT_TRUE(ax && bx);
  EXPECT_EQ(ax->position, TimeMarkerColumn(kChannel, 0, 100e-6));
  EXPECT_EQ(bx->position, TimeMarkerColumn(kChannel, 0, 350e-6));
  EXPECT_LT(ax->position, bx->position);
  const sMarkerMove* ay = w.Last(true, 0, 0);
  ASSERT_NE(ay, nullptr);
  EXPECT_EQ(ay->position, LevelMarkerRow(kChannel, 0, -0.01));
  // Derived readouts follow from the two placements: 157 is 350 - 100 = 250 us, 158 its inverse,
  // 4000 per second, and 152 is 0.02 - (-0.01) = 0.03.
  struct Want {
    int32_t id;
    double value;
  } wants[] = {{155, 100e-6}, {156, 350e-6}, {157, 250e-6}, {158, 1.0 / 250e-6},
               {150, -0.01}, {151, 0.02}, {152, 0.03}};
  for (const Want& want : wants) {
    const sPostedReadout* r = Posted(want.id);
    ASSERT_NE(r, nullptr) << want.id;
    EXPECT_EQ(r->status, 0) << want.id;
    // The tolerance is relative because the values run from 1e-4 to 4000 and the levels were set
    // as floats.
    EXPECT_NEAR(r->value, want.value, 1e-6 * std::fabs(want.value)) << want.id;
  }
}

TEST_F(PlacedMarkers, NothingOutsideThePlacedModesOrForOtherSignals) {
  // Each row breaks one condition that SetUp meets: three change the mode, one the signal, one
  // sourcesSet.
  struct Case {
    int32_t mode, signal, sourcesSet;
  } cases[] = {{0, kChannel, 1}, {2, kChannel, 1}, {3, kChannel, 1}, {1, 1, 1}, {1, kChannel, 0}};
  for (const Case& c : cases) {
    g_MarkerState.mode = c.mode;
    g_MarkerState.sourcesSet = c.sourcesSet;
    w.moves.clear();
    readouts->posted.clear();
    EXPECT_FALSE(DrawPlacedMarkers(c.signal, 0)) << c.mode << " " << c.signal;
    EXPECT_TRUE(w.moves.empty());
    EXPECT_TRUE(readouts->posted.empty());
  }
}

TEST_F(PlacedMarkers, TheZoomWindowMovesTheMarkersWithoutPostingAndTheEngineDrawsThemByFlag) {
  ASSERT_TRUE(DrawPlacedMarkers(kChannel, 1));
  EXPECT_NE(w.Last(false, 1, 0), nullptr);
  EXPECT_TRUE(readouts->posted.empty());
  cMeasureEngineNeighbours engine;
  // Emptied so that the move found below can only come from the engine.
  w.moves.clear();
  engine.TrackMarkers(kChannel, 0, kRedrawAx);
  EXPECT_NE(w.Last(false, 0, 0), nullptr);
}

TEST_F(PlacedMarkers, TheGeneralPurposeMarkerStandsOnItsOwnSource) {
  g_MarkerState.mode = 0;
  g_MarkerState.generalSource = kChannel;
  g_MarkerState.generalLevel = 0.015f;
  EXPECT_FALSE(DrawPlacedMarkers(kChannel, 0));  // its bit is not set
  g_MarkerRedrawFlags = kRedrawGeneral;
  ASSERT_TRUE(DrawPlacedMarkers(kChannel, 0));
  const sMarkerMove* gp = w.Last(true, 0, 2);
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(gp->position, LevelMarkerRow(kChannel, 0, 0.015));
}

TEST_F(PlacedMarkers, PositionsThatAreNotNumbersDrawNothingOutsideTheGrid) {
  // NaN has no side to clamp to, so its marker still gets a move, but to the hidden position; plus
  // infinity ends at the right limit.
  g_MarkerState.x1 = std::nan("");
  g_MarkerState.x2 = std::numeric_limits<double>::infinity();
  g_MarkerState.y1 = std::numeric_limits<float>::quiet_NaN();
  DrawPlacedMarkers(kChannel, 0);
  const sMarkerMove* ax = w.Last(false, 0, 0);
  ASSERT_NE(ax, nullptr);
  EXPECT_EQ(ax->position, kMarkerPixelHidden);
  const sMarkerMove* bx = w.Last(false, 0, 1);
  ASSERT_NE(bx, nullptr);
  EXPECT_EQ(bx->position, kMarkerPixelRight);
}

// The trigger-level lines flagged for a redraw stand at the levels the marker state holds, each
// on its own channel's grid; a line of another channel and the drag handles (markers 8-15) are
// not moved. The analyzer reaches them both through a pass that tracks the markers and through
// the redisplay that a settings change requests.
TEST_F(PlacedMarkers, FlaggedTriggerLevelLinesStandAtTheirLevels) {
  g_MarkerState.triggerLevels[0] = {kChannel, 0.5f, 0};
  g_MarkerState.triggerLevels[4] = {kChannel, -1.0f, 1};
  g_MarkerState.triggerLevels[2] = {kChannel + 1, 0.3f, 0};
  g_MarkerState.triggerLevels[9] = {kChannel, 0.5f, 0};
  // Line n has its redraw flag n places above the first trigger bit.
  auto bit = [](int32_t n) { return 1u << (kFirstTriggerMarkerBit + n); };
  DrawFlaggedTriggerMarkers(kChannel, 0, bit(0) | bit(2) | bit(4) | bit(9));
  ASSERT_EQ(w.triggerMoves.size(), 2u);
  const sMarkerMove& first = w.triggerMoves[0];
  const sMarkerMove& second = w.triggerMoves[1];
  EXPECT_EQ(first.which, 0);
  EXPECT_EQ(second.which, 4);
  EXPECT_EQ(first.signal, kChannel);
  EXPECT_EQ(first.position, LevelMarkerRow(kChannel, 0, 0.5));
  EXPECT_EQ(second.position, LevelMarkerRow(kChannel, 0, -1.0));
  EXPECT_LT(first.position, second.position);  // the higher level higher on the screen

  struct Case {
    const char* path;
    uint32_t flags;
    size_t moves;
  } cases[] = {
      {"tracking pass, line 0 flagged", bit(0), 1},
      {"tracking pass, nothing of the channel flagged", bit(2), 0},
      {"redisplay, line 0 flagged", bit(0), 1},
      {"redisplay, no trigger bit", kRedrawAx, 0},
  };
  cMeasureEngineNeighbours engine;
  g_MarkerState.mode = 0;  // no placed markers: only the trigger lines move
  for (const Case& c : cases) {
    w.triggerMoves.clear();
    // A prefix test: the wording of path selects the route, so renaming a case can change what it
    // runs.
    if (std::string(c.path).rfind("tracking", 0) == 0) {
      engine.TrackMarkers(kChannel, 0, c.flags);
    } else {
      // The redisplay reads its flags from the analysis record, while the tracking pass gets them
      // as an argument.
      SignalAnalysisRecord(kChannel)->markerFlags = c.flags;
      engine.UpdateMarkerReadouts(kChannel, 0);
    }
    EXPECT_EQ(w.triggerMoves.size(), c.moves) << c.path;
  }
}

}  // namespace placed_markers_test
