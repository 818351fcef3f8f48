#include "remote/gui_execute.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/system_action.h"
#include "core/user_messages.h"
#include "platform/os/completion_pace.h"
#include "platform/os/sync.h"
#include "platform/os/watched_completion.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "remote/device_clear.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_stream.h"
#include "remote/lan_library.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"
#include "settings/settings_bracket.h"

namespace {

// What a session thread hands over with its unit; it lives on that thread's stack until the GUI
// thread has completed `done`. The session thread may watch for the end a moment before it sleeps
// on the event (AwaitEnd): most units end within microseconds, sooner than a sleeping thread wakes.
struct sHandOver {
  sHandOver(sPxlOpInfo* unit, uint8_t endOfMessage, std::shared_ptr<plat::Event> sleep)
      : unit(unit), endOfMessage(endOfMessage), done(std::move(sleep)) {}
  sPxlOpInfo* unit;
  uint8_t endOfMessage;
  int16_t result = 0;
  plat::WatchedCompletion done;
  // Work other than a parsed unit (the nested run of a setup query), run as an internal
  // execution.
  pxl_status (*work)(void* context) = nullptr;
  void* context = nullptr;
  // The session the work is for (null for a parser of no session).
  sRemoteSession* session = nullptr;
};

// The hand-overs no thread has taken yet. The message to the view only says that one is waiting:
// a message lost with its window (the view destroyed while the program closes) leaves its
// hand-over here, where the shutdown finds it and refuses it.
std::mutex g_pendingLock;
std::deque<sHandOver*> g_pending;
// Set while the remote interface shuts down: hand-overs are refused at once with an error.
bool g_refusing = false;

// Takes the record out of the waiting ones; false when it is not there (another message or the
// shutdown took it already).
bool TakeHandOver(sHandOver* record) {
  std::lock_guard<std::mutex> hold(g_pendingLock);
  const auto at = std::find(g_pending.begin(), g_pending.end(), record);
  if (at == g_pending.end()) return false;
  g_pending.erase(at);
  return true;
}

// Queues the record and tells the view; false (nothing queued) when the view cannot take it or
// hand-overs are refused. True means the record will be completed.
bool HandOver(sHandOver* record) {
  HWND view = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    if (g_refusing) return false;
    view = GetSystemActionWindow();
    if (!view) return false;
    // Queued before the view hears of it: its handler always finds the record.
    g_pending.push_back(record);
  }
  // Told outside the lock: the GUI thread this wakes takes the record at once, and would only
  // sleep again on a lock this thread still held.
  if (ui::PostMessage(view, kRemoteUnitMessage, 0, reinterpret_cast<LPARAM>(record))) return true;
  // Not told: withdrawn, unless the shutdown refused it meanwhile and so completes it.
  return !TakeHandOver(record);
}

// Whether the LAN client the work of `session` is for has gone. Its commands still run, in order,
// their waits ending at once (cDepartureWatch); its queries are skipped.
bool ClientGone(void* session) {
  auto* s = static_cast<sRemoteSession*>(session);
  return s && s->id == kLanSession && LanLibraryClientDeparted(s->stream);
}

// Ends the wait for the record with `status`; the record may be gone afterwards.
void Complete(sHandOver* record, pxl_status status) {
  record->result = status;
  record->done.Complete();
}

// How the calling thread's hand-overs ended of late, and so whether it watches for the next one's
// end before it sleeps.
thread_local plat::CompletionPace t_pace;

// Waits until the GUI thread has completed `record`.
void AwaitEnd(sHandOver& record) {
  const auto start = std::chrono::steady_clock::now();
  const bool slept = record.done.Await(t_pace.Watch());
  t_pace.Record(std::chrono::steady_clock::now() - start, slept);
}

std::atomic<int32_t> g_depth{0};
// The calling thread's own internal executions: only a thread inside one runs units directly.
thread_local int32_t t_depth = 0;
std::atomic<int32_t> g_remoteNesting{0};

struct cDepthScope {
  cDepthScope() {
    ++g_depth;
    ++t_depth;
  }
  ~cDepthScope() {
    --t_depth;
    --g_depth;
  }
};

}  // namespace

namespace gui_execute {
// The function codes whose units run on the session's thread; written at start-up only.
std::mutex g_sessionCodesLock;
std::vector<uint32_t> g_sessionCodes;

bool RunsOnSessionThread(const sPxlOpInfo* unit) {
  if (!unit || !unit->command || !unit->command->fcode) return false;
  std::lock_guard<std::mutex> hold(g_sessionCodesLock);
  return std::find(g_sessionCodes.begin(), g_sessionCodes.end(), unit->command->fcode->code) !=
         g_sessionCodes.end();
}
}  // namespace gui_execute

void RunOnSessionThread(uint32_t functionCode) {
  std::lock_guard<std::mutex> hold(gui_execute::g_sessionCodesLock);
  if (std::find(gui_execute::g_sessionCodes.begin(), gui_execute::g_sessionCodes.end(),
                functionCode) == gui_execute::g_sessionCodes.end())
    gui_execute::g_sessionCodes.push_back(functionCode);
}

namespace {

// *OPC?: its function code, shared with *OPC.
constexpr uint32_t kOperationCompleteCode = 5;

bool IsQuery(const sPxlOpInfo* unit) { return unit && unit->command && unit->command->query; }

bool IsOperationCompleteQuery(const sPxlOpInfo* unit) {
  return unit && unit->command && unit->command->fcode && unit->command->query &&
         unit->command->fcode->code == kOperationCompleteCode;
}

// A session's wait for the pending operations: a device clear, its client's departure or the
// interface's shutdown ends it.
struct sOperationsWait {
  sRemoteSession* session = nullptr;
  std::atomic<bool> cleared{false};
};
void ClearOperationsWait(void* wait) { static_cast<sOperationsWait*>(wait)->cleared = true; }
bool OperationsWaitEnds(void* context) {
  auto* wait = static_cast<sOperationsWait*>(context);
  if (wait->cleared || ClientGone(wait->session)) return true;
  std::lock_guard<std::mutex> hold(g_pendingLock);
  return g_refusing;
}

// *OPC? answers once the pending operations (a single acquisition among them) have ended: its
// session waits for that here, on its own thread, while the GUI thread goes on and ends them.
void AwaitPendingOperations(sRemoteSession* session) {
  if (OperationsComplete()) return;
  sOperationsWait wait;
  wait.session = session;
  void* clear = RegisterDeviceClearCallback(ClearOperationsWait, &wait);
  AwaitOperationsComplete(OperationsWaitEnds, &wait);
  UnregisterDeviceClearCallback(clear);
}

}  // namespace

pxl_status ExecuteOnGuiThread(sPxlOpInfo* unit, uint8_t endOfMessage) {
  if (t_depth > 0) return DispatchParsedUnit(unit, endOfMessage);
  sRemoteSession* session = unit ? SessionOfParser(unit->parser) : nullptr;
  // A departed client reads no reply: its queries are skipped, its commands still run in order.
  if (IsQuery(unit) && ClientGone(session)) return PXL_CTL_QUERY_SKIPPED;
  if (gui_execute::RunsOnSessionThread(unit)) return DispatchParsedUnit(unit, endOfMessage);
  if (IsOperationCompleteQuery(unit)) AwaitPendingOperations(session);
  // A session thread waits on its own event; a parser of no session gets one for this unit.
  std::shared_ptr<plat::Event> done = session && session->completion
                                          ? session->completion
                                          : plat::Event::Create(false, false);
  sHandOver record(unit, endOfMessage, std::move(done));
  record.session = session;
  if (!HandOver(&record)) return PXL_ERR_BAD_CALL;
  AwaitEnd(record);
  return record.result;
}

namespace gui_execute {

// The execution error a box of warning or error raised by a remote command becomes.
constexpr int16_t kBoxExecutionError = -8;  // -200 "Execution error"

// A remote command's client is not in front of the screen: a box its command raises does not
// wait for a person. A warning or an error box goes to the session's error queue with its caption
// and text; other boxes take their default button silently.
void ReportBoxToSession(sPxlOpInfo* unit, const ui::MessageBoxRequest& box) {
  const UINT icon = box.type & MB_ICONMASK;
  if (icon != MB_ICONHAND && icon != MB_ICONEXCLAMATION) return;
  sPxlReporter* reporter = unit && unit->parser ? unit->parser->scpiHapreporter : nullptr;
  if (!reporter) return;
  const std::string text = box.caption + ": " + box.text;
  reporter->reportf(reporter, kBoxExecutionError, "%s", text.c_str());
}

}  // namespace gui_execute

LRESULT RunRemoteUnit(WPARAM, LPARAM handOver) {
  auto* record = reinterpret_cast<sHandOver*>(handOver);
  // The record is only looked at once it is found among the waiting ones: a message whose
  // hand-over was refused meanwhile names a record that may be gone.
  if (!record || !TakeHandOver(record)) return 0;
  record->done.Begin();
  ++g_remoteNesting;
  if (g_depth == 0) ShowUserMessage(0);
  sPxlOpInfo* const unit = record->unit;
  const ui::UnattendedMessageBoxes unattended(
      [unit](const ui::MessageBoxRequest& box) { gui_execute::ReportBoxToSession(unit, box); });
  const cDepartureWatch departure(ClientGone, record->session);
  const sSettingsMark before = MarkSettings();
  pxl_status status;
  if (record->work) {
    cDepthScope depth;
    status = record->work(record->context);
  } else {
    status = DispatchParsedUnit(record->unit, record->endOfMessage);
  }
  // A unit that set nothing and left the acquisition as it was (a query) has nothing to commit.
  if (CommitPendingSince(before)) CommitSettingChange(0);
  --g_remoteNesting;
  Complete(record, status);
  return 0;
}

void RefuseRemoteUnits() {
  std::deque<sHandOver*> refused;
  {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    g_refusing = true;
    refused.swap(g_pending);
  }
  for (sHandOver* record : refused) Complete(record, PXL_ERR_BAD_CALL);
}

void AcceptRemoteUnits() {
  std::lock_guard<std::mutex> hold(g_pendingLock);
  g_refusing = false;
}

namespace {

// Runs the work on the GUI thread for `session` (null: for no client in particular).
pxl_status RunWorkOnGuiThread(pxl_status (*work)(void*), void* context, sRemoteSession* session) {
  // Already an internal execution on this thread: the GUI thread itself.
  if (t_depth > 0) return work(context);
  sHandOver record(nullptr, 0, plat::Event::Create(false, false));
  record.work = work;
  record.context = context;
  record.session = session;
  if (!HandOver(&record)) return PXL_ERR_BAD_CALL;
  AwaitEnd(record);
  return record.result;
}

}  // namespace

pxl_status RunOnGuiThread(pxl_status (*work)(void*), void* context) {
  return work ? RunWorkOnGuiThread(work, context, nullptr) : PXL_ERR_BAD_CALL;
}

pxl_status ExecuteCommandString(const char* command, char* reply) {
  if (reply) reply[0] = 0;
  sRemoteSession& s = RemoteSession(kInternalSession);
  sPxlParser* parser = s.parser.load();
  pxl_memmgr* mm = RemoteMemoryManager();
  if (!command || !parser || !mm || !s.stream) return PXL_ERR_BAD_CALL;
  auto* in = static_cast<char*>(pxl_alloc(mm, kInternalCommandSize));
  auto* out = static_cast<char*>(pxl_alloc(mm, kInternalCommandSize));
  pxl_status status = PXL_ERR_NO_MEMORY;
  if (in && out) {
    // The string stream marks no end of message: a text without its terminator gets one, so
    // that its last unit runs.
    std::strncpy(in, command, kInternalCommandSize - 2);
    in[kInternalCommandSize - 2] = 0;
    const size_t length = std::strlen(in);
    if (length == 0 || in[length - 1] != '\n') {
      in[length] = '\n';
      in[length + 1] = 0;
    }
    auto* stream = static_cast<strdrv_stream*>(s.stream);
    strdrv_set_output_buffer(stream, out, kInternalCommandSize);
    strdrv_set_input_text(stream, in);
    s.options = 0;
    int32_t result = 0;
    {
      cDepthScope depth;
      status = parser->process(parser, &result);
    }
    if (status == 0 && reply) {
      const int32_t n =
          std::clamp(strdrv_output_count(stream), int32_t{0}, kInternalCommandSize - 1);
      std::memcpy(reply, out, static_cast<size_t>(n));
      reply[n] = 0;
    }
    // The stream must not keep the buffers that go back to the manager.
    strdrv_set_output_buffer(stream, nullptr, 0);
    strdrv_set_input_buffer(stream, nullptr, 0);
  }
  pxl_free(mm, in);
  pxl_free(mm, out);
  return status;
}

void ExecuteInternalCommand(const char* command, char* reply) {
  cDepthScope depth;
  ExecuteCommandString(command, reply);
}

void ExecuteInternalCommandCommitted(const char* command, char* reply) {
  const sSettingsMark before = MarkSettings();
  ExecuteInternalCommand(command, reply);
  if (CommitPendingSince(before)) CommitSettingChange(0);
}

int32_t InternalExecutionDepth() { return g_depth; }

bool IsRemoteCommandExecuting() { return g_remoteNesting > 0; }

namespace {

// The output side of a nested run: it keeps every byte the parser answers, however long the
// answer grows. The parser ends its responses with a code whose low byte is the newline.
struct sTextSink : pxl_stream {
  std::string* text;
};

constexpr uint32_t kCodeByte = 0xFF;

int32_t SinkPutChar(pxl_stream* s, pxl_code code) {
  static_cast<sTextSink*>(s)->text->push_back(static_cast<char>(code & kCodeByte));
  return 0;
}
int32_t SinkPutBlock(pxl_stream* s, const uint8_t* src, int32_t n) {
  if (src && n > 0) static_cast<sTextSink*>(s)->text->append(reinterpret_cast<const char*>(src), n);
  return 0;
}
pxl_code SinkGetChar(pxl_stream*) { return PXL_CODE_EOF; }
int32_t SinkNothing(pxl_stream*) { return 0; }
int32_t SinkGetBlock(pxl_stream*, uint8_t*, int32_t) { return 0; }
int32_t SinkPutCall(pxl_stream*, pxl_put_call_fn fn, intptr_t user) { return fn ? fn(user) : 0; }
int32_t SinkControl(pxl_stream*, pxl_io_request*) { return 0; }
intptr_t SinkStatus(pxl_stream*, pxl_io_request*) { return 0; }
int32_t SinkBits(pxl_stream*, uint8_t) { return 0; }

const pxl_stream_ops kSinkOps = {
    nullptr,     SinkNothing,  SinkGetChar, SinkNothing, SinkGetBlock, SinkPutChar,
    SinkPutBlock, SinkPutBlock, SinkPutCall, SinkNothing, SinkControl,  SinkStatus,
    SinkBits,    SinkBits,     SinkNothing, SinkBits,    SinkNothing,
};

// The nested run of a setup query, on the GUI thread.
struct sNestedRun {
  sPxlParser* parser;
  strdrv_stream* stream;  // the message
  sTextSink* sink;        // what the parser answers
};

pxl_status RunNested(void* context) {
  auto* run = static_cast<sNestedRun*>(context);
  sPxlParser* p = run->parser;
  auto* reporter = p->scpiHapreporter;
  void* reporterStream = reporter ? reporter->get_component(reporter, "stream") : nullptr;
  pxl_stream* in = p->inStream;
  pxl_stream* out = p->outStream;
  if (reporter) reporter->set_component(reporter, "stream", run->stream);
  p->register_component(p, "inStream", run->stream);
  p->register_component(p, "outStream", run->sink);
  int32_t result = 0;
  const pxl_status status = p->process(p, &result);
  // The session's own streams again (the reporter keeps the status byte in its stream).
  p->register_component(p, "inStream", in);
  p->register_component(p, "outStream", out);
  if (reporter) reporter->set_component(reporter, "stream", reporterStream);
  return status;
}

// Runs `message` through `parser` as an internal execution on the GUI thread, with a private
// string stream in place of the parser's input and a sink in place of its output. What the
// parser answers goes whole into `reply`. Returns the run status.
pxl_status RunThroughParser(sPxlParser* parser, const char* message, std::string* reply) {
  reply->clear();
  std::unique_ptr<pxl_memmgr, void (*)(pxl_memmgr*)> mm(pxl_create_memmgr(0, 0, 0, 0),
                                                        [](pxl_memmgr* m) {
                                                          if (m) m->destroy(m);
                                                        });
  if (!mm) return PXL_ERR_NO_MEMORY;
  strdrv_stream* stream = strdrv_open(mm.get());
  auto* in = static_cast<char*>(pxl_alloc(mm.get(), kInternalCommandSize));
  pxl_status status = PXL_ERR_NO_MEMORY;
  if (stream && in) {
    std::strncpy(in, message, kInternalCommandSize - 2);
    in[kInternalCommandSize - 2] = 0;
    const size_t n = std::strlen(in);
    if (n == 0 || in[n - 1] != '\n') {
      in[n] = '\n';
      in[n + 1] = 0;
    }
    strdrv_set_input_text(stream, in);
    std::string answer;
    sTextSink sink;
    sink.getChar = SinkGetChar;
    sink.ops = &kSinkOps;
    sink.driver = 0;
    sink.text = &answer;
    sNestedRun run{parser, stream, &sink};
    // The units of the nested run must run on the GUI thread, one at a time with all others.
    status = RunWorkOnGuiThread(RunNested, &run, SessionOfParser(parser));
    if (status == 0) *reply = std::move(answer);
  }
  // Released on every path, also after a failed run.
  if (stream) stream->ops->close(stream);
  pxl_free(mm.get(), in);
  return status;
}

}  // namespace

pxl_status OutputSessionParserReply(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  auto* a = static_cast<sSessionReplyArea*>(area);
  if (!out || !a || !a->parser || !a->message) return PXL_ERR_BAD_CALL;
  if (a->prefix && *a->prefix)
    pxl_put_block(out, a->prefix, static_cast<int32_t>(std::strlen(a->prefix)));
  std::string reply;
  const pxl_status status = RunThroughParser(a->parser, a->message, &reply);
  // The whole reply without its last character, the terminator.
  if (status == 0 && reply.size() > 1)
    pxl_put_block(out, reply.data(), static_cast<int32_t>(reply.size() - 1));
  return status;
}

pxl_status ExecuteOnSessionParser(sPxlParser* parser, const char* command, char* reply) {
  if (reply) reply[0] = 0;
  if (!parser || !command || !reply) return PXL_ERR_BAD_CALL;
  std::string answer;
  const pxl_status status = RunThroughParser(parser, command, &answer);
  const size_t n = std::min(answer.size(), static_cast<size_t>(kInternalCommandSize - 1));
  std::memcpy(reply, answer.data(), n);
  reply[n] = 0;
  return status;
}
