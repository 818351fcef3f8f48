// Brevic's output window: a read-only box of the lines the run writes and one button, "Cancel"
// while the script runs (it asks the worker to stop after the line in progress) and "Close"
// otherwise (it closes the window, which ends the program).
#pragma once
#include <string_view>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"
#include "tools/brevic/brevic_run.h"

namespace brevic {

constexpr int kOutputBox = 1002;
constexpr int kOutputButton = 1;

// Creates and shows the window over the run's flags; null when it cannot be made. Its end posts
// WM_QUIT to the thread.
HWND CreateOutputWindow(sRunFlags* flags);
// Appends the line and a CR LF at the end of the box and scrolls by one line; any thread.
void AppendLine(HWND window, std::string_view line);
// The run has ended: the button reads "Close"; with `closeNow` the window closes as well (nobody
// is in front of a headless window to press the button). Any thread.
void RunEnded(HWND window, bool closeNow);

}  // namespace brevic
