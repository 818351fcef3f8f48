// The waveform window's pointer over a fixture of its neighbours: one or two grids, an object
// under the left part of the grid, timers that fire when the test says so.
#include "gui/waveform_pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/waveform_hit_test.h"
#include "platform/ui/input.h"

namespace waveform_pointer_test {
namespace waveform_pointer_test_local {

// RECT leaves out its right and bottom edges, so the grid covers columns 100 to 600 and rows 50 to
// 450, which is 501 by 401 pixels. The last column a point can have inside it is right - 1 = 600.
// The strip starts at 603, so columns 601 and 602 belong to neither.
constexpr RECT kGrid{100, 50, 601, 451};
constexpr RECT kStrip{603, 50, 622, 451};
// The second id is the twin in channel 1's table row: a drag that turns out to go sideways carries
// on under 53 instead of 1.
constexpr int32_t kChannel1 = 1, kChannel1Sideways = 53;
// The hit test finds its object left of this grid-relative column.
constexpr int32_t kObjectColumns = 200;
constexpr uint32_t kNoKeys = 0;

// Stands in for the pane's surroundings. The fields of the first group are answers a test sets
// before it sends input; those of the second record what the pane asked for, in call order.
// Nothing resets between the cases of one test, so a loop must clear each list whose size or first
// entry it checks.
class cFakePointer final : public cWaveformPointerNeighbours {
 public:
  int32_t grids = 1;
  bool graphical = true, hardware = true, leftDown = false, pending = false, histogramFixed = true;
  uint32_t status = 0;
  // The hit test hands out both values. `accepted` 0 means the current mode refuses the object's
  // full drag: channel 1 then hovers with the vertical cursor only, and a press does not pick it
  // up.
  int32_t object = kChannel1, accepted = 1;
  // -1 means no ground marker under the pointer. Values from 0 count channels, so 0 makes a press
  // in the strip pick up channel 1, whose object id is 1.
  int32_t groundMarker = -1;
  int32_t tabMenu = 0;
  int32_t zoomAnswer = 1;
  // Held in the same coordinates as kGrid, not grid-relative. The empty default means the zoom
  // history has no box to show.
  RECT historyBox{};

  std::vector<std::pair<int32_t, int32_t>> writes;
  std::vector<int32_t> presses;
  int32_t commits = 0;
  std::vector<std::string> hints;
  int32_t removed = 0;
  // The timers now running, with their periods in milliseconds. Starting an id again replaces its
  // period and stopping erases it, so the presence of a key tells whether the timer runs. No time
  // passes here; a test calls Fire.
  std::map<uintptr_t, uint32_t> timers;
  int32_t cursor = kCursorArrow;
  std::vector<std::pair<int32_t, POINT>> menus;
  std::vector<RECT> zooms;
  int32_t undoRecords = 0;
  std::vector<int32_t> hitExtraFlags;
  std::vector<std::string> levelDrags;

  int32_t GridCount() override { return grids; }
  RECT GridRect(int32_t i) override {
    if (grids == 1) return kGrid;
    // Two grids: the upper and the lower half, 8 rows apart.
    const int32_t half = (kGrid.bottom - kGrid.top) / 2;
    // With 401 rows, half is 200: the upper grid covers rows 50 to 245 and the lower one 254 to
    // 450, with rows 246 to 253 between them in neither.
    return i == 0 ? RECT{kGrid.left, kGrid.top, kGrid.right, kGrid.top + half - 4}
                  : RECT{kGrid.left, kGrid.top + half + 4, kGrid.right, kGrid.bottom};
  }
  // Strips other than the first get an empty rectangle, which contains no point, so a press cannot
  // land in them.
  RECT StripRect(int32_t strip) override { return strip == 0 ? kStrip : RECT{}; }
  // Hands the point back unchanged, so a zoom corner found inside the grid in these tests was kept
  // there by the pane itself.
  POINT ClampToGrid(POINT p) override { return p; }
  bool ZoomWindowOn() override { return grids > 1; }
  bool GraphicalMode() override { return graphical; }
  bool HardwareInUse() override { return hardware; }
  bool HitTest(POINT at, int32_t, int32_t extraFlags, int32_t* o, int32_t* a) override {
    // Recorded before the column check, so queries that find nothing are listed too.
    hitExtraFlags.push_back(extraFlags);
    // A miss leaves both outputs untouched. Tests use this split to choose what a point hits:
    // At(50, y) finds `object`, while At(300, y) is empty space whatever `object` holds.
    if (at.x >= kObjectColumns) return false;
    *o = object;
    *a = accepted;
    return true;
  }
  int32_t GroundMarkerAt(int32_t, POINT) override { return groundMarker; }
  bool FunctionHasWaveformSource(int32_t) override { return false; }
  bool HistogramFixed() override { return histogramFixed; }
  void WriteControl(int32_t id, int32_t value) override { writes.emplace_back(id, value); }
  void PressControl(int32_t id) override { presses.push_back(id); }
  void Commit() override { ++commits; }
  int32_t ZoomDisplay(const RECT& relative, const RECT&) override {
    // Keeps the grid-relative box; the zoom tests compare it with the offsets they passed to At,
    // without adding the grid's origin.
    zooms.push_back(relative);
    return zoomAnswer;
  }
  void RecordZoomUndo() override { ++undoRecords; }
  RECT ZoomHistoryBox() override { return historyBox; }
  void DefineHint(const char* text) override { hints.emplace_back(text); }
  void RemoveHint() override { ++removed; }
  void ClearMessages() override {}
  void StartTimer(uintptr_t id, uint32_t ms) override { timers[id] = ms; }
  void StopTimer(uintptr_t id) override { timers.erase(id); }
  void SetCursor(int32_t c) override { cursor = c; }
  bool LeftButtonDown() override { return leftDown; }
  bool AnalysisRequestPending() override { return pending; }
  uint32_t AcquisitionStatus() override { return status; }
  int32_t TabContextMenu() override { return tabMenu; }
  void TrackMenu(int32_t menu, POINT at) override { menus.emplace_back(menu, at); }
  void TriggerLevelDrag(int32_t o, bool begin) override {
    levelDrags.push_back((begin ? "begin " : "end ") + std::to_string(o));
  }

  // Searches from the newest write back, since one drag writes the same control several times. -1
  // means the control was never written, which works as a marker because the tests expect no
  // control to hold -1.
  int32_t LastWrite(int32_t id) const {
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
      if (it->first == id) return it->second;
    return -1;
  }
};

class WaveformPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<cFakePointer>();
    // The raw pointer has to be taken before the move, which empties `fake`. The installed
    // neighbours own the object from then on, so `n` is valid only until TearDown installs null.
    n = fake.get();
    InstallWaveformPointerNeighbours(std::move(fake));
  }
  void TearDown() override { InstallWaveformPointerNeighbours(nullptr); }
  // A point at grid-relative (x, y).
  static POINT At(int32_t x, int32_t y) { return POINT{kGrid.left + x, kGrid.top + y}; }
  // Fires a timer the pane runs (as its window would).
  void Fire(uintptr_t id) {
    // A failed ASSERT leaves only this helper, not the test that called it. Fire does not erase
    // the timer from the map either: if it is gone afterwards, the pane stopped it itself.
    ASSERT_TRUE(n->timers.count(id)) << id;
    EXPECT_TRUE(p.OnTimer(id));
  }
  // Outlines a zoom box from a to b over empty grid space.
  void Outline(POINT a, POINT b) {
    // Empty space under the press is what makes it start a box rather than a drag. The value stays
    // 0 after the helper returns, so a test that wants an object afterwards has to set it again.
    n->object = 0;
    p.OnLeftDown(a, MK_LBUTTON);
    p.OnMouseMove(b, MK_LBUTTON);
    p.OnLeftUp(b, kNoKeys);
  }

  cFakePointer* n = nullptr;
  cWaveformPointer p;
};

TEST(PointerObjects, NamesCursorsTwinsAndMenusOfTheRows) {
  struct Case {
    int32_t id;
    const char* name;
    // The two cursors are indexed by the hit test's accepted answer: 0 gives the cursor for a
    // refused or limited drag, 1 the full one. Channel 1 thus shows the vertical cursor at 0 and
    // the any-direction cursor at 1. A twin of 0 means the row has no sideways partner, and a
    // command of 0 that it has no set-up dialog.
    int32_t cursor0, cursor1, twin;
    uint32_t command;
  };
  const Case cases[] = {
      {1, "Channel 1", kCursorMoveVertical, kCursorMoveAny, 53, 32429},
      {4, "Channel 4", kCursorMoveVertical, kCursorMoveAny, 56, 32432},
      {7, "Meas Trend", kCursorMoveVertical, kCursorMoveAny, 15, 32640},
      {15, "Meas Trend", kCursorMoveHorizontal, kCursorMoveAny, 0, 32640},
      {24, "Memory 4", kCursorMoveVertical, kCursorMoveAny, 28, 32524},
      {29, "Histogram", kCursorCannotMoveVertical, kCursorMoveVertical, 0, 32575},
      {30, "Marker Ax", kCursorCannotMoveHorizontal, kCursorMoveHorizontal, 0, 32405},
      {34, "Marker GP", kCursorCannotMoveVertical, kCursorMoveVertical, 0, 32405},
      {51, "Mask 0 Level", kCursorCannotMoveVertical, kCursorMoveVertical, 0, 0},
      {57, "Delayed Position", kCursorCannotMoveHorizontal, kCursorMoveHorizontal, 0, 0},
      {61, "Zoom", kCursorCross, kCursorCross, 0, 0},
      {88, "D26", kCursorMoveVertical, kCursorMoveAny, 120, 32564},
      {159, "Bus 2", kCursorMoveVertical, kCursorMoveAny, 163, 32571},
      {170, "Channel 1 Serial Symbols", kCursorMoveVertical, kCursorMoveAny, 53, 32429},
      {208, "D26 Serial Symbols", kCursorMoveVertical, kCursorMoveAny, 120, 32564},
      // Outside the table: row 0.
      {214, "", kCursorCross, kCursorCross, 0, 0},
      {-3, "", kCursorCross, kCursorCross, 0, 0},
  };
  for (const Case& c : cases) {
    // Ids beyond either end, here 214 and -3, must come back as row 0 instead of indexing outside
    // the table, so callers can pass an id without checking it first.
    const sPointerObject& o = PointerObject(c.id);
    EXPECT_EQ(o.name, c.name) << c.id;
    EXPECT_EQ(o.cursor[0], c.cursor0) << c.id;
    EXPECT_EQ(o.cursor[1], c.cursor1) << c.id;
    EXPECT_EQ(o.twin, c.twin) << c.id;
    EXPECT_EQ(o.menuCommand, c.command) << c.id;
  }
}

TEST(PointerObjects, TheHintSaysHowTheCursorMoves) {
  struct Case {
    int32_t object;
    int32_t cursor;
    const char* hint;
  };
  const Case cases[] = {
      {1, kCursorMoveAny, "Click and drag to move Channel 1 up and down or left and right."},
      {1, kCursorMoveVertical, "Click and drag to move Channel 1 up and down."},
      {29, kCursorMoveVertical, "Click and drag to move Histogram to another grid."},
      {13, kCursorMoveHorizontal, "Click and drag to move Recovered Clock left and right."},
      {29, kCursorCannotMoveVertical, "Cannot drag Histogram in current mode."},
      {30, kCursorCannotMoveHorizontal, "Cannot drag Marker Ax in current mode."},
      {61, kCursorCross, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DragHintText(c.object, PointerObject(c.object).name, c.cursor), c.hint) << c.object;
}

TEST_F(WaveformPointer, APauseOverAnObjectShowsItsHint) {
  struct Case {
    int32_t object, accepted, grids;
    const char* hint;  // null: none
    int32_t cursor;
  };
  const Case cases[] = {
      {kChannel1, 1, 1, "Click and drag to move Channel 1 up and down or left and right.",
       kCursorMoveAny},
      {kChannel1, 0, 1, "Click and drag to move Channel 1 up and down.", kCursorMoveVertical},
      {kPointerHistogram, 1, 1, "Cannot drag Histogram in current mode.", kCursorCannotMoveVertical},
      // Empty grid space: the cross, no hint.
      {0, 0, 1, nullptr, kCursorCross},
  };
  for (const Case& c : cases) {
    n->object = c.object;
    n->accepted = c.accepted;
    n->grids = c.grids;
    n->hints.clear();
    // The move only arms the timer and must show no hint yet. Firing the timer stands for the
    // pointer having rested for kHoverMs, and the pane then stops the timer, so one pause gives
    // one hint.
    p.OnMouseMove(At(50, 60), kNoKeys);
    EXPECT_EQ(n->timers.at(kHoverTimer), kHoverMs);
    EXPECT_TRUE(n->hints.empty());
    Fire(kHoverTimer);
    EXPECT_FALSE(n->timers.count(kHoverTimer));
    if (c.hint) {
      ASSERT_EQ(n->hints.size(), 1u) << c.object;
      EXPECT_EQ(n->hints[0], c.hint);
    } else {
      // The streamed text is evaluated only when the check fails, and then the list has an entry,
      // so hints[0] is not read from an empty vector.
      EXPECT_TRUE(n->hints.empty()) << n->hints[0];
    }
    EXPECT_EQ(n->cursor, c.cursor) << c.object;
  }
}

TEST_F(WaveformPointer, TheHoverWaitsForAQuietPointer) {
  struct Case {
    bool leftDown, pending;
    uint32_t status;
    bool timer, hint;
  };
  const Case cases[] = {
      {false, false, 0, true, true},
      {true, false, 0, false, false},
      {false, true, 0, false, false},
      // The acquisition busy: the timer runs but the hint stays back.
      {false, false, 0x0200, true, false},
      {false, false, 0x1000, true, false},
      {false, false, 0x0001, true, true},
  };
  for (const Case& c : cases) {
    // The button state comes from the neighbours here, as the move itself carries no key flags. A
    // held button or a pending request keeps the timer from starting at all, while the status is
    // looked at only when the timer fires.
    n->leftDown = c.leftDown;
    n->pending = c.pending;
    n->status = c.status;
    n->hints.clear();
    p.OnMouseMove(At(10, 10), kNoKeys);
    EXPECT_EQ(n->timers.count(kHoverTimer) == 1, c.timer) << c.status;
    if (c.timer) Fire(kHoverTimer);
    // Only certain status bits hold the hint back: 0x0200 and 0x1000 do, while 0x0001 is set and
    // the hint still appears. A test for any nonzero status would fail the last row.
    EXPECT_EQ(!n->hints.empty(), c.hint) << c.status;
  }
  // Off the grids and strips the hint comes down and no timer runs.
  n->leftDown = n->pending = false;
  n->status = 0;
  // Arms the timer over the grid first, so its absence after the next move shows that leaving
  // stopped it and not merely that none was started.
  p.OnMouseMove(At(10, 10), kNoKeys);
  const int32_t removedBefore = n->removed;
  p.OnMouseMove(POINT{kGrid.left - 50, kGrid.top}, kNoKeys);
  EXPECT_FALSE(n->timers.count(kHoverTimer));
  EXPECT_GT(n->removed, removedBefore);
  EXPECT_EQ(n->cursor, kCursorArrow);
}

TEST_F(WaveformPointer, OnlyAMoveOfFivePixelsMostlySidewaysTakesTheTwin) {
  struct Case {
    std::vector<POINT> moves;  // relative to the press
    int32_t object;            // dragged at the end
  };
  // The distance is measured in a straight line. (4, -2) gives 16 + 4 = 20, below 25, and stays;
  // (3, 4) and (4, 3) both give exactly 25, but only the second goes further sideways than up or
  // down. In the row with (5, 0) then (0, 40) the twin is taken by the first move and kept, though
  // the pointer ends straight below the press.
  const Case cases[] = {
      {{{4, 0}}, kChannel1},
      {{{3, 3}, {4, -2}}, kChannel1},
      {{{0, 5}}, kChannel1},
      {{{3, 4}}, kChannel1},
      {{{4, 3}}, kChannel1Sideways},
      {{{5, 0}, {0, 40}}, kChannel1Sideways},
      {{{-6, 1}}, kChannel1Sideways},
  };
  for (const Case& c : cases) {
    n->writes.clear();
    const POINT press = At(50, 100);
    p.OnLeftDown(press, MK_LBUTTON);
    ASSERT_EQ(p.DragObject(), kChannel1);
    EXPECT_EQ(n->LastWrite(kDragObjectId), kChannel1);
    EXPECT_EQ(n->LastWrite(kDragWindowId), 0);
    EXPECT_EQ(n->cursor, kCursorMoveAny);
    // Each offset counts from the press and not from the previous point, so small moves do not add
    // up: (3, 3) followed by (4, -2) never gets 5 pixels away.
    for (const POINT m : c.moves) p.OnMouseMove(POINT{press.x + m.x, press.y + m.y}, MK_LBUTTON);
    EXPECT_EQ(p.DragObject(), c.object) << c.moves.size() << " " << c.moves[0].x;
    EXPECT_EQ(n->LastWrite(kDragObjectId), c.object);
    p.OnLeftUp(press, kNoKeys);
    // The release writes where it ended, presses the end of the drag and drops the object.
    EXPECT_EQ(n->presses.back(), kDragEndId);
    EXPECT_EQ(n->LastWrite(kDragObjectId), 0);
    EXPECT_EQ(p.DragObject(), kPointerNoObject);
  }
}

TEST_F(WaveformPointer, AMoveWritesTheGridRelativePointPacked) {
  p.OnLeftDown(At(50, 100), MK_LBUTTON);
  p.OnMouseMove(At(50, 130), MK_LBUTTON);
  // The column goes in the upper 16 bits and the row in the lower ones. The pointer is at (150,
  // 180) in the window, which relative to the grid is (50, 130), so the value is 50 * 65536 + 130
  // = 3276930.
  EXPECT_EQ(n->LastWrite(kDragPositionId), (50 << 16) | 130);
  p.OnLeftUp(At(51, 140), kNoKeys);
}

TEST_F(WaveformPointer, AnObjectTheModeRefusesIsNotDragged) {
  n->accepted = 0;
  p.OnLeftDown(At(50, 100), MK_LBUTTON);
  EXPECT_EQ(p.DragObject(), kPointerNoObject);
  // -1 is the fake's answer for a control never written: a refused press must not even write the
  // object and clear it again.
  EXPECT_EQ(n->LastWrite(kDragObjectId), -1);
}

// The trigger is told when a trigger level's drag begins and when it ends; other objects' drags
// and a refused level are not its business.
TEST_F(WaveformPointer, ATriggerLevelsDragBeginsAndEndsOnTheTrigger) {
  struct Case {
    int32_t object, accepted;
    std::vector<std::string> told;
  };
  // Ids 35 and 42 are the edges of the trigger levels, and their neighbours 34 and 43 must stay
  // silent. The refused 38 gets no "begin", and so no "end" on release either.
  const Case cases[] = {
      {35, 1, {"begin 35", "end 35"}},
      {42, 1, {"begin 42", "end 42"}},
      {kChannel1, 1, {}},
      {34, 1, {}},
      {43, 1, {}},
      {38, 0, {}},
  };
  for (const Case& c : cases) {
    n->object = c.object;
    n->accepted = c.accepted;
    n->levelDrags.clear();
    p.OnLeftDown(At(50, 100), MK_LBUTTON);
    p.OnMouseMove(At(50, 120), MK_LBUTTON);
    p.OnLeftUp(At(50, 120), kNoKeys);
    // Comparing the whole list also proves that the move in between reports nothing and that the
    // end is told once.
    EXPECT_EQ(n->levelDrags, c.told) << c.object;
    EXPECT_EQ(p.DragObject(), kPointerNoObject) << c.object;
  }
}

TEST_F(WaveformPointer, APassedOnPressPicksNeitherEmptySpaceNorAGroundMarker) {
  struct Case {
    POINT at;
    int32_t marker;
    uint32_t keys;
    int32_t dragged;
    int32_t zoomState;
  };
  const Case cases[] = {
      {At(300, 100), -1, MK_LBUTTON | kPassedOnPress, kPointerNoObject, kZoomIdle},
      {POINT{kStrip.left + 5, kStrip.top + 40}, 0, MK_LBUTTON | kPassedOnPress, kPointerNoObject,
       kZoomIdle},
      {At(50, 100), -1, MK_LBUTTON | kPassedOnPress, kChannel1, kZoomIdle},
      // Without the mark: the strip's marker of channel 1, and empty space starts a zoom box.
      {POINT{kStrip.left + 5, kStrip.top + 40}, 0, MK_LBUTTON, kChannel1, kZoomIdle},
      {At(300, 100), -1, MK_LBUTTON, kPointerZoom, kZoomOutlining},
  };
  for (const Case& c : cases) {
    n->groundMarker = c.marker;
    // The mark travels as an extra bit among the key flags. It rules out the ground marker and the
    // zoom box, but an object under the pointer is still picked up, as the third row shows.
    p.OnLeftDown(c.at, c.keys);
    EXPECT_EQ(p.DragObject(), c.dragged) << c.at.x << " " << c.keys;
    EXPECT_EQ(p.ZoomState(), c.zoomState) << c.at.x << " " << c.keys;
    // No release is sent here, so the drag or the box of this case has to be ended by hand before
    // the next press. Both calls are made in every case, also when nothing is under way.
    p.CancelZoom();
    p.EndDrag();
  }
}

TEST_F(WaveformPointer, AZoomBoxIsOutlinedAndAClickInsideZooms) {
  n->object = 0;
  p.OnLeftDown(At(300, 100), MK_LBUTTON);
  ASSERT_EQ(p.ZoomState(), kZoomOutlining);
  EXPECT_EQ(n->hints.back(), "Drag mouse to outline zoom area.");
  // The corner stays inside the grid.
  p.OnMouseMove(POINT{kGrid.right + 40, kGrid.top + 200}, MK_LBUTTON);
  // The pointer is 40 pixels past the grid's edge, yet the corner stops at 600, the last column
  // inside it.
  EXPECT_EQ(p.ZoomRect().right, kGrid.right - 1);
  // The release sets the final corner: the zoom below gets 400 and not the clamped column of the
  // move before it.
  p.OnLeftUp(At(400, 200), kNoKeys);
  ASSERT_EQ(p.ZoomState(), kZoomOutlined);
  EXPECT_EQ(n->hints.back(), "Click inside rectangle to zoom in.");
  EXPECT_EQ(n->timers.at(kZoomPromptTimer), kZoomPromptMs);
  EXPECT_EQ(n->cursor, kCursorArrow);
  p.OnLeftDown(At(350, 150), MK_LBUTTON);
  // The press inside only marks the box as clicked and stops the prompt timer, so the box cannot
  // expire while the button is held. The zoom itself happens on the release.
  ASSERT_EQ(p.ZoomState(), kZoomClicked);
  EXPECT_FALSE(n->timers.count(kZoomPromptTimer));
  p.OnLeftUp(At(351, 150), kNoKeys);
  ASSERT_EQ(n->zooms.size(), 1u);
  EXPECT_EQ(n->zooms[0].left, 300);
  EXPECT_EQ(n->zooms[0].top, 100);
  EXPECT_EQ(n->zooms[0].right, 400);
  EXPECT_EQ(n->zooms[0].bottom, 200);
  // One undo record goes with one successful zoom; a zoom the display refuses must leave none.
  EXPECT_EQ(n->undoRecords, 1);
  EXPECT_EQ(n->LastWrite(kDragZoomGridId), 0);
  EXPECT_EQ(n->LastWrite(kDragObjectId), 0);
  EXPECT_EQ(p.ZoomState(), kZoomIdle);
}

TEST_F(WaveformPointer, TheZoomBoxEndsWithoutAZoom) {
  struct Case {
    const char* how;
    POINT to;        // the box's far corner
    int32_t action;  // 0 nothing more, 1 the prompt runs out, 2 a press outside, 3 a refused zoom
    bool prompt;     // the box waited for a click
  };
  const Case cases[] = {
      {"zero width", At(300, 200), 0, false},
      {"zero height", At(400, 100), 0, false},
      {"prompt ran out", At(400, 200), 1, true},
      {"press outside", At(400, 200), 2, true},
      {"zoom refused", At(400, 200), 3, true},
  };
  for (const Case& c : cases) {
    n->hints.clear();
    // An answer of 0 is the display refusing the zoom. It is set for each case because the fake
    // keeps the value from the one before.
    n->zoomAnswer = c.action == 3 ? 0 : 1;
    const int32_t undo = n->undoRecords;
    Outline(At(300, 100), c.to);
    EXPECT_EQ(p.ZoomState(), c.prompt ? kZoomOutlined : kZoomIdle) << c.how;
    // back() is valid here because the press that starts the outline has already defined its own
    // hint. For a box without width or height that earlier hint stays the last one.
    EXPECT_EQ(n->hints.back() == "Click inside rectangle to zoom in.", c.prompt) << c.how;
    if (c.action == 1) Fire(kZoomPromptTimer);
    // (450, 300) lies outside the box from (300, 100) to (400, 200). The press uses itself up
    // ending the old box: although it is over empty grid space, the state must be idle and not
    // outlining again.
    if (c.action == 2) p.OnLeftDown(At(450, 300), MK_LBUTTON);
    if (c.action == 3) {
      p.OnLeftDown(At(350, 150), MK_LBUTTON);
      p.OnLeftUp(At(350, 150), kNoKeys);
    }
    EXPECT_EQ(p.ZoomState(), kZoomIdle) << c.how;
    EXPECT_EQ(p.DragObject(), kPointerNoObject) << c.how;
    EXPECT_EQ(n->undoRecords, undo) << c.how;
  }
}

TEST_F(WaveformPointer, AfterAnUndoTheZoomsBoxWaitsForAClickAgain) {
  // The box of the history's entry: a click inside zooms into it again.
  n->historyBox = RECT{At(300, 100).x, At(300, 100).y, At(400, 200).x, At(400, 200).y};
  // Enters the outlined state directly, without a press or a drag. The pane has to set the drag
  // object itself, since the click that follows is handled as for a box drawn by hand.
  p.StartZoomPrompt();
  EXPECT_EQ(p.ZoomState(), kZoomOutlined);
  EXPECT_EQ(p.DragObject(), kPointerZoom);
  EXPECT_EQ(n->LastWrite(kDragObjectId), kPointerZoom);
  EXPECT_EQ(n->hints.back(), "Click inside rectangle to zoom in.");
  EXPECT_EQ(n->timers.at(kZoomPromptTimer), kZoomPromptMs);
  p.OnLeftDown(At(350, 150), MK_LBUTTON);
  p.OnLeftUp(At(350, 150), kNoKeys);
  ASSERT_EQ(n->zooms.size(), 1u);
  // The history's box is given in window coordinates, with its left edge at 400, and reaches the
  // zoom relative to the grid, at 300.
  EXPECT_EQ(n->zooms[0].left, 300);
  EXPECT_EQ(n->zooms[0].bottom, 200);
  // Without a box in the history nothing is shown, and the prompt still runs out.
  n->historyBox = RECT{};
  n->hints.clear();
  p.StartZoomPrompt();
  EXPECT_TRUE(n->hints.empty());
  // Even without a box the call starts the prompt timer, and its running out is what brings the
  // pane back to idle with no drag object.
  Fire(kZoomPromptTimer);
  EXPECT_EQ(p.ZoomState(), kZoomIdle);
  EXPECT_EQ(p.DragObject(), kPointerNoObject);
}

TEST_F(WaveformPointer, ARightClickOpensTheMenuOfWhatLiesThere) {
  struct Case {
    POINT at;
    int32_t object;
    uint32_t keys;
    int32_t tabMenu;
    int32_t menu;  // 0 none
  };
  // The signal menu needs both a hit and a command in the object's row; otherwise the tab's menu
  // is used, and a tab menu of 0 opens none. With the passed-on mark, empty space opens the
  // dialogs' menu instead.
  const Case cases[] = {
      {At(50, 100), kChannel1, kNoKeys, 651, kSignalContextMenu},
      // Markers without a set-up command in their row and empty space: the tab's menu.
      {At(50, 100), 45, kNoKeys, 651, 651},
      {At(300, 100), kChannel1, kNoKeys, 651, 651},
      {At(300, 100), kChannel1, kPassedOnPress, 651, kDialogsContextMenu},
      {At(300, 100), kChannel1, kNoKeys, 0, 0},
      // Not while the left button is down.
      {At(50, 100), kChannel1, MK_LBUTTON, 651, 0},
  };
  for (const Case& c : cases) {
    n->menus.clear();
    // Cleared so that the first entry checked below belongs to this click and not to an earlier
    // case.
    n->hitExtraFlags.clear();
    n->object = c.object;
    n->tabMenu = c.tabMenu;
    p.OnRightUp(c.at, c.keys);
    if (c.menu == 0) {
      EXPECT_TRUE(n->menus.empty()) << c.object << " " << c.keys;
      continue;
    }
    ASSERT_EQ(n->menus.size(), 1u) << c.object << " " << c.keys;
    EXPECT_EQ(n->menus[0].first, c.menu) << c.object << " " << c.keys;
    if (c.menu == kSignalContextMenu) {
      EXPECT_EQ(PointerMenuFacts().command, 32429u);
      // Signals count from 0 while objects count from 1, so channel 1, object 1, is signal 0. The
      // command is the one from its table row.
      EXPECT_EQ(PointerMenuFacts().signal, 0);
      // The histogram can be hit by a right click.
      EXPECT_EQ(n->hitExtraFlags.at(0) & 0x10, 0x10);
    }
  }
}

TEST_F(WaveformPointer, InputItDoesNotOwnIsLeftAlone) {
  // Timers that are not the pane's go to the base handling.
  for (uintptr_t id : {uintptr_t{0}, uintptr_t{3}, uintptr_t{0x303}})
    EXPECT_FALSE(p.OnTimer(id)) << id;
  // Outside the graphical interface presses and moves do nothing.
  n->graphical = false;
  p.OnLeftDown(At(50, 100), MK_LBUTTON);
  p.OnMouseMove(At(60, 100), kNoKeys);
  EXPECT_EQ(p.DragObject(), kPointerNoObject);
  EXPECT_TRUE(n->writes.empty());
  EXPECT_TRUE(n->timers.empty());
  // A press outside every grid and strip starts nothing.
  n->graphical = true;
  n->object = 0;
  p.OnLeftDown(POINT{kGrid.left - 60, kGrid.top - 30}, MK_LBUTTON);
  EXPECT_EQ(p.ZoomState(), kZoomIdle);
  EXPECT_EQ(p.DragObject(), kPointerNoObject);
  // Without the hardware the grid holds nothing but empty space.
  n->hardware = false;
  n->object = kChannel1;
  // The fake would report channel 1 at column 50, so a zoom box starting here shows that the pane
  // does not use the hit test's answer without the hardware.
  p.OnLeftDown(At(50, 100), MK_LBUTTON);
  EXPECT_EQ(p.DragObject(), kPointerZoom);
  p.CancelZoom();
}

// The instrument's own hit test of the pane, over a screen with marker Ax's line at column 40
// and channel 1's trace along row 30: with the preferences' radius and flags left at 0, both are
// found from a few pixels away.
class cMarkerAndTraceScreen final : public cWaveformHitNeighbours {
 public:
  static constexpr int32_t kMarkerColumn = 40, kTraceRow = 30;
  int32_t GraphicsHitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) override {
    // Answers for a single pixel, with no reach of its own. The marker comes first and only if the
    // flags ask for it, so it wins where line and trace cross; the trace gives 2 and names its
    // signal through the set.
    if (x == kMarkerColumn && (flags & kHitFlagMarkers)) return 1;
    if (y != kTraceRow) return 0;
    signals->Add(0);
    return 2;
  }
  int32_t SignalHitTest(int32_t, int32_t, int32_t y, int32_t, int32_t* subKind) override {
    *subKind = 0;
    // The distance is in rows, so a point 5 rows above the trace, at row 25, answers 5. Whether
    // that is near enough is left to the caller.
    return std::abs(y - kTraceRow);
  }
  bool MarkerAt(int32_t window, eHitMarker marker, sHitPoint point) override {
    return window == 0 && marker == eHitMarker::kXA && point.x == kMarkerColumn;
  }
  int32_t AreaRight() override { return 500; }
  int32_t AreaBottom() override { return 400; }
  int32_t GridCount() override { return 1; }
  int32_t GridBottom(int32_t) override { return 400; }
};

TEST(WaveformPointerHitTest, TheDefaultFlagsFindMarkersAndTracesNearThePointer) {
  InstallWaveformHitNeighbours(std::make_unique<cMarkerAndTraceScreen>());
  // The base class itself, not the fake, so that its own HitTest runs against the screen installed
  // above.
  cWaveformPointerNeighbours pane;
  struct sCase {
    POINT at;
    int32_t object;
  } cases[] = {
      {{cMarkerAndTraceScreen::kMarkerColumn + 3, 200}, 30},  // "Marker Ax"
      {{300, cMarkerAndTraceScreen::kTraceRow - 5}, 1},       // "Channel 1"
      {{300, 200}, 0},                                         // nothing within reach
  };
  for (const sCase& c : cases) {
    // Started at -1, which is no valid answer, so the row expecting 0 also checks that a miss
    // writes the object.
    int32_t object = -1, accepted = -1;
    pane.HitTest(c.at, 0, 0, &object, &accepted);
    EXPECT_EQ(object, c.object) << c.at.x << "," << c.at.y;
    if (c.object != 0) EXPECT_EQ(accepted, 1) << c.at.x << "," << c.at.y;
  }
  // This test has no fixture to clean up after it, so it takes its screen away itself; otherwise
  // later tests in the program would hit this one.
  InstallWaveformHitNeighbours(nullptr);
}

}  // namespace waveform_pointer_test_local
}  // namespace waveform_pointer_test
