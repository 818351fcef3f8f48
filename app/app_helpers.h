// Helper programs the instrument starts beside itself (console servers and the like). Each is
// registered with the title of its window, so that the shutdown can close it; a program Vantor
// did not start is never touched.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"

// Remembers that Vantor started the program `processId` (a plat::Process id) whose window has
// this title.
void RegisterHelperProcess(const char* windowTitle, DWORD processId);

// Closes the helper program whose window has this class and title, when Vantor started it: asks
// its window to close, gives it 2 s, then ends the process by its id and waits (bounded) until it
// is gone. Nothing happens for a title no started helper has.
void CloseHelperWindow(const char* windowClass, const char* windowTitle);

// How long a closed helper may take to end after it was terminated.
constexpr DWORD kHelperCloseWaitMs = 2000;
constexpr DWORD kHelperEndWaitMs = 5000;
