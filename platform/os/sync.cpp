#include "platform/os/sync.h"

#include <linux/futex.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <memory>
#include <new>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/os/futex.h"

namespace plat {

namespace detail {

// A thread blocked in the layer (or about to block). Each thread has one while it runs, taken
// from a pool it goes back to when the thread ends: a waiter is never freed, so a wake-up given
// after the wait lock is released may reach a waiter whose thread has moved on (a spurious
// wake-up of whichever thread has it now, which re-checks), never freed memory. It is linked to
// the objects it waits on only while a wait is in progress. Everything but `token` and
// `satisfied` is under the wait lock.
struct Waiter {
  // What the thread sleeps on, without holding the wait lock: a waker posts it after releasing
  // the lock, so the woken thread never finds the lock held by the thread that woke it.
  std::atomic<uint32_t> token{0};
  bool woken = true;     // not among the blocked threads: woken since it last blocked, or running
  bool counted = false;  // counted among the blocked threads (for AwaitBlocked)
  // The wait in progress on objects: tries to take what it waits for for its thread (with the
  // lock held), and the objects it is linked to. A change that succeeds on its behalf unlinks it
  // from all of them, clears these and sets `satisfied` last, so that the woken thread returns
  // without taking the lock again.
  bool (*attempt)(void*) = nullptr;
  void* attemptContext = nullptr;
  const Handle* objects = nullptr;
  size_t objectCount = 0;
  std::atomic<bool> satisfied{false};
  uint64_t thread = 0;  // the CurrentThreadId() of the thread, set when it blocks

  static void Link(Waitable& object, Waiter* w) { object.waiters_.push_back(w); }
  static void Unlink(Waitable& object, Waiter* w) { std::erase(object.waiters_, w); }
};

}  // namespace detail

namespace {

using detail::Waiter;

struct WaitState {
  std::mutex mutex;
  std::condition_variable blockedChanged;  // for AwaitBlocked only
  // Threads blocked now (not yet woken), and how many of them have seen every change that
  // concerns them.
  std::vector<Waiter*> blockedThreads;
  std::atomic<size_t> blocked{0};
  // Threads to wake once the lock is released: a thread woken while the waker still holds the
  // lock would only block again on the lock.
  std::vector<Waiter*> wakes;
  // Waiters of threads that ended, for the next threads.
  std::vector<Waiter*> spare;
  // Mutexes each thread owns, so that they can be abandoned when it ends. Weak: closing the last
  // handle of an owned mutex must still free it.
  std::unordered_map<uint64_t, std::vector<std::weak_ptr<Waitable>>> owned;
};

// Never destroyed: threads may still end (and abandon their mutexes) while statics go away.
WaitState& SyncState() {
  static WaitState* state = new WaitState;
  return *state;
}

// ---- the token a waiter sleeps on (a futex word)

constexpr uint32_t kTokenEmpty = 0;
constexpr uint32_t kTokenPosted = 1;
constexpr uint32_t kTokenSleeping = 2;

void Post(Waiter* w) {
  if (w->token.exchange(kTokenPosted, std::memory_order_release) == kTokenSleeping)
    futex::Call(&w->token, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

// Sleeps until the token is posted or the host's monotonic clock reaches `until` (null: no
// limit), and takes the post. True when it was posted.
bool SleepOnToken(Waiter* w, const timespec* until) {
  uint32_t seen = kTokenEmpty;
  if (!w->token.compare_exchange_strong(seen, kTokenSleeping, std::memory_order_acquire)) {
    w->token.exchange(kTokenEmpty, std::memory_order_acquire);
    return true;
  }
  for (;;) {
    const long r = futex::Call(&w->token, FUTEX_WAIT_BITSET_PRIVATE, kTokenSleeping, until);
    const int error = r == -1 ? errno : 0;
    uint32_t sleeping = kTokenSleeping;
    if (error == ETIMEDOUT &&
        w->token.compare_exchange_strong(sleeping, kTokenEmpty, std::memory_order_acquire))
      return false;
    // Woken, interrupted, or posted before the futex looked.
    if (w->token.load(std::memory_order_relaxed) != kTokenSleeping) {
      w->token.exchange(kTokenEmpty, std::memory_order_acquire);
      return true;
    }
  }
}

// The host-clock moment `ms` milliseconds from now.
timespec HostDeadlineAfter(uint64_t ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  constexpr uint64_t kMsPerS = 1000;
  constexpr long kNsPerMs = 1'000'000;
  constexpr long kNsPerS = 1'000'000'000;
  t.tv_sec += static_cast<time_t>(ms / kMsPerS);
  t.tv_nsec += static_cast<long>(ms % kMsPerS) * kNsPerMs;
  if (t.tv_nsec >= kNsPerS) {
    t.tv_nsec -= kNsPerS;
    ++t.tv_sec;
  }
  return t;
}

// Sleeps until posted or until the layer's clock reaches `deadline` (which lies ahead of `now`).
// On the virtual clock only Advance (which notifies) moves time, so no host time-out is needed.
void SleepUntil(Waiter* w, uint64_t deadline, uint64_t now) {
  if (deadline == clock::kNoDeadline || clock::IsVirtual()) {
    SleepOnToken(w, nullptr);
    return;
  }
  const timespec until = HostDeadlineAfter(deadline - now);
  SleepOnToken(w, &until);
}

// ---- the wait lock

// Wakes given at once after the lock is released without taking memory; more are rare.
constexpr size_t kFewWakes = 16;

void Lock(WaitState& s) { s.mutex.lock(); }

// Releases the lock, then wakes the threads the changes made under it are for.
void Unlock(WaitState& s) {
  if (s.wakes.empty()) {
    s.mutex.unlock();
    return;
  }
  if (s.wakes.size() > kFewWakes) {
    std::vector<Waiter*> wakes;
    wakes.swap(s.wakes);
    s.mutex.unlock();
    for (Waiter* w : wakes) Post(w);
    return;
  }
  std::array<Waiter*, kFewWakes> wakes;
  const size_t n = s.wakes.size();
  std::copy(s.wakes.begin(), s.wakes.end(), wakes.begin());
  s.wakes.clear();
  s.mutex.unlock();
  for (size_t i = 0; i < n; ++i) Post(wakes[i]);
}

// The calling thread's waiter, taken at its first wait (lock held) and given back when it ends.
struct ThreadWaiter {
  Waiter* w = nullptr;
  ~ThreadWaiter() {
    if (w == nullptr) return;
    WaitState& s = SyncState();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.spare.push_back(w);
  }
};
thread_local ThreadWaiter t_waiter;

// Lock held.
Waiter* ThisWaiter(WaitState& s) {
  if (t_waiter.w == nullptr) {
    if (s.spare.empty()) {
      t_waiter.w = new Waiter;
    } else {
      t_waiter.w = s.spare.back();
      s.spare.pop_back();
    }
  }
  return t_waiter.w;
}

// Lock held. Marks a blocked thread woken (the caller takes it out of the blocked threads); it is
// posted when the lock is released.
void MarkWoken(WaitState& s, Waiter* w) {
  w->woken = true;
  if (w->counted) {
    w->counted = false;
    s.blocked.fetch_sub(1, std::memory_order_relaxed);
  }
  if (std::find(s.wakes.begin(), s.wakes.end(), w) == s.wakes.end()) s.wakes.push_back(w);
}

// Lock held. The thread will re-check what it waits for; it is woken when the lock is released.
void Wake(WaitState& s, Waiter* w) {
  if (w->woken) return;
  std::erase(s.blockedThreads, w);
  MarkWoken(s, w);
}

// Lock held: the calling thread is about to sleep on its token.
void Register(WaitState& s, Waiter* w) {
  w->thread = CurrentThreadId();
  // A post left from an earlier wake-up would only wake it to find nothing.
  w->token.store(kTokenEmpty, std::memory_order_relaxed);
  w->woken = false;
  w->counted = true;
  s.blockedThreads.push_back(w);
  s.blocked.fetch_add(1, std::memory_order_relaxed);
  s.blockedChanged.notify_all();
}

// Lock held, after the thread woke: takes it out of the blocked threads unless a waker did.
void Unregister(WaitState& s, Waiter* w) {
  if (w->woken) return;
  w->woken = true;
  if (w->counted) {
    w->counted = false;
    s.blocked.fetch_sub(1, std::memory_order_relaxed);
  }
  std::erase(s.blockedThreads, w);
}

std::atomic<uint64_t> g_nextThreadId{1};

// Ends a thread's part in the layer when the thread ends, for threads the layer did not create.
struct ThreadExitHook {
  uint64_t id = 0;
  ~ThreadExitHook() {
    if (id != 0) Mutex::AbandonAllOwnedBy(id);
  }
};
thread_local ThreadExitHook t_thread;

bool SameObject(const std::weak_ptr<Waitable>& a, const std::weak_ptr<Waitable>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// ---- thread ids

uint64_t CurrentThreadId() {
  if (t_thread.id == 0) t_thread.id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return t_thread.id;
}

namespace detail {
uint64_t NewThreadId() { return g_nextThreadId.fetch_add(1, std::memory_order_relaxed); }
void AdoptThreadId(uint64_t id) { t_thread.id = id; }
void EndCurrentThread() {
  if (t_thread.id != 0) Mutex::AbandonAllOwnedBy(t_thread.id);
}
bool AwaitBlocked(size_t count, uint32_t realTimeoutMs) {
  WaitState& s = SyncState();
  std::unique_lock lock(s.mutex);
  return s.blockedChanged.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                   [&] { return s.blocked >= count; });
}
}  // namespace detail

// ---- wait lock

Waitable::~Waitable() = default;

void Waitable::NotifyWaiters() {
  WaitState& s = SyncState();
  for (Waiter* w : s.blockedThreads) MarkWoken(s, w);
  s.blockedThreads.clear();
}

void Waitable::NotifyThread(uint64_t thread) {
  WaitState& s = SyncState();
  std::erase_if(s.blockedThreads, [&](Waiter* w) {
    if (w->thread != thread) return false;
    MarkWoken(s, w);
    return true;
  });
}

void Waitable::SignalWaiters() {
  WaitState& s = SyncState();
  size_t kept = 0;
  for (size_t i = 0; i < waiters_.size(); ++i) {
    Waiter* w = waiters_[i];
    // Cleared: handed over earlier in this pass (its wait named this object twice).
    if (w->attempt == nullptr) continue;
    if (!w->attempt(w->attemptContext)) {
      waiters_[kept++] = w;
      continue;
    }
    for (size_t k = 0; k < w->objectCount; ++k)
      if (w->objects[k].get() != this) Waiter::Unlink(*w->objects[k], w);
    w->attempt = nullptr;
    w->attemptContext = nullptr;
    w->objects = nullptr;
    w->objectCount = 0;
    Wake(s, w);
    w->satisfied.store(true, std::memory_order_release);
  }
  waiters_.resize(kept);
}

WaitLock::WaitLock() { Lock(SyncState()); }
WaitLock::~WaitLock() { Unlock(SyncState()); }

bool WaitLock::Block(uint64_t deadline) {
  WaitState& s = SyncState();
  const uint64_t now = clock::Now();
  if (now >= deadline) return false;
  Waiter* w = ThisWaiter(s);
  Register(s, w);
  // The wakes this thread's own changes made are given as the lock is released.
  Unlock(s);
  SleepUntil(w, deadline, now);
  Lock(s);
  Unregister(s, w);
  return true;
}

// ---- events

std::shared_ptr<Event> Event::Create(bool manualReset, bool initiallySet) {
  return std::shared_ptr<Event>(new Event(manualReset, initiallySet));
}

void Event::Set() {
  WaitLock lock;
  set_ = true;
  SignalWaiters();
}

void Event::Reset() {
  WaitLock lock;
  set_ = false;
}

bool Event::IsSet() const {
  WaitLock lock;
  return set_;
}

bool Event::IsSignalledFor(uint64_t) const { return set_; }

bool Event::Acquire(uint64_t) {
  if (!manual_) set_ = false;
  return false;
}

// ---- semaphores

std::shared_ptr<Semaphore> Semaphore::Create(int32_t initial, int32_t maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return std::shared_ptr<Semaphore>(new Semaphore(initial, maximum));
}

bool Semaphore::Release(int32_t count, int32_t* previous) {
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WaitLock lock;
  if (int64_t{count_} + count > max_) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  if (previous) *previous = count_;
  count_ += count;
  SignalWaiters();
  return true;
}

int32_t Semaphore::Count() const {
  WaitLock lock;
  return count_;
}

bool Semaphore::IsSignalledFor(uint64_t) const { return count_ > 0; }

bool Semaphore::Acquire(uint64_t) {
  --count_;
  return false;
}

// ---- mutexes

std::shared_ptr<Mutex> Mutex::Create(bool initiallyOwned) {
  std::shared_ptr<Mutex> m(new Mutex);
  if (initiallyOwned) {
    const uint64_t self = CurrentThreadId();
    WaitLock lock;
    m->Acquire(self);
  }
  return m;
}

bool Mutex::Release() {
  const uint64_t self = CurrentThreadId();
  WaitLock lock;
  if (owner_ != self || recursion_ == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--recursion_ == 0) {
    owner_ = 0;
    WaitState& s = SyncState();
    auto it = s.owned.find(self);
    if (it != s.owned.end()) {
      const std::weak_ptr<Waitable> me = weak_from_this();
      // The thread's list stays, empty, until the thread ends: a lock taken and released over
      // and over costs no allocation.
      std::erase_if(it->second, [&](const std::weak_ptr<Waitable>& w) { return SameObject(w, me); });
    }
    SignalWaiters();
  }
  return true;
}

bool Mutex::IsOwnedByCaller() const {
  const uint64_t self = CurrentThreadId();
  WaitLock lock;
  return owner_ == self && recursion_ > 0;
}

bool Mutex::IsSignalledFor(uint64_t thread) const { return owner_ == 0 || owner_ == thread; }

bool Mutex::Acquire(uint64_t thread) {
  if (owner_ == thread) {
    ++recursion_;
    return false;
  }
  owner_ = thread;
  recursion_ = 1;
  std::vector<std::weak_ptr<Waitable>>& list = SyncState().owned[thread];
  std::erase_if(list, [](const std::weak_ptr<Waitable>& w) { return w.expired(); });
  list.push_back(weak_from_this());
  const bool abandoned = abandoned_;
  abandoned_ = false;
  return abandoned;
}

void Mutex::AbandonAllOwnedBy(uint64_t thread) {
  // Keeps the mutexes alive until the lock is released: a mutex whose last handle is gone must
  // not be destroyed under the wait lock.
  std::vector<Handle> keep;
  WaitLock lock;
  WaitState& s = SyncState();
  auto it = s.owned.find(thread);
  if (it == s.owned.end()) return;
  for (const std::weak_ptr<Waitable>& w : it->second) {
    Handle h = w.lock();
    if (!h) continue;
    auto* m = static_cast<Mutex*>(h.get());
    if (m->owner_ == thread) {
      m->owner_ = 0;
      m->recursion_ = 0;
      m->abandoned_ = true;
    }
    keep.push_back(std::move(h));
  }
  s.owned.erase(it);
  for (const Handle& h : keep) static_cast<Mutex*>(h.get())->SignalWaiters();
}

// ---- waits

namespace {

// A wait's own references to the objects it waits on. Only as many are made and dropped as it
// waits on: most waits name one object, and every lock of a mutex is such a wait.
class HeldHandles {
 public:
  explicit HeldHandles(std::span<const Handle> hs) : n_(hs.size()) {
    std::uninitialized_copy(hs.begin(), hs.end(), data());
  }
  ~HeldHandles() { std::destroy_n(data(), n_); }
  HeldHandles(const HeldHandles&) = delete;
  HeldHandles& operator=(const HeldHandles&) = delete;

  Handle* data() { return std::launder(reinterpret_cast<Handle*>(storage_)); }
  Handle& operator[](size_t i) { return data()[i]; }

 private:
  alignas(Handle) std::byte storage_[sizeof(Handle) * MAXIMUM_WAIT_OBJECTS];
  size_t n_;
};

DWORD Wait(std::span<const Handle> hs, bool all, DWORD ms) {
  if (hs.empty() || hs.size() > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const size_t n = hs.size();
  for (size_t i = 0; i < n; ++i) {
    if (!hs[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  // Our own references: another thread may close the caller's handles while we wait.
  HeldHandles held(hs);
  if (all) {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (held[i] == held[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }

  const uint64_t self = CurrentThreadId();
  DWORD result = WAIT_TIMEOUT;
  auto tryAcquire = [&] {
    if (all) {
      for (size_t i = 0; i < n; ++i)
        if (!held[i]->IsSignalledFor(self)) return false;
      result = WAIT_OBJECT_0;
      bool abandoned = false;
      for (size_t i = 0; i < n; ++i) {
        if (held[i]->Acquire(self) && !abandoned) {
          abandoned = true;
          result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
      }
      return true;
    }
    for (size_t i = 0; i < n; ++i) {
      if (held[i]->IsSignalledFor(self)) {
        const bool abandoned = held[i]->Acquire(self);
        result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
        return true;
      }
    }
    return false;
  };

  WaitState& s = SyncState();
  Lock(s);
  if (tryAcquire() || ms == 0) {
    Unlock(s);
    return result;
  }
  // Waits on the objects: a change of one of them runs tryAcquire for this thread and, when it
  // succeeds, unlinks the wait and wakes the thread, which returns without taking the lock again;
  // a notification of the whole layer (the clock, a thread ending) wakes it to try by itself.
  Waiter* w = ThisWaiter(s);
  w->attemptContext = &tryAcquire;
  w->attempt = [](void* context) { return (*static_cast<decltype(tryAcquire)*>(context))(); };
  w->objects = held.data();
  w->objectCount = n;
  w->satisfied.store(false, std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) Waiter::Link(*held[i], w);
  const uint64_t deadline = clock::DeadlineAfter(ms);
  for (;;) {
    const uint64_t now = clock::Now();
    if (now >= deadline) break;
    Register(s, w);
    Unlock(s);
    SleepUntil(w, deadline, now);
    if (w->satisfied.load(std::memory_order_acquire)) return result;
    Lock(s);
    Unregister(s, w);
    if (w->satisfied.load(std::memory_order_relaxed)) {
      Unlock(s);
      return result;
    }
    if (tryAcquire()) break;
  }
  // Timed out (after one more try) or took the objects by itself: still linked.
  if (result == WAIT_TIMEOUT) tryAcquire();
  for (size_t i = 0; i < n; ++i) Waiter::Unlink(*held[i], w);
  w->attempt = nullptr;
  w->attemptContext = nullptr;
  w->objects = nullptr;
  w->objectCount = 0;
  Unlock(s);
  return result;
}

}  // namespace

DWORD WaitFor(const Handle& h, DWORD ms) { return Wait(std::span<const Handle>(&h, 1), false, ms); }
DWORD WaitForAny(std::span<const Handle> hs, DWORD ms) { return Wait(hs, false, ms); }
DWORD WaitForAll(std::span<const Handle> hs, DWORD ms) { return Wait(hs, true, ms); }
DWORD WaitForAny(std::initializer_list<Handle> hs, DWORD ms) {
  return Wait(std::span<const Handle>(hs.begin(), hs.size()), false, ms);
}
DWORD WaitForAll(std::initializer_list<Handle> hs, DWORD ms) {
  return Wait(std::span<const Handle>(hs.begin(), hs.size()), true, ms);
}

// ---- critical sections

struct CriticalSection::Impl {
  std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { impl_->mutex.lock(); }
bool CriticalSection::TryEnter() { return impl_->mutex.try_lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

}  // namespace plat
