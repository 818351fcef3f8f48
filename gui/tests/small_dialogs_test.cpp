// The "Undo/Redo" box, the FFT peak dialog and the small setting dialogs over test records, and
// the golden pictures of the knob adjust box (both interface modes) and of the "Undo/Redo" box.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/adjust_dialog.h"
#include "gui/dlg_mgr.h"
#include "gui/fft_peak_dlg.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_wnd.h"
#include "gui/small_setting_dlgs.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/undo_dialogs.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/marker_positions.h"
#include "settings/tests/control_test_kit.h"

namespace small_dialogs_test {

using dialog_test::DialogTest;
using dialog_test::TestGroup;

// ---- the Undo/Redo box

// A window that notes the commands it is sent.
class CommandSink {
 public:
  CommandSink() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "UndoCommandSink";
    ui::RegisterClass(wc);
    window_ = ui::CreateWindowEx(0, "UndoCommandSink", "", 0, 0, 0, 0, 0, HWND(), HMENU(), nullptr,
                                 nullptr);
    // The list is static because the window procedure has no object to reach it through; what an
    // earlier sink noted must therefore be cleared here.
    Commands().clear();
    CUndoDlg::SetCommandTarget(window_);
  }
  ~CommandSink() {
    // The target is taken back before the window goes, so the box is not left with the handle of a
    // destroyed window.
    CUndoDlg::SetCommandTarget(HWND());
    ui::DestroyWindow(window_);
  }
  static std::vector<UINT>& Commands() {
    static std::vector<UINT> commands;
    return commands;
  }

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The low word holds the command id; the high word, a notification code, is not kept.
    if (msg == WM_COMMAND) Commands().push_back(static_cast<UINT>(LOWORD(wParam)));
    return ui::DefWindowProc(h, msg, wParam, lParam);
  }
  HWND window_;
};

class UndoBox : public DialogTest {
 protected:
  void SetUp() override {
    // The base set-up must come first, since the next line already needs the dialog manager. The
    // manager keeps the box; box_ only points to it.
    DialogTest::SetUp();
    box_ = dynamic_cast<CUndoDlg*>(g_pDlgMgr->GetDialog(kUndoDialogId));
    ASSERT_NE(box_, nullptr);
  }
  void Open() {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kUndoDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
    Pump();
  }
  CUndoDlg* box_ = nullptr;
};

// As long as one direction is possible both buttons stay visible and the other one is merely
// disabled. Only when neither is possible do both disappear.
TEST_F(UndoBox, TheButtonsShowAsUndoAndRedoAllow) {
  Open();
  const struct {
    bool undo, redo;
    bool undoShown, undoLive, redoShown, redoLive;
  } cases[] = {{true, true, true, true, true, true},
               {true, false, true, true, true, false},
               {false, true, true, false, true, true},
               {false, false, false, false, false, false}};
  for (const auto& c : cases) {
    box_->SetUndoEnabled(c.undo);
    box_->SetRedoEnabled(c.redo);
    EXPECT_EQ(box_->UndoButton().IsVisible(), c.undoShown) << c.undo << c.redo;
    EXPECT_EQ(box_->UndoButton().IsEnabled(), c.undoLive) << c.undo << c.redo;
    EXPECT_EQ(box_->RedoButton().IsVisible(), c.redoShown) << c.undo << c.redo;
    EXPECT_EQ(box_->RedoButton().IsEnabled(), c.redoLive) << c.undo << c.redo;
    // Close is always there.
    EXPECT_TRUE(ui::IsWindowVisible(ui::GetDlgItem(box_->Hwnd(), IDOK)));
  }
}

// A title keeps its first 11 characters and a button label its first 8: "Zoom history of today"
// becomes "Zoom histor" and "Undo it now" becomes "Undo it " with its trailing space. "Setup..."
// has exactly 8 and stays whole.
TEST_F(UndoBox, TitlesAndLabelsAreCutAndNullRestoresTheDefaults) {
  Open();
  const struct {
    const char *title, *undo, *redo;
    const char *shownTitle, *shownUndo, *shownRedo;
  } cases[] = {
      {"Autoscale", nullptr, "Setup...", "Autoscale", "Undo", "Setup..."},
      {"Zoom history of today", "Undo it now", "Redo it now", "Zoom histor", "Undo it ",
       "Redo it "},
      {nullptr, nullptr, nullptr, "Undo/Redo", "Undo", "Redo"},
  };
  // The rows run on one box in this order. The last one follows a row that changed all three
  // texts, so the defaults it expects must have been put back, not just left alone.
  for (const auto& c : cases) {
    box_->SetTitle(c.title);
    box_->SetButtonLabels(c.undo, c.redo);
    char caption[32] = {};
    ui::GetWindowText(box_->Hwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, c.shownTitle);
    EXPECT_EQ(box_->UndoButton().GetText(), c.shownUndo);
    EXPECT_EQ(box_->RedoButton().GetText(), c.shownRedo);
  }
}

TEST_F(UndoBox, UndoAndRedoSendTheirCommandsToTheView) {
  // The sink stays the command target until the test body ends, so the later click without a
  // command would be noted here too.
  CommandSink sink;
  box_->SetCommands(kUndoZoomCommand, kRedoZoomCommand);
  box_->SetUndoEnabled(true);
  box_->SetRedoEnabled(true);
  Open();
  ui::SendMessage(box_->UndoButton().Hwnd(), BM_CLICK, 0, 0);
  ui::SendMessage(box_->RedoButton().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(CommandSink::Commands(), (std::vector<UINT>{kUndoZoomCommand, kRedoZoomCommand}));
  // Sending a command leaves the box open, so several steps can be undone in a row.
  EXPECT_TRUE(box_->IsOpen());
  // Without a command the button does what any other does.
  box_->SetCommands(0, 0);
  ui::SendMessage(box_->UndoButton().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  // Still the two commands from before: a command of 0 sends nothing, although the sink is still
  // the target.
  EXPECT_EQ(CommandSink::Commands().size(), 2u);
}

// Without a main frame the call returns 0 and opens nothing. With the graphical flag set it
// returns 1, opens the box and hands it the title, labels and closing time.
TEST_F(UndoBox, ShowUndoDialogOnlyInTheGraphicalInterface) {
  ASSERT_EQ(g_pMainFrame, nullptr);
  EXPECT_EQ(ShowUndoDialog(32400, 32607, "Autoscale", 1, 1, nullptr, "Setup...", 5), 0);
  EXPECT_FALSE(box_->IsOpen());
  CMainFrame frame;
  g_pMainFrame = &frame;
  frame.SetUiFlags(UI_GRAPHICAL);
  // The knob adjust box is opened first so that its closing can be seen: showing the Undo box
  // shuts it.
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
  EXPECT_EQ(ShowUndoDialog(32400, 32607, "Autoscale", 1, 1, nullptr, "Setup...", 5), 1);
  EXPECT_TRUE(box_->IsOpen());
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(box_->Title(), "Autoscale");
  EXPECT_EQ(box_->RedoLabel(), "Setup...");
  EXPECT_EQ(box_->AutoCloseSeconds(), 5);
  // The frame is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  g_pMainFrame = nullptr;
}

// ---- the FFT peak dialog

class FftPeak : public DialogTest {
 protected:
  void SetUp() override {
    // The tests of this dialog read and write marker and measurement settings by id, so the
    // database is started before the dialogs are set up.
    settings_test::StartDatabase();
    DialogTest::SetUp();
    dlg_ = g_pDlgMgr->GetDialog(kFftPeakDialogId);
    ASSERT_NE(dlg_, nullptr);
  }
  CDlgInterface* dlg_ = nullptr;
};

TEST_F(FftPeak, OpeningMarksThePeakLevelAndTheCloseBoxTakesTheMarkerOff) {
  constexpr int32_t kMeasSource = 46, kPeakLevel = 51;
  // The marker starts switched off, so the state 1 found later can only come from opening the
  // dialog.
  SetControlValueById(kGroupMarkers, kMarkerGeneralStateId, 0);
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kFftPeakDialogId, 0, cDlgMgr::kModeless, 0, 2), 1);
  Pump();
  auto* fft = dynamic_cast<CFFTPeakDlg*>(dlg_);
  // No FFT delta measurement: level and first peak only.
  EXPECT_FALSE(fft->SecondPeak().IsVisible());
  EXPECT_FALSE(fft->SecondPeakTitle().IsVisible());
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerGeneralStateId), 1);
  // The marker has to sit on the measured signal as well as at the peak's level. The level is a
  // floating-point value and is compared with a small tolerance.
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerGeneralSourceId),
            GetControlInt(kGroupMeasureSetup, kMeasSource));
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerGeneralLevel),
              GetControlDouble(kGroupMeasureSetup, kPeakLevel), 1e-6);
  // WM_CLOSE is the message a window's close box leads to, so no click on the caption is needed.
  ui::SendMessage(dlg_->Hwnd(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerGeneralStateId), 0);
  EXPECT_FALSE(dlg_->IsOpen());
}

// ---- the small setting dialogs

class SmallDialogs : public DialogTest {
 protected:
  // Value 1 stands for the secondary monitor and 0 for the scope's own. Starting from 0 makes a
  // click on the first choice visible as a change to 1.
  void SetUp() override {
    DialogTest::SetUp();
    monitor_ = group_.AddChoice(31, {1, 0}, {"Use Secondary Monitor", "Use Scope Monitor"});
    monitor_->value->oneofn.current[0] = 0;
    group_.Install();
  }
  void TearDown() override {
    // The responder refers to local variables of the test body, so it must not stay installed
    // after the test.
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  TestGroup group_{kGroupPreferences};
  sControl* monitor_ = nullptr;
};

// The choice takes effect at the click and not when the dialog closes, so Cancel has nothing to
// take back. An empty caption and a null one both give the default "Run Options".
TEST_F(SmallDialogs, RunOptionsShowsItsCaptionAndCancelKeepsTheChosenMonitor) {
  auto* dlg = dynamic_cast<CRunOptionsDlg*>(g_pDlgMgr->GetDialog(kRunOptionsDialogId));
  ASSERT_NE(dlg, nullptr);
  const struct {
    const char* caption;
    const char* shown;
  } cases[] = {{"", "Run Options"}, {nullptr, "Run Options"},
               {"V1(uz) Ivizor Uduzirud", "V1(uz) Ivizor Uduzirud"}};
  for (const auto& c : cases) {
    dlg->SetRunOptionsCaption(c.caption);
    std::string seen;
    int32_t monitorAfterClick = -1;
    // OpenDialog does not return while a modal dialog is up, so everything done inside it goes
    // into this callback, which must be installed before the dialog opens.
    ui::SetDialogResponder([&](HWND h) {
      char caption[64] = {};
      ui::GetWindowText(h, caption, sizeof caption);
      seen = caption;
      // "Use Secondary Monitor", then Cancel.
      ui::SendMessage(ui::GetDlgItem(h, CRunOptionsDlg::kMonitorRadioId), BM_CLICK, 0, 0);
      // Read while the dialog is still open, to show that the value changes before Cancel is
      // pressed.
      monitorAfterClick = TestGroup::ValueOf(monitor_);
      ui::SendMessage(ui::GetDlgItem(h, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kRunOptionsDialogId, 0, cDlgMgr::kModal, -1, 2), IDCANCEL)
        << c.shown;
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(monitorAfterClick, 1) << c.shown;
    EXPECT_EQ(TestGroup::ValueOf(monitor_), 1) << c.shown;
    // Back to the scope's monitor, or the click in the next row would change nothing and prove
    // nothing.
    monitor_->value->oneofn.current[0] = 0;
  }
}

TEST_F(SmallDialogs, TheBrightnessSliderOpensAboveThePointer) {
  // The pointer is placed before the box opens, because the box takes its place from it: its lower
  // left corner lands on the pointer.
  ui::input::MouseMove(POINT{300, 400});
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kWaveBrightnessDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
  CDlgInterface* dlg = g_pDlgMgr->GetDialog(kWaveBrightnessDialogId);
  const RECT r = dlg->GetDialogRect();
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.bottom, 400);
  // A window of 66 x 190 would sit at (300, 210).
  EXPECT_EQ(r.top, 400 - (r.bottom - r.top));
}

// The check mark lives in the button alone. After the click the button reports BST_CHECKED, while
// the service setting and the monitor choice both keep 0.
TEST_F(SmallDialogs, MeasDataTogglesItsOwnMarkOnly) {
  TestGroup debug(kGroupBoardService);
  sControl* xData = debug.AddChoice(14, {0, 1});
  debug.Install();
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kAnalyzerDebugDialogId, 0, cDlgMgr::kModeless, 0, 2), 1);
  Pump();
  const HWND box = ui::GetDlgItem(g_pDlgMgr->GetDialog(kAnalyzerDebugDialogId)->Hwnd(),
                                  CAnalyzerDebugDlg::kMeasDataId);
  ASSERT_TRUE(box);
  ui::SendMessage(box, BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(ui::SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(TestGroup::ValueOf(xData), 0);
  EXPECT_EQ(TestGroup::ValueOf(monitor_), 0);
}

// ---- golden pictures

class Golden : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The value 25 is part of the golden picture, so another start value would call for new sizes
    // and checksums.
    offset_ = group_.AddContinuous(1, -100, 100, 25, 0, "offset");
    group_.Install();
    // The scope fonts the titles are measured in come with the first pane.
    host_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 8, 8, HWND(), HMENU(), nullptr,
                               nullptr);
    ASSERT_TRUE(pane_.Create(host_, RECT{0, 0, 8, 8}, 5));
  }
  void TearDown() override {
    // The host window is a plain handle that nothing else in the fixture releases, so it is
    // destroyed here, ahead of the base class's clean-up.
    ui::DestroyWindow(host_);
    DialogTest::TearDown();
  }
  HWND host_;
  CScopeWnd pane_;
  TestGroup group_{19};
  sControl* offset_ = nullptr;
};

TEST_F(Golden, TheKnobAdjustBoxInBothInterfaceModes) {
  auto* dlg = dynamic_cast<CAdjustDlg*>(g_pDlgMgr->GetDialog(kAdjustDialogId));
  ASSERT_NE(dlg, nullptr);
  const sAdjustColours colours{21, -1};
  // The title over a field in colour 21 with its arrows; compact: no caption, no arrows.
  const struct {
    bool compact;
    const char* name;
    size_t size;
    // Size and checksum must both match exactly; a change to the title, the colour or the layout
    // of the box needs new numbers here.
    uLong crc;
  } cases[] = {{false, "adjust_graphical", 982, 1151052990}, {true, "adjust_compact", 510, 1090638719}};
  for (const auto& c : cases) {
    // The target is set before the box opens, so the box comes up with the right setting, title
    // and mode.
    dlg->SetAdjustTarget(offset_, nullptr, &colours, "Channel 1 Offset", c.compact);
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
    const auto [size, crc] = dialog_test::DialogPicture(*dlg, c.name);
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(crc, c.crc) << c.name;
    // Closed after each picture, so that the next row opens the box afresh in its own mode.
    g_pDlgMgr->CloseDialog(kAdjustDialogId, 2);
  }
}

TEST_F(Golden, TheUndoRedoBox) {
  auto* box = dynamic_cast<CUndoDlg*>(g_pDlgMgr->GetDialog(kUndoDialogId));
  ASSERT_NE(box, nullptr);
  box->SetTitle("Zoom");
  // One direction on and one off is the state that shows a disabled button; with both off the two
  // buttons would be hidden and missing from the picture.
  box->SetUndoEnabled(true);
  box->SetRedoEnabled(false);
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kUndoDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
  const auto [size, crc] = dialog_test::DialogPicture(*box, "undo_redo");
  // "Zoom" over Undo, a greyed Redo and Close.
  EXPECT_EQ(size, 765u);
  EXPECT_EQ(crc, 155021757u);
}

}  // namespace small_dialogs_test
