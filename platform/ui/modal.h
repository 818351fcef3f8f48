// Modal loops: a window of the calling thread runs modally until someone ends it with an end
// code. Loops nest; each returns its own end code. While a loop runs the thread keeps handling
// every message (sent, posted, timers), so other windows of the thread stay alive.
#pragma once
#include <functional>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui {

// Runs the calling thread's messages until EndModalLoop(hwnd, code), and returns the code. An end
// asked for before the loop started (for example while the window initialised itself) ends it
// at once. Ends with -1 when the window is destroyed, when WM_QUIT arrives (the quit request is
// posted again for the enclosing loop), or when hwnd is not a window of the calling thread
// (ERROR_INVALID_WINDOW_HANDLE, ERROR_WINDOW_OF_OTHER_THREAD).
int RunModalLoop(HWND hwnd);
// The same loop, offering each message to `filter` first (a dialog's keyboard navigation); a
// message the filter answers true for is not dispatched again.
int RunModalLoop(HWND hwnd, const std::function<bool(MSG&)>& filter);

// Ends the innermost modal loop of the window (any thread may call it). Without a running loop,
// the code waits for the window's next loop. FALSE for a dead window.
BOOL EndModalLoop(HWND hwnd, int code);

// True while the window runs a modal loop.
BOOL IsInModalLoop(HWND hwnd);

// Runs an existing (for example modeless) window modally: disables its owner, shows it, runs the
// loop, then hides it and enables the owner again. The window stays; the caller destroys it when
// it is done with it.
int RunModal(HWND hwnd);

}  // namespace ui
