/*
 * Keeps one table entry per system thread, through which the application starts, stops and waits
 * for it. InitThreadControl comes first, since it sets the run flags and makes the exit events. A
 * thread polls its run flag and signals its exit event as it ends, and WaitThreadExit then takes
 * it out of the table and joins it. Threads that miss the time limit move to a separate list,
 * which SystemThreadsLeftRunning consults.
 */
#include "core/thread_control.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

struct sThreadControl {
  std::atomic<int32_t> runFlag{0};
  std::shared_ptr<plat::Event> exitEvent;
};

sThreadControl g_threadControl[kThreadEntries];
// Guards g_threads only. The run flags are atomic, so a thread can poll its own without taking the
// lock.
std::mutex g_threadsLock;
std::shared_ptr<plat::Thread> g_threads[kThreadEntries];

// The longest the shutdown waits for a system thread before it goes on without it.
constexpr DWORD kThreadExitWaitMs = 30000;

// The threads left behind, kept (never joined) while they may still run.
struct sLeftBehind {
  std::mutex lock;
  std::vector<std::shared_ptr<plat::Thread>> threads;
};
sLeftBehind& LeftBehind() {
  static sLeftBehind* left = new sLeftBehind;  // never destroyed: its threads may outlive statics
  return *left;
}

void LeaveBehind(std::shared_ptr<plat::Thread> thread) {
  sLeftBehind& left = LeftBehind();
  std::lock_guard<std::mutex> hold(left.lock);
  left.threads.push_back(std::move(thread));
}

}  // namespace

std::atomic<uint32_t> g_hTimerWndValue{0};

HWND GetTimerWindow() { return HWND(g_hTimerWndValue.load()); }

BOOL IsTimerThread() { return plat::CurrentThreadTag() == kTimerThreadTag; }

BOOL IsHwEventThread() { return plat::CurrentThreadTag() == kHwEventThreadTag; }

void InitThreadControl() {
  for (auto& entry : g_threadControl) {
    entry.runFlag = 1;
    // An event is made once and then reused, so that a repeated call does not replace one that a
    // thread may hold.
    if (!entry.exitEvent) entry.exitEvent = plat::Event::Create(true, false);
    entry.exitEvent->Reset();
  }
}

bool StartSystemThread(int entry, plat::Thread::Function fn, const char* name, int priority) {
  // Held until the slot is filled: a new thread that asks for its own id at once waits here
  // instead of reading an empty slot.
  std::lock_guard<std::mutex> hold(g_threadsLock);
  plat::ThreadOptions options;
  options.name = name;
  options.priority = priority;
  options.stackSize = 1024;
  auto thread = plat::Thread::Create(std::move(fn), options);
  if (!thread) {
    std::fprintf(stderr, "Vantor: the %s could not be started.\n", name);
    return false;
  }
  g_threads[entry] = std::move(thread);
  return true;
}

uint64_t SystemThreadId(int entry) {
  std::lock_guard<std::mutex> hold(g_threadsLock);
  // A thread that has ended still reports its id until WaitThreadExit empties the slot.
  return g_threads[entry] ? g_threads[entry]->Id() : 0;
}

void SetThreadRunFlag(int entry, int32_t value) {
  if (entry < 0 || entry >= kThreadEntries) return;
  g_threadControl[entry].runFlag = value;
}

int32_t GetThreadRunFlag(int entry) {
  if (entry < 0 || entry >= kThreadEntries) return 0;
  return g_threadControl[entry].runFlag;
}

void SignalThreadExit(int entry) {
  if (entry < 0 || entry >= kThreadEntries) return;
  if (g_threadControl[entry].exitEvent) g_threadControl[entry].exitEvent->Set();
}

DWORD WaitThreadExit(int entry) {
  if (entry < 0 || entry >= kThreadEntries) return WAIT_FAILED;
  std::shared_ptr<plat::Thread> thread;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    // Taken out under the lock but waited for without it, so that other callers are not held up.
    // From here on the entry reads as not running, and a second call returns WAIT_OBJECT_0 at
    // once.
    thread = std::move(g_threads[entry]);
  }
  if (!thread) return WAIT_OBJECT_0;
  // A thread that does not end within the bound is left behind rather than hanging the
  // shutdown: its object is kept, never joined.
  if (g_threadControl[entry].exitEvent &&
      plat::WaitFor(g_threadControl[entry].exitEvent, kThreadExitWaitMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "Vantor: a system thread (%d) did not end.\n", entry);
    LeaveBehind(std::move(thread));
    return WAIT_TIMEOUT;
  }
  // The event only announces the end, so the thread object is waited for as well. This wait has
  // its own 30 s, and once it succeeds the Join below cannot hang.
  if (plat::WaitFor(thread, kThreadExitWaitMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "Vantor: a system thread (%d) did not end.\n", entry);
    LeaveBehind(std::move(thread));
    return WAIT_TIMEOUT;
  }
  thread->Join();
  return WAIT_OBJECT_0;
}

bool SystemThreadsLeftRunning() {
  sLeftBehind& left = LeftBehind();
  std::lock_guard<std::mutex> hold(left.lock);
  // Entries stay in the list after their threads end, so each one is asked for its present state.
  for (const auto& thread : left.threads)
    if (!thread->HasEnded()) return true;
  return false;
}

bool IsSystemThreadRunning(int entry) {
  if (entry < 0 || entry >= kThreadEntries) return false;
  std::lock_guard<std::mutex> hold(g_threadsLock);
  return g_threads[entry] && !g_threads[entry]->HasEnded();
}
