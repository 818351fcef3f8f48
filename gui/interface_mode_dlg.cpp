/*
 * Builds a small strip of owner-drawn buttons from an in-memory template, binds two of them to
 * preference records as a checked pair, and keeps the third one's picture and tip in step with a
 * setting. The constructor supplies the template, control table and tips; OnInitDialog then
 * attaches images and records and ends with a null change notice, which stands for a full refresh.
 * The third button is bound to no record here, so GetControlForRecord names it as the control for
 * the Stop Before Min record, and OnControlChanged redraws it from that record's value.
 */
#include "gui/interface_mode_dlg.h"

#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/interface_preferences.h"

namespace {

// Its own place until the status pane puts it at the strip's right end.
constexpr int32_t kModeDlgDefaultX = 580;
constexpr int32_t kModeDlgDefaultY = 30;
// The template: 40 x 12 dialog units, three 12 x 12 buttons.
constexpr int32_t kModeDlgWidth = 40;
constexpr int32_t kModeDlgHeight = 12;
constexpr int32_t kModeButtonSize = 12;
constexpr int32_t kFullScreenX = 0;
constexpr int32_t kGraphicalX = 13;
// 28 + 12 = 40, so this button ends flush with the template's right edge. The gap before it is 3
// units, against 1 between the two mode buttons.
constexpr int32_t kMinimizeX = 28;
constexpr const char* kUimMinimizeTip = "Minimize";
constexpr const char* kUimStopAndMinimizeTip = "Stop and Minimize";

ui::DialogTemplate UimModeTemplate() {
  const DWORD drawn = WS_VISIBLE | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | DS_MODALFRAME | DS_SETFONT;
  t.cx = kModeDlgWidth;
  t.cy = kModeDlgHeight;
  t.items = {
      {WC_BUTTON, "", CUserIntModeDlg::kFullScreenId, drawn, 0, kFullScreenX, 0, kModeButtonSize,
       kModeButtonSize},
      {WC_BUTTON, "", CUserIntModeDlg::kGraphicalId, drawn, 0, kGraphicalX, 0, kModeButtonSize,
       kModeButtonSize},
      {WC_BUTTON, "_", CUserIntModeDlg::kMinimizeId, drawn, 0, kMinimizeX, 0, kModeButtonSize,
       kModeButtonSize},
  };
  return t;
}

// Answers false while there is no main frame, and the full-screen button is then the one checked.
bool UimInGraphicalInterface() {
  const CMainFrame* frame = g_pMainFrame;
  return frame && frame->HasUiFlags(UI_GRAPHICAL);
}

}  // namespace

CUserIntModeDlg::CUserIntModeDlg(HWND parent)
    : CScopeDlg(kUserIntModeDialogId, parent),
      fullScreen_(CScopeButton::kCaptionFromRecord),
      graphical_(CScopeButton::kCaptionFromRecord),
      minimize_(CScopeButton::kCaptionFixed) {
  SetTemplate(UimModeTemplate(), false);
  // The empty last row ends the table, as it does in the tips below.
  const sDlgCtrlEntry rows[] = {
      {&fullScreen_, kFullScreenId, 0}, {&graphical_, kGraphicalId, 0}, {&minimize_, kMinimizeId, 0}, {}};
  SetControlTable(rows);
  const sDlgTabEntry tips[] = {{kFullScreenId, "Full Screen Interface"},
                               {kGraphicalId, "Graphical Interface"},
                               {kMinimizeId, "Minimize"},
                               {}};
  SetToolTipTable(tips);
  SetDefaultPosition(kModeDlgDefaultX, kModeDlgDefaultY);
}

BOOL CUserIntModeDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  SetFollowTransparency(false);
  InitModeButtons();
  OnControlChanged(nullptr);
  return TRUE;
}

// The records are bound and the pair grouped before the check is set, so the state shown at
// opening comes from the frame's mode.
void CUserIntModeDlg::InitModeButtons() {
  fullScreen_.SetImage(kFullScreenImage, 0);
  graphical_.SetImage(kGraphicalImage, 0);
  fullScreen_.BindControlRecord(FindControl(kGroupPreferences, kPrefFullScreenInterface), true);
  graphical_.BindControlRecord(FindControl(kGroupPreferences, kPrefGraphicalInterface), true);
  // The null pointer ends the list that GroupButtons receives.
  CScopeButton* const group[] = {&fullScreen_, &graphical_, nullptr};
  CScopeButton::GroupButtons(group);
  SetModeButtons(UimInGraphicalInterface());
}

void CUserIntModeDlg::SetModeButtons(bool graphical) {
  fullScreen_.SetCheck(graphical ? 0 : 1);
  graphical_.SetCheck(graphical ? 1 : 0);
}

// The null test keeps a null record from matching a lookup that itself found nothing.
CScopeCtrl* CUserIntModeDlg::GetControlForRecord(sControl* record) {
  return record && record == FindControl(kGroupPreferences, kPrefStopBeforeMin) ? &minimize_
                                                                                 : nullptr;
}

// The base class sees each button first; only the minimise button does more. Its command is
// posted, not sent, so this handler returns before the view acts on it. The same command goes out
// whichever picture the button shows.
void CUserIntModeDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopeDlg::OnStdButton(button, id);
  if (button != &minimize_) return;
  if (const HWND view = GetScopeViewWindow())
    ui::PostMessage(view, WM_COMMAND, kMinimizeCommand, 0);
}

// A null argument means refresh regardless of the source; a change of either mode button is
// ignored. Only the value 1 selects the stop-first picture and tip.
void CUserIntModeDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &minimize_) return;
  const bool stopFirst = GetControlInt(kGroupPreferences, kPrefStopBeforeMin) == 1;
  minimize_.SetImage(stopFirst ? kStopAndMinimizeImage : kMinimizeImage, 0);
  SetToolTipText(kMinimizeId, stopFirst ? kUimStopAndMinimizeTip : kUimMinimizeTip);
}

bool CUserIntModeDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The window system's own handling only: no dialog look menu.
  if (msg != WM_RBUTTONDOWN && msg != WM_RBUTTONUP) return false;
  *result = ui::DefWindowProc(Hwnd(), msg, wParam, lParam);
  // True tells the caller that the message is finished and *result holds its answer.
  return true;
}
