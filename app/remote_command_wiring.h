// What the instrument commands ask of the view, the main window and the run controls, and the
// remote sessions' trace into the debug log.
#pragma once

void InstallRemoteCommandContracts();

// The remote debug log switched on or off: every session traces its units to the log's writer
// (the screen's "Debug" text window, the log file or both, as the log's output control says).
void SetRemoteDebugTrace(bool on);
