#include "remote/remote_support.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/contract.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "platform/os/sync.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/remote_report.h"
#include "remote/remote_session.h"

namespace {

cContract<cRemoteNeighbours> g_neighbours;

// Run-time message slot of a remote error on the screen.
constexpr int32_t kRemoteErrorSlot = 200;
constexpr int32_t kRemoteErrorType = 1;
constexpr int32_t kRemoteErrorPriority = 20;
constexpr uint32_t kRemoteErrorDuration = 0x80003000u;
// Clearable, with no time-out.
constexpr uint32_t kUntilCleared = 0xFFFFFFFFu;
constexpr uint32_t kInterruptedDuration = 0x3000u;
constexpr size_t kRemoteErrorTextMax = 87;
// What ReportDeviceError reports for a run-time error and a run-time fault message.
constexpr int32_t kRunTimeErrorReport = 10;
constexpr int32_t kRunTimeFaultReport = 13;
// The run-time message slots, whose texts are not the messages' own.
constexpr int32_t kFirstRunTimeSlot = 200, kLastRunTimeSlot = 294;

std::atomic<int32_t> g_pendingCount{0};
std::mutex g_eventTextLock;
std::string g_eventText;
// Event codes.
constexpr int16_t kEventAutoTrigger = 295, kEventTrigger = 296, kEventArm = 298;
constexpr int16_t kEventText = 302, kEventMask1 = 303, kEventMask2 = 304;
constexpr int16_t kEventMaskError = 312, kEventMaskComplete = 313;
constexpr int16_t kEventLimitLow = 323, kEventLimitHigh = 324, kEventAcqDone = 327;
constexpr int16_t kEventOverloadAny = 319, kEventOverloadChannel1 = 320;
constexpr int32_t kOverloadChannels = 3;
// The widest decimal FormatSignedDecimal writes.
constexpr int32_t kDecimalMax = 999999, kNegativeDecimalMax = 99999;
std::atomic<int32_t> g_operationsComplete{1};
// How often a wait for the operations' end looks again, told or not.
constexpr DWORD kOperationsLookMs = 20;
// Set when the operations may have ended: wakes the waiting *OPC? queries early.
const std::shared_ptr<plat::Event>& OperationsChanged() {
  static const std::shared_ptr<plat::Event> event = plat::Event::Create(false, false);
  return event;
}
std::atomic<int32_t> g_opcPending{0};
std::atomic<int32_t> g_once[3] = {1, 1, 1};
sPowerOnStatus g_powerOn;

void SetErrorHooks(bool on) {
  for (int32_t id = 0; id < kRemoteSessionCount; ++id) {
    sRemoteSession& s = RemoteSession(id);
    if (!s.reporter) continue;
    s.reporter->set_notify(s.reporter, "errorNotify",
                           on ? reinterpret_cast<pxl_fn>(OnRemoteError) : nullptr, 0);
  }
}

// Reports to the sessions: the hook swap of one report must not meet another's.
std::recursive_mutex g_reportLock;

// What a session's error does on the screen.
struct sScreenShowing {
  int16_t code = 0;
  char text[kRemoteErrorTextMax + 1] = {};
};
// This thread's nesting of report holds, and the showings waiting for the outermost to end.
thread_local int32_t t_holdDepth = 0;
thread_local std::vector<sScreenShowing> t_deferred;

void Show(const sScreenShowing& s) {
  ShowUserMessage(0);
  if (s.code > 0) {
    UpdateActiveMessages(s.code);
  } else if (s.code < 0 && s.text[0]) {
    DefineUserMessage(kRemoteErrorSlot, kRemoteErrorType, kRemoteErrorPriority,
                      s.code == kErrorQueryInterrupted ? kInterruptedDuration
                                                       : kRemoteErrorDuration,
                      s.text, nullptr);
  }
}

}  // namespace

void ShowRemoteInterfaceFailure(const char* text) {
  if (text && *text)
    DefineUserMessage(kRemoteErrorSlot, kRemoteErrorType, kRemoteErrorPriority,
                      kUntilCleared, text, nullptr);
}

cRemoteReportHold::cRemoteReportHold() {
  g_reportLock.lock();
  ++t_holdDepth;
}

cRemoteReportHold::~cRemoteReportHold() {
  g_reportLock.unlock();
  if (--t_holdDepth > 0) return;
  // A showing may report again (its status text), which may defer more.
  while (!t_deferred.empty()) {
    std::vector<sScreenShowing> due;
    due.swap(t_deferred);
    for (const sScreenShowing& s : due) Show(s);
  }
}

cRemoteNeighbours& RemoteNeighbours() { return g_neighbours.Get(); }
void InstallRemoteNeighbours(std::unique_ptr<cRemoteNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void InitRemoteSupport() {
  g_pendingCount = 0;
  g_operationsComplete = 1;
  g_opcPending = 0;
  {
    std::lock_guard<std::mutex> hold(g_eventTextLock);
    g_eventText.clear();
  }
  RearmAllOnceEvents();
  SetRemoteReportSink(ReportCodeToSessions);
}

void OnRemoteError(sPxlReporter* reporter, int16_t code, intptr_t) {
  sScreenShowing s;
  s.code = code;
  if (code < 0) {
    if (!reporter || !reporter->config) return;
    const int16_t rc = pxl_reporter_code_of_number(reporter->config, code);
    const char* text = reporter->text_of ? reporter->text_of(reporter, rc) : nullptr;
    if (!text || !*text) return;
    std::strncpy(s.text, text, kRemoteErrorTextMax);
  }
  if (t_holdDepth > 0)
    t_deferred.push_back(s);
  else
    Show(s);
}

void ReportCodeToSessions(int32_t code) {
  // A run-time error or fault message (reported as 10 or 13) changes nothing in the reporters.
  // Skipping it also keeps the screen's showing of a session's error (run-time message 200,
  // shown from inside that session's reporter) from reaching for the reporters again.
  if (code == kRunTimeErrorReport || code == kRunTimeFaultReport) return;
  cRemoteReportHold hold;
  sPxlTeeReporter* tee = RemoteTeeReporter();
  if (!tee) return;
  SetErrorHooks(false);
  tee->report(tee, static_cast<int16_t>(code));
  SetErrorHooks(true);
}

int16_t ReportEvent(int32_t code) {
  cRemoteReportHold hold;
  if (sPxlTeeReporter* tee = RemoteTeeReporter()) tee->report(tee, static_cast<int16_t>(code));
  return 0;
}

void BeginPendingOperation() {
  ++g_pendingCount;
  g_operationsComplete = 0;
}

namespace {
// The operations' end, as the waiting *OPC and *OPC? see it.
void OperationsEnded() {
  if (!OperationsComplete()) return;
  if (g_opcPending.exchange(0)) ReportEvent(kEventOperationComplete);
  OperationsChanged()->Set();
}
}  // namespace

void EndPendingOperation() {
  if (--g_pendingCount > 0) return;
  g_pendingCount = 0;
  g_operationsComplete = 1;
  OperationsEnded();
}

bool OperationsComplete() {
  return g_operationsComplete != 0 && !(g_SingleArmed.load() != 0 && GetRunState() != 0);
}

void NoteSingleAcquisitionEnded() { OperationsEnded(); }

void AwaitOperationsComplete(bool (*stop)(void* context), void* context) {
  while (!OperationsComplete() && !(stop && stop(context)))
    plat::WaitFor(OperationsChanged(), kOperationsLookMs);
}
void SetOpcPending(bool pending) { g_opcPending = pending ? 1 : 0; }

void RearmOnceEvent(eOnceEvent event) { g_once[event] = 1; }
void RearmAllOnceEvents() {
  for (auto& f : g_once) f = 1;
}
bool TakeOnceEvent(eOnceEvent event) { return g_once[event].exchange(0) != 0; }

sPowerOnStatus& PowerOnStatus() { return g_powerOn; }

void ReportAutoTriggerEvent() { ReportEvent(kEventAutoTrigger); }
void ReportTriggerEvent() { ReportEvent(kEventTrigger); }
void ReportArmEvent() { ReportEvent(kEventArm); }
void ReportOperationComplete() { ReportEvent(kEventOperationComplete); }
void ReportMaskTestEvent1() { ReportEvent(kEventMask1); }
void ReportMaskTestEvent2() { ReportEvent(kEventMask2); }
void ReportMaskTestErrorEvent() { ReportEvent(kEventMaskError); }
void ReportMaskTestCompleteEvent() { ReportEvent(kEventMaskComplete); }
void ReportLimitLowEvent() { ReportEvent(kEventLimitLow); }
void ReportLimitHighEvent() { ReportEvent(kEventLimitHigh); }
void ReportAcqDoneEvent() { ReportEvent(kEventAcqDone); }

void ReportAcquisitionEvent(int32_t channel) {
  ReportEvent(channel >= 1 && channel <= kOverloadChannels ? kEventOverloadChannel1 + channel - 1
                                                           : kEventOverloadAny);
}

void ReportEventWithText(const char* text) {
  {
    std::lock_guard<std::mutex> hold(g_eventTextLock);
    g_eventText.assign(text ? text : "");
    if (g_eventText.size() > kEventTextMax) g_eventText.resize(kEventTextMax);
  }
  ReportEvent(kEventText);
}

std::string GetEventText() {
  std::lock_guard<std::mutex> hold(g_eventTextLock);
  return g_eventText;
}

std::string TakeEventText() {
  std::lock_guard<std::mutex> hold(g_eventTextLock);
  std::string text;
  text.swap(g_eventText);
  return text;
}

const char* GetMessageText(int32_t n) {
  if (n <= 0 || (n >= kFirstRunTimeSlot && n <= kLastRunTimeSlot)) return nullptr;
  const sUserMessage* message = GetUserMessage(n);
  return message ? message->text : nullptr;
}

char* FormatSignedDecimal(char* buffer, int32_t value) {
  if (!buffer) return buffer;
  char* w = buffer;
  int64_t v = value;
  if (v < 0) {
    *w++ = '-';
    v = -v;
    if (v > kNegativeDecimalMax) v = kNegativeDecimalMax;
  } else if (v > kDecimalMax) {
    v = kDecimalMax;
  }
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *w++ = digits[--n];
  *w = 0;
  return w;
}

const char* SkipBlanks(const char* text) {
  if (!text) return text;
  while (*text == ' ') ++text;
  return text;
}

std::string PadToWidth(size_t width, const std::string& text) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}
