// The Histogram dialog over the histogram's own settings records.
#include "gui/histogram_dlg.h"

#include <gtest/gtest.h>

#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/histogram_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace histogram_dlg_test {

// Checks how the Histogram dialog rearranges itself when settings change while it is open. Tests
// write the histogram mode or the jitter trend through the settings, pump the message queue, and
// then read layout, visibility and enabled state from the dialog. Rectangles are compared with a
// baseline taken from the same window, so no pixel sizes are fixed here. The settings are shared
// between tests, so the fixture sets the mode at the start and puts mode and trend back at the
// end.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
RECT ScreenRect(const CScopeCtrl& c) {
  RECT r{};
  ui::GetWindowRect(c.Hwnd(), &r);
  return r;
}

class HistogramDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    SetMode(histogram_item::kModeWaveform);
  }
  void TearDown() override {
    SetMode(histogram_item::kModeWaveform);
    SetJitterDisplays(0);
    DialogTest::TearDown();
  }
  static void SetMode(int32_t mode) {
    UiSetControlById(kGroupHistogram, histogram_item::kMode, mode);
    Pump();
  }
  static void SetJitterDisplays(int32_t on) {
    // The jitter trend control may be absent. Returning quietly lets TearDown call this
    // unconditionally, but a test that depends on the trend has to check for the control itself.
    if (FindControl(kGroupMeasureSetup, CHistogramDlg::kJitterTrendItem) == nullptr) return;
    UiSetControlById(kGroupMeasureSetup, CHistogramDlg::kJitterTrendItem, on);
    Pump();
  }
  CHistogramDlg* Open() {
    g_pDlgMgr->OpenDialog(kHistogramDialogId, 0, cDlgMgr::kModeless, -1, 0);
    auto* dlg = dynamic_cast<CHistogramDlg*>(g_pDlgMgr->GetDialog(kHistogramDialogId));
    // A dialog that is missing, of another type or not open gives null, so one ASSERT_NE in the
    // test covers all three.
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
};

// Switching to the measurement layout and back puts every moved control and the window's size
// back where they were.
TEST_F(HistogramDialog, SwitchingTheModeTwiceReturnsTheLayout) {
  CHistogramDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->WaveformLayout(), 1);
  // The baseline is copied before the first switch; the last comparisons need these values after
  // the window has shrunk and grown again.
  const RECT window = dlg->GetDialogRect();
  const RECT size = ScreenRect(dlg->Size());
  const RECT close = ScreenRect(*dlg->StdButton(IDOK));
  EXPECT_TRUE(dlg->Source().IsVisible());
  EXPECT_FALSE(dlg->Jitter().IsVisible());

  SetMode(histogram_item::kModeMeasurement);
  EXPECT_EQ(dlg->WaveformLayout(), 0);
  const RECT smaller = dlg->GetDialogRect();
  EXPECT_LT(smaller.right - smaller.left, window.right - window.left);
  EXPECT_LT(smaller.bottom - smaller.top, window.bottom - window.top);
  EXPECT_FALSE(SameRect(ScreenRect(dlg->Size()), size));
  EXPECT_FALSE(dlg->Source().IsVisible());
  EXPECT_TRUE(dlg->Jitter().IsVisible());
  EXPECT_TRUE(dlg->Jitter().IsEnabled());

  SetMode(histogram_item::kModeWaveform);
  EXPECT_EQ(dlg->WaveformLayout(), 1);
  EXPECT_TRUE(SameRect(dlg->GetDialogRect(), window));
  EXPECT_TRUE(SameRect(ScreenRect(dlg->Size()), size));
  EXPECT_TRUE(SameRect(ScreenRect(*dlg->StdButton(IDOK)), close));
}

// While the jitter trend shows, the jitter measurement is shown but cannot be changed.
TEST_F(HistogramDialog, TheJitterComboIsGreyedWhileTheJitterTrendShows) {
  // Checked before anything opens, because without the control SetJitterDisplays does nothing and
  // the expectation of a greyed combo would fail for the wrong reason.
  if (FindControl(kGroupMeasureSetup, CHistogramDlg::kJitterTrendItem) == nullptr)
    GTEST_SKIP() << "no jitter trend control";
  CHistogramDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  SetMode(histogram_item::kModeMeasurement);
  SetJitterDisplays(1);
  EXPECT_TRUE(dlg->Jitter().IsVisible());
  EXPECT_FALSE(dlg->Jitter().IsEnabled());
  // Switching the trend off must enable the combo again in the same open window, without a mode
  // change or a reopening.
  SetJitterDisplays(0);
  EXPECT_TRUE(dlg->Jitter().IsEnabled());
  EXPECT_FALSE(dlg->AnalyzeJitter().IsVisible());
}

}  // namespace histogram_dlg_test
}  // namespace dialog_test
