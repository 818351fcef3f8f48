/*
 * Gives the driver its mutexes, semaphores, events, threads and trace log on top of the platform
 * layer. Each object is a small heap struct around a shared platform object, handed out as a raw
 * pointer that the caller gives back through the matching destroy, close or join call. Platform
 * wait results become the driver's positive error codes, with 0 for success. The mutex also
 * records its owner and depth, so a thread can ask whether it holds the lock.
 */
#include "remote/lan/inet_os.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/brief_watch.h"
#include "platform/os/root.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {
// The same numbers as INET_ERR_INVALID_HANDLE, INET_ERR_NO_RESOURCES, INET_ERR_TIMEOUT and
// INET_ERR_IO, so results can be passed on as driver codes.
constexpr int32_t kOk = 0, kInvalid = 7, kNoResources = 9, kTimeout = 15, kIoError = 17;
constexpr int32_t kSemaphoreMax = 32767;
// How long an event wait watches for the event before it blocks.
constexpr int64_t kSpinBeforeBlockUs = 50;

// For mutexes and events zero waits forever, as a negative time does; semaphores treat zero
// differently.
DWORD WaitTime(int32_t ms) { return ms <= 0 ? INFINITE : static_cast<DWORD>(ms); }

// An abandoned wait counts as success because it still makes the caller the owner, who must
// release it.
int32_t WaitResult(DWORD r) {
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) return kOk;
  if (r == WAIT_TIMEOUT) return kTimeout;
  return kIoError;
}
}  // namespace

struct os_mutex {
  std::shared_ptr<plat::Mutex> m;
  // Guarded by the mutex itself: only the owner changes them.
  std::atomic<uint64_t> owner{0};
  // Recursion depth of the owner; it means something to a thread only after `owner` has matched
  // that thread.
  int32_t holds = 0;
};

struct os_semaphore {
  std::shared_ptr<plat::Semaphore> s;
};

struct inet_event {
  std::shared_ptr<plat::Event> e;
  // Set with the event and cleared by the wait that takes it: a waiter watches it for a moment
  // before it blocks. Only a hint; the event itself decides.
  std::atomic<int32_t> pending{0};
};

struct inet_thread {
  std::shared_ptr<plat::Thread> t;
};

uint64_t inet_currentThreadId() { return plat::CurrentThreadId(); }

os_mutex* os_createMutex(const char*, pxl_memmgr*, int32_t* status) {
  auto* m = new (std::nothrow) os_mutex;
  if (m) m->m = plat::Mutex::Create(false);
  if (!m || !m->m) {
    delete m;
    if (status) *status = kNoResources;
    return nullptr;
  }
  if (status) *status = kOk;
  return m;
}

int32_t os_waitMutex(os_mutex* m, int32_t timeoutMs) {
  if (!m) return kInvalid;
  int32_t r = WaitResult(plat::WaitFor(m->m, WaitTime(timeoutMs)));
  if (r == kOk) {
    m->owner = inet_currentThreadId();
    ++m->holds;
  }
  return r;
}

int32_t os_releaseMutex(os_mutex* m) {
  if (!m) return kInvalid;
  if (m->owner != inet_currentThreadId() || m->holds <= 0) return kIoError;
  // Ownership is cleared before the platform release, since the next owner may write its own id
  // right after it. Two waits give holds 2: the first release leaves 1 and the owner, the second
  // clears both.
  if (--m->holds == 0) m->owner = 0;
  if (!m->m->Release()) return kIoError;
  return kOk;
}

// Returns the depth, not just yes or no. Any thread may ask without the mutex, because `owner` is
// atomic and only the thread itself can store its own id there.
int32_t os_mutexHeldByCaller(os_mutex* m) {
  if (!m || m->owner != inet_currentThreadId()) return 0;
  return m->holds;
}

int32_t os_destroyMutex(os_mutex* m) {
  if (!m) return kInvalid;
  // Give back exactly the holds of this thread; a mutex still held by another thread is a
  // caller's error, reported rather than torn down under it.
  while (os_mutexHeldByCaller(m) > 0)
    if (os_releaseMutex(m) != kOk) break;
  int32_t r = m->owner != 0 ? kIoError : kOk;
  delete m;
  return r;
}

os_semaphore* os_createSemaphore(const char*, int32_t initial, pxl_memmgr*, int32_t* status) {
  auto* s = new (std::nothrow) os_semaphore;
  // An initial count outside 0 to 32767 leaves `s->s` empty and so ends in the same status 9 as a
  // failed allocation.
  if (s && initial >= 0 && initial <= kSemaphoreMax) s->s = plat::Semaphore::Create(initial, kSemaphoreMax);
  if (!s || !s->s) {
    delete s;
    if (status) *status = kNoResources;
    return nullptr;
  }
  if (status) *status = kOk;
  return s;
}

int32_t os_waitSemaphore(os_semaphore* s, int32_t timeoutMs) {
  if (!s) return kInvalid;
  // Zero becomes a 1 ms wait here, not an endless one; only a negative time waits forever.
  DWORD t = timeoutMs < 0 ? INFINITE : timeoutMs == 0 ? 1 : static_cast<DWORD>(timeoutMs);
  return WaitResult(plat::WaitFor(s->s, t));
}

int32_t os_releaseSemaphore(os_semaphore* s, int32_t count) {
  if (!s) return kInvalid;
  if (count <= 0) return kIoError;
  return s->s->Release(count) ? kOk : kIoError;
}

int32_t os_closeSemaphore(os_semaphore* s, pxl_memmgr*) {
  if (!s) return kInvalid;
  delete s;
  return kOk;
}

int32_t os_sleep(int32_t ms) {
  if (ms <= 0) {
    // Zero or less never returns; the loop is needed because pause() comes back after a handled
    // signal.
    for (;;) ::pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return kOk;
}

inet_event* inet_createEvent(const char*, int32_t* status) {
  auto* e = new (std::nothrow) inet_event;
  if (e) e->e = plat::Event::Create(false, false);
  if (!e || !e->e) {
    delete e;
    if (status) *status = kNoResources;
    return nullptr;
  }
  if (status) *status = kOk;
  return e;
}

int32_t inet_waitEvent(inet_event* e, int32_t timeoutMs) {
  if (!e) return kInvalid;
  // A reader that has just answered a query usually gets the next one within microseconds:
  // watching for it a moment saves the wake-up of a blocked thread.
  auto spin = std::chrono::microseconds(kSpinBeforeBlockUs);
  // Zero means wait forever, so it must not shorten the watch. The shortest positive timeout, 1
  // ms, is 1000 µs, so the cap matters only if the constant is raised above that.
  if (timeoutMs > 0)
    spin = std::min<std::chrono::microseconds>(spin, std::chrono::milliseconds(timeoutMs));
  plat::WatchBriefly(spin, [e] { return e->pending.load(std::memory_order_acquire) != 0; });
  // Runs whether or not the watch saw the hint, and with the full timeout, so the watch time comes
  // on top.
  int32_t r = WaitResult(plat::WaitFor(e->e, WaitTime(timeoutMs)));
  // This may wipe the hint of a set that came just after the wait; the event stays set, so the
  // next wait only loses its shortcut.
  if (r == kOk) e->pending.store(0, std::memory_order_relaxed);
  return r;
}

int32_t inet_setEvent(inet_event* e) {
  if (!e) return kInvalid;
  // Stored before Set(): afterwards, a waiter could already have taken the event and cleared the
  // hint, leaving a stale 1.
  e->pending.store(1, std::memory_order_release);
  e->e->Set();
  return kOk;
}

int32_t inet_clearEvent(inet_event* e) {
  if (e) {
    e->pending.store(0, std::memory_order_relaxed);
    e->e->Reset();
  }
  return kOk;
}

int32_t inet_closeEvent(inet_event* e) {
  if (!e) return kInvalid;
  delete e;
  return kOk;
}

// The procedure may run before the caller has stored the returned pointer, and `argument` must
// stay valid for as long as the procedure uses it.
inet_thread* inet_createThread(void (*procedure)(void*), void* argument, int32_t priority,
                               const char* name) {
  auto* t = new (std::nothrow) inet_thread;
  if (!t) return nullptr;
  plat::ThreadOptions options;
  options.name = name ? name : "";
  options.priority = priority;
  t->t = plat::Thread::Create(
      [procedure, argument]() -> DWORD {
        procedure(argument);
        return 0;
      },
      options);
  if (!t->t) {
    delete t;
    return nullptr;
  }
  return t;
}

// The thread wrapper returns 0, so a finished procedure cannot be mistaken for STILL_ACTIVE.
bool inet_threadRunning(inet_thread* t) { return t && t->t->ExitCode() == STILL_ACTIVE; }

bool inet_isCurrentThread(inet_thread* t) { return t && t->t->Id() == plat::CurrentThreadId(); }

int32_t inet_joinThread(inet_thread* t) {
  if (!t) return kInvalid;
  // A thread joining itself would wait forever. On this refusal `t` stays valid; after a 0 it is
  // freed.
  if (inet_isCurrentThread(t)) return kIoError;
  t->t->Join();
  delete t;
  return kOk;
}

// Only null is detected, and only for a nonzero size; the memory is not probed.
bool os_isBadReadPtr(const void* p, uintptr_t size) { return size != 0 && !p; }
bool os_isBadWritePtr(void* p, uintptr_t size) { return size != 0 && !p; }

namespace {
// Adds no line end, so the format must carry one. Opening and closing the file per call leaves
// each entry written out; a file that cannot be opened drops it silently.
void TraceTo(const std::string& path, const char* format, va_list ap) {
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "Process=%08x Thread=%08x ", static_cast<unsigned>(::getpid()),
               static_cast<unsigned>(inet_currentThreadId()));
  std::vfprintf(f, format, ap);
  std::fflush(f);
  std::fclose(f);
}
}  // namespace

void trace_writeLine(const char* text) {
  // The instrument kept this file in its system folder; here the data root stands for it.
  std::string path = plat::RootPath("pxlinet.log");
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return;
  // The text goes through %s, so percent signs in it are printed as they are, unlike in
  // trace_printf.
  std::fprintf(f, "Process=%08x Thread=%08x %s", static_cast<unsigned>(::getpid()),
               static_cast<unsigned>(inet_currentThreadId()), text ? text : "");
  std::fflush(f);
  std::fclose(f);
}

void trace_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  TraceTo(plat::RootPath("pxlinet.log"), format ? format : "", ap);
  va_end(ap);
}
