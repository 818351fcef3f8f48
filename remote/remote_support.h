// Services the command handlers and the rest of the instrument share with the remote interface:
// reporting instrument messages and events to every session, showing a session's errors on the
// screen, operation-complete tracking for *OPC, the once-only event flags, the power-on status
// values, and what the handlers need of the subsystems above the remote interface.
#pragma once
#include <cstdint>
#include <memory>

struct sPxlReporter;

// Start-up of these services: operation-complete state, event flags, event text.
void InitRemoteSupport();

// The "errorNotify" hook of every session's reporter: a queued standard error (negative) is shown
// on the screen as run-time message 200, an instrument message (positive) is put on the active
// list, 0 (queue emptied) only clears the status line.
void OnRemoteError(sPxlReporter* reporter, int16_t code, intptr_t user);
// Reports a code to every session at once (nothing before the sessions exist). Returns 0.
int16_t ReportEvent(int32_t code);
// The remote side of ReportDeviceError: the code reaches every session without coming back to
// the screen through OnRemoteError.
void ReportCodeToSessions(int32_t code);

// Standard events and instrument events.
inline constexpr int16_t kEventOperationComplete = 299;
inline constexpr int16_t kEventSettingsConflict = 137;
inline constexpr int16_t kErrorQueryInterrupted = -410;

// Operation-complete tracking: a counted operation is pending between Begin and End; *OPC waits
// for the count to reach 0.
void BeginPendingOperation();
void EndPendingOperation();
bool OperationsComplete();
// *OPC while an operation is pending: the completion reports event 299 to every session.
void SetOpcPending(bool pending);

// The once-only reporting of trigger, arm and auto-trigger events: a report clears its flag, a
// handler re-arms it.
enum eOnceEvent : int32_t { kOnceAutoTrigger = 0, kOnceTrigger = 1, kOnceArm = 2 };
void RearmOnceEvent(eOnceEvent event);
void RearmAllOnceEvents();
// True once per arming: the caller reports the event when it gets true.
bool TakeOnceEvent(eOnceEvent event);

// Power-on status values (*ESE, *SRE, *PSC).
struct sPowerOnStatus {
  uint8_t ese = 0;
  uint8_t sre = 0;
  uint8_t psc = 1;
};
sPowerOnStatus& PowerOnStatus();

// What the common commands need of the subsystems above the remote interface. The defaults are
// those of an instrument without them: no self test can start, no dialog is open, no option is
// fitted, no beeper.
class cRemoteNeighbours {
 public:
  virtual ~cRemoteNeighbours() = default;
  virtual bool IsSelfTestRunning() { return false; }
  virtual void StopSelfTest() {}
  // Runs the scope self test; false when it cannot start. `passed` receives the overall result.
  virtual bool RunSelfTest(bool* /*passed*/) { return false; }
  virtual void CloseAllDialogs() {}
  // The option designations, comma-separated, memory depth first; empty when none.
  virtual const char* OptionList() { return ""; }
  virtual void Beep(int32_t /*frequency*/, int32_t /*durationMs*/) {}
};
cRemoteNeighbours& RemoteNeighbours();  // never null
void InstallRemoteNeighbours(std::unique_ptr<cRemoteNeighbours> impl);  // null: defaults
