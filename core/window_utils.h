// Utilities that find, test and raise windows, used by the screen capture and the user menu.
//
// The instrument's screen holds only the instrument's own windows: no other program's window can
// sit over it, and no other process can be waited on. The routines that would move another
// program's window or wait for another process therefore do nothing here (ForceForeground,
// RaiseTopLevelWindow) or answer that the window's process did not become idle
// (WaitWindowIdle), which is also what the instrument's own windows answer while the GUI thread
// is busy capturing: the capture never moves a window.
#pragma once
#include <cstdint>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

// While a paint message is waiting in the calling thread's queue, lets it be handled (bounded, so
// a window that keeps invalidating itself cannot hold the caller). Returns the number handled.
int32_t PumpPaintMessages();
// The window's class name is "ConsoleWindowClass".
bool IsConsoleWindow(HWND window);
// The window's text (at most 80 characters are read) is empty; a dead window reads empty.
bool HasEmptyTitle(HWND window);
// Brings `to` to the foreground through the input of `from` (null: the foreground window).
// Nothing to do on this screen.
void ForceForeground(HWND from, HWND to);
// The two windows' screen rectangles intersect (false for a dead window or an empty rectangle).
bool WindowsOverlap(HWND a, HWND b);
// Waits at most 1000 ms for the window's process to become input-idle; 1 when it did. No process
// other than the instrument's owns a window here: 0.
int32_t WaitWindowIdle(HWND window);
// Enumeration callback: restores, activates and raises a window without parent; always TRUE (the
// enumeration goes on). Nothing to raise on this screen.
BOOL RaiseTopLevelWindow(HWND window, LPARAM lParam);
