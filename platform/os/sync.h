// Waitable kernel objects with Windows semantics: events (auto- and manual-reset), semaphores,
// mutexes (owned, re-entrant, abandoned when the owner thread ends), and waits on one, any or all
// of them with time-outs and the Windows result codes. Threads and processes are waitable too
// (they derive from Waitable and become signalled when they end).
//
// Objects are shared: a Handle is a counted reference, and an object lives while any handle or
// any wait in progress holds it (closing a handle while another thread waits on it is safe).
//
// Time-outs are measured on the layer's clock (platform/os/clock.h), so a test that runs the
// virtual clock advances waits instead of sleeping.
//
// Design: one process-wide wait lock guards the state of every waitable object, so wait-all is
// atomic. Each object keeps the list of threads waiting on it, and each waiting thread sleeps on a
// token of its own, outside the lock: a change of one object (an event set, a mutex or semaphore
// released) hands the object over to the waiters that can take it now, in the order they began
// to wait, unlinks their waits and posts only their tokens once the lock is released, and such a
// thread returns without taking the lock again. So an auto-reset event releases exactly one
// waiter, no other thread of the process wakes, and the woken one never blocks a second time on
// the lock its waker may hold again. Changes that objects cannot describe for themselves (the
// virtual clock moving, a thread or process ending) call NotifyWaiters(), which wakes every
// blocked thread to re-check under the lock; a message queue changing concerns its own thread
// only and wakes just that one (NotifyThread()). Other layers (message queues, window timers)
// derive from Waitable or block with WaitUntil on the same lock, so they can be waited on
// together with events and wake on the same clock.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/wintypes.h"

namespace plat {

class Waitable;
using Handle = std::shared_ptr<Waitable>;

namespace detail {
struct Waiter;
}

// Base of every object a thread can wait on. Derived classes keep their state under the layer's
// wait lock (WaitLock below) and call NotifyWaiters() after a change that may signal them.
class Waitable : public std::enable_shared_from_this<Waitable> {
 public:
  virtual ~Waitable();
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // Both called with the wait lock held; they must not take it again. IsSignalledFor: would a
  // wait by `thread` succeed now? Acquire: the wait succeeded, take what it takes (an auto-reset
  // event resets, a semaphore counts down, a mutex becomes owned); returns true when the
  // acquisition was "abandoned".
  virtual bool IsSignalledFor(uint64_t thread) const = 0;
  virtual bool Acquire(uint64_t thread) { (void)thread; return false; }

  // Wakes every waiting thread to re-check. Call it with the wait lock held, after the change.
  static void NotifyWaiters();
  // Wakes only `thread` (a CurrentThreadId()) to re-check, wherever in the layer it is blocked:
  // for a change that concerns that one thread alone (its message queue). Call it with the wait
  // lock held, after the change.
  static void NotifyThread(uint64_t thread);

 protected:
  Waitable() = default;
  // Hands this object to the threads waiting on it that can take it now (in the order they began
  // to wait) and wakes only them. Call it with the wait lock held, after a change that may
  // signal this object.
  void SignalWaiters();

 private:
  friend struct detail::Waiter;
  std::vector<detail::Waiter*> waiters_;  // under the wait lock
};

// Holds the one lock under which the state of every waitable object changes (not re-entrant).
class WaitLock {
 public:
  WaitLock();
  ~WaitLock();
  WaitLock(const WaitLock&) = delete;
  WaitLock& operator=(const WaitLock&) = delete;

  // Releases the lock, blocks until NotifyWaiters() (or a change of an object the calling thread
  // waits on) or until the layer's clock reaches `deadline` (clock::Now() scale), and takes the
  // lock again. False, without blocking, when the
  // deadline has already passed; true otherwise (the caller re-checks what it waits for).
  bool Block(uint64_t deadline);
};

// Blocks on `lock` until pred() holds (checked under the lock, first at once) or `deadline`
// passes. Returns pred()'s last value. The building block of every wait in the layer.
template <class Pred>
bool WaitUntil(WaitLock& lock, Pred&& pred, uint64_t deadline) {
  while (!pred()) {
    if (!lock.Block(deadline)) return pred();
  }
  return true;
}

// A stable id of the calling thread (never reused in the process lifetime; 0 is "none"). Threads
// the layer did not create get one on first use; when such a thread ends, the mutexes it owns
// become abandoned as well.
uint64_t CurrentThreadId();

class Event final : public Waitable {
 public:
  // manualReset: stays signalled until Reset; else a successful wait resets it, so each Set
  // releases exactly one waiter.
  static std::shared_ptr<Event> Create(bool manualReset, bool initiallySet);
  void Set();
  void Reset();
  bool IsSet() const;
  bool IsSignalledFor(uint64_t thread) const override;
  bool Acquire(uint64_t thread) override;

 private:
  Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}
  const bool manual_;
  bool set_;
};

// The largest maximum the instrument's drivers use for their counting semaphores.
constexpr int32_t kSemaphoreMax = 32767;

class Semaphore final : public Waitable {
 public:
  // Null (last error ERROR_INVALID_PARAMETER) unless 0 <= initial <= maximum and maximum > 0.
  static std::shared_ptr<Semaphore> Create(int32_t initial, int32_t maximum = kSemaphoreMax);
  // Adds `count`; false when it would pass the maximum (last error ERROR_TOO_MANY_POSTS) or
  // count <= 0 (ERROR_INVALID_PARAMETER), in which case nothing changes. `previous` receives the
  // count before the release.
  bool Release(int32_t count = 1, int32_t* previous = nullptr);
  int32_t Count() const;
  bool IsSignalledFor(uint64_t thread) const override;
  bool Acquire(uint64_t thread) override;

 private:
  Semaphore(int32_t initial, int32_t maximum) : count_(initial), max_(maximum) {}
  int32_t count_;
  const int32_t max_;
};

// An owned, re-entrant mutex. Only the owner may release it; a release by anyone else fails
// (ERROR_NOT_OWNER). When the owning thread ends without releasing it, the next wait acquires it
// and reports WAIT_ABANDONED_0 + index.
class Mutex final : public Waitable {
 public:
  static std::shared_ptr<Mutex> Create(bool initiallyOwned);
  bool Release();
  bool IsOwnedByCaller() const;
  bool IsSignalledFor(uint64_t thread) const override;
  bool Acquire(uint64_t thread) override;
  // Called when a thread ends (by the layer; safe to call more than once).
  static void AbandonAllOwnedBy(uint64_t thread);

 private:
  Mutex() = default;
  uint64_t owner_ = 0;
  uint32_t recursion_ = 0;
  bool abandoned_ = false;
};

// Waits. Results: WAIT_OBJECT_0 + i (the lowest index signalled), WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, WAIT_FAILED (null handle: ERROR_INVALID_HANDLE; no handles, more than
// MAXIMUM_WAIT_OBJECTS, or the same object twice in a wait-all: ERROR_INVALID_PARAMETER).
// waitAll acquires all objects at once or none. ms == 0 polls; ms == INFINITE never times out.
DWORD WaitFor(const Handle& h, DWORD ms);
DWORD WaitForAny(std::span<const Handle> hs, DWORD ms);
DWORD WaitForAll(std::span<const Handle> hs, DWORD ms);
DWORD WaitForAny(std::initializer_list<Handle> hs, DWORD ms);
DWORD WaitForAll(std::initializer_list<Handle> hs, DWORD ms);

// A re-entrant critical section (no time-out, not waitable, not abandoned).
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter();
  bool TryEnter();
  void Leave();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& cs_;
};

namespace detail {
// For the thread layer: a fresh thread id, and making it the calling thread's id (before the
// thread does anything else). EndCurrentThread abandons what the calling thread owns.
uint64_t NewThreadId();
void AdoptThreadId(uint64_t id);
void EndCurrentThread();
// For VirtualClock::AwaitBlocked.
bool AwaitBlocked(size_t count, uint32_t realTimeoutMs);
}  // namespace detail

}  // namespace plat
