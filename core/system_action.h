// System actions: numbered requests that any thread hands to the main view, which runs entry
// `code` of its action table on the GUI thread (400 acquisition done, 420 timer 2, 425 the minute
// tick, 447-453 analysis and memory events, and the front-panel codes 0-527).
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// The message that carries a system action (the code in wParam, 0 in lParam).
constexpr UINT kSystemActionMessage = 0x0400 + 1;  // WM_USER + 1

// The view's window, set when the view has made it (none: actions go nowhere).
void SetSystemActionWindow(HWND view);
HWND GetSystemActionWindow();

// Posts the action to the view without waiting; FALSE when there is no view window or the post
// failed.
BOOL PostSystemAction(int32_t code);
// Sends the action and waits until the view has run it; returns the view's answer (0 when there
// is no view window). While the send is under way the sending flag is set. Never call it from
// the view's own handler of the same action.
int32_t SendSystemAction(int32_t code);
// True while a SendSystemAction is under way.
bool IsSendingSystemAction();
