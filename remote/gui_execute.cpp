#include "remote/gui_execute.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "core/system_action.h"
#include "core/user_messages.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_stream.h"
#include "remote/remote_session.h"
#include "settings/settings_bracket.h"

namespace {

// What a session thread hands over with its unit; it lives on that thread's stack until the GUI
// thread has signalled `done`.
struct sHandOver {
  uint8_t endOfMessage;
  int16_t result;
  std::shared_ptr<plat::Event> done;
  // Work other than a parsed unit (the nested run of a setup query), run as an internal
  // execution.
  pxl_status (*work)(void* context) = nullptr;
  void* context = nullptr;
};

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

pxl_status ExecuteOnGuiThread(sPxlOpInfo* unit, uint8_t endOfMessage) {
  if (t_depth > 0) return DispatchParsedUnit(unit, endOfMessage);
  sRemoteSession* session = unit ? SessionOfParser(unit->parser) : nullptr;
  // A session thread waits on its own event; a parser of no session gets one for this unit.
  std::shared_ptr<plat::Event> done = session && session->completion
                                          ? session->completion
                                          : plat::Event::Create(false, false);
  sHandOver record{endOfMessage, 0, done};
  HWND view = GetSystemActionWindow();
  if (!view || !ui::PostMessage(view, kRemoteUnitMessage, reinterpret_cast<WPARAM>(unit),
                                reinterpret_cast<LPARAM>(&record)))
    return PXL_ERR_BAD_CALL;
  plat::WaitFor(done, INFINITE);
  return record.result;
}

LRESULT RunRemoteUnit(WPARAM unit, LPARAM handOver) {
  auto* record = reinterpret_cast<sHandOver*>(handOver);
  if (!record) return 0;
  ++g_remoteNesting;
  if (g_depth == 0) ShowUserMessage(0);
  if (record->work) {
    cDepthScope depth;
    record->result = record->work(record->context);
  } else {
    record->result =
        DispatchParsedUnit(reinterpret_cast<sPxlOpInfo*>(unit), record->endOfMessage);
  }
  CommitSettingChange(0);
  // The record belongs to the waiting thread: it may be gone once the event is set.
  std::shared_ptr<plat::Event> done = record->done;
  --g_remoteNesting;
  done->Set();
  return 0;
}

void ServePendingRemoteUnits() {
  MSG msg;
  while (ui::PeekMessage(&msg, HWND(), kRemoteUnitMessage, kRemoteUnitMessage, PM_REMOVE))
    RunRemoteUnit(msg.wParam, msg.lParam);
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

int32_t InternalExecutionDepth() { return g_depth; }

bool IsRemoteCommandExecuting() { return g_remoteNesting > 0; }

namespace {

// The nested run of a setup query, on the GUI thread.
struct sNestedRun {
  sPxlParser* parser;
  strdrv_stream* stream;
  int32_t outputLength = 0;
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
  p->register_component(p, "outStream", run->stream);
  int32_t result = 0;
  const pxl_status status = p->process(p, &result);
  run->outputLength = strdrv_output_count(run->stream);
  // The session's own streams again (the reporter keeps the status byte in its stream).
  p->register_component(p, "inStream", in);
  p->register_component(p, "outStream", out);
  if (reporter) reporter->set_component(reporter, "stream", reporterStream);
  return status;
}

// Runs `message` through `parser` as an internal execution on the GUI thread, with a private
// string stream in place of the parser's streams. What the parser answers (at most 1023
// characters) is copied into `reply` (kInternalCommandSize bytes, terminated) and its length
// into `*length`. Returns the run status.
pxl_status RunThroughParser(sPxlParser* parser, const char* message, char* reply,
                            int32_t* length) {
  *length = 0;
  reply[0] = 0;
  std::unique_ptr<pxl_memmgr, void (*)(pxl_memmgr*)> mm(pxl_create_memmgr(0, 0, 0, 0),
                                                        [](pxl_memmgr* m) {
                                                          if (m) m->destroy(m);
                                                        });
  if (!mm) return PXL_ERR_NO_MEMORY;
  strdrv_stream* stream = strdrv_open(mm.get());
  auto* in = static_cast<char*>(pxl_alloc(mm.get(), kInternalCommandSize));
  auto* out = static_cast<char*>(pxl_alloc(mm.get(), kInternalCommandSize));
  pxl_status status = PXL_ERR_NO_MEMORY;
  if (stream && in && out) {
    std::strncpy(in, message, kInternalCommandSize - 2);
    in[kInternalCommandSize - 2] = 0;
    const size_t n = std::strlen(in);
    if (n == 0 || in[n - 1] != '\n') {
      in[n] = '\n';
      in[n + 1] = 0;
    }
    strdrv_set_output_buffer(stream, out, kInternalCommandSize);
    strdrv_set_input_text(stream, in);
    sNestedRun run{parser, stream};
    if (t_depth > 0) {
      // Already an internal execution on this thread: the GUI thread itself.
      status = RunNested(&run);
    } else {
      // The units of the nested run must run on the GUI thread, one at a time with all others.
      sHandOver record{0, 0, plat::Event::Create(false, false), RunNested, &run};
      HWND view = GetSystemActionWindow();
      if (view && ui::PostMessage(view, kRemoteUnitMessage, 0, reinterpret_cast<LPARAM>(&record))) {
        plat::WaitFor(record.done, INFINITE);
        status = record.result;
      } else {
        status = PXL_ERR_BAD_CALL;
      }
    }
    if (status == 0) {
      *length = std::clamp(run.outputLength, int32_t{0}, kInternalCommandSize - 1);
      std::memcpy(reply, out, static_cast<size_t>(*length));
      reply[*length] = 0;
    }
  }
  // Released on every path, also after a failed run.
  if (stream) stream->ops->close(stream);
  pxl_free(mm.get(), in);
  pxl_free(mm.get(), out);
  return status;
}

}  // namespace

pxl_status OutputSessionParserReply(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  auto* a = static_cast<sSessionReplyArea*>(area);
  if (!out || !a || !a->parser || !a->message) return PXL_ERR_BAD_CALL;
  if (a->prefix && *a->prefix)
    pxl_put_block(out, a->prefix, static_cast<int32_t>(std::strlen(a->prefix)));
  char reply[kInternalCommandSize];
  int32_t length = 0;
  const pxl_status status = RunThroughParser(a->parser, a->message, reply, &length);
  // The reply without its last character, the terminator.
  if (status == 0 && length > 1) pxl_put_block(out, reply, length - 1);
  return status;
}

pxl_status ExecuteOnSessionParser(sPxlParser* parser, const char* command, char* reply) {
  if (reply) reply[0] = 0;
  if (!parser || !command || !reply) return PXL_ERR_BAD_CALL;
  int32_t length = 0;
  return RunThroughParser(parser, command, reply, &length);
}
