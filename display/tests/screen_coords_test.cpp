// Grids and the conversions between a signal's values and screen positions.
#include "display/screen_coords.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "display/digital_drawing.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace screen_coords_test {

struct Settings : cScreenCoordsNeighbours {
  bool zoom = false;
  int32_t count = 1;
  int32_t chosen = 0;
  // The grid editor.
  int32_t editSignal = 0, editedGrid = 0, databaseSource = -1, markerRefreshes = 0;
  std::map<int32_t, int32_t> kept;
  bool ZoomWindowShown() override { return zoom; }
  int32_t GridCountSetting() override { return count; }
  int32_t ChosenGrid(int32_t) override { return chosen; }
  void SetChosenGrid(int32_t id, int32_t grid) override { kept[id] = grid; }
  int32_t GridEditSignal() override { return editSignal; }
  int32_t EditedGrid() override { return editedGrid; }
  bool DatabaseFollows(int32_t id) override { return id == databaseSource; }
  void RefreshMarkers() override { ++markerRefreshes; }
};

class ScreenCoordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Settings>();
    settings = s.get();
    InstallScreenCoordsNeighbours(std::move(s));
  }
  void TearDown() override {
    InstallScreenCoordsNeighbours(nullptr);
    ComputeGridLayouts(0, 0, 0, 0);
    ApplyGridLayout();
  }
  Settings* settings = nullptr;
};

TEST_F(ScreenCoordsTest, TwoAndFourGridsOfA400RowArea) {
  ComputeGridLayouts(0, 0, 500, 400);
  EXPECT_EQ(TwoGridLayout(0).bottom, 196);
  EXPECT_EQ(TwoGridLayout(0).top, 0);
  EXPECT_EQ(TwoGridLayout(1).bottom, 400);
  EXPECT_EQ(TwoGridLayout(1).top, 204);
  settings->zoom = true;
  ComputeGridLayouts(0, 0, 500, 400);
  EXPECT_EQ(TwoGridLayout(0).bottom, 180);
  EXPECT_EQ(TwoGridLayout(1).top, 220);
  const int16_t expected[4][2] = {{98, 0}, {199, 101}, {299, 201}, {400, 302}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(FourGridLayout(i).bottom, expected[i][0]) << i;
    EXPECT_EQ(FourGridLayout(i).top, expected[i][1]) << i;
    EXPECT_EQ(FourGridLayout(i).right, 500);
  }
  EXPECT_FLOAT_EQ(FourGridLayout(0).cy, 49.5f);
  EXPECT_FLOAT_EQ(FourGridLayout(1).cy, 49.5f + 101);  // (B - T + 1) / 2 + T
  EXPECT_FLOAT_EQ(SingleGridLayout().cx, 250.5f);
}

// The bus cells' crossover columns follow every resize of the waveform area.
TEST_F(ScreenCoordsTest, EveryResizeRebuildsTheCrossoverTable) {
  for (int32_t width : {500, 300, 620}) {
    ComputeGridLayouts(0, 0, width, 400);
    EXPECT_EQ(CrossoverRight(5000), width) << width;
    EXPECT_EQ(CrossoverLeft(-50), 0) << width;
  }
}

TEST_F(ScreenCoordsTest, ChosenGridsFoldToTheActiveCount) {
  ComputeGridLayouts(0, 0, 500, 400);
  settings->chosen = 3;
  settings->count = 2;
  ApplyGridLayout();
  EXPECT_EQ(SignalGrid(0, 0), 1);
  EXPECT_EQ(GetSignalGridRect(0, 0).top, 204);
  EXPECT_EQ(SignalGrid(0, 1), 1);
  EXPECT_TRUE(SignalsInGrid(1).Test(0));
  EXPECT_FALSE(SignalsInGrid(0).Test(0));
  settings->count = 1;
  ApplyGridLayout();
  EXPECT_EQ(SignalGrid(0, 0), 0);
  // The serial trigger (id 55) has its grid like every other signal; ids beyond do not.
  EXPECT_EQ(SignalGrid(55, 0), 0);
  MoveSignalToGrid(56, 0, 2);
  MoveSignalToGrid(3, 0, 7);
  EXPECT_EQ(SignalGrid(3, 0), 0);
  EXPECT_EQ(GetSignalGridRect(99, 5).bottom, 400);
}

// The grid editor moves one signal in the main window, folded for the active count, and keeps
// the unfolded choice; a database display's histogram follows its source.
TEST_F(ScreenCoordsTest, GridEditorMovesTheEditedSignal) {
  ComputeGridLayouts(0, 0, 500, 400);
  struct Case {
    int32_t count, asked, expect;
  } cases[] = {{4, 3, 3}, {4, 2, 2}, {2, 3, 1}, {2, 2, 0}, {1, 3, 0}};
  for (const Case& c : cases) {
    settings->count = c.count;
    ApplyGridLayout();
    settings->editSignal = 2;
    settings->editedGrid = c.asked;
    settings->kept.clear();
    SetSignalGrid();
    EXPECT_EQ(SignalGrid(2, 0), c.expect) << c.count << " " << c.asked;
    EXPECT_EQ(SignalGrid(2, 1), 1);  // the zoom window's grid stays
    EXPECT_EQ(settings->kept[2], c.asked);
    EXPECT_EQ(SignalGrid(1, 0), 0) << "other signals stay";
    EXPECT_GT(settings->markerRefreshes, 0);
  }
  // The histogram follows its database's source; without a database display it stays.
  settings->count = 4;
  ApplyGridLayout();
  settings->editSignal = 1;
  settings->editedGrid = 2;
  SetSignalGrid();
  EXPECT_EQ(SignalGrid(kHistogramSignal, 0), 0);
  settings->databaseSource = 1;
  settings->editedGrid = 3;
  SetSignalGrid();
  EXPECT_EQ(SignalGrid(kHistogramSignal, 0), 3);
  EXPECT_EQ(settings->kept[kHistogramSignal], 3);
  // Out of range: nothing moves, nothing is kept.
  const int32_t refreshes = settings->markerRefreshes;
  settings->kept.clear();
  for (const auto& [id, grid] : {std::pair{56, 1}, std::pair{-1, 1}, std::pair{1, 4}}) {
    settings->editSignal = id;
    settings->editedGrid = grid;
    SetSignalGrid();
  }
  EXPECT_TRUE(settings->kept.empty());
  EXPECT_EQ(settings->markerRefreshes, refreshes);
  EXPECT_EQ(SignalGrid(1, 0), 3);
}

TEST_F(ScreenCoordsTest, FindGridAtRowSkipsTheOuterEighths) {
  ComputeGridLayouts(0, 0, 500, 400);
  settings->count = 4;
  ApplyGridLayout();
  int32_t grid = -1;
  EXPECT_FALSE(FindGridAtRow(0, 0, 50, &grid));  // inside its own grid
  EXPECT_TRUE(FindGridAtRow(0, 0, 150, &grid));
  EXPECT_EQ(grid, 1);
  EXPECT_FALSE(FindGridAtRow(0, 0, 105, &grid));  // the outer eighth of grid 1
}

TEST_F(ScreenCoordsTest, ZoomBandColumnsFollowTheTimeReference) {
  sZoomBandValues v;
  v.mainTimePerDivision = 1e-3;  // 10 ms over 500 columns
  v.zoomTimePerDivision = 1e-4;  // 1 ms: 50 columns
  v.zoomStartFraction = 0.5;
  int32_t x1 = -1, x2 = -1;
  for (int32_t reference : {0, 1, 2, 7}) {
    v.timeReference = reference;
    ASSERT_TRUE(ZoomBandColumns(v, 0, 500, &x1, &x2));
    EXPECT_EQ(x1, 250) << reference;  // the start fraction does not depend on the reference
    EXPECT_EQ(x2, 300) << reference;
  }
  v.zoomTimePerDivision = 1.0;  // far wider than the main window: limited to its right edge
  ASSERT_TRUE(ZoomBandColumns(v, 10, 500, &x1, &x2));
  EXPECT_EQ(x2, 510);
  v.mainTimePerDivision = 0.0;
  EXPECT_FALSE(ZoomBandColumns(v, 0, 500, &x1, &x2));
}

// The steps of a new layout that reach above the display, in their order; the view's layout
// timer only when nothing holds it.
struct Recorder : Settings {
  std::vector<std::string> steps;
  bool held = false, database = false;
  void ResetHistogramGrid() override { steps.push_back("histogram"); }
  void RefreshMarkers() override { steps.push_back("markers"); }
  void StoreZoomGridCount(int32_t n) override { steps.push_back("zoom " + std::to_string(n)); }
  bool DatabaseDefined() override { return database; }
  void MarkDatabaseChanged() override { steps.push_back("database"); }
  void RefreshChannelReadouts() override { steps.push_back("readouts"); }
  bool LayoutTimerHeld() override { return held; }
  void StartLayoutTimer(int32_t ms) override { steps.push_back("timer " + std::to_string(ms)); }
};

TEST(ScreenCoordsLayout, ApplyGridLayoutRunsItsStepsInOrder) {
  struct Case {
    int32_t count;
    bool held, database;
    std::vector<std::string> steps;
  } cases[] = {
      {1, false, false, {"histogram", "markers", "zoom 1", "readouts", "timer 5000"}},
      {2, false, true, {"markers", "zoom 2", "database", "readouts", "timer 5000"}},
      {4, true, false, {"markers", "zoom 4", "readouts"}},
      {3, true, false, {"histogram", "markers", "zoom 1", "readouts"}},  // not a count: one grid
  };
  ComputeGridLayouts(0, 0, 500, 400);
  for (const Case& c : cases) {
    auto r = std::make_unique<Recorder>();
    Recorder* rec = r.get();
    rec->count = c.count;
    rec->held = c.held;
    rec->database = c.database;
    InstallScreenCoordsNeighbours(std::move(r));
    ApplyGridLayout();
    EXPECT_EQ(rec->steps, c.steps) << c.count;
  }
  InstallScreenCoordsNeighbours(nullptr);
  ApplyGridLayout();
}

class ScreenCoordsSignalTest : public ScreenCoordsTest {
 protected:
  void SetUp() override {
    ScreenCoordsTest::SetUp();
    EnsureSignalMgr(sSignalMgrConfig());
    ComputeGridLayouts(0, 0, 500, 400);
    ApplyGridLayout();
    InstallWindowSigNeighbours(std::make_unique<Grids>());
    s = g_pSignalMgr->Signal(0);
    s->SetVerticalRange(8.0, 0);
    s->SetVerticalCentre(0.0, 0);
    s->GetWindowSig(0)->UpdateY();
  }
  void TearDown() override {
    InstallWindowSigNeighbours(nullptr);
    DeleteSignalMgr();
    ScreenCoordsTest::TearDown();
  }
  struct Grids : cWindowSigNeighbours {
    sScreenRect GridRect(int32_t id, int32_t window) override {
      return GetSignalGridRect(id, window);
    }
  };
  cScopeSignal* s = nullptr;
};

TEST_F(ScreenCoordsSignalTest, ValuesToRowsStayInsideTheGrid) {
  EXPECT_EQ(ValueToScreenY(0, 0, 0.0f), 200);  // the centre row (200.5, truncated)
  EXPECT_EQ(ValueToScreenY(0, 0, 1e30f), 0);
  EXPECT_EQ(ValueToScreenY(0, 0, -1e30f), 400);
  EXPECT_EQ(ValueToScreenY(0, 0, std::numeric_limits<float>::infinity()), 0);
  EXPECT_DOUBLE_EQ(ScreenYToValue(0, 0, 1000), s->GetWindowSig(0)->bottomValue);
  EXPECT_DOUBLE_EQ(ScreenYToValue(0, 0, -5), s->GetWindowSig(0)->topValue);
  EXPECT_NEAR(ScreenYToValue(0, 0, 200), 0.0, 0.02);
  EXPECT_EQ(ReferenceLevelScreenY(0, 0), 200);
}

TEST_F(ScreenCoordsSignalTest, TheLinearFormOfTheHardwareScaler) {
  s->SetVerticalIncrement(1e-3, 0);
  s->SetVerticalOffset(0.0, 0);
  s->SetCurrentContext(0);
  // 8 V over 400 rows: -50 rows a volt, 0 V on row 200.5.
  EXPECT_FLOAT_EQ(RowsPerCode(0), -0.05f);
  EXPECT_FLOAT_EQ(RowOfCodeZero(0), 200.5f);
  EXPECT_EQ(ScreenRectTop(0), 0);
  EXPECT_EQ(ScreenRectBottom(0), 400);
}

// A scale that cannot be divided by puts the value on the grid's centre row, never outside it.
TEST_F(ScreenCoordsSignalTest, NoUsableValuePerPixelGivesTheCentreRow) {
  for (float bad :
       {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    s->GetWindowSig(0)->valuePerPixel = bad;
    EXPECT_EQ(ValueToScreenY(0, 0, 1.0f), 200) << bad;
    EXPECT_EQ(ValueToScreenY(0, 0, std::numeric_limits<float>::quiet_NaN()), 200) << bad;
    EXPECT_EQ(ReferenceLevelScreenY(0, 0), 0) << bad;  // the row of 0, limited to the grid
    EXPECT_EQ(RowsPerCode(0), 0.0f) << bad;
  }
}

// A time per pixel that cannot be divided by puts the time on the grid's left column.
TEST_F(ScreenCoordsSignalTest, NoUsableTimePerPixelGivesTheLeftColumn) {
  for (double bad :
       {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    s->GetWindowSig(0)->X().attribute.timePerPixel = bad;
    EXPECT_EQ(ValueToScreenX(0, 0, 1e-6), 0.0) << bad;
  }
}

}  // namespace screen_coords_test
