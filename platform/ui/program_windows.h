// Bringing another program's windows to the front: a request names the program's process id,
// and the desktop window's presenter, which holds the connection to the X display, restores and
// raises every top-level window that process owns the next time it handles its events. Without
// a desktop window (a headless run) there is nothing to raise: the requests are dropped.
#pragma once
#include <cstdint>
#include <vector>

namespace ui {

// Asks for the windows of process `pid` to be restored and raised; returns at once. Only the
// latest few requests are kept.
void RequestRaiseProcessWindows(uint32_t pid);
// The requests made since the last call, oldest first; takes them.
std::vector<uint32_t> TakeRaiseRequests();

}  // namespace ui
