// The remote interface as the application starts and stops it: the settings of the remote
// interface, the shared objects of the command language, the three sessions (GPIB, LAN,
// internal) and the two threads that serve the GPIB and LAN sessions.
#pragma once
#include <cstdint>
#include <string>

#include "core/registry_values.h"

struct pxl_stream;

// The remote-interface key (core/registry_values.h) holds these values.
inline constexpr size_t kRemoteTextSize = 260;
struct sRemoteInterfaceSettings {
  std::string kvibName = "kvib7";
  std::string instName = "inst0";
  std::string tiollandProgram;
  uint32_t kvibLU = 7;
  uint32_t instLU = 8;
  uint32_t ioBaseAddress = 880;
  uint32_t irqNumber = 9;
  uint32_t lu = 19;
};
// Reads the settings; a missing value (or key) is written with its default and kept.
sRemoteInterfaceSettings ReadRemoteInterfaceSettings();
// The settings InitRemoteInterface read.
const sRemoteInterfaceSettings& RemoteInterfaceSettings();

// Start-up steps that come before the sessions: the remote enumeration tables and the support
// services (operation-complete state, event flags).
void InitRemoteEnumTables();
void InitRemoteStatusModel();

// Creates the shared objects and the three sessions. 0 when at least one session exists, -1 when
// all three failed. Called once, when the remote interface is enabled.
int32_t InitRemoteInterface();
// The opens of the sessions: 0, or -1 when the session could not be made (what was made of it
// stays, and is released at shutdown).
int32_t OpenGpibSession();
int32_t OpenLanSession();
int32_t OpenInternalSession();

// Starts the GPIB and LAN threads; a thread whose session does not exist ends at once with 0.
void StartRemoteThreads();
// Ends both threads through their streams' end-of-input request and waits for them; a remote
// command they hand over from now on, or handed over and not yet run, is refused with an error
// (the GUI thread, which calls this, runs none any more). Then nothing of the remote interface is
// left. Safe to call when nothing was started.
void ShutdownRemoteInterface();
// Flag nonzero: both sessions reopen their streams; zero: both sessions end.
void RequestRemoteRestart(int32_t flag);
int32_t ReopenGpibStream();
int32_t ReopenLanStream();

// The exit code of a session thread (0 orderly, 1 when its parser failed); -1 while it runs or
// before it started.
int32_t RemoteThreadExitCode(int32_t session);
// The status the last stream open reported (31: the LAN driver library or its entry is missing).
int32_t RemoteOpenStatus();
// The LAN session's stream (null when there is none).
pxl_stream* RemoteLanStream();
