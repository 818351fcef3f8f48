// The look-up tables from codes to rows: the visible codes through the fine table, the others to
// the grid's edge rows, the reserved codes to their own rows.
#include "display/disp_lookup_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/screen_coords.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace disp_lookup_table_test {

// Checks the tables against rows and columns that can be worked out by hand. The fixture lays out
// a 500 x 400 area, then fills in the signal's scaling and its window record directly, so a test
// can change one field and call Build to see the effect. TwoGrids supplies the grid count, which
// has to be set before ApplyGridLayout. The signal manager, the neighbours and the layouts are
// global, so TearDown puts them back.
struct TwoGrids : cScreenCoordsNeighbours {
  int32_t count = 1;
  int32_t GridCountSetting() override { return count; }
};

class LookUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<TwoGrids>();
    // Taken before the move, which leaves n empty.
    grids = n.get();
    InstallScreenCoordsNeighbours(std::move(n));
    EnsureSignalMgr(sSignalMgrConfig());
    ComputeGridLayouts(0, 0, 500, 400);
    ApplyGridLayout();
    BuildClipTables();
    s = g_pSignalMgr->Signal(0);
    s->SetCurrentContext(0);
    // 1 mV a code, centred, 8 V over 400 rows: row = 200.5 - code / 20.
    s->SetVerticalIncrement(1e-3, 0);
    s->SetVerticalOffset(0.0, 0);
    s->SetVerticalCentre(0.0, 0);
    ws = s->GetWindowSig(0);
    ws->yStatus = kWindowValid;
    ws->firstCode = -10000;
    ws->lastCode = 10000;
    // Negative because rows count downwards while values rise. At 0.02 V a row and 1 mV a code, 20
    // codes make a row, so code 2000 lies 100 rows above the centre.
    ws->valuePerPixel = -8.0f / 400;
    ws->rowOfFirstCode = 400.0f;
  }
  void TearDown() override {
    // From here on s and ws no longer point to a live signal.
    DeleteSignalMgr();
    InstallScreenCoordsNeighbours(nullptr);
    ComputeGridLayouts(0, 0, 0, 0);
    ApplyGridLayout();
    BuildClipTables();
  }
  TwoGrids* grids = nullptr;
  cScopeSignal* s = nullptr;
  cWindowSig* ws = nullptr;
};

TEST_F(LookUpTest, ReservedCodesAndCodesOutsideTheWindow) {
  cDispLkThruTable t(s);
  EXPECT_FALSE(t.IsBuilt());
  t.Build();
  ASSERT_TRUE(t.IsBuilt());
  EXPECT_EQ(t.CodeToY(kCodeNotAcquired), -999);
  EXPECT_EQ(t.CodeToY(kCodeBelowRange), 400);
  EXPECT_EQ(t.CodeToY(kCodeAboveRange), 0);
  EXPECT_EQ(t.CodeToY(0), 200);
  EXPECT_NEAR(t.CodeToY(2000), 100, 1);
  EXPECT_NEAR(t.CodeToY(-2000), 300, 1);
  // Outside the visible codes: the edge rows, whatever block the code lies in.
  for (int16_t code : {int16_t{10500}, int16_t{20000}, int16_t{30000}, int16_t{0x7800}})
    EXPECT_EQ(t.CodeToY(code), 0) << code;
  for (int16_t code : {int16_t{-10500}, int16_t{-20000}, int16_t{-32768}})
    EXPECT_EQ(t.CodeToY(code), 400) << code;
}

// The shift rises in steps from a span of 1024 and stays at 5 for the widest span.
TEST_F(LookUpTest, ResolutionFollowsTheVisibleSpan) {
  struct Case {
    int32_t span;
    uint8_t shift;
  } cases[] = {{1023, 0}, {1024, 1},  {2048, 2},  {4096, 3},
               {8192, 4}, {16383, 4}, {16384, 5}, {65535, 5}};
  for (const Case& c : cases) EXPECT_EQ(LookUpShift(c.span), c.shift) << c.span;
  ws->firstCode = 0;
  // The span is last minus first, not the number of codes: 0 to 1024 is a span of 1024 and gives
  // shift 1, although 1023 still gives 0.
  ws->lastCode = 1024;
  cDispLkThruTable t(s);
  t.Build();
  EXPECT_EQ(t.Shift(), 1);
  ws->lastCode = 1023;
  // Building the same table again picks up the changed window.
  t.Build();
  EXPECT_EQ(t.Shift(), 0);
}

// The status outranks the code range: code 0 still lies between firstCode and lastCode, yet it
// goes to an edge row and not to 200. The reserved codes keep their own rows.
TEST_F(LookUpTest, WindowsWithoutVisibleCodesMapToOneEdge) {
  cDispLkThruTable t(s);
  ws->yStatus = kWindowDataBeyondHigh;
  t.Build();
  for (int16_t code : {int16_t{-32768}, int16_t{0}, int16_t{30000}, kCodeBelowRange})
    EXPECT_EQ(t.CodeToY(code), code == kCodeBelowRange ? 400 : 0);
  ws->yStatus = kWindowDataBeyondLow;
  t.Build();
  EXPECT_EQ(t.CodeToY(0), 400);
  EXPECT_EQ(t.CodeToY(kCodeNotAcquired), -999);
}

TEST_F(LookUpTest, AGridChoiceFoldsToTheActiveGrids) {
  grids->count = 2;
  ApplyGridLayout();
  // Grid 3 does not exist with two grids; the signal ends up in grid 1, the lower one, whose
  // bottom is row 400.
  MoveSignalToGrid(0, 0, 3);
  cDispLkThruTable t(s);
  t.Build();
  EXPECT_EQ(t.CodeToY(kCodeAboveRange), TwoGridLayout(1).top);
  EXPECT_EQ(t.CodeToY(kCodeBelowRange), 400);
  EXPECT_EQ(t.CodeToY(32000 - 1024), TwoGridLayout(1).top);
}

TEST_F(LookUpTest, VersusColumnsLeftOfTheWindowGoToTheLeftInset) {
  cScopeSignal* f = g_pSignalMgr->Signal(44);
  f->SetKind(4, 0);
  f->SetCurrentContext(0);
  cWindowSig* fw = f->GetWindowSig(0);
  fw->yStatus = kWindowValid;
  fw->firstCode = -1000;
  fw->lastCode = 1000;
  fw->valuePerPixel = -0.02f;
  fw->X().status = kWindowDataBeyondLow;
  cDispVsLkThruTable t(f);
  t.Build();
  // Two tenths of the 500 columns, which is 100; the right limit below mirrors it at 400.
  const int16_t left = static_cast<int16_t>(2 * (500 / 10));
  for (int16_t code :
       {int16_t{-30000}, int16_t{0}, int16_t{30000}, kCodeNotAcquired, kCodeAboveRange})
    EXPECT_EQ(t.LookUpX(code), left) << code;
  // Inside: the columns of the visible codes, the no-sample code right of the area.
  fw->X().status = kWindowValid;
  fw->X().current.first = -100;
  fw->X().current.last = 100;
  fw->X().current.xFirst = 100;
  // Code 0 is 100 samples after the first, so its column is 100 + 100 * 1.5 = 250.
  fw->X().current.pixelsPerSample = 1.5;
  t.Build();
  EXPECT_EQ(t.LookUpX(-100), 100);
  EXPECT_EQ(t.LookUpX(0), 250);
  EXPECT_EQ(t.LookUpX(-5000), left);
  EXPECT_EQ(t.LookUpX(5000), 500 - left);
  // Column 550 lies beyond the 500 columns of the area. With the window status above, the same
  // code went to the left inset instead.
  EXPECT_EQ(t.LookUpX(kCodeNotAcquired), 550);
}

TEST_F(LookUpTest, AnUnusableValuePerPixelGivesTheBottomRow) {
  ws->valuePerPixel = 0.0f;
  cDispLkThruTable t(s);
  t.Build();
  EXPECT_EQ(t.CodeToY(0), 400);
  // The 7s are markers: a CodeScale that returns false must leave gain as it was.
  double gain = 7, offset = 7, top = 7, bottom = 7;
  EXPECT_FALSE(t.CodeScale(&gain, &offset, &top, &bottom));
  EXPECT_EQ(gain, 7);
  EXPECT_FALSE(cDispLkThruTable().CodeScale(&gain, &offset, &top, &bottom));
}

// The line a data path that scales codes itself follows gives the table's rows inside the
// window (within the row the table truncates to), and the grid's rows as its limits; an offset
// signal and a grid of two move the line with them.
TEST_F(LookUpTest, TheCodeScaleFollowsTheTable) {
  struct Case {
    const char* what;
    double offset;
    int32_t grids, grid;
  } cases[] = {
      {"centred", 0.0, 1, 0}, {"offset 1 V", 1.0, 1, 0}, {"lower of two grids", 0.0, 2, 1}};
  for (const Case& c : cases) {
    grids->count = c.grids;
    ApplyGridLayout();
    BuildClipTables();
    MoveSignalToGrid(0, 0, c.grid);
    s->SetVerticalOffset(c.offset, 0);
    // Here the 8 V take 196 rows instead of 400. The value is not put back for a single grid, so
    // the two-grid case has to stay last.
    if (c.grids == 2) ws->valuePerPixel = -8.0f / 196;
    cDispLkThruTable t(s);
    t.Build();
    double gain = 0, offset = 0, top = 0, bottom = 0;
    ASSERT_TRUE(t.CodeScale(&gain, &offset, &top, &bottom)) << c.what;
    const sScreenRect& r = GetSignalGridRect(0, 0);
    EXPECT_EQ(top, r.top) << c.what;
    EXPECT_EQ(bottom, r.bottom) << c.what;
    for (int16_t code :
         {int16_t{-3000}, int16_t{-1000}, int16_t{0}, int16_t{1234}, int16_t{3000}}) {
      const double row = code * gain + offset;
      // The line runs on past the grid while the table stops at the edge rows, so the two are
      // compared only between the limits.
      if (row < top || row > bottom) continue;
      EXPECT_NEAR(t.CodeToY(code), row, 1.0) << c.what << ", code " << code;
    }
  }
}

}  // namespace disp_lookup_table_test
