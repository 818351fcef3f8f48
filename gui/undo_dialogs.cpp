/*
 * Runs two dialogs: a floating box with Undo and Redo buttons, and a page of zoom instructions.
 * ShowUndoDialog fills the registered box with commands, texts and flags, then has the dialog
 * manager open it; OnInitDialog puts those stored values into the new window. A button press goes
 * to the view's window as a WM_COMMAND message. RunZoomCommand carries out the two zoom commands
 * and ends by showing the box again, so its buttons follow the zoom history after each step.
 */
#include "gui/undo_dialogs.h"

#include <cstring>

#include "gui/adjust_dialog.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "gui/zoom_history.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"

namespace {

constexpr const char* kDefaultTitle = "Undo/Redo";
constexpr const char* kDefaultUndo = "Undo";
constexpr const char* kDefaultRedo = "Redo";
constexpr int32_t kUndoBoxEndCode = 2;

// Shared by all boxes of this class; while it is null, OnStdButton falls back to the scope view
// window.
HWND g_commandTarget;

// Null gives the fallback uncut, while an empty text stays empty. strnlen stops at max, so a
// longer text is not read past the part that is kept: with max 8, a label of 12 characters keeps
// its first 8.
std::string CutText(const char* text, const char* fallback, size_t max) {
  if (!text) return fallback;
  return std::string(text, strnlen(text, max));
}

// The two upper buttons are 30 wide at x 4 and 38, so they end at 68, where the Close button below
// them (4 + 64) ends too. A change of one width needs the others adjusted.
ui::DialogTemplate UndoTemplate() {
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 71;
  t.cy = 37;
  t.caption = kDefaultTitle;
  t.items = {
      {WC_BUTTON, kDefaultUndo, CUndoDlg::kUndoId, button, 0, 4, 3, 30, 14},
      {WC_BUTTON, kDefaultRedo, CUndoDlg::kRedoId, button, 0, 38, 3, 30, 14},
      {WC_BUTTON, "Close", IDOK, button, 0, 4, 20, 64, 14},
  };
  return t;
}

ui::DialogTemplate ZoomTemplate() {
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 260;
  t.cy = 121;
  t.caption = "Zoom Instructions";
  t.items = {
      {WC_STATIC,
       "Lumetra includes a graphical zoom capability for rescaling\nthe vertical and horizontal "
       "components of all displayed\nwaveforms simultaneously. ",
       CZoomDlg::kTextIds[0], WS_VISIBLE, 0, 8, 12, 200, 26},
      {WC_STATIC,
       "To perform a graphical zoom, begin by clicking the left mouse\nbutton on a blank region "
       "of the waveform display area.  While\nholding the button down, drag the mouse to create "
       "an outline\nof the desired zoom area.",
       CZoomDlg::kTextIds[1], WS_VISIBLE, 0, 8, 44, 200, 32},
      {WC_STATIC,
       "Then click inside the outlined rectangle to perform the zoom, or\nclick outside to "
       "cancel.  The \"Undo\" and \"Redo\" commands\napply once a zoom has been performed.",
       CZoomDlg::kTextIds[2], WS_VISIBLE, 0, 8, 84, 200, 26},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 216, 4, 41, 14},
      {WC_BUTTON, "Help", 32300, button, 0, 216, 20, 41, 14},
      {WC_BUTTON, "", CZoomDlg::kFrameId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 0, 208, 116},
  };
  return t;
}

}  // namespace

// ---- the Undo/Redo box

CUndoDlg::CUndoDlg()
    : CScopeDlg(kUndoDialogId, HWND()),
      undo_(CScopeButton::kCaptionFromRecord),
      redo_(CScopeButton::kCaptionFromRecord),
      title_(kDefaultTitle),
      undoLabel_(kDefaultUndo),
      redoLabel_(kDefaultRedo) {
  SetTemplate(UndoTemplate());
  const sDlgCtrlEntry rows[] = {{&undo_, kUndoId, 0}, {&redo_, kRedoId, 0}, {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

void CUndoDlg::SetCommandTarget(HWND target) { g_commandTarget = target; }

void CUndoDlg::SetCommands(UINT undo, UINT redo) {
  undoCommand_ = undo;
  redoCommand_ = redo;
}

// The text is stored even without a window, and OnInitDialog applies it later. This lets
// ShowUndoDialog set the title before the box opens.
void CUndoDlg::SetTitle(const char* text) {
  title_ = CutText(text, kDefaultTitle, kTitleMax);
  if (Hwnd()) ui::SetWindowText(Hwnd(), title_.c_str());
}

void CUndoDlg::SetButtonLabels(const char* undo, const char* redo) {
  undoLabel_ = CutText(undo, kDefaultUndo, kLabelMax);
  redoLabel_ = CutText(redo, kDefaultRedo, kLabelMax);
  if (undo_.IsWindow()) undo_.SetText(undoLabel_);
  if (redo_.IsWindow()) redo_.SetText(redoLabel_);
}

void CUndoDlg::SetUndoEnabled(bool flag) {
  canUndo_ = flag;
  UpdateButtons();
}

void CUndoDlg::SetRedoEnabled(bool flag) {
  canRedo_ = flag;
  UpdateButtons();
}

// With both flags set both buttons are live, with one set the other button is greyed, and with
// none both are hidden. Just after a first zoom, with undo possible and redo not, Undo is live and
// Redo greyed.
void CUndoDlg::UpdateButtons() {
  if (!undo_.IsWindow() || !redo_.IsWindow()) return;
  if (canUndo_ && canRedo_) {
    undo_.MoveHome();
    redo_.MoveHome();
    undo_.Show(kShowLive);
    redo_.Show(kShowLive);
  } else if (canUndo_) {
    undo_.MoveHome();
    undo_.Show(kShowLive);
    redo_.Show(kShowGreyed);
  } else if (canRedo_) {
    redo_.MoveHome();
    redo_.Show(kShowLive);
    undo_.Show(kShowGreyed);
  } else {
    undo_.Show(kShowHidden);
    redo_.Show(kShowHidden);
  }
}

// InitControls has to come first: the label and button updates below do nothing until the buttons
// have windows.
BOOL CUndoDlg::OnInitDialog() {
  InitControls();
  FinishInit();
  // The setters are given their own stored strings to push them into the window. CutText builds a
  // new string before the member is assigned, and cutting an already cut text changes nothing.
  SetTitle(title_.c_str());
  SetButtonLabels(undoLabel_.c_str(), redoLabel_.c_str());
  UpdateButtons();
  OnControlChanged(nullptr);
  return TRUE;
}

void CUndoDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Zero stands for "no command here". It covers Close and other buttons, and also Undo or Redo
  // before SetCommands has run; all of these go to the base class.
  const UINT command = id == kUndoId ? undoCommand_ : id == kRedoId ? redoCommand_ : 0;
  if (command == 0) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  const HWND view = g_commandTarget ? g_commandTarget : GetScopeViewWindow();
  // SendMessage returns after the view has handled the command, so the handler may already have
  // refreshed this box, as RunZoomCommand does. The zero lParam makes it look like a menu choice.
  if (view) ui::SendMessage(view, WM_COMMAND, command, 0);
}

int32_t ShowUndoDialog(UINT undoCommand, UINT redoCommand, const char* title, int32_t canUndo,
                       int32_t canRedo, const char* undoLabel, const char* redoLabel,
                       int32_t position) {
  cDlgMgr* mgr = g_pDlgMgr;
  if (!mgr || !g_pMainFrame || !g_pMainFrame->HasUiFlags(UI_GRAPHICAL)) return 0;
  // The cast also yields null when the manager has no such dialog, so one test covers a missing
  // dialog and one of another type.
  auto* box = dynamic_cast<CUndoDlg*>(mgr->GetDialog(kUndoDialogId));
  if (!box) return 0;
  box->SetCommands(undoCommand, redoCommand);
  box->SetTitle(title);
  box->SetButtonLabels(undoLabel, redoLabel);
  box->UpdateButtons();
  // Each setter redraws with the other flag as it stands, so an open box can pass through a mixed
  // state; the second call sees both new flags and settles it.
  box->SetUndoEnabled(canUndo != 0);
  box->SetRedoEnabled(canRedo != 0);
  mgr->CloseDialog(kAdjustDialogId, kUndoBoxEndCode);
  return mgr->OpenDialog(kUndoDialogId, cDlgMgr::kMainWindowId, cDlgMgr::kBeside, position,
                         kUndoBoxEndCode);
}

// ---- the Zoom Instructions page

CZoomDlg::CZoomDlg() : CScopeDlg(kZoomDialogId, HWND()) {
  // The page adds no handlers of its own; its texts and frame come from the template.
  SetTemplate(ZoomTemplate());
  const sDlgCtrlEntry rows[] = {{&texts_[0], kTextIds[0], 0},
                                {&texts_[1], kTextIds[1], 0},
                                {&texts_[2], kTextIds[2], 0},
                                {&frame_, kFrameId, 0},
                                {}};
  SetControlTable(rows);
}

// The result says whether the command belongs here, not whether a zoom changed: a step that
// ZoomDisplay refuses still returns true, but commits nothing and leaves the box alone.
bool RunZoomCommand(UINT command) {
  if (command != kUndoZoomCommand && command != kRedoZoomCommand) return false;
  const int32_t action = command == kUndoZoomCommand ? kUndoZoomAction : kRedoZoomAction;
  if (!ZoomDisplay(action, kZoomAllSignals, nullptr, nullptr, 0.0, 0.0, 0)) return true;
  CommitSettingChange(1);
  // After an undo the box of the zoom taken back waits for a click again; a redo ends that.
  if (g_pWaveformWnd) {
    if (action == kUndoZoomAction)
      g_pWaveformWnd->Pointer().StartZoomPrompt();
    else
      g_pWaveformWnd->Pointer().CancelZoom();
  }
  // Comes after the history step, because CanUndoZoom and CanRedoZoom are asked at this point and
  // must describe the new position.
  ShowZoomUndoBox();
  return true;
}

void ShowZoomUndoBox() {
  // The null labels bring back "Undo" and "Redo", replacing labels an earlier caller may have set
  // on the same box.
  ShowUndoDialog(kUndoZoomCommand, kRedoZoomCommand, "Zoom", CanUndoZoom(), CanRedoZoom(),
                 nullptr, nullptr, kUndoBoxSeconds);
}
