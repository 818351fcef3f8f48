// The interface mode dialog at the status strip's right end: which mode button is checked at
// opening, what a click on each does, the minimise button following "Stop Before Min", and its
// own look (no right-click menu, opaque whatever the dialog look).
#include "gui/interface_mode_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/interface_preferences.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace interface_mode_dlg_test {

// Which interface the preference handlers asked for.
std::vector<std::string> g_modeCalls;
class RecordingPreferences final : public cPreferenceNeighbours {
 public:
  void ShowFullScreenInterface() override { g_modeCalls.push_back("full screen"); }
  void ShowGraphicalInterface() override { g_modeCalls.push_back("graphical"); }
};

class InterfaceModeDlg : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    g_modeCalls.clear();
    InstallPreferenceNeighbours(std::make_unique<RecordingPreferences>());
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    stopBeforeMin_ = GetControlInt(kGroupPreferences, kPrefStopBeforeMin);
    Pump();
  }
  void TearDown() override {
    SetControlValueById(kGroupPreferences, kPrefStopBeforeMin, stopBeforeMin_);
    if (dialog_ && dialog_->Hwnd()) ui::DestroyWindow(dialog_->Hwnd());
    dialog_.reset();
    frame_.reset();
    InstallPreferenceNeighbours(nullptr);
    DialogTest::TearDown();
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // A new dialog made while the frame shows the interface.
  CUserIntModeDlg& Open(bool graphical) {
    frame_->ClearUiFlags(UI_GRAPHICAL);
    if (graphical) frame_->SetUiFlags(UI_GRAPHICAL);
    if (dialog_ && dialog_->Hwnd()) ui::DestroyWindow(dialog_->Hwnd());
    dialog_ = std::make_unique<CUserIntModeDlg>();
    EXPECT_TRUE(dialog_->ShowModeless(frame_->GetSafeHwnd()));
    Pump();
    return *dialog_;
  }
  // The dialog the status pane opened through the dialog manager (setting changes reach it).
  CUserIntModeDlg& Managed() {
    if (!g_pDlgMgr->GetOpenDialog(kUserIntModeDialogId))
      g_pDlgMgr->OpenDialog(kUserIntModeDialogId, 0, cDlgMgr::kPane, -1, 0);
    Pump();
    auto* d = dynamic_cast<CUserIntModeDlg*>(g_pDlgMgr->GetOpenDialog(kUserIntModeDialogId));
    EXPECT_NE(d, nullptr);
    return *d;
  }

  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CUserIntModeDlg> dialog_;
  int32_t stopBeforeMin_ = 0;
};

TEST_F(InterfaceModeDlg, TheButtonOfTheCurrentInterfaceIsCheckedAtOpening) {
  for (const bool graphical : {true, false, true}) {
    CUserIntModeDlg& d = Open(graphical);
    EXPECT_EQ(d.GraphicalButton().GetCheck(), graphical ? 1 : 0) << graphical;
    EXPECT_EQ(d.FullScreenButton().GetCheck(), graphical ? 0 : 1) << graphical;
  }
}

// A click on the checked button changes nothing; the other one switches the interface.
TEST_F(InterfaceModeDlg, OnlyTheButtonOfTheOtherInterfaceSwitches) {
  struct Case {
    bool graphical;
    bool clickGraphical;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, {}},
      {true, false, {"full screen"}},
      {false, false, {}},
      {false, true, {"graphical"}},
  };
  for (const Case& c : cases) {
    CUserIntModeDlg& d = Open(c.graphical);
    g_modeCalls.clear();
    CScopeButton& b = c.clickGraphical ? d.GraphicalButton() : d.FullScreenButton();
    ui::SendMessage(b.Hwnd(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(g_modeCalls, c.calls) << c.graphical << c.clickGraphical;
    EXPECT_EQ(b.GetCheck(), 1) << c.graphical << c.clickGraphical;
  }
}

// The interface changed by another road than the dialog's buttons (the status menu, the view's
// toggle, a preference): the checked button follows the frame once the panes are laid out.
TEST_F(InterfaceModeDlg, TheCheckedButtonFollowsAChangeByAnotherRoad) {
  Managed();
  for (const bool graphical : {false, true, false}) {
    if (graphical) {
      frame_->SetUiFlags(UI_GRAPHICAL);
    } else {
      frame_->ClearUiFlags(UI_GRAPHICAL);
    }
    Pump();
    auto* d = dynamic_cast<CUserIntModeDlg*>(g_pDlgMgr->GetOpenDialog(kUserIntModeDialogId));
    ASSERT_NE(d, nullptr) << graphical;
    EXPECT_EQ(d->FullScreenButton().GetCheck(), graphical ? 0 : 1) << graphical;
    EXPECT_EQ(d->GraphicalButton().GetCheck(), graphical ? 1 : 0) << graphical;
  }
}

TEST_F(InterfaceModeDlg, TheMinimiseButtonFollowsStopBeforeMin) {
  CUserIntModeDlg& d = Managed();
  struct Case {
    int32_t stopFirst;
    uint32_t image;
    const char* tip;
  };
  for (const Case c : {Case{1, CUserIntModeDlg::kStopAndMinimizeImage, "Stop and Minimize"},
                       Case{0, CUserIntModeDlg::kMinimizeImage, "Minimize"},
                       Case{1, CUserIntModeDlg::kStopAndMinimizeImage, "Stop and Minimize"}}) {
    UiSetControlById(kGroupPreferences, kPrefStopBeforeMin, c.stopFirst);
    Pump();
    EXPECT_EQ(d.MinimizeButton().ImageId(), c.image) << c.stopFirst;
    EXPECT_EQ(d.ToolTipText(CUserIntModeDlg::kMinimizeId), c.tip) << c.stopFirst;
  }
}

class MenuRecorder final : public cFrameNeighbours {
 public:
  void TrackContextMenu(int32_t menu, POINT) override { shown.push_back(menu); }
  std::vector<int32_t> shown;
};

// A plain dialog of the same size: it offers the look menu on a right click.
class PlainDlg final : public CScopeDlg {
 public:
  PlainDlg() : CScopeDlg(4344, HWND()) {
    ui::DialogTemplate t;
    t.cx = 40;
    t.cy = 12;
    SetTemplate(t, false);
  }
};

TEST_F(InterfaceModeDlg, NoLookMenuAndOpaqueInEveryLook) {
  CUserIntModeDlg& d = Managed();
  for (const int32_t look : {CDlgInterface::kTransparent, 1, CDlgInterface::kOpaque}) {
    g_pDlgMgr->ApplyTransparencyToAll(look);
    Pump();
    EXPECT_EQ(d.GetTransparencyMode(), CDlgInterface::kOpaque) << look;
  }
  EXPECT_FALSE(d.GetFollowTransparency());
  auto recorder = std::make_unique<MenuRecorder>();
  MenuRecorder* menus = recorder.get();
  InstallFrameNeighbours(std::move(recorder));
  PlainDlg plain;
  ASSERT_TRUE(plain.ShowModeless(frame_->GetSafeHwnd()));
  Pump();
  ui::SendMessage(plain.Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(menus->shown.size(), 1u);
  menus->shown.clear();
  ui::SendMessage(d.Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  Pump();
  EXPECT_TRUE(menus->shown.empty());
  ui::DestroyWindow(plain.Hwnd());
  InstallFrameNeighbours(nullptr);
}

}  // namespace
}  // namespace dialog_test
