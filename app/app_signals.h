// SIGINT and SIGTERM ask the main window to close, which runs the application's ordinary
// shutdown. The signal handler only writes a byte to a pipe; a watcher thread reads it and posts
// WM_CLOSE to the main window (or keeps the request until there is one).
#pragma once
#include "platform/ui/windef.h"

// Installs the handlers and starts the watcher. False when that failed (the signals then keep
// their default action).
bool InstallCloseOnSignal();
// The window that receives WM_CLOSE; a request that came before it existed is delivered now.
// A null window keeps later requests pending.
void SetCloseOnSignalTarget(HWND hwnd);
// Whether a signal has asked for the close.
bool CloseRequestedBySignal();
// Restores the previous handlers and ends the watcher.
void RemoveCloseOnSignal();
