// The status pane: the memory bar's shape for the five values (window, zoom window, trigger,
// overflows, bad values), its drawing only while the display lets it, and the context menus.
#include "gui/status_wnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/display_manager.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace status_wnd_test {

// Left column of the scale in the graphical interface and at the front panel, and its width. The
// worked numbers below take W as 218, so one percent of a plain record is 2.18 columns.
constexpr int32_t L = kMemoryBarScaleLeftGraphical;
constexpr int32_t F = kMemoryBarScaleLeftFrontPanel;
constexpr int32_t W = kMemoryBarScaleWidth;
// A NaN fails every ordered comparison, so a range check written with < or > alone can let it
// through; the bad-value test depends on that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaults describe a bar with just its window: a zoom start of 55 lies past its end of 45, so
// no zoom window forms, and a trigger of -1 is below 0, so no mark is drawn.
sMemoryBarValues Values(double s, double e, double zs = 55, double ze = 45, double t = -1) {
  sMemoryBarValues v;
  v.windowStart = s;
  v.windowEnd = e;
  v.zoomStart = zs;
  v.zoomEnd = ze;
  v.trigger = t;
  return v;
}

// Columns come from the value times the scale's columns per unit, rounded. With an overflow the
// scale covers more than 100: for -50..150 it is 218 / 200 = 1.09 per unit, so the record starts
// at 50 x 1.09 = 54.5, rounded to 55, and ends at 150 x 1.09 = 163.5, rounded to 164. A window of
// no width is widened to 4 columns and kept within the scale, so at the left end it covers L to L
// + 3.
TEST(MemoryBar, TheValuesGiveTheTraceAndTheWindowColumns) {
  struct Case {
    const char* what;
    sMemoryBarValues v;
    bool graphical;
    // recordRight is the record's last column itself, while windowRight is one past the last, as
    // usual for a RECT; that is why the window rows carry an extra + 1.
    int32_t recordLeft, recordRight, windowLeft, windowRight;
  } cases[] = {
      {"whole record", Values(0, 100), true, L, L + W, L, L + W + 1},
      {"front panel", Values(0, 100), false, F, F + W, F, F + W + 1},
      // 25 x 2.18 = 54.5 rounds up; 50 x 2.18 = 109.
      {"inside", Values(25, 50), true, L, L + W, L + 55, L + 109 + 1},
      {"zero width at the left end grows right", Values(0, 0), true, L, L + W, L, L + 4},
      {"zero width at the right end grows left", Values(100, 100), true, L, L + W, L + W - 3,
       L + W + 1},
      {"zero width inside grows both ways", Values(50, 50), true, L, L + W, L + 109 - 1,
       L + 109 + 3},
      {"zero width at the front panel's left end", Values(0, 0), false, F, F + W, F, F + 4},
      // Left overflow: the scale runs from the window start (-100) to the record end.
      {"left overflow", Values(-100, 100), true, L + 109, L + W, L, L + W + 1},
      // Right overflow: from the record start to the window end (200).
      {"right overflow", Values(50, 200), true, L, L + 109, L + 55, L + W + 1},
      // Both: the scale shows the window (-50..150, 200 wide).
      {"both overflows", Values(-50, 150), true, L + 55, L + 164, L, L + W + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sMemoryBarShape s = MemoryBarShape(c.v, c.graphical);
    // The assertion ends the test here, as the window's columns mean nothing when no window is
    // given.
    ASSERT_TRUE(s.window);
    EXPECT_EQ(s.recordLeft, c.recordLeft);
    EXPECT_EQ(s.recordRight, c.recordRight);
    EXPECT_EQ(s.windowRect.left, c.windowLeft);
    EXPECT_EQ(s.windowRect.right, c.windowRight);
    // The window's rows do not depend on the values: they lie 2 inside the bar's 13 and 28.
    EXPECT_EQ(s.windowRect.top, 15);
    EXPECT_EQ(s.windowRect.bottom, 26);
  }
}

// The bar is 235 wide in both interfaces (404 - 169 and 431 - 196); the front panel's lies 27
// columns further right.
TEST(MemoryBar, TheBarLiesAroundTheScaleInEachInterface) {
  const sMemoryBarShape g = MemoryBarShape(Values(0, 100), true);
  EXPECT_EQ(g.bar.left, 169);
  EXPECT_EQ(g.bar.right, 404);
  EXPECT_EQ(g.bar.top, 13);
  EXPECT_EQ(g.bar.bottom, 28);
  const sMemoryBarShape f = MemoryBarShape(Values(0, 100), false);
  EXPECT_EQ(f.bar.left, 196);
  EXPECT_EQ(f.bar.right, 431);
}

// A zoom window needs its start strictly below its end, so 30 and 30 give none. The trigger's
// limits are inclusive: 0 and 100 give a mark, -0.5 and 100.5 do not.
TEST(MemoryBar, ZoomWindowAndTriggerMarkOnlyForValuesThatMakeThem) {
  struct Case {
    const char* what;
    sMemoryBarValues v;
    bool zoom, trigger;
  } cases[] = {
      {"defaults 55 and 45: no zoom window", Values(0, 100, 55, 45, 50), false, true},
      {"a zoom window", Values(0, 100, 20, 40, 50), true, true},
      {"equal ends: no zoom window", Values(0, 100, 30, 30, 50), false, true},
      {"trigger below 0", Values(0, 100, 55, 45, -0.5), false, false},
      {"trigger above 100", Values(0, 100, 55, 45, 100.5), false, false},
      {"trigger at 0", Values(0, 100, 55, 45, 0), false, true},
      {"trigger at 100", Values(0, 100, 55, 45, 100), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sMemoryBarShape s = MemoryBarShape(c.v, true);
    EXPECT_EQ(s.zoom, c.zoom);
    EXPECT_EQ(s.trigger, c.trigger);
  }
  // The zoom rectangle sits on the record's columns; the 2-pixel trigger mark moves right by one.
  const sMemoryBarShape s = MemoryBarShape(Values(0, 100, 20, 40, 50), true);
  EXPECT_EQ(s.zoomRect.left, L + 44);   // 218 x 0.2 = 43.6
  EXPECT_EQ(s.zoomRect.right, L + 87 + 1);  // 218 x 0.4 = 87.2
  EXPECT_EQ(s.triggerWidth, 2);
  // 50 x 2.18 = 109, then the one column that the wider mark is moved by.
  EXPECT_EQ(s.triggerX, L + 109 + 1);
  // With a zoom window the mark keeps 4 rows from the bar's top and bottom.
  EXPECT_EQ(s.triggerTop, 13 + 4);
  EXPECT_EQ(s.triggerBottom, 28 - 4);
  const sMemoryBarShape plain = MemoryBarShape(Values(0, 100, 55, 45, 50), true);
  // Without a zoom window the mark starts one row higher, 3 below the bar's top.
  EXPECT_EQ(plain.triggerTop, 13 + 3);
  // A window of one pixel takes the 1-pixel mark.
  EXPECT_EQ(MemoryBarShape(Values(50, 50, 55, 45, 50), true).triggerWidth, 1);
}

// One bad value empties the whole bar: a NaN in the zoom start or the trigger also removes a
// window that is valid by itself. This differs from the finite 55 and 45, which cost just the zoom
// window, and from a window of equal ends, which is still drawn.
TEST(MemoryBar, ValuesThatAreNotFiniteOrAnEmptyWindowDrawTheEmptyBar) {
  const sMemoryBarValues bad[] = {
      Values(kNaN, 100), Values(0, INFINITY), Values(0, 100, kNaN, 45), Values(0, 100, 55, 45, kNaN),
      Values(60, 40),  // the end below the start
  };
  for (const sMemoryBarValues& v : bad) {
    const sMemoryBarShape s = MemoryBarShape(v, true);
    EXPECT_FALSE(s.window);
    EXPECT_FALSE(s.zoom);
    EXPECT_FALSE(s.trigger);
    // The bar's own rectangle is still laid out, so the empty bar has its place.
    EXPECT_EQ(s.bar.left, 169);
  }
}

// A status pane of the strip's size in a host window.
class StatusPane : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = rec_.Create("host", WS_POPUP | WS_VISIBLE);
    ui::SetWindowPos(host_, HWND(), 0, 0, 640, 480, SWP_NOZORDER);
    pane_ = std::make_unique<CStatusWnd>();
    ASSERT_TRUE(pane_->Create(host_, RECT{0, 0, 640, 28}, 0, "Status"));
    ui::testkit::PumpUntilIdle();
    // Kept after the pane is created and its messages have run, so the tests change bits relative
    // to the state they really start from.
    stateBefore_ = DisplayStateWord();
  }
  // The state word is not part of the pane and would carry a test's bits into the next test, so it
  // is put back first. The pane then goes before the host window it was created in.
  void TearDown() override {
    SetDisplayStateWord(stateBefore_);
    pane_.reset();
    ui::DestroyWindow(host_);
    ui::testkit::PumpUntilIdle();
  }
  ui::testkit::Recorder rec_;
  HWND host_{};
  std::unique_ptr<CStatusWnd> pane_;
  uint32_t stateBefore_ = 0;
};

// The same values are drawn twice and just bit 0x08 differs; the other bits keep their state. The
// blocked draw comes first, because after a successful one LastShape could still hold a window
// from it.
TEST_F(StatusPane, TheBarDrawsOnlyWhileTheDisplayStateLetsIt) {
  SetDisplayStateWord(stateBefore_ & ~0x08u);
  pane_->DrawMemoryBar(Values(25, 50));
  EXPECT_FALSE(pane_->LastShape().window);
  SetDisplayStateWord(stateBefore_ | 0x08u);
  pane_->DrawMemoryBar(Values(25, 50));
  EXPECT_TRUE(pane_->LastShape().window);
  // In this state the pane takes the front panel's scale: 25 x 2.18 = 54.5, rounded to 55.
  EXPECT_EQ(pane_->LastShape().windowRect.left, kMemoryBarScaleLeftFrontPanel + 55);
}

// The pane is asked directly which menu belongs to a point inside its 640 x 28 area, so no mouse
// message is needed.
TEST_F(StatusPane, ARightClickOutsideTheSampleRateGivesTheAcquisitionMenu) {
  EXPECT_EQ(pane_->ContextMenuAt(POINT{300, 20}), kStatusPaneMenu);
}

}  // namespace
