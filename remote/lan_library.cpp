#include "remote/lan_library.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/module.h"
#include "remote/lan/inet_dr.h"
#include "remote/lan_loader.h"

namespace {

struct sHook {
  pxl_fn fn;
  intptr_t user;
};

// The hook the session registers for a device clear.
constexpr const char* kDeviceClearHook = "DCASNotify";

struct sLanLibraryStream : sLanDriverHandle {
  pxl_memmgr* memmgr = nullptr;
  sInetServers servers;
  // Held while the connection being served changes and while another thread reaches it.
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<sInetDriverHandle*> waiting;
  // Written under the lock, only by the reading thread; that thread reads it without the lock.
  sInetDriverHandle* current = nullptr;
  // The same for the connections' input threads, which must not take the lock: a disconnect
  // notification runs while its driver action holds off the requests made under the lock.
  std::atomic<sInetDriverHandle*> served{nullptr};
  std::atomic<inet_dcas_fn> clearHook{nullptr};
  std::atomic<intptr_t> clearUser{0};
  bool terminated = false;
  // The connection served last has ended: reads give end of input until the reader clears the
  // input (at the end of its run), so that the next connection starts with a new run.
  bool ended = false;
  uint8_t statusByte = 0;
  uint8_t enable = 0;
  std::map<std::string, sHook> functions;
  std::map<std::string, void*> handles;
};

extern const pxl_stream_ops kLibraryOps;

sLanLibraryStream* Self(pxl_stream* s) { return static_cast<sLanLibraryStream*>(s); }

void CloseConnection(sInetDriverHandle* h) {
  if (h) h->ops->close(h);
}

// The client has gone (it closed or reset its connection).
bool Departed(const sInetDriverHandle* h) {
  return h->disconnected.load(std::memory_order_relaxed) || (h->state.load() & ST_DISCONNECTED);
}

// Gives a connection the state the session has set up on the stream.
void Adopt(sLanLibraryStream* s, sInetDriverHandle* h) {
  for (const auto& [name, hook] : s->functions)
    h->registerFunction(h, name.c_str(), hook.fn, hook.user);
  for (const auto& [name, value] : s->handles) h->registerHandle(h, name.c_str(), value);
  h->ops->spollEnSet(h, s->enable);
  h->ops->spollClear(h, static_cast<uint8_t>(~s->statusByte));
  if (s->statusByte) h->ops->spollSet(h, s->statusByte);
}

// The connection to read from, waiting for one; null once the stream is terminated.
sInetDriverHandle* Serve(sLanLibraryStream* s) {
  if (s->current) return s->current;
  std::unique_lock<std::mutex> hold(s->lock);
  s->arrived.wait(hold, [s] { return s->terminated || !s->waiting.empty(); });
  if (s->terminated) return nullptr;
  // A client that left while it waited is served all the same: the commands it sent before it
  // left run, in order (its queries are skipped); its input then ends and the next read goes to
  // the next connection.
  sInetDriverHandle* next = s->waiting.front();
  s->waiting.pop_front();
  Adopt(s, next);
  s->current = next;
  s->served = next;
  return next;
}

// The connection being served has ended: after this run the next read goes to the next one.
void Drop(sLanLibraryStream* s) {
  sInetDriverHandle* h = nullptr;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    h = s->current;
    s->current = nullptr;
    s->served = nullptr;
    s->ended = true;
  }
  CloseConnection(h);
}

pxl_code LibGetChar(pxl_stream* stream) {
  sLanLibraryStream* s = Self(stream);
  {
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->ended) return PXL_CODE_EOF;
  }
  sInetDriverHandle* h = Serve(s);
  if (!h) return PXL_CODE_EOF;
  // A departed client's input is read to its end (the connection gives what it holds, then the
  // end of input): every command it sent before it left runs; the session skips its queries.
  pxl_code c = h->getChar(h);
  if (c == h->eofCode) {
    bool terminated;
    {
      std::lock_guard<std::mutex> hold(s->lock);
      terminated = s->terminated;
    }
    // A terminated read leaves the connection to the close; otherwise the connection has ended
    // (the client left) and the next read serves the next one.
    if (!terminated) Drop(s);
    return PXL_CODE_EOF;
  }
  return c;
}

int32_t LibUngetChar(pxl_stream* stream) {
  sInetDriverHandle* h = Self(stream)->current;
  return h ? h->ops->ungetChar(h) : 0;
}

int32_t LibGetBlock(pxl_stream* stream, uint8_t* dest, int32_t n) {
  sInetDriverHandle* h = Self(stream)->current;
  return h ? h->ops->getBlock(h, dest, n) : 0;
}

// The connection replies go to: none while no connection is served, and none once its client
// has gone. A departed client's replies are dropped quietly (the session skips its queries once
// it sees the departure; one already running may still write): nobody reads them, and a write
// that failed would leave an error for the next client.
sInetDriverHandle* ReplyConnection(pxl_stream* stream) {
  sInetDriverHandle* h = Self(stream)->current;
  return h && !Departed(h) ? h : nullptr;
}

int32_t LibPutChar(pxl_stream* stream, pxl_code code) {
  sInetDriverHandle* h = ReplyConnection(stream);
  return h ? h->ops->putChar(h, code) : 0;
}

int32_t LibPutBlock(pxl_stream* stream, const uint8_t* src, int32_t n) {
  sInetDriverHandle* h = ReplyConnection(stream);
  return h ? h->ops->putBlock(h, src, n) : 0;
}

int32_t LibPutBlockUnbuff(pxl_stream* stream, const uint8_t* src, int32_t n) {
  sInetDriverHandle* h = ReplyConnection(stream);
  return h ? h->ops->putBlockUnbuff(h, src, n) : 0;
}

int32_t LibPutCall(pxl_stream* stream, pxl_put_call_fn fn, intptr_t user) {
  sInetDriverHandle* h = Self(stream)->current;
  return h ? h->ops->putCall(h, fn, user) : 0;
}

int32_t LibPutWait(pxl_stream* stream) {
  sInetDriverHandle* h = ReplyConnection(stream);
  return h ? h->ops->putWait(h) : 0;
}

// Control and status requests may come from any thread (the end-of-input request comes from the
// thread that shuts the session down).
int32_t LibControl(pxl_stream* stream, pxl_io_request* request) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  if (request && request->code == ioc_eof_terminate) {
    s->terminated = true;
    s->arrived.notify_all();
  }
  if (request && request->code == ioc_clear_input && s->ended) {
    s->ended = false;
    return 0;
  }
  return s->current ? s->current->ops->control(s->current, request) : 0;
}

intptr_t LibStatus(pxl_stream* stream, pxl_io_request* request) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  return s->current ? s->current->ops->status(s->current, request) : 0;
}

int32_t LibSpollSet(pxl_stream* stream, uint8_t bits) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  s->statusByte |= static_cast<uint8_t>(bits & ~kStatusRQS);
  return s->current ? s->current->ops->spollSet(s->current, bits) : 0;
}

int32_t LibSpollClear(pxl_stream* stream, uint8_t bits) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  s->statusByte &= static_cast<uint8_t>(~bits);
  return s->current ? s->current->ops->spollClear(s->current, bits) : 0;
}

int32_t LibSpollRead(pxl_stream* stream) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->current) return s->current->ops->spollRead(s->current);
  return s->statusByte | ((s->statusByte & s->enable) ? kStatusRQS : 0);
}

int32_t LibSpollEnSet(pxl_stream* stream, uint8_t mask) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  s->enable = static_cast<uint8_t>(mask & ~kStatusRQS);
  return s->current ? s->current->ops->spollEnSet(s->current, mask) : 0;
}

int32_t LibSpollEnRead(pxl_stream* stream) {
  sLanLibraryStream* s = Self(stream);
  std::lock_guard<std::mutex> hold(s->lock);
  return s->enable;
}

int32_t LibRegisterHandle(pxl_driver_stream* stream, const char* name, void* value) {
  sLanLibraryStream* s = Self(stream);
  if (!name) return -INET_ERR_PARAMETER;
  std::lock_guard<std::mutex> hold(s->lock);
  s->handles[name] = value;
  return s->current ? s->current->registerHandle(s->current, name, value) : 0;
}

void* LibGetHandle(pxl_driver_stream* stream, const char* name) {
  sLanLibraryStream* s = Self(stream);
  if (!name) return nullptr;
  std::lock_guard<std::mutex> hold(s->lock);
  auto it = s->handles.find(name);
  return it == s->handles.end() ? nullptr : it->second;
}

int32_t LibRegisterFunction(pxl_driver_stream* stream, const char* name, pxl_fn fn,
                            intptr_t user) {
  sLanLibraryStream* s = Self(stream);
  if (!name) return -INET_ERR_PARAMETER;
  std::lock_guard<std::mutex> hold(s->lock);
  s->functions[name] = {fn, user};
  if (std::strcmp(name, kDeviceClearHook) == 0) {
    s->clearUser = user;
    s->clearHook = reinterpret_cast<inet_dcas_fn>(fn);
  }
  return s->current ? s->current->registerFunction(s->current, name, fn, user) : 0;
}

pxl_fn LibGetFunction(pxl_driver_stream* stream, const char* name, intptr_t* user) {
  sLanLibraryStream* s = Self(stream);
  if (!name) return nullptr;
  std::lock_guard<std::mutex> hold(s->lock);
  auto it = s->functions.find(name);
  if (it == s->functions.end()) return nullptr;
  if (user) *user = it->second.user;
  return it->second.fn;
}

int32_t LibClose(pxl_stream* stream) {
  sLanLibraryStream* s = Self(stream);
  // No connection arrives once the servers have stopped.
  if (s->servers.telnet) telsock_stopServer(s->servers.telnet);
  if (s->servers.sockets) telsock_stopServer(s->servers.sockets);
  std::vector<sInetDriverHandle*> open;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->terminated = true;
    s->arrived.notify_all();
    if (s->current) open.push_back(s->current);
    s->current = nullptr;
    s->served = nullptr;
    open.insert(open.end(), s->waiting.begin(), s->waiting.end());
    s->waiting.clear();
  }
  for (sInetDriverHandle* h : open) CloseConnection(h);
  if (s->module) plat::FreeLibrary(s->module);
  delete s;
  return 0;
}

// The client being served has gone: a command of its that waits (a measurement for its record)
// is ended as a device clear ends it, so that the next client does not wait for a reply nobody
// reads.
void OnServedClientDeparted(sLanLibraryStream* s, sInetDriverHandle* h) {
  if (h != s->served.load()) return;
  if (inet_dcas_fn clear = s->clearHook.load()) clear(s->clearUser.load());
}

int32_t OnConnection(sInetDriverHandle* h, int32_t connected, intptr_t user) {
  auto* s = reinterpret_cast<sLanLibraryStream*>(user);
  if (!connected) {
    OnServedClientDeparted(s, h);
    return 0;
  }
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->terminated || static_cast<int32_t>(s->waiting.size()) >= kLanLibraryMaxWaiting) return 1;
  s->waiting.push_back(h);
  s->arrived.notify_all();
  return 0;
}

const pxl_stream_ops kLibraryOps = {
    nullptr,       LibClose,      LibGetChar,  LibUngetChar,  LibGetBlock,    LibPutChar,
    LibPutBlock,   LibPutBlockUnbuff, LibPutCall, LibPutWait, LibControl,     LibStatus,
    LibSpollSet,   LibSpollClear, LibSpollRead, LibSpollEnSet, LibSpollEnRead,
};

sLanDriverHandle* OpenLibraryStream(const char*, int32_t, const char*, int32_t, int16_t, int32_t,
                                    int32_t, int32_t, pxl_memmgr* memmgr, int32_t, int32_t,
                                    int32_t* status) {
  auto* s = new sLanLibraryStream;
  s->getChar = LibGetChar;
  s->ops = &kLibraryOps;
  s->driver = 0;
  s->registerHandle = LibRegisterHandle;
  s->getHandle = LibGetHandle;
  s->registerFunction = LibRegisterFunction;
  s->getFunction = LibGetFunction;
  s->memmgr = memmgr;
  s->module = nullptr;
  s->servers = telsock_startConfiguredServers(memmgr, OnConnection, reinterpret_cast<intptr_t>(s),
                                              nullptr);
  if (!s->servers.telnet && !s->servers.sockets) {
    if (status) *status = kLanLibraryNoServer;
    delete s;
    return nullptr;
  }
  if (status) *status = 0;
  return s;
}

}  // namespace

void RegisterLanDriverLibrary() {
  plat::module::Register(kLanDriverLibrary,
                         {{kLanDriverEntry, 0, reinterpret_cast<plat::FARPROC>(OpenLibraryStream)}});
}

void UnregisterLanDriverLibrary() { plat::module::Unregister(kLanDriverLibrary); }

int32_t LanLibraryServerPort(const pxl_stream* stream, bool telnet) {
  if (!stream || stream->ops != &kLibraryOps) return 0;
  auto* s = static_cast<const sLanLibraryStream*>(stream);
  sInetServer* server = telnet ? s->servers.telnet : s->servers.sockets;
  return server ? telsock_serverPort(server) : 0;
}

bool LanLibraryClientDeparted(pxl_stream* stream) {
  if (!stream || stream->ops != &kLibraryOps) return false;
  sLanLibraryStream* s = Self(stream);
  // Under the lock: the reader closes a connection only after it has let go of it here.
  std::lock_guard<std::mutex> hold(s->lock);
  return s->current && Departed(s->current);
}
