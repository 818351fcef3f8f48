#include "remote/remote_if.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "core/registry_values.h"
#include "core/startup_trace.h"
#include "platform/os/crt.h"
#include "platform/os/module.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "remote/command_set.h"
#include "remote/device_clear.h"
#include "remote/enum_keywords.h"
#include "remote/gui_execute.h"
#include "remote/lan/inet_dr.h"
#include "remote/lan_library.h"
#include "remote/lan_loader.h"
#include "remote/lang/pxl_debug.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/pxl_stream.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"

namespace {

// The outside GPIB library and its open function (by ordinal).
constexpr const char* kGpibLibrary = "busnexa";
constexpr WORD kGpibOpenOrdinal = 10;
constexpr int32_t kGpibOpenFailed = -3;
// The status codes the GPIB stream returns for success and the message-exchange conditions.
struct sStreamStatusCodes {
  int32_t size;
  int16_t codes[5];
};
using gpib_open_fn = pxl_stream* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, pxl_memmgr*,
                                     int32_t, int32_t, int32_t, int32_t, int32_t*,
                                     sStreamStatusCodes*);
constexpr int32_t kGpibArgBuffer = 128;
constexpr int32_t kGpibArgQueue = 256;

// The debug reporter of every session: wrapping mode 1, lines of 1024 characters, 10 lines.
constexpr int32_t kDebugWrapping = 1;
constexpr int32_t kDebugLineSize = 1024;
constexpr int32_t kDebugLines = 10;
// The arguments of the LAN library's open (first open and reopen).
constexpr int32_t kLanArg6 = 256;
constexpr int32_t kLanArg7First = 32767;
constexpr int32_t kLanArg7Reopen = 256;
constexpr int32_t kLanArg8 = 16;
constexpr int16_t kLanReopenKvibLU = 7;

// Windows versions whose I/O library keeps its base folder in the registry.
constexpr int32_t kWin2000 = 5;
constexpr int32_t kWinXp = 6;
constexpr const char* kIoLibraryKey = "SOFTWARE\\Corvane\\IO Libraries\\CurrentVersion";
constexpr const char* kIoLibraryDefaultBase = "C:\\Program Files\\Corvane\\IO Libraries";
constexpr const char* kLanServerProgram = "\\bin\\tiolland.exe";

sRemoteSession g_sessions[kRemoteSessionCount] = {{kGpibSession}, {kLanSession}, {kInternalSession}};
sRemoteInterfaceSettings g_settings;
sStreamStatusCodes g_statusCodes;
pxl_memmgr* g_memmgr = nullptr;
sPxlLanguage* g_language = nullptr;
sPxlTeeReporter* g_tee = nullptr;
pxl_stream* g_debugReporters[kRemoteSessionCount + 1] = {};
std::atomic<pxl_stream*> g_currentDebug{nullptr};
int32_t g_openStatus = 0;

std::atomic<int32_t> g_restart[2] = {0, 0};
std::atomic<int32_t> g_shutdown{0};
std::thread g_threads[2];
std::atomic<int32_t> g_exitCodes[2] = {-1, -1};
std::mutex g_endLock;
std::condition_variable g_ended;
bool g_gpibEnded = false;
// Held while a session's stream is closed or replaced (on its thread) and while another thread
// sends it a request, so that no request reaches a closed stream.
std::mutex g_streamLock;

void CloseStream(sRemoteSession& s) {
  std::lock_guard<std::mutex> hold(g_streamLock);
  if (s.stream) {
    s.stream->ops->close(s.stream);
    s.stream = nullptr;
  }
}

// Ends the blocked reads of the GPIB and LAN sessions.
void TerminateInput() {
  std::lock_guard<std::mutex> hold(g_streamLock);
  for (int32_t id : {kLanSession, kGpibSession}) {
    pxl_stream* stream = g_sessions[id].stream;
    if (stream) pxl_stream_control(stream, ioc_eof_terminate);
  }
}

pxl_status OnMessageStatus(sPxlOpInfo*, pxl_status status, intptr_t user) {
  sRemoteSession& s = RemoteSession(static_cast<int32_t>(user));
  g_currentDebug = s.debug;
  s.ring[s.ringIndex] = status;
  if (++s.ringIndex >= kMessageStatusRing) {
    s.ringIndex = 0;
    ++s.ringWraps;
  }
  return 0;
}

// The device-clear hook of the GPIB and LAN streams: ends long operations.
void OnDeviceClearRequest(intptr_t) { RunDeviceClearCallbacks(); }
// Service-request changes need nothing of the application.
void OnServiceRequestChange(int32_t, intptr_t) {}

sPxlReporter* CreateRemoteReporter() {
  sPxlReporter* r = pxl_create_reporter(g_memmgr, pxl_standard_reporter_config());
  if (r) r->set_notify(r, "errorNotify", reinterpret_cast<pxl_fn>(OnRemoteError), 0);
  return r;
}

void SetStreamHooks(pxl_stream* stream) {
  auto* d = static_cast<pxl_driver_stream*>(stream);
  d->registerFunction(d, "DCASNotify", reinterpret_cast<pxl_fn>(OnDeviceClearRequest), 0);
  d->registerFunction(d, "SRQCNotify", reinterpret_cast<pxl_fn>(OnServiceRequestChange), 0);
}

// The debug reporter over the session's stream, joined to its parser and evaluator. -1 when it
// cannot be made.
int32_t AttachDebugReporter(sRemoteSession& s) {
  s.debug = pxl_create_debug_reporter(g_memmgr, s.stream, kDebugWrapping, kDebugLineSize,
                                      kDebugLines);
  if (!s.debug) return -1;
  sPxlDebugState* d = pxl_debug_state(s.debug);
  d->register_component(s.debug, "hapreporter", s.reporter);
  d->set_mode(s.debug, PXL_TRACE_OFF);
  sPxlParser* p = s.parser.load();
  p->register_component(p, "scpiDebug", s.debug);
  p->register_component(p, "inStream", s.debug);
  p->register_component(p, "outStream", s.debug);
  s.evaluator->set_component(s.evaluator, "scpiDebug", s.debug);
  g_debugReporters[s.id] = s.debug;
  return 0;
}

// Reporter, parser, components and debug reporter of a session whose evaluator and stream exist.
int32_t BuildSession(sRemoteSession& s, sPxlLanguage* language) {
  s.reporter = CreateRemoteReporter();
  if (!s.reporter) return -1;
  s.reporter->set_component(s.reporter, "stream", s.stream);
  sPxlParser* p = pxl_create_parser(g_memmgr, kParserBufferSize);
  if (!p) return -1;
  p->register_component(p, "semeval", s.evaluator);
  p->register_component(p, "hapreporter", static_cast<sPxlReporterBase*>(s.reporter));
  p->register_component(p, "scpiHapreporter", s.reporter);
  p->register_component(p, "languageHandle", language);
  p->register_notify(p, "PMTNotify", reinterpret_cast<pxl_fn>(OnMessageStatus), s.id);
  pxl_set_execute_step(p, ExecuteOnGuiThread);
  s.evaluator->set_component(s.evaluator, "istate", nullptr);
  s.evaluator->set_component(s.evaluator, "hapreporter", s.reporter);
  s.evaluator->set_component(s.evaluator, "scpi", p);
  s.reply.reset(new char[kReplyBufferSize]());
  s.replyPos = 0;
  s.ringIndex = 0;
  s.ringWraps = 0;
  s.options = 0;
  s.completion = plat::Event::Create(false, false);
  s.parser = p;
  if (AttachDebugReporter(s) != 0) {
    // A session without its debug reporter has no input: it does not exist.
    s.parser = nullptr;
    p->destroy(p);
    return -1;
  }
  return 0;
}

void CloseDebugAndStream(sRemoteSession& s) {
  if (s.debug) {
    pxl_debug_state(s.debug)->close(s.debug);
    g_debugReporters[s.id] = nullptr;
    if (g_currentDebug == s.debug) g_currentDebug = nullptr;
    s.debug = nullptr;
  }
  CloseStream(s);
}

// Releases what exists of a session: debug reporter, parser, reporter, stream, evaluator.
void TearDownSession(sRemoteSession& s) {
  if (s.debug) {
    pxl_debug_state(s.debug)->close(s.debug);
    g_debugReporters[s.id] = nullptr;
    if (g_currentDebug == s.debug) g_currentDebug = nullptr;
    s.debug = nullptr;
  }
  sPxlParser* p = s.parser.exchange(nullptr);
  if (p) p->destroy(p);
  if (s.reporter) {
    cRemoteReportHold hold;
    if (g_tee) g_tee->set_slot(g_tee, s.id, nullptr);
    s.reporter->destroy(s.reporter);
    s.reporter = nullptr;
  }
  CloseStream(s);
  if (s.evaluator) {
    s.evaluator->destroy(s.evaluator);
    s.evaluator = nullptr;
  }
  if (s.language) {
    s.language->destroy(s.language);
    s.language = nullptr;
  }
  s.reply.reset();
  s.replyPos = 0;
}

void ReleaseSharedObjects() {
  if (g_tee) {
    cRemoteReportHold hold;
    g_tee->destroy(g_tee);
    g_tee = nullptr;
  }
  if (g_language) {
    g_language->destroy(g_language);
    g_language = nullptr;
  }
  if (g_memmgr) {
    g_memmgr->destroy(g_memmgr);
    g_memmgr = nullptr;
  }
}

pxl_stream* OpenGpibStream() {
  plat::HMODULE module = plat::LoadLibrary(kGpibLibrary);
  if (!module) return nullptr;
  auto open = reinterpret_cast<gpib_open_fn>(plat::GetProcAddress(module, kGpibOpenOrdinal));
  pxl_stream* s = nullptr;
  if (open) {
    s = open(0, g_GpibDefaultAddress.load(), kGpibArgBuffer, kGpibArgQueue, 0, g_memmgr, 0, 1, 1,
             1, &g_openStatus, &g_statusCodes);
  }
  if (s && g_openStatus == kGpibOpenFailed) {
    s->ops->close(s);
    s = nullptr;
  }
  if (!s) plat::FreeLibrary(module);
  return s;
}

pxl_stream* OpenLanStream(bool reopen) {
  const sRemoteInterfaceSettings& c = g_settings;
  return telsock_loadLanDriver(
      c.instName.c_str(), static_cast<int32_t>(c.instLU), c.kvibName.c_str(),
      static_cast<int32_t>(reopen ? c.kvibLU : c.lu),
      reopen ? kLanReopenKvibLU : static_cast<int16_t>(c.kvibLU), kLanArg6,
      reopen ? kLanArg7Reopen : kLanArg7First, kLanArg8, g_memmgr, 0, 0, &g_openStatus);
}

int32_t ReopenStream(sRemoteSession& s, pxl_stream* stream) {
  if (!stream) return -1;
  {
    std::lock_guard<std::mutex> hold(g_streamLock);
    s.stream = stream;
  }
  s.reporter->set_component(s.reporter, "stream", stream);
  SetStreamHooks(stream);
  return AttachDebugReporter(s);
}

void SignalEnded(int32_t index) {
  std::lock_guard<std::mutex> hold(g_endLock);
  if (index == kGpibSession) g_gpibEnded = true;
  g_ended.notify_all();
}

// The procedure of the GPIB and LAN threads.
int32_t SessionThread(eRemoteSessionId id) {
  sRemoteSession& s = RemoteSession(id);
  // A LAN session that never opened leaves the internal session and the shared objects to the
  // shutdown: the internal session keeps serving without it.
  const bool opened = s.parser.load() != nullptr;
  for (;;) {
    sPxlParser* p = s.parser.load();
    // A shutdown asked for while the stream was being replaced did not reach the new one.
    if (!p || g_shutdown) break;
    s.options = 0;
    int32_t result = 0;
    if (p->process(p, &result) != 0) return 1;
    if (g_restart[id].exchange(0)) {
      CloseDebugAndStream(s);
      if (id == kGpibSession)
        ReopenGpibStream();
      else
        ReopenLanStream();
    } else if (g_shutdown) {
      break;
    } else if (s.stream) {
      // The run ended with its input (a client left): the next run starts on fresh input.
      pxl_stream_control(s.stream, ioc_clear_input);
    }
  }
  TearDownSession(s);
  if (id == kLanSession && opened) {
    // The shared objects go last: after the GPIB session is gone.
    {
      std::unique_lock<std::mutex> hold(g_endLock);
      g_ended.wait(hold, [] { return g_gpibEnded; });
    }
    TearDownSession(RemoteSession(kInternalSession));
    ReleaseSharedObjects();
  }
  return 0;
}

void RunThread(eRemoteSessionId id, const char* name) {
  plat::SetCurrentThreadName(name);
  // Replies write numbers in the "C" locale whatever the process locale is.
  plat::crt::InitThreadRuntime();
  int32_t code = SessionThread(id);
  g_exitCodes[id] = code;
  SignalEnded(id);
}

}  // namespace

sRemoteSession& RemoteSession(int32_t id) { return g_sessions[id]; }

sRemoteSession* SessionOfParser(const sPxlParser* parser) {
  if (!parser) return nullptr;
  for (sRemoteSession& s : g_sessions)
    if (s.parser.load() == parser) return &s;
  return nullptr;
}

pxl_memmgr* RemoteMemoryManager() { return g_memmgr; }
sPxlTeeReporter* RemoteTeeReporter() { return g_tee; }

sRemoteInterfaceSettings ReadRemoteInterfaceSettings() {
  sRemoteInterfaceSettings c;
  std::string base = kIoLibraryDefaultBase;
  const int32_t version = GetWindowsVersion();
  if (version == kWin2000 || version == kWinXp) ReadOrCreateRegistryString(base, kIoLibraryKey, "BaseDir");
  c.tiollandProgram = base + kLanServerProgram;
  auto text = [](std::string& value, const char* name) {
    char buffer[kRemoteTextSize] = {};
    value.copy(buffer, kRemoteTextSize - 1);
    ReadOrCreateRegistryText(buffer, sizeof buffer, kRemoteInterfaceKey, name);
    value = buffer;
  };
  auto word = [](uint32_t& value, const char* name) {
    DWORD v = value;
    ReadOrCreateRegistryDword(v, kRemoteInterfaceKey, name);
    value = v;
  };
  text(c.kvibName, "kvibName");
  text(c.instName, "instName");
  text(c.tiollandProgram, "tiollandProgram");
  word(c.kvibLU, "kvibLU");
  word(c.instLU, "instLU");
  word(c.ioBaseAddress, "ioBaseAddress");
  word(c.irqNumber, "irqNumber");
  word(c.lu, "LU");
  return c;
}

const sRemoteInterfaceSettings& RemoteInterfaceSettings() { return g_settings; }

void InitRemoteEnumTables() {
  TraceStartupCall("InitRemoteEnumTables");
  ResetRemoteEnumKeywords();
}

void InitRemoteStatusModel() {
  TraceStartupCall("InitRemoteStatusModel");
  InitRemoteSupport();
}

int32_t OpenGpibSession() {
  sRemoteSession& s = RemoteSession(kGpibSession);
  s.evaluator = se_create(g_memmgr, RemoteSemevalConfig());
  if (!s.evaluator) return -1;
  s.stream = OpenGpibStream();
  if (!s.stream) return -1;
  if (BuildSession(s, g_language) != 0) return -1;
  SetStreamHooks(s.stream);
  return 0;
}

int32_t OpenLanSession() {
  sRemoteSession& s = RemoteSession(kLanSession);
  s.evaluator = se_create(g_memmgr, RemoteSemevalConfig());
  if (!s.evaluator) return -1;
  // The LAN server program of the outside library is not needed: the library serves the
  // connections itself.
  s.stream = OpenLanStream(false);
  if (!s.stream) {
    // No server could start (its port is taken or not allowed): the instrument runs without its
    // LAN session, and the screen says why, as the error output did.
    if (g_openStatus == kLanLibraryNoServer)
      ShowRemoteInterfaceFailure(telsock_lastStartMessage().c_str());
    return -1;
  }
  SetStreamHooks(s.stream);
  return BuildSession(s, g_language);
}

int32_t OpenInternalSession() {
  sRemoteSession& s = RemoteSession(kInternalSession);
  s.evaluator = se_create(g_memmgr, RemoteSemevalConfig());
  if (!s.evaluator) return -1;
  s.stream = strdrv_open(g_memmgr);
  if (!s.stream) return -1;
  s.language = pxl_create_language(g_memmgr, RemoteMainLanguage(), RemoteCommonLanguage());
  if (!s.language) return -1;
  return BuildSession(s, s.language);
}

int32_t InitRemoteInterface() {
  TraceStartupCall("InitRemoteInterface");
  g_statusCodes = {14, {0, -14, -13, -12, -56}};
  g_settings = ReadRemoteInterfaceSettings();
  g_shutdown = 0;
  g_restart[0] = g_restart[1] = 0;
  AcceptRemoteUnits();
  g_memmgr = pxl_create_memmgr(0, 0, 0, 0);
  if (!g_memmgr) return -1;
  g_language = pxl_create_language(g_memmgr, RemoteMainLanguage(), RemoteCommonLanguage());
  int32_t failed = 0;
  if (!g_language || OpenGpibSession() != 0) ++failed;
  if (!g_language || OpenLanSession() != 0) ++failed;
  if (OpenInternalSession() != 0) ++failed;
  if (failed == kRemoteSessionCount) return -1;
  g_tee = pxl_create_tee_reporter(g_memmgr, kRemoteSessionCount);
  if (g_tee) {
    for (sRemoteSession& s : g_sessions)
      g_tee->set_slot(g_tee, s.id, s.parser.load() ? s.reporter : nullptr);
  }
  return 0;
}

void StartRemoteThreads() {
  TraceStartupCall("StartRemoteThreads");
  {
    std::lock_guard<std::mutex> hold(g_endLock);
    g_gpibEnded = false;
  }
  g_exitCodes[0] = g_exitCodes[1] = -1;
  g_threads[kGpibSession] = std::thread(RunThread, kGpibSession, "kvibRemoteThread");
  g_threads[kLanSession] = std::thread(RunThread, kLanSession, "inetRemoteThread");
}

void ShutdownRemoteInterface() {
  TraceStartupCall("ShutdownRemoteInterface");
  g_shutdown = 1;
  // A session thread may be waiting for this thread, the GUI thread, to run its command, and the
  // GUI thread runs none any more: what was handed over and every later hand-over is refused, so
  // that the threads see the end of their input and end.
  RefuseRemoteUnits();
  TerminateInput();
  for (std::thread& t : g_threads)
    if (t.joinable()) t.join();
  // What no thread released (a session whose parser failed, or the internal session and the
  // shared objects when the LAN session never opened).
  for (sRemoteSession& s : g_sessions) TearDownSession(s);
  ReleaseSharedObjects();
}

void RequestRemoteRestart(int32_t flag) {
  if (flag)
    g_restart[0] = g_restart[1] = 1;
  else
    g_shutdown = 1;
  TerminateInput();
}

int32_t ReopenGpibStream() { return ReopenStream(RemoteSession(kGpibSession), OpenGpibStream()); }

int32_t ReopenLanStream() { return ReopenStream(RemoteSession(kLanSession), OpenLanStream(true)); }

int32_t RemoteThreadExitCode(int32_t session) {
  return session >= 0 && session < 2 ? g_exitCodes[session].load() : -1;
}

pxl_stream* RemoteLanStream() {
  std::lock_guard<std::mutex> hold(g_streamLock);
  return RemoteSession(kLanSession).stream;
}

int32_t RemoteOpenStatus() { return g_openStatus; }
