// The main frame's help: the help commands go to the application's help routine with their
// contexts; the context-help mode lets a click pick the window whose help pops up.
#include <iterator>

#include "gui/main_frame.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace {

// Commands' help contexts: 0x10000 + the command.
constexpr DWORD kCommandHelpBase = 0x10000;
// The commands with help of their own beside "How Do I?".
constexpr UINT kHelpTopicCommands[] = {kHowDoICommand, 32437, 32438};
// Feedback's context.
constexpr DWORD kFeedbackContext = 0x2024F;
// Commands that keep working in the context-help mode (the mode's own and the help ones).
constexpr UINT kHelpModeCommands[] = {kContextHelpCommand, 57669, 57670, 57671};
// No context picked.
constexpr DWORD kNoContext = 0;
constexpr DWORD kNoContextEither = 0xFFFF;

// The help context of the window at a screen point: each window up the parent chain is asked
// (WM_HELPHITTEST with the point in its client coordinates); 0 when none answers.
DWORD ContextAt(POINT screen) {
  for (HWND w = ui::WindowFromPoint(screen); w; w = ui::GetParent(w)) {
    POINT client = screen;
    ui::ScreenToClient(w, &client);
    const LRESULT context =
        ui::SendMessage(w, WM_HELPHITTEST, 0,
                        MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    if (context != 0) return static_cast<DWORD>(context);
  }
  return kNoContext;
}

bool IsOneOf(UINT id, const UINT* ids, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (ids[i] == id) return true;
  return false;
}

}  // namespace

bool CMainFrame::OnHelpCommand(UINT id) {
  if (helpMode_ && !IsOneOf(id, kHelpModeCommands, std::size(kHelpModeCommands))) {
    // In the context-help mode a menu command shows its help instead of running.
    FrameNeighbours().WinHelp(kCommandHelpBase + id, kHelpContextCommand);
    helpMode_ = false;
    return true;
  }
  if (IsOneOf(id, kHelpTopicCommands, std::size(kHelpTopicCommands))) {
    FrameNeighbours().WinHelp(kCommandHelpBase + id, kHelpContextCommand);
    return true;
  }
  switch (id) {
    case kFeedbackCommand:
      FrameNeighbours().WinHelp(kFeedbackContext, kHelpContextCommand);
      return true;
    case ID_HELP_USING:
      return true;  // no help on help
    case kContextHelpCommand:
      if (helpMode_) return true;
      // The first time the command only comes back (after the menu has closed).
      if (!helpModeAsked_) {
        helpModeAsked_ = true;
        ui::PostMessage(hwnd_, WM_COMMAND, kContextHelpCommand, 0);
        return true;
      }
      helpModeAsked_ = false;
      RunHelpMode();
      return true;
    default:
      return false;
  }
}

// The mode's own message loop: the frame holds the mouse; a press picks the window under it,
// Escape or WM_EXITHELPMODE leaves, anything else is dispatched (a menu command ends the mode
// through OnHelpCommand).
void CMainFrame::RunHelpMode() {
  helpMode_ = true;
  const HWND previousCapture = ui::GetCapture();
  ui::SetCapture(hwnd_);
  DWORD context = kNoContext;
  MSG msg;
  while (helpMode_ && hwnd_) {
    const BOOL got = ui::GetMessage(&msg, HWND(), 0, 0);
    if (got == 0) {
      ui::PostQuitMessage(static_cast<int>(msg.wParam));  // for the enclosing loop
      break;
    }
    if (got < 0) break;
    if (msg.message == WM_EXITHELPMODE ||
        (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
      break;
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
      POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ui::ClientToScreen(msg.hwnd, &screen);
      ui::ReleaseCapture();  // the windows under the point answer for themselves
      context = ContextAt(screen);
      break;
    }
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ui::TranslateMessage(&msg);
    ui::DispatchMessage(&msg);
  }
  helpMode_ = false;
  if (ui::GetCapture() == hwnd_) ui::ReleaseCapture();
  if (previousCapture && ui::IsWindow(previousCapture)) ui::SetCapture(previousCapture);
  if (context != kNoContext && context != kNoContextEither)
    FrameNeighbours().WinHelp(context, kHelpContextPopupCommand);
  if (hwnd_) ui::PostMessage(hwnd_, WM_KICKIDLE, 0, 0);
}
