// The display's answers from their owners in the running program on the simulated board: the
// waveform brightness puts the scheme's trace colours back, the pane's drawing reaches the view
// while the off-screen pictures are off and the pictures take the view's size when on, the text
// windows prefer the bottom bar's tab, the digital marker signal follows its panel, a signal moved
// to another grid waits for analysis, a new layout starts the colour-grade counts again, and the
// histogram's hit rule sees the histogram and the channels it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/tests/started_app.h"
#include "core/analysis_requests.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/graphics_neighbours.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/scope_view.h"
#include "math/derived_defs.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"

namespace screen_owners_test {

constexpr std::chrono::seconds kWatchdog{60};
constexpr int32_t kFirstTraceEntry = 1, kLastTraceEntry = 6;
constexpr RgbColour kStrayColour = MakeRgb(1, 2, 3);
constexpr COLORREF kDrawnColour = RGB(10, 200, 30);
constexpr int32_t kColourGradeMode = 1;
// The histogram's switch (21/0) and the digital marker signal.
constexpr int32_t kHistogramOnItem = 0;
constexpr int32_t kDigitalMarker = 54;
// The off-screen pictures are never smaller than this.
constexpr LONG kMinimumWidth = 640, kMinimumHeight = 480;

class ScreenOwnersTest : public vantor::testing::StartedAppTest {
 protected:
  static void Set(int32_t group, int32_t item, int32_t value) {
    PauseAcquisition();
    SetControlValueById(group, item, value);
    CommitSettingChange(1);
    ResumeAcquisition();
  }
};

TEST_F(ScreenOwnersTest, TheDisplayAsksTheScreensOwners) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND view = GetScopeViewWindow();
  ASSERT_TRUE(view);

  // A new waveform brightness sets the six trace colours from the scheme again.
  {
    uint16_t scheme[kLastTraceEntry + 1];
    for (int32_t e = kFirstTraceEntry; e <= kLastTraceEntry; ++e) {
      scheme[e] = GetPaletteEntry(e);
      SetPaletteColour(e, kStrayColour, 1);
    }
    const int32_t brightness = GetControlInt(kGroupDisplay, display_item::kBrightness);
    Set(kGroupDisplay, display_item::kBrightness, brightness > 0 ? brightness - 1 : brightness + 1);
    for (int32_t e = kFirstTraceEntry; e <= kLastTraceEntry; ++e)
      EXPECT_EQ(GetPaletteEntry(e), scheme[e]) << "trace colour " << e;
    Set(kGroupDisplay, display_item::kBrightness, brightness);
  }

  // The off-screen pictures off: the pane's drawing goes straight into the view, in screen
  // coordinates.
  ASSERT_NE(g_pOffscreen, nullptr);
  ASSERT_FALSE(g_pOffscreen->IsOn());
  {
    POINT client{20, 30}, screen = client;
    ui::ClientToScreen(view, &screen);
    gfx::Canvas* dc = g_pOffscreen->Lock();
    EXPECT_NE(dc, nullptr) << "no device context on the GUI thread";
    if (dc) dc->FillSolidRect(screen.x, screen.y, 1, 1, kDrawnColour);
    g_pOffscreen->Unlock();
    gfx::Canvas* check = ui::GetDC(view);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetPixel(client.x, client.y), kDrawnColour);
    ui::ReleaseDC(view, check);
  }
  // On: the pictures take the view's client size.
  {
    RECT client{};
    ASSERT_TRUE(ui::GetClientRect(view, &client));
    g_pOffscreen->SetOn(true);
    const gfx::Surface* overlay = g_pOffscreen->OverlayDib();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->Width(), std::max<LONG>(client.right, kMinimumWidth));
    EXPECT_EQ(overlay->Height(), std::max<LONG>(client.bottom, kMinimumHeight));
    g_pOffscreen->SetOn(false);
  }

  // The text windows prefer a window of the bottom bar's tab.
  {
    auto* bar = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
    ASSERT_NE(bar, nullptr);
    ShowTextWin(FindTextWin("Measurements"));
    ASSERT_TRUE(ui::testkit::PumpUntil(
        [bar] { return bar->SelectTabByKey(CGratBottomDlg::kTabMeasurements) > 0; }, kWatchdog));
    ASSERT_EQ(bar->GetActiveTab(), CGratBottomDlg::kTabMeasurements);
    SetTextWinOwner(kTextWinNoOwner);
    EXPECT_EQ(GetTextWinOwnerPreferring(FindTextWin("Markers"), FindTextWin("Measurements")),
              CGratBottomDlg::kTabMeasurements);
  }

  // The digital marker signal is shown while its "Logic" panel is.
  {
    sTextWin* logic = FindTextWin("Logic");
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(IsTextWinHidden(logic));
    EXPECT_EQ(IsSignalDisplayed(kDigitalMarker), 0);
    ShowTextWin(logic);
    EXPECT_EQ(IsSignalDisplayed(kDigitalMarker), 1);
    HideTextWin(logic);
    EXPECT_EQ(IsSignalDisplayed(kDigitalMarker), 0);
  }

  // Two grids: a channel moved to the second waits for the analysis drain.
  PauseAcquisition();
  SetControlValueById(kGroupDisplay, display_item::kGridCount, 2);
  CommitSettingChange(1);
  ASSERT_EQ(ActiveGridCount(), 2);
  g_AnalysisRequests.changedData.Clear();
  MoveSignalToGrid(0, 0, 1);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(0));
  EXPECT_TRUE(AnalysisRequestPending());
  SetControlValueById(kGroupDisplay, display_item::kGridCount, 1);
  CommitSettingChange(1);
  ResumeAcquisition();

  // Colour grade: channel 1 is the database's source, and a new layout starts its counts again.
  Set(kGroupDisplay, display_item::kDisplayMode, kColourGradeMode);
  PauseAcquisition();
  cScreenCoordsNeighbours& coords = ScreenCoordsNeighbours();
  EXPECT_TRUE(coords.DatabaseDefined());
  EXPECT_TRUE(coords.DatabaseSource(0));
  sDerivedDef* database = FindDerived(kDatabaseDefinition);
  ASSERT_NE(database, nullptr);
  database->isNew = 0;
  ApplyGridLayout();
  EXPECT_EQ(database->isNew, 1);
  SetControlValueById(kGroupDisplay, display_item::kDisplayMode, 0);
  CommitSettingChange(1);
  ResumeAcquisition();

  // The histogram on channel 1's picture: shown in its display, resting on a shown channel; off,
  // it is not.
  cGraphicsNeighbours& graphics = GraphicsNeighbours();
  Set(kGroupHistogram, kHistogramOnItem, 1);
  EXPECT_TRUE(graphics.HistogramInHistogramMode());
  EXPECT_TRUE(graphics.HistogramSourceGroupDisplayed());
  Set(kGroupHistogram, kHistogramOnItem, 0);
  EXPECT_FALSE(graphics.HistogramInHistogramMode());

  Close();
}

}  // namespace screen_owners_test
