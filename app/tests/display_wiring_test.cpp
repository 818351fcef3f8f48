// The application's answers to the grids' contract: the grid count, the grid editor and the
// kept grid choices come from the display settings, the zoom band from the timebase settings.
#include "app/display_wiring.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settings_wiring.h"
#include "display/graphics_neighbours.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "settings/acquisition_records.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/marker_modes.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

using namespace settings_test;

namespace display_wiring_test {

class DisplayWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRunState(0);
    StartDatabase();
    UpdateControls(0, 44);
    InstallSettingsContracts();
    InstallDisplayContracts();
  }
  void TearDown() override {
    InstallScreenCoordsNeighbours(nullptr);
    InstallTimebaseNeighbours(nullptr);
    ComputeGridLayouts(0, 0, 0, 0);
    ApplyGridLayout();
    SetRunState(0);
  }
};

TEST_F(DisplayWiring, GridsFollowTheDisplaySettings) {
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  EXPECT_EQ(n.GridCountSetting(), 1);  // one grid by default
  for (const int32_t count : {4, 2, 1}) {
    SetControlIntById(kGroupDisplay, 2, count);
    UpdateControls(0, 44);
    EXPECT_EQ(n.GridCountSetting(), count);
  }
  // The grid editor: signal 2 asked into grid 3 of four, kept as its choice.
  ComputeGridLayouts(0, 0, 500, 400);
  SetControlIntById(kGroupDisplay, 2, 4);
  SetControlIntById(kGroupDisplay, 3, 2);
  SetControlIntById(kGroupDisplay, 4, 3);
  UpdateControls(0, 44);
  ApplyGridLayout();
  SetSignalGrid();
  EXPECT_EQ(SignalGrid(2, 0), 3);
  EXPECT_EQ(n.ChosenGrid(2), 3);
  EXPECT_EQ(n.ChosenGrid(1), 1);  // channel n starts in grid n
  EXPECT_EQ(n.ChosenGrid(5), 0);
  // A new layout places the signal by its kept choice.
  SetControlIntById(kGroupDisplay, 2, 2);
  UpdateControls(0, 44);
  ApplyGridLayout();
  EXPECT_EQ(SignalGrid(2, 0), 1);
  n.SetChosenGrid(kSignalCount, 2);  // no such signal: nothing is written
  EXPECT_EQ(n.ChosenGrid(kSignalCount), 0);
}

// The board's graphics read the display settings themselves: dim peaks, the persistence mode,
// the single minimum plane and the display mode.
TEST_F(DisplayWiring, GraphicsReadTheDisplaySettings) {
  cGraphicsNeighbours& g = GraphicsNeighbours();
  EXPECT_FALSE(g.DimPeaks());
  ASSERT_EQ(SetControlIntById(kGroupDisplay, 27, 1), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_TRUE(g.DimPeaks());
  EXPECT_EQ(g.PersistenceSetting(), 0);
  EXPECT_TRUE(g.NormalDisplayMode());
  EXPECT_FALSE(g.ColourGradeDisplay());
  SetControlIntById(kGroupDisplay, 6, 5);
  UpdateControls(0, 44);
  EXPECT_EQ(g.PersistenceSetting(), 5);
  EXPECT_FALSE(g.SingleMinPersistPlane());
  SetControlIntById(kGroupDisplay, 7, 1);
  UpdateControls(0, 44);
  EXPECT_FALSE(g.NormalDisplayMode());
  EXPECT_TRUE(g.ColourGradeDisplay());
  SetControlIntById(kGroupDisplay, 7, 0);
  SetControlIntById(kGroupDisplay, 6, 0);
  UpdateControls(0, 44);
}

// The colour-grade legend: the "Color Grade" text window shows in the scales' place, row 1 holds
// one cell per level from column 9, every 12 columns, each in its level's colour; leaving the
// mode hides it and brings the scales back.
TEST_F(DisplayWiring, TheColourGradeLegendIsWrittenInTheLevelColours) {
  if (!FindTextWin("Color Grade")) InitTextWins();
  sTextWin* legend = FindTextWin("Color Grade");
  ASSERT_NE(legend, nullptr);
  sTextWin* scales = FindTextWin("Scales");
  ASSERT_NE(scales, nullptr);
  ShowTextWin(scales);
  DrawColorGradeFrame();
  EXPECT_TRUE(IsTextWinShown(legend));
  EXPECT_FALSE(IsTextWinShown(scales)) << "the legend takes the scales' place";
  EXPECT_TRUE(IsTextWinSuspended(scales)) << scales->state->state;
  EXPECT_EQ(GetTextWinColor(legend), legend->colour);
  const std::string row = legend->RowText(1);
  constexpr uint8_t kCell[] = {235, 231, 231, 231, 236};
  constexpr uint8_t kColourBits = 0x7F;
  for (int32_t k = 0; k < 7; ++k) {
    const int32_t column = 9 + 12 * k;
    ASSERT_GE(row.size(), static_cast<size_t>(column + 5));
    for (int32_t c = 0; c < 5; ++c) {
      EXPECT_EQ(static_cast<uint8_t>(row[column + c]), kCell[c]) << k << ":" << c;
      EXPECT_EQ(legend->rowRecords[1].attributes[column + c] & kColourBits, 56 + k) << k;
    }
  }
  DisplaySettingsNeighbours().ShowLegend(false);
  EXPECT_FALSE(IsTextWinShown(legend));
  EXPECT_TRUE(IsTextWinShown(scales)) << "the scales come back";
}

// The display settings ask whether marker A has a source: the source control, not the readout
// switch beside it (which is on here while the source is none).
TEST_F(DisplayWiring, TheMarkerSourceIsMarkerAsSource) {
  cDisplaySettingsNeighbours& n = DisplaySettingsNeighbours();
  const int32_t source = GetControlInt(kGroupMarkers, kMarkerSourceAId);
  const int32_t readout = GetControlInt(kGroupMarkers, kMarkerReadoutId);
  SetControlIntById(kGroupMarkers, kMarkerReadoutId, 1);
  SetControlIntById(kGroupMarkers, kMarkerSourceAId, -1);
  UpdateControls(0, 44);
  EXPECT_FALSE(n.MarkerSourceSet());
  SetControlIntById(kGroupMarkers, kMarkerSourceAId, source);
  SetControlIntById(kGroupMarkers, kMarkerReadoutId, readout);
  UpdateControls(0, 44);
}

TEST_F(DisplayWiring, ZoomBandFollowsTheTimebase) {
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  SetTimebaseState(1, 1e-3, 2e-4);
  UpdateControls(0, 44);
  EXPECT_FALSE(n.ZoomWindowShown());
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_TRUE(n.ZoomWindowShown());
  const sZoomBandValues v = n.ZoomBand();
  EXPECT_FLOAT_EQ(static_cast<float>(v.mainTimePerDivision), 1e-4f);
  EXPECT_DOUBLE_EQ(v.horizontalPosition, 2e-4);
  EXPECT_EQ(v.timeReference, 1);
  EXPECT_DOUBLE_EQ(v.zoomTimePerDivision, g_Horz.delayedScale);
  EXPECT_DOUBLE_EQ(v.zoomStartFraction, GetZoomGeometry().start);
  // Switching the zoom window on shows the band, switching it off hides it.
  EXPECT_TRUE(ZoomBandDrawn());
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 0);
  UpdateControls(0, 44);
  EXPECT_FALSE(n.ZoomWindowShown());
  EXPECT_FALSE(ZoomBandDrawn());
}

}  // namespace display_wiring_test
