// The main frame: the window and the panes in every interface mode, the mode switches, the
// service messages, the size limits and the close sequence.
#include "gui/main_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/run_state.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/exit_notice.h"
#include "gui/frame_bars.h"
#include "gui/frame_layout.h"
#include "gui/meas_bar.h"
#include "gui/scope_dlg.h"
#include "gui/scope_menu.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/screen_pump.h"
#include "gui/text_pane.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace main_frame_test {

using dialog_test::DialogTest;
using dialog_test::TestGroup;

constexpr int32_t kDialogId = 4343;

ui::DialogTemplate SmallTemplate() {
  ui::DialogTemplate t;
  t.cx = 60;
  t.cy = 30;
  t.caption = "Small";
  return t;
}

class SmallDlg : public CScopeDlg {
 public:
  SmallDlg() : CScopeDlg(kDialogId, HWND()) { SetTemplate(SmallTemplate()); }
};

// What the close sequence did, in order.
std::vector<std::string>* g_steps = nullptr;

class RecordingNeighbours : public cFrameNeighbours {
 public:
  void DestroyAllLabels() override {
    g_steps->push_back(std::string("labels") + (GetExitNotice() ? " after notice" : "") +
                       (g_AcqEnabled ? " acq enabled" : ""));
  }
  void DeleteDlgMgr() override {
    g_steps->push_back("dialog manager");
    delete g_pDlgMgr;
    g_pDlgMgr = nullptr;
  }
};

class Frame : public DialogTest {
 protected:
  // Its own data root: the instrument's clock (an offset in the registry) and the settings are
  // this test's alone, whatever other test programs run beside it.
  vantor::testing::TempRoot root_;
  void SetUp() override {
    DialogTest::SetUp();
    g_steps = &steps_;
    InstallFrameNeighbours(std::make_unique<RecordingNeighbours>());
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    view_.LayoutPanes();
    Pump();
  }
  void TearDown() override {
    frame_.reset();
    InstallFrameNeighbours(nullptr);
    g_steps = nullptr;
    g_AcqEnabled = 1;
    g_AppExiting = 0;  // a close marks the program exiting
    DialogTest::TearDown();
    // A destroyed main frame posts the quit request: it must not end the later tests' pumps.
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // A pane's rectangle in the view's client coordinates.
  RECT PaneInView(int32_t pane) const {
    RECT r{};
    ui::GetWindowRect(view_.GetPane(pane)->GetSafeHwnd(), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ui::ScreenToClient(view_.GetSafeHwnd(), &a);
    ui::ScreenToClient(view_.GetSafeHwnd(), &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  RECT FrameRect() const {
    RECT r{};
    ui::GetWindowRect(frame_->GetSafeHwnd(), &r);
    return r;
  }

  std::vector<std::string> steps_;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(Frame, EveryPaneLiesAtItsRectangleInEveryMode) {
  struct Case {
    uint32_t mode;
    sPaneRect status, left, waveform, right, results;
  };
  const Case cases[] = {
      {0, {0, 0, 640, 28}, {0, 28, 6, 452}, {6, 28, 632, 380}, {638, 28, 2, 452}, {6, 408, 632, 72}},
      {1, {0, 0, 634, 28}, {0, 28, 0, 427}, {0, 28, 632, 367}, {632, 28, 2, 427}, {0, 395, 632, 60}},
      {2, {0, 0, 640, 28}, {0, 28, 6, 452}, {6, 28, 632, 452}, {638, 28, 2, 452}, {6, 408, 632, 0}},
      {3, {0, 0, 634, 28}, {0, 28, 0, 427}, {0, 28, 632, 427}, {632, 28, 2, 427}, {0, 383, 632, 0}},
      {4, {0, 0, 640, 28}, {0, 28, 6, 452}, {6, 28, 632, 380}, {638, 28, 2, 452}, {6, 408, 632, 72}},
      {5, {0, 0, 588, 28}, {0, 28, 4, 427}, {4, 28, 582, 367}, {586, 28, 2, 427}, {4, 395, 582, 60}},
      {6, {0, 0, 640, 28}, {0, 28, 6, 452}, {6, 28, 632, 452}, {638, 28, 2, 452}, {6, 408, 632, 0}},
      {7, {0, 0, 588, 28}, {0, 28, 4, 439}, {4, 28, 582, 427}, {586, 28, 2, 427}, {4, 383, 582, 0}},
  };
  const char* names[kPaneCount] = {"Status", "Left Decoration", "Waveform", "Right Decoration",
                                   "Measurement"};
  for (const Case& c : cases) {
    frame_->SetUiMode(c.mode);
    const sPaneRect* want[kPaneCount] = {&c.status, &c.left, &c.waveform, &c.right, &c.results};
    for (int32_t p = 0; p < kPaneCount; ++p) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + " pane " + names[p]);
      const HWND pane = view_.GetPane(p)->GetSafeHwnd();
      EXPECT_EQ(ui::GetWindowTextString(pane), names[p]);
      EXPECT_EQ(ui::GetDlgCtrlID(pane), p);
      const RECT r = PaneInView(p);
      EXPECT_EQ(r.left, want[p]->x);
      EXPECT_EQ(r.top, want[p]->y);
      EXPECT_EQ(r.right - r.left, want[p]->width);
      EXPECT_EQ(r.bottom - r.top, want[p]->height);
    }
    // The waveform pane's screen rectangle follows its window.
    RECT wave{};
    ui::GetWindowRect(view_.GetPane(kPaneWaveform)->GetSafeHwnd(), &wave);
    const RECT told = view_.GetWaveformPaneRect();
    EXPECT_EQ(told.left, wave.left);
    EXPECT_EQ(told.top, wave.top);
    EXPECT_EQ(told.right, wave.right);
    EXPECT_EQ(told.bottom, wave.bottom);
    // The text surfaces are registered for the layout.
    int32_t x = 0, y = 0, colour = 0;
    ASSERT_TRUE(CScopeWnd::GetTextSurfaceOrigin(3, &x, &y, &colour));
    EXPECT_EQ(colour, 39);
  }
}

TEST_F(Frame, TheFrameCoversTheScreenOrFramesItInTheGraphicalInterface) {
  frame_->SetUiMode(0);
  RECT r = FrameRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(ui::GetMenu(frame_->GetSafeHwnd()), HMENU());
  RECT client{};
  ui::GetClientRect(view_.GetSafeHwnd(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);

  frame_->SetUiMode(UI_GRAPHICAL);
  r = FrameRect();
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.right, 642);
  EXPECT_EQ(r.bottom, 482);
  EXPECT_EQ(ui::GetMenu(frame_->GetSafeHwnd()), frame_->GetMainMenu()->GetSafeHmenu());
  // The view lies inside the frame, the menu bar and its own client edge; the widest panes of
  // the mode fit in it.
  ui::GetClientRect(view_.GetSafeHwnd(), &client);
  EXPECT_GE(client.right, 634);
  EXPECT_GE(client.bottom, 455);
  EXPECT_LT(client.right, 640);
  EXPECT_LT(client.bottom, 480 - 19);
}

TEST_F(Frame, TextWindowsLieInTheirPanesInEveryMode) {
  // Where each text surface's windows lie, relative to their front-panel places: the view's
  // client origin on the screen plus how far the surface's pane (and surface 3's x offset)
  // moved from mode 0.
  struct Case {
    uint32_t mode;
    POINT results, waveform, status, statusRight;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {UI_GRAPHICAL, {-6, -13}, {-6, 0}, {0, 0}, {-27, 0}},
      {UI_NO_MEAS_AREA, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {UI_GRAPHICAL | UI_NO_MEAS_AREA | UI_MEAS_BAR, {-2, -25}, {-2, 0}, {0, 0}, {-27, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    frame_->SetUiMode(c.mode);
    POINT view{0, 0};
    ui::ClientToScreen(view_.GetSafeHwnd(), &view);
    if (c.mode & UI_GRAPHICAL) {
      EXPECT_GE(view.y, ui::kMenuBarHeight);  // under the menu bar
    } else {
      EXPECT_EQ(view.x, 0);
      EXPECT_EQ(view.y, 0);
    }
    const POINT want[kTextSurfaceCount] = {c.results, c.waveform, c.status, c.statusRight};
    for (int32_t s = 0; s < kTextSurfaceCount; ++s) {
      const POINT shift = TextSurfaceShift(s);
      EXPECT_EQ(shift.x, view.x + want[s].x) << "surface " << s;
      EXPECT_EQ(shift.y, view.y + want[s].y) << "surface " << s;
    }
  }
}

TEST_F(Frame, SizeLimitsFollowTheModesRow) {
  for (uint32_t mode : {0u, 1u}) {
    frame_->SetUiMode(mode);
    MINMAXINFO mmi{};
    ui::SendMessage(frame_->GetSafeHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 160);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 120);
    EXPECT_EQ(mmi.ptMaxTrackSize.x, mode ? 644 : 640);
    EXPECT_EQ(mmi.ptMaxTrackSize.y, mode ? 484 : 480);
    EXPECT_EQ(mmi.ptMaxSize.x, mode ? 644 : 640);
    EXPECT_EQ(mmi.ptMaxPosition.x, mode ? -2 : 0);
    EXPECT_EQ(mmi.ptMaxPosition.y, mode ? -2 : 0);
  }
}

TEST_F(Frame, FrontPanelModeClosesTheDialogsAndHidesTheMeasurementBar) {
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<SmallDlg>()));
  frame_->SetUiMode(UI_GRAPHICAL | UI_MEAS_BAR);
  EXPECT_TRUE(frame_->IsMeasBarVisible());
  g_pDlgMgr->OpenDialog(kDialogId, 0, cDlgMgr::kModeless, -1, 0);
  ASSERT_TRUE(g_pDlgMgr->IsDialogOpen(kDialogId));
  EXPECT_EQ(frame_->ClearUiFlags(UI_GRAPHICAL), UI_GRAPHICAL | UI_MEAS_BAR);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kDialogId));
  EXPECT_FALSE(frame_->IsMeasBarVisible());
  EXPECT_TRUE(frame_->HasUiFlags(UI_MEAS_BAR));
  for (int32_t p = 0; p < kPaneCount; ++p) EXPECT_TRUE(ui::IsWindow(view_.GetPane(p)->GetSafeHwnd()));
  frame_->SetUiFlags(UI_GRAPHICAL);
  EXPECT_TRUE(frame_->IsMeasBarVisible());
  EXPECT_EQ(frame_->ToggleUiFlags(UI_MEAS_BAR), UI_GRAPHICAL | UI_MEAS_BAR);
  EXPECT_FALSE(frame_->IsMeasBarVisible());
}

TEST_F(Frame, RunUntilMovesWithTheInterface) {
  sTextWin* runUntil = FindTextWin("Run until");
  ASSERT_NE(runUntil, nullptr);
  frame_->SetUiMode(UI_GRAPHICAL);
  EXPECT_EQ(runUntil->x, 409);
  EXPECT_EQ(runUntil->y, 14);
  frame_->SetUiMode(0);
  EXPECT_EQ(runUntil->x, 439);
  EXPECT_EQ(runUntil->y, 14);
}

TEST_F(Frame, TheSavedWindowIsWhereTheGraphicalWindowWas) {
  frame_->SetUiMode(UI_GRAPHICAL);
  const RECT saved = CMainFrame::SavedWindowRect();
  EXPECT_EQ(saved.left, -2);
  EXPECT_EQ(saved.top, -2);
  EXPECT_EQ(saved.right, 642);
  EXPECT_EQ(saved.bottom, 482);
}

TEST_F(Frame, TheFrameworkBarCommandsChangeNothing) {
  frame_->SetUiMode(UI_GRAPHICAL);
  for (UINT command : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, command, 0);
    EXPECT_EQ(frame_->GetUiMode(), UI_GRAPHICAL);
    EXPECT_FALSE(frame_->IsMeasBarVisible());
  }
  ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kMeasBarCommand, 0);
  EXPECT_EQ(frame_->GetUiMode(), UI_GRAPHICAL | UI_MEAS_BAR);
  EXPECT_TRUE(frame_->IsMeasBarVisible());
  // The two framework bars stay hidden in every mode.
  for (uint32_t mode = 0; mode < kUiModeCount; ++mode) {
    frame_->SetUiMode(mode);
    for (UINT command : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
      ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, command, 0);
    EXPECT_FALSE(frame_->GetToolBar()->IsVisible()) << "mode " << mode;
    EXPECT_FALSE(frame_->GetStatusBar()->IsVisible()) << "mode " << mode;
  }
}

TEST_F(Frame, TheBarsAreMadeHiddenWithTheirButtons) {
  frame_->SetUiMode(0);
  CScopeToolBar* tools = frame_->GetToolBar();
  CScopeStatusBar* status = frame_->GetStatusBar();
  CMeasBar* meas = frame_->GetMeasBar();
  ASSERT_TRUE(tools && status && meas);
  struct Bar {
    HWND hwnd;
    int32_t id;
  };
  for (const Bar& b : {Bar{tools->GetSafeHwnd(), 0xE800}, Bar{status->GetSafeHwnd(), 0xE801},
                       Bar{meas->GetSafeHwnd(), 32679}}) {
    SCOPED_TRACE(b.id);
    EXPECT_EQ(ui::GetParent(b.hwnd), frame_->GetSafeHwnd());
    EXPECT_EQ(ui::GetDlgCtrlID(b.hwnd), b.id);
    EXPECT_FALSE(ui::IsWindowVisible(b.hwnd));
  }
  const std::vector<UINT> toolButtons = {32395, 32396, 32397, 32398, 32399, 0,     0,
                                         32388, 32389, 32390, 0,     0,     32403, 32404,
                                         32405, 32406, 32407, 0,     0,     32426, 57671};
  std::vector<UINT> got;
  for (int32_t i = 0; i < tools->GetCount(); ++i) got.push_back(tools->GetItemID(i));
  EXPECT_EQ(got, toolButtons);
  EXPECT_EQ(status->GetCount(), 1);
  // The measurement bar: a gap, eight measurements of the page, a gap, the page button and
  // "Delete All"; command 32428 shows the other page and back.
  const std::vector<UINT> page0 = {0,     32340, 32341, 32343, 32342, 32348,
                                   32349, 32350, 32351, 0,     32428, 32409};
  const std::vector<UINT> page1 = {0,     32414, 32415, 32417, 32303, 32302,
                                   32352, 32355, 32304, 0,     32428, 32409};
  for (const auto& want : {page0, page1, page0}) {
    got.clear();
    for (int32_t i = 0; i < meas->GetCount(); ++i) got.push_back(meas->GetItemID(i));
    EXPECT_EQ(got, want);
    EXPECT_EQ(meas->GetImage(10), 1 + meas->GetPage());
    ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kMeasBarNextGroupCommand, 0);
  }
}

TEST_F(Frame, TheMeasurementBarsButtonsNameThemselvesInTooltips) {
  CMeasBar* meas = frame_->GetMeasBar();
  ASSERT_TRUE(meas->GetToolTips());
  // One tool per button: ten on the measurement bar (two gaps), fifteen on the toolbar.
  EXPECT_EQ(ui::SendMessage(meas->GetToolTips(), TTM_GETTOOLCOUNT, 0, 0), 10);
  EXPECT_EQ(ui::SendMessage(frame_->GetToolBar()->GetToolTips(), TTM_GETTOOLCOUNT, 0, 0), 15);
  auto tip = [&](int32_t index) {
    NMTTDISPINFO info;
    info.hdr.hwndFrom = meas->GetToolTips();
    info.hdr.idFrom = static_cast<UINT_PTR>(index);
    info.hdr.code = TTN_NEEDTEXT;
    ui::SendMessage(meas->GetSafeHwnd(), WM_NOTIFY, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&info));
    return std::string(info.lpszText ? info.lpszText : "");
  };
  EXPECT_EQ(tip(1), "Rise time");
  EXPECT_EQ(tip(8), "V avg");
  EXPECT_EQ(tip(10), "More Measurements");
  EXPECT_EQ(tip(11), "Delete All");
  ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kMeasBarNextGroupCommand, 0);
  EXPECT_EQ(tip(1), "+ width");
  EXPECT_EQ(tip(8), "Area");
}

TEST_F(Frame, TheMeasurementBarTakesTheLeftEdgeOfTheClientArea) {
  frame_->SetUiMode(UI_GRAPHICAL);
  RECT without{};
  ui::GetClientRect(view_.GetSafeHwnd(), &without);
  frame_->SetUiMode(UI_GRAPHICAL | UI_MEAS_BAR);
  CMeasBar* meas = frame_->GetMeasBar();
  RECT bar{}, view{}, client{};
  ui::GetWindowRect(meas->GetSafeHwnd(), &bar);
  ui::GetWindowRect(view_.GetSafeHwnd(), &view);
  ui::GetClientRect(view_.GetSafeHwnd(), &client);
  EXPECT_EQ(bar.right - bar.left, 46);  // 40-pixel buttons in a 3-pixel border
  EXPECT_EQ(view.left, bar.right);
  EXPECT_EQ(client.right, without.right - 46);
  EXPECT_GE(client.right, 588);  // the mode's widest pane fits
  // Its buttons stand one under the other, each 40 x 39.
  const RECT first = meas->GetItemRect(1), second = meas->GetItemRect(2);
  EXPECT_EQ(first.right - first.left, 40);
  EXPECT_EQ(first.bottom - first.top, 39);
  EXPECT_EQ(second.top, first.bottom);
  frame_->SetUiMode(UI_GRAPHICAL);
  ui::GetWindowRect(view_.GetSafeHwnd(), &view);
  EXPECT_LT(view.left, bar.right);
}

TEST_F(Frame, ServiceMessagesAnswerForRegisteredDialogsAndOneOfNControls) {
  TestGroup group(19);
  group.AddChoice(7, {3, 5});
  group.AddMomentary(8);
  group.Install();
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<SmallDlg>()));
  const HWND h = frame_->GetSafeHwnd();
  struct Case {
    UINT msg;
    WPARAM wParam;
    LRESULT want;
  };
  const Case cases[] = {
      {WM_FRAME_CONTROL_QUERY, 39000 + 19 * 400 + 7, 3},    // a one-of-N control
      {WM_FRAME_CONTROL_QUERY, 39000 + 19 * 400 + 8, -1},   // not one-of-N
      {WM_FRAME_CONTROL_QUERY, 39000 + 19 * 400 + 99, -1},  // none
      {WM_FRAME_CONTROL_QUERY, 39399, -1},                  // below the first group
      {WM_FRAME_CONTROL_QUERY, 56600, -1},                  // beyond the last
      {WM_FRAME_CONTROL_QUERY, static_cast<WPARAM>(-1), -1},
      {WM_FRAME_DIALOG_OPEN, kDialogId, 0},
      {WM_FRAME_DIALOG_OPEN_2, kDialogId, 0},
      {WM_FRAME_DIALOG_OPEN, 999, 0},  // unregistered
      {WM_FRAME_OPEN_DIALOG, 999, 0},
      {WM_FRAME_OPEN_DIALOG, static_cast<WPARAM>(-5), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.wParam));
    EXPECT_EQ(ui::SendMessage(h, c.msg, c.wParam, 0), c.want);
  }
  // The bad ids opened nothing (the status pane opens the interface mode dialog after its first
  // paint).
  for (int32_t opened : g_pDlgMgr->History()) EXPECT_EQ(opened, 554);

  EXPECT_EQ(ui::SendMessage(h, WM_FRAME_OPEN_DIALOG, kDialogId, 0), 1);  // shown modeless
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kDialogId));
  EXPECT_EQ(ui::SendMessage(h, WM_FRAME_DIALOG_OPEN, kDialogId, 0), 1);
  EXPECT_EQ(ui::SendMessage(h, WM_FRAME_DIALOG_OPEN_2, kDialogId, 0), 1);
  g_pDlgMgr->CloseAllDialogs(0);
}

TEST_F(Frame, CloseShowsTheNoticeThenStopsAndEndsInOrder) {
  g_AcqEnabled = 1;
  ui::SendMessage(frame_->GetSafeHwnd(), WM_CLOSE, 0, 0);
  ASSERT_NE(GetExitNotice(), nullptr);
  EXPECT_EQ(GetExitNotice()->ResourceId(), kExitNoticeDialog);
  EXPECT_EQ(g_AcqEnabled, 0);
  EXPECT_EQ(g_AppExiting.load(), 1);  // the shutdown has begun: its waits are bounded
  EXPECT_EQ(steps_, (std::vector<std::string>{"labels after notice", "dialog manager"}));
  EXPECT_EQ(g_pDlgMgr, nullptr);
  EXPECT_FALSE(frame_->GetSafeHwnd());
  CloseExitNotice();
  EXPECT_EQ(GetExitNotice(), nullptr);
}

TEST_F(Frame, ContextMenusShowOnlyInTheGraphicalInterface) {
  frame_->SetUiMode(0);
  EXPECT_EQ(frame_->TrackContextMenu(10, 10, 649, HWND()), 0);
  frame_->SetUiMode(UI_GRAPHICAL);
  EXPECT_EQ(frame_->TrackContextMenu(10, 10, 12345, HWND()), 0);  // no such resource
  EXPECT_EQ(frame_->TrackNamedContextMenu(10, 10, "No Such Title", 2302, 0), 0);
}

// The start mode follows the mouse and the option "internal" (a process of its own: the mouse's
// presence, once seen, stays).
TEST(MainFrameStart, WithoutAMouseTheFrontPanelInterfaceWithAMouseTheGraphical) {
  plat::config::Set("system.mouse_present", "0");
  const int32_t internal = g_CmdSwitches.internalMode;
  g_CmdSwitches.internalMode = 0;
  {
    CMainFrame frame;
    EXPECT_EQ(frame.GetUiMode(), 0u);
  }
  g_CmdSwitches.internalMode = 1;
  {
    CMainFrame frame;
    EXPECT_EQ(frame.GetUiMode(), UI_GRAPHICAL);
  }
  g_CmdSwitches.internalMode = 0;
  plat::config::Set("system.mouse_present", "1");
  {
    CMainFrame frame;
    EXPECT_EQ(frame.GetUiMode(), UI_GRAPHICAL);
  }
  g_CmdSwitches.internalMode = internal;
}

}  // namespace

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "core/time_stamp.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"

namespace main_frame_test {

// The screen's picture as a PNG with its check sum, the waveform pane's inside (the grids the
// display's settings choose) blanked; VANTOR_DUMP_FRAME=<prefix> writes it to <prefix><name>.png
// for a look.
struct sPicture {
  size_t size;
  uLong crc;
};
sPicture ScreenPicture(const char* name, const RECT& waveform) {
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  if (!screen) return {0, 0};
  constexpr int kFrame = 3;  // the pane's own frame stays
  for (int y = waveform.top + kFrame; y < waveform.bottom - kFrame; ++y)
    for (int x = waveform.left + kFrame; x < waveform.right - kFrame; ++x)
      screen->SetPixel(x, y, RGB(0, 0, 0));
  const std::vector<uint8_t> png = gfx::EncodePng(*screen);
  if (const char* dump = std::getenv("VANTOR_DUMP_FRAME")) {
    if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  return {png.size(), crc32(0, png.data(), static_cast<uInt>(png.size()))};
}

// The golden pictures: the graphical frame with its spaced menu bar and clock at 10:00 AM, and
// the front-panel frame over the whole screen; in both the status line and a readout in their
// panes (the readout 16 pixels into the results pane), the memory bar and the interface mode
// dialog in the status strip.
constexpr sPicture kGraphicalGolden{3717, 653478758};
// In the front-panel picture the interface dialog's full-screen button is the checked one.
constexpr sPicture kFrontPanelGolden{2929, 3821840350};
// The graphical frame with the measurement toolbar at its left edge.
constexpr sPicture kMeasBarGolden{5501, 228231108};

TEST_F(Frame, TheFramesPicturesAreGolden) {
  sTimeStamp ten{};
  ten.hours = 10;
  ten.day = 1;
  ten.month = 1;
  ten.years = 66;
  ASSERT_EQ(SetSystemTimeFromStamp(ten), 1);
  InvalidateTimeStampCache();
  // A status line and a measurement readout, placed in their panes, and no other panel that an
  // earlier test left shown.
  ResetTextWins();
  InstallTextWinNeighbours(std::make_unique<cPaneTextWinNeighbours>());
  ShowTextWin(g_pStatusLine);
  PrintTextWinAt(g_pStatusLine, 0, 0, "Acquisition running");
  sTextWin* readouts = FindTextWin("Measurements");
  ShowTextWin(readouts);
  PrintTextWinAt(readouts, 0, 0, "Frequency(1) 10.00 MHz");
  // From the front panel to the graphical interface, as the earlier tests may have left it.
  frame_->SetUiMode(0);
  Pump();
  frame_->SetUiMode(UI_GRAPHICAL);
  frame_->UpdateClockItem();
  Pump();
  const sPicture graphical = ScreenPicture("graphical", view_.GetWaveformPaneRect());
  frame_->SetUiMode(0);
  Pump();
  const sPicture frontPanel = ScreenPicture("front-panel", view_.GetWaveformPaneRect());
  frame_->SetUiMode(UI_GRAPHICAL | UI_MEAS_BAR);
  Pump();
  const sPicture measBar = ScreenPicture("meas-bar", view_.GetWaveformPaneRect());
  frame_->SetUiMode(0);
  Pump();
  ResetTextWins();
  InstallTextWinNeighbours(nullptr);
  EXPECT_EQ(graphical.size, kGraphicalGolden.size);
  EXPECT_EQ(graphical.crc, kGraphicalGolden.crc);
  EXPECT_EQ(frontPanel.size, kFrontPanelGolden.size);
  EXPECT_EQ(frontPanel.crc, kFrontPanelGolden.crc);
  EXPECT_EQ(measBar.size, kMeasBarGolden.size);
  EXPECT_EQ(measBar.crc, kMeasBarGolden.crc);
}

}  // namespace

#include "platform/ui/input.h"

namespace main_frame_test {

// A right click's menu in the graphical interface: the adjusted pop-up shows with its drawn
// items, and the chosen command reaches the owner.
class CommandRecorder : public RecordingNeighbours {
 public:
  bool OnCommand(UINT id) override {
    commands.push_back(id);
    return true;
  }
  static std::vector<UINT> commands;
};
std::vector<UINT> CommandRecorder::commands;

// The board family offers its dialogs: the menu's dialog items are not grey.
class FamilyDialogs final : public cViewNeighbours {
 public:
  int32_t FamilyDialogId(int32_t kind) override { return kFrameTestFamilyDialogBase + kind; }
  bool DialogExists(int32_t) override { return true; }
  static constexpr int32_t kFrameTestFamilyDialogBase = 1500;
};

TEST_F(Frame, AContextMenusChosenCommandReachesTheFrame) {
  InstallFrameNeighbours(std::make_unique<CommandRecorder>());
  InstallViewNeighbours(std::make_unique<FamilyDialogs>());
  CommandRecorder::commands.clear();
  frame_->SetUiMode(UI_GRAPHICAL);
  Pump();
  ui::SetMenuTrackingHook([](HWND popup) {
    // A click on the first item, "Setup &Acquisition...".
    RECT r{};
    ui::GetWindowRect(popup, &r);
    const POINT first{r.left + 20, r.top + 10};
    ui::input::MouseMove(first);
    ui::input::MouseButton(first, ui::input::Button::kLeft, true);
    ui::input::MouseButton(first, ui::input::Button::kLeft, false);
  });
  EXPECT_EQ(frame_->TrackContextMenu(100, 100, 646, HWND()), TRUE);
  ui::SetMenuTrackingHook(nullptr);
  InstallViewNeighbours(nullptr);
  Pump();
  EXPECT_EQ(CommandRecorder::commands, (std::vector<UINT>{32403}));
}

}  // namespace

#include <condition_variable>
#include <mutex>

#include "platform/os/process.h"

namespace main_frame_test {

// Log-off with Web Control users connected stops the VNC server: its program starts with its
// arguments as a list (the path's blanks stay inside the first), then the frame closes.
TEST_F(Frame, LogOffWithWebControlUsersStopsTheVncServerWithItsArgumentsAsAList) {
  constexpr const char* kVnc = "C:\\program files\\orl\\vnc\\winvnc.exe";
  std::vector<std::vector<std::string>> started;
  std::mutex lock;
  std::condition_variable ran;
  plat::process::RegisterBuiltin(
      kVnc, [&](const std::vector<std::string>& argv, const std::atomic<bool>&) -> DWORD {
        std::lock_guard<std::mutex> g(lock);
        started.push_back(argv);
        ran.notify_all();
        return 0;
      });
  // Without users nothing starts; the frame closes.
  TestGroup none(18);
  none.AddChoice(28, {0});
  none.Install();
  EXPECT_EQ(ui::SendMessage(frame_->GetSafeHwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_FALSE(frame_->GetSafeHwnd());
  CloseExitNotice();
  // With two users.
  TestGroup two(18);
  two.AddChoice(28, {2});
  two.Install();
  frame_ = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame_->Create(nullptr, false));
  EXPECT_EQ(ui::SendMessage(frame_->GetSafeHwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  CloseExitNotice();
  std::unique_lock<std::mutex> g(lock);
  // The built-in runs on a thread of its own; the watchdog only bounds a failure.
  ran.wait_for(g, std::chrono::seconds(10), [&] { return !started.empty(); });
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{kVnc, "-kill"}));
  g.unlock();
  plat::process::UnregisterBuiltin(kVnc);
}

}  // namespace

#include "settings/palette.h"

namespace main_frame_test {

// Sets the instrument's clock to hh:mm of 2 March 2026.
bool SetClockTo(uint8_t hours, uint8_t minutes) {
  sTimeStamp at{};
  at.hours = hours;
  at.minutes = minutes;
  at.day = 2;
  at.month = 3;
  at.years = 66;
  return SetSystemTimeFromStamp(at) == 1;
}

TEST_F(Frame, ATimeChangeRefreshesTheClock) {
  frame_->SetUiMode(UI_GRAPHICAL);
  ASSERT_TRUE(SetClockTo(14, 25));
  ui::SendMessage(frame_->GetSafeHwnd(), WM_TIMECHANGE, 0, 0);
  const CScopeMenu* menu = frame_->GetMainMenu();
  const CScopeMenu::sItemRecord* clock = menu->Record(ClockRecordIndex());
  ASSERT_NE(clock, nullptr);
  // Language 0 shows 12 hours; another 24.
  EXPECT_TRUE(clock->text == " 2:25 PM" || clock->text == "14:25") << clock->text;
  const int last = ui::GetMenuItemCount(menu->GetSafeHmenu()) - 1;
  EXPECT_EQ(ui::GetMenuItemID(menu->GetSafeHmenu(), last), kClockCommand);
  EXPECT_TRUE(ui::GetMenuState(menu->GetSafeHmenu(), kClockCommand, MF_BYCOMMAND) & MF_RIGHTJUSTIFY);
}

// The timer service's minute tick brings the menu bar's clock up to date (it used to keep the
// time it showed at start-up).
TEST_F(Frame, TheMinuteTickRefreshesTheClock) {
  frame_->SetUiMode(UI_GRAPHICAL);
  ASSERT_TRUE(SetClockTo(9, 41));
  ui::SendMessage(frame_->GetSafeHwnd(), WM_TIMECHANGE, 0, 0);
  // A minute later, with no time change told to the windows: the tick shows it.
  ASSERT_TRUE(SetClockTo(9, 42));
  const CScopeMenu::sItemRecord* clock = frame_->GetMainMenu()->Record(ClockRecordIndex());
  ASSERT_NE(clock, nullptr);
  const std::string before = clock->text;
  for (const uint32_t tick : {425u, 428u}) {
    EXPECT_TRUE(view_.RunAction(tick));
    EXPECT_TRUE(clock->text == " 9:42 AM" || clock->text == "09:42" || clock->text == "9:42")
        << tick << ": " << clock->text << " (was " << before << ")";
  }
}

// A long run on the GUI thread (a calibration) lets the screen live between its steps: the menu
// bar's clock turns with the minute while the minute tick waits in the queue behind the run.
TEST_F(Frame, ALongRunsPumpTurnsTheClockWithTheMinute) {
  frame_->SetUiMode(UI_GRAPHICAL);
  ASSERT_TRUE(SetClockTo(9, 41));
  ui::SendMessage(frame_->GetSafeHwnd(), WM_TIMECHANGE, 0, 0);
  PumpScreenMessages();
  ASSERT_TRUE(SetClockTo(9, 42));
  const CScopeMenu::sItemRecord* clock = frame_->GetMainMenu()->Record(ClockRecordIndex());
  ASSERT_NE(clock, nullptr);
  EXPECT_GE(PumpScreenMessages(), 1u);
  EXPECT_TRUE(clock->text == " 9:42 AM" || clock->text == "09:42" || clock->text == "9:42")
      << clock->text;
}

TEST_F(Frame, TheDecorationsFollowColour39) {
  frame_->SetUiMode(0);
  Pump();
  const RgbColour old = g_ScopePalette.GetColor(kPaneColour);
  const HWND left = view_.GetPane(kPaneLeftDecoration)->GetSafeHwnd();
  const HWND right = view_.GetPane(kPaneRightDecoration)->GetSafeHwnd();
  EXPECT_EQ(ui::CopyWindowPixels(left)->GetPixel(2, 100), RGB(RgbRed(old), RgbGreen(old), RgbBlue(old)));
  g_ScopePalette.SetColor(kPaneColour, MakeRgb(10, 200, 30));
  CScopeWnd::RebuildAll();
  Pump();
  EXPECT_EQ(ui::CopyWindowPixels(left)->GetPixel(2, 100), RGB(10, 200, 30));
  EXPECT_EQ(ui::CopyWindowPixels(right)->GetPixel(1, 100), RGB(10, 200, 30));
  g_ScopePalette.SetColor(kPaneColour, old);
  CScopeWnd::RebuildAll();
  Pump();
}

TEST_F(Frame, ARealisedPaletteRepaintsThePanesOnlyWhenAColourChanged) {
  frame_->SetUiMode(0);
  const HWND hwnd = frame_->GetSafeHwnd();
  EXPECT_EQ(ui::SendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0), 1);
  Pump();
  const RgbColour old = g_ScopePalette.GetColor(kPaneColour);
  const HWND left = view_.GetPane(kPaneLeftDecoration)->GetSafeHwnd();
  // Another window's palette change realises ours again: the new colour shows.
  g_ScopePalette.SetColor(kPaneColour, MakeRgb(10, 200, 30));
  ui::SendMessage(hwnd, WM_PALETTECHANGED, 0, 0);
  Pump();
  EXPECT_EQ(ui::CopyWindowPixels(left)->GetPixel(2, 100), RGB(10, 200, 30));
  g_ScopePalette.SetColor(kPaneColour, old);
  EXPECT_EQ(ui::SendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0), 1);
  Pump();
  EXPECT_EQ(ui::CopyWindowPixels(left)->GetPixel(2, 100),
            RGB(RgbRed(old), RgbGreen(old), RgbBlue(old)));
}

TEST_F(Frame, AClickOnAMeasurementBarButtonSendsItsCommand) {
  InstallFrameNeighbours(std::make_unique<CommandRecorder>());
  CommandRecorder::commands.clear();
  frame_->SetUiMode(UI_GRAPHICAL | UI_MEAS_BAR);
  Pump();
  CMeasBar* meas = frame_->GetMeasBar();
  const RECT frequency = meas->GetItemRect(meas->CommandToIndex(32342));
  POINT p{(frequency.left + frequency.right) / 2, (frequency.top + frequency.bottom) / 2};
  ui::ClientToScreen(meas->GetSafeHwnd(), &p);
  ui::input::MouseMove(p);
  ui::input::MouseButton(p, ui::input::Button::kLeft, true);
  ui::input::MouseButton(p, ui::input::Button::kLeft, false);
  Pump();
  EXPECT_EQ(CommandRecorder::commands, (std::vector<UINT>{32342}));
}

// Help: the help routine's calls.
struct sHelpCall {
  DWORD data;
  UINT command;
  bool operator==(const sHelpCall&) const = default;
};
std::vector<sHelpCall> g_helpCalls;
class HelpRecorder : public RecordingNeighbours {
 public:
  void WinHelp(DWORD data, UINT command) override { g_helpCalls.push_back({data, command}); }
};

TEST_F(Frame, HelpCommandsAskForTheirContexts) {
  InstallFrameNeighbours(std::make_unique<HelpRecorder>());
  struct Case {
    UINT command;
    std::vector<sHelpCall> calls;
  };
  const Case cases[] = {
      {32425, {{0x10000 + 32425, 1}}},
      {32437, {{0x10000 + 32437, 1}}},
      {32438, {{0x10000 + 32438, 1}}},
      {32511, {{0x2024F, 1}}},
      {57668, {}},
  };
  for (const Case& c : cases) {
    g_helpCalls.clear();
    ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, c.command, 0);
    Pump();
    EXPECT_EQ(g_helpCalls, c.calls) << c.command;
  }
}

// A window that answers the help hit test with its own context.
constexpr LRESULT kProbeContext = 0x50123;
LRESULT HelpProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELPHITTEST) return kProbeContext;
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Frame, ContextHelpModePopsUpTheHelpOfTheClickedWindowOrLeavesOnEscape) {
  InstallFrameNeighbours(std::make_unique<HelpRecorder>());
  frame_->SetUiMode(UI_GRAPHICAL);
  WNDCLASS wc;
  wc.lpszClassName = "HelpProbe";
  wc.lpfnWndProc = HelpProbeProc;
  ui::RegisterClass(wc);
  const HWND probe = ui::CreateWindowEx(0, "HelpProbe", "", WS_CHILD | WS_VISIBLE, 100, 100, 40,
                                        40, view_.GetSafeHwnd(), ui::ChildId(77), nullptr, nullptr);
  ASSERT_TRUE(probe);
  POINT inside{20, 20};
  ui::ClientToScreen(probe, &inside);

  // A press in the mode picks the probe: its help pops up, and no click reaches it.
  g_helpCalls.clear();
  ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kContextHelpCommand, 0);
  ui::input::MouseMove(inside);
  ui::input::MouseButton(inside, ui::input::Button::kLeft, true);
  ui::input::MouseButton(inside, ui::input::Button::kLeft, false);
  Pump();
  EXPECT_FALSE(frame_->IsInHelpMode());
  EXPECT_EQ(g_helpCalls, (std::vector<sHelpCall>{{static_cast<DWORD>(kProbeContext), 8}}));

  // Escape leaves without help; a command in the mode shows its help instead of running.
  g_helpCalls.clear();
  ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kContextHelpCommand, 0);
  ui::input::SynthesizeKey(frame_->GetSafeHwnd(), VK_ESCAPE, true);
  Pump();
  EXPECT_FALSE(frame_->IsInHelpMode());
  EXPECT_TRUE(g_helpCalls.empty());
  ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kContextHelpCommand, 0);
  ui::PostMessage(frame_->GetSafeHwnd(), WM_COMMAND, ID_APP_EXIT, 0);
  Pump();
  EXPECT_FALSE(frame_->IsInHelpMode());
  EXPECT_EQ(g_helpCalls, (std::vector<sHelpCall>{{0x10000 + ID_APP_EXIT, 1}}));
  EXPECT_TRUE(ui::IsWindow(frame_->GetSafeHwnd()));  // it did not close
  ui::DestroyWindow(probe);
}

}  // namespace
