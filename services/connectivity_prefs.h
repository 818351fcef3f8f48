// The connectivity preferences of group 18: web access (27) and the web server (34) with the
// question before users are disconnected, the count of web-control users (28) and its messages,
// the display mode during web control (26), the monitor of launched programs (31), the jitter
// application (32), the display properties (33), the help language (19), the voice program's
// configuration signal (25) and the group's start-up, re-apply and reset work for them. What they
// change above the services (the wait box, the open Web Control dialog, the view's remote mode,
// the help file, the voice program, the zoom history) goes through cConnectivityNeighbours.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "settings/control.h"

class cConnectivityNeighbours {
 public:
  virtual ~cConnectivityNeighbours() = default;
  // The transient box "Please wait. Lumetra is starting (stopping) the Web Server..." with the
  // wait cursor, and its end.
  virtual void ShowWebServerWait(bool /*starting*/) {}
  virtual void EndWebServerWait() {}
  // The web services were switched: the web pages' server follows them.
  virtual void WebServicesChanged() {}
  // The open Web Control dialog shows the new count of users.
  virtual void WebUsersChanged(int32_t /*count*/) {}
  // Remote control mode: the waveform window draws for the remote viewer, the full-screen
  // interface is chosen; leaving it re-applies the palette and draws as before.
  virtual void EnterRemoteDisplay() {}
  virtual void LeaveRemoteDisplay() {}
  // The external-monitor preference (its value after validation): the waveform window draws
  // off screen and the display mirror copies the board for the other monitor while it is on.
  virtual void ExternalMonitorChanged(bool /*on*/) {}
  // The help language (0-9, already resolved): true when its help file became the application's.
  virtual bool ApplyHelpLanguage(int32_t /*language*/) { return false; }
  // The languages whose help files exist (bit n: language n).
  virtual uint32_t AvailableHelpLanguages() { return 0; }
  // The voice-control program the view started, told that the configuration changed.
  virtual void PostVoiceConfiguration() {}
  // Start-up is complete; "stoponminimize" was given on the command line.
  virtual bool StartupComplete() { return true; }
  virtual bool StopOnMinimizeOption() { return false; }
  // The boxes of the faults the hardware start-up recorded; the zoom history cleared.
  virtual void ShowStartupFaults() {}
  virtual void ClearZoomHistory() {}
};
cConnectivityNeighbours& ConnectivityNeighbours();  // never null
void InstallConnectivityNeighbours(std::unique_ptr<cConnectivityNeighbours> impl);  // null: defaults

// The records' handlers (settings/preference_records.h routes them here).
void ConnectivityChanged(sControl* control, uint32_t flags);
void ConnectivityValidate(sControl* control, sControlRequest* request);
void ConnectivityAfterInit();
// The web server setting (34) says whether both web services run, and web access may be turned on
// only then: at start-up and after every recall, which may bring back the value of a stored setup.
void ConnectivityFollowWebServices();
// The help language of the re-apply and the reset (only once start-up is complete).
void ConnectivityReapplyHelp();

// Both web services run.
bool WebServicesRunning();
// Switches the web services on ("IISAdmin", then "W3SVC") or off ("W3SVC", then "IISAdmin"), the
// second only after the first; false (with the system's last error) when one fails.
bool SwitchWebServices(bool on, uint32_t* error);
// The text of message 64 with the user count written three characters after its ":".
std::string WebUsersText(int32_t count);
// The help language a value of setting 19 stands for (0: the one found at start).
int32_t ResolveHelpLanguage(int32_t value);
// The jitter application's program path from its registry value; empty when missing.
std::string JitterApplicationPath();
