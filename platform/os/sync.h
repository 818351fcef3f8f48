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
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os/wintypes.h"

namespace plat {

class Waitable;
using Handle = std::shared_ptr<Waitable>;

// Base of every object a thread can wait on. Derived classes keep their state under the layer's
// wait lock (WaitLock below) and call NotifyWaiters() after a change that may signal them.
class Waitable : public std::enable_shared_from_this<Waitable> {
 public:
  virtual ~Waitable();
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // Both called with the wait lock held. IsSignalledFor: would a wait by `thread` succeed now?
  // Acquire: the wait succeeded, take what it takes (an auto-reset event resets, a semaphore
  // counts down, a mutex becomes owned); returns true when the acquisition was "abandoned".
  virtual bool IsSignalledFor(uint64_t thread) const = 0;
  virtual bool Acquire(uint64_t thread) { (void)thread; return false; }

 protected:
  Waitable() = default;
  static void NotifyWaiters();  // wait lock held or not: wakes every waiting thread to re-check
};

// The one lock under which the state of every waitable object changes; waits re-check under it.
class WaitLock {
 public:
  WaitLock();
  ~WaitLock();
  WaitLock(const WaitLock&) = delete;
  WaitLock& operator=(const WaitLock&) = delete;
};

// A stable id of the calling thread (never reused in the process lifetime; 0 is "none").
uint64_t CurrentThreadId();

class Event final : public Waitable {
 public:
  // manualReset: stays signalled until Reset; else a successful wait resets it and exactly one
  // waiter is released per Set.
  static std::shared_ptr<Event> Create(bool manualReset, bool initiallySet);
  void Set();
  void Reset();
  // Release the waiters that are waiting now (all for manual reset, one for auto), then reset.
  void Pulse();
  bool IsSet() const;
  bool IsSignalledFor(uint64_t thread) const override;
  bool Acquire(uint64_t thread) override;

 private:
  Event(bool manualReset, bool initiallySet);
  struct Impl;
  bool manual_;
  bool set_;
  uint32_t pulseWaiters_ = 0;
  friend struct EventAccess;
};

class Semaphore final : public Waitable {
 public:
  static std::shared_ptr<Semaphore> Create(int32_t initial, int32_t maximum);
  // Adds `count`; false (ERROR_TOO_MANY_POSTS semantics) when it would pass the maximum, in which
  // case nothing changes. `previous` receives the count before the release.
  bool Release(int32_t count = 1, int32_t* previous = nullptr);
  int32_t Count() const;
  bool IsSignalledFor(uint64_t thread) const override;
  bool Acquire(uint64_t thread) override;

 private:
  Semaphore(int32_t initial, int32_t maximum);
  int32_t count_;
  int32_t max_;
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
  // Called by the thread registry when a thread ends.
  static void AbandonAllOwnedBy(uint64_t thread);

 private:
  explicit Mutex(bool initiallyOwned);
  uint64_t owner_ = 0;
  uint32_t recursion_ = 0;
  bool abandoned_ = false;
};

// Waits. Results: WAIT_OBJECT_0 + i (the lowest index signalled), WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, WAIT_FAILED (null handle, more than MAXIMUM_WAIT_OBJECTS, empty list; the last
// error says why). waitAll acquires all objects at once or none. ms == INFINITE never times out.
DWORD WaitFor(const Handle& h, DWORD ms);
DWORD WaitForAny(std::span<const Handle> hs, DWORD ms);
DWORD WaitForAll(std::span<const Handle> hs, DWORD ms);
DWORD WaitForAny(std::initializer_list<Handle> hs, DWORD ms);
DWORD WaitForAll(std::initializer_list<Handle> hs, DWORD ms);

// A re-entrant critical section (no time-out, not waitable).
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

}  // namespace plat
