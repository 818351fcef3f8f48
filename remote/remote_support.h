// Services the command handlers and the rest of the instrument share with the remote interface:
// reporting instrument messages and events to every session, showing a session's errors on the
// screen, operation-complete tracking for *OPC, the once-only event flags, the power-on status
// values, and what the handlers need of the subsystems above the remote interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct sPxlReporter;

// Start-up of these services: operation-complete state, event flags, event text.
void InitRemoteSupport();

// The "errorNotify" hook of every session's reporter: a queued standard error (negative) is shown
// on the screen as run-time message 200, an instrument message (positive) is put on the active
// list, 0 (queue emptied) only clears the status line.
void OnRemoteError(sPxlReporter* reporter, int16_t code, intptr_t user);
// Shows a failure of the remote interface itself (a LAN port another program holds) on the
// status line, in the slot of the sessions' errors, until the next message clears it.
void ShowRemoteInterfaceFailure(const char* text);
// Held by every report to the sessions; whoever takes a session's reporter away (the teardown)
// holds it too, so that no report meets a reporter being destroyed. A session error shown on
// the screen while a thread holds it is shown once that thread's outermost hold ends: the screen
// reports its status text back to the sessions, so showing it under the hold would make this
// thread wait for the screen while a session showing its own error waits for this hold.
class cRemoteReportHold {
 public:
  cRemoteReportHold();
  ~cRemoteReportHold();
  cRemoteReportHold(const cRemoteReportHold&) = delete;
  cRemoteReportHold& operator=(const cRemoteReportHold&) = delete;
};
// Reports a code to every session at once (nothing before the sessions exist). Returns 0.
int16_t ReportEvent(int32_t code);
// The remote side of ReportDeviceError: the code reaches every session without coming back to
// the screen through OnRemoteError.
void ReportCodeToSessions(int32_t code);

// The instrument's events, each reported to every session (nothing before the sessions exist).
void ReportAutoTriggerEvent();                  // 295: the acquisition triggered by itself
void ReportTriggerEvent();                      // 296: the first trigger of a run
void ReportArmEvent();                          // 298: the trigger is armed
void ReportOperationComplete();                 // 299
void ReportMaskTestEvent1();                    // 303: new mask-test results
void ReportMaskTestEvent2();                    // 304: the mask test stopped at its limit
void ReportMaskTestErrorEvent();                // 312
void ReportMaskTestCompleteEvent();             // 313
void ReportLimitLowEvent();                     // 323
void ReportLimitHighEvent();                    // 324
void ReportAcqDoneEvent();                      // 327: an acquisition has completed
// Overload of the channel of index 0-3: 319 for index 0, 320-322 for 1-3 (overload register
// bits 0-3); any other index counts as 0.
void ReportAcquisitionEvent(int32_t channel);
// Keeps `text` (at most 91 characters) as the event text and reports 302.
void ReportEventWithText(const char* text);
std::string GetEventText();
// The same, emptied.
std::string TakeEventText();
// The text of on-screen message n; null for 0, for the run-time slots 200-294 and for a number
// the message table does not hold.
const char* GetMessageText(int32_t n);
inline constexpr size_t kEventTextMax = 91;

// Small text functions of the replies: a signed decimal of at most six digits (five after a
// "-"), written without a library formatter (returns the end); the first character that is not
// a blank; `text` padded with blanks, or cut, to exactly `width` characters.
char* FormatSignedDecimal(char* buffer, int32_t value);
const char* SkipBlanks(const char* text);
std::string PadToWidth(size_t width, const std::string& text);

// Standard events and instrument events.
inline constexpr int16_t kEventOperationComplete = 299;
inline constexpr int16_t kEventSettingsConflict = 137;
inline constexpr int16_t kErrorQueryInterrupted = -410;

// Operation-complete tracking: a counted operation is pending between Begin and End, and so is a
// single acquisition from its arming until its record is complete or it is stopped; *OPC waits
// for all of them to end, and *OPC? answers only then.
void BeginPendingOperation();
void EndPendingOperation();
bool OperationsComplete();
// Told (by run control) when a single acquisition has ended: an *OPC waiting for it reports its
// event, and the *OPC? queries waiting for it answer.
void NoteSingleAcquisitionEnded();
// Waits, on a session's thread, until every pending operation has ended, or `stop(context)` says
// the wait must end (a device clear, the client gone, the interface closing). The wait looks
// again at least every few milliseconds, so that an end it is not told of still ends it.
void AwaitOperationsComplete(bool (*stop)(void* context), void* context);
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
  // Runs the user calibration as its "calibrate" control does; false when there is no
  // calibration. `result`: 0 passed, 1 failed, 2 refused (the calibration memory is protected),
  // 3 cancelled; `message` says what failed.
  virtual bool RunCalibration(int32_t* /*result*/, std::string* /*message*/) { return false; }
  virtual void CloseAllDialogs() {}
  // The option designations, comma-separated, memory depth first; empty when none.
  virtual const char* OptionList() { return ""; }
  virtual void Beep(int32_t /*frequency*/, int32_t /*durationMs*/) {}
};
cRemoteNeighbours& RemoteNeighbours();  // never null
void InstallRemoteNeighbours(std::unique_ptr<cRemoteNeighbours> impl);  // null: defaults
