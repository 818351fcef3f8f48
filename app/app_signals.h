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
// What a close asked for from outside the GUI thread (a signal, the desktop window) does at once,
// before the window takes it: remote commands not yet run are refused, and the acquisition pass
// the GUI thread may wait in ends, as does every one begun until the program has ended (see
// RegisterEndedByClose), so that the window takes the close without waiting for them.
void PrepareForClose();
// Registers a device-clear callback (the end of a long wait) that also runs at once when a close
// is already under way. The handle is released with UnregisterDeviceClearCallback.
void* RegisterEndedByClose(void (*callback)(void* context), void* context);
// Restores the previous handlers and ends the watcher. The close is over: a device-clear
// callback registered from now on no longer runs at once.
void RemoveCloseOnSignal();
