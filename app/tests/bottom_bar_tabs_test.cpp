// The started instrument's bottom bar: its tabs follow the information windows the settings show
// (the waveform window's layout hands the bar their flags), and the grid leaves room for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/started_app.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/settings_bracket.h"

namespace bottom_bar_tabs_test {

class BottomBarTabs : public vantor::testing::StartedAppTest {
 protected:
  static CGratBottomDlg* Bar() {
    return g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                     : nullptr;
  }
  static std::vector<std::string> Tabs(CGratBottomDlg& bar) {
    std::vector<std::string> texts;
    const HWND row = bar.BottomTabs().Hwnd();
    for (int32_t i = 0; i < bar.TabCount(); ++i) {
      TCITEM item;
      item.mask = TCIF_TEXT;
      ui::SendMessage(row, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      texts.emplace_back(item.pszText ? item.pszText : "");
    }
    return texts;
  }
};

TEST_F(BottomBarTabs, TheMarkersPanelComesAsATabAndTheGridMakesRoomForIt) {
  Start();
  ui::testkit::PumpUntilIdle();
  CGratBottomDlg* bar = Bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(g_pWaveformWnd, nullptr);
  const int32_t mode = GetControlInt(kGroupMarkers, kMarkerModeId);
  UiSetControlById(kGroupMarkers, kMarkerModeId, kMarkersOff);
  ui::testkit::PumpUntilIdle();
  const int32_t before = GetInfoWindowFlags();
  const RECT gridBefore = g_pWaveformWnd->GetGridScreenRect();
  EXPECT_EQ(bar->TabMask(), before);

  // Markers on: the settings show the "Markers" panel, and the bar shows its tab with no call
  // of the test's own.
  UiSetControlById(kGroupMarkers, kMarkerModeId, kMarkersManual);
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(GetInfoWindowFlags() & 2);
  EXPECT_EQ(bar->TabMask(), GetInfoWindowFlags());
  const std::vector<std::string> tabs = Tabs(*bar);
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Markers"), tabs.end());
  EXPECT_TRUE(bar->BottomTabs().IsVisible());
  // The bar grew by a tab row when the tabs came: the grid ends above it.
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  EXPECT_LE(grid.bottom, bar->GetDialogRect().top);
  if (before == 0) {
    EXPECT_LT(grid.bottom, gridBefore.bottom);
  }

  UiSetControlById(kGroupMarkers, kMarkerModeId, mode);
  ui::testkit::PumpUntilIdle();
  Close();
}

}  // namespace bottom_bar_tabs_test
