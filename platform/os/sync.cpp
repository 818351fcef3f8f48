#include "platform/os/sync.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {

namespace detail {

// A thread blocked in the layer (or about to block). Each thread has one while it runs, taken
// from a pool it goes back to when the thread ends: a waiter is never freed, so a wake-up given
// after the wait lock is released may reach a waiter whose thread has moved on (a spurious
// wake-up of whichever thread has it now, which re-checks), never freed memory. It is linked to
// the objects it waits on only while a wait is in progress. Everything but the condition
// variable is under the wait lock.
struct Waiter {
  std::condition_variable wake;
  bool woken = false;    // a notification came since the thread last blocked
  bool counted = false;  // counted among the blocked threads (for AwaitBlocked)
  // The wait in progress on objects: tries to take what it waits for for its thread (with the
  // lock held), and whether an object's change already did that on its behalf.
  bool (*attempt)(void*) = nullptr;
  void* attemptContext = nullptr;
  bool satisfied = false;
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
  // Threads blocked now, and how many of them have seen every change that concerns them.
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

// Lock held. The thread will re-check what it waits for; it is woken when the lock is released.
void Wake(WaitState& s, Waiter* w) {
  w->woken = true;
  if (w->counted) {
    w->counted = false;
    s.blocked.fetch_sub(1, std::memory_order_relaxed);
  }
  if (std::find(s.wakes.begin(), s.wakes.end(), w) == s.wakes.end()) s.wakes.push_back(w);
}

// Wakes given at once after the lock is released without taking memory; more are rare.
constexpr size_t kFewWakes = 16;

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
  for (Waiter* w : s.blockedThreads) Wake(s, w);
}

void Waitable::NotifyThread(uint64_t thread) {
  WaitState& s = SyncState();
  for (Waiter* w : s.blockedThreads)
    if (w->thread == thread) Wake(s, w);
}

void Waitable::SignalWaiters() {
  WaitState& s = SyncState();
  for (Waiter* w : waiters_) {
    if (w->satisfied || w->attempt == nullptr) continue;
    if (w->attempt(w->attemptContext)) {
      w->satisfied = true;
      Wake(s, w);
    }
  }
}

WaitLock::WaitLock() { SyncState().mutex.lock(); }
WaitLock::~WaitLock() {
  WaitState& s = SyncState();
  if (s.wakes.empty()) {
    s.mutex.unlock();
    return;
  }
  if (s.wakes.size() > kFewWakes) {
    std::vector<Waiter*> wakes;
    wakes.swap(s.wakes);
    s.mutex.unlock();
    for (Waiter* w : wakes) w->wake.notify_one();
    return;
  }
  std::array<Waiter*, kFewWakes> wakes;
  const size_t n = s.wakes.size();
  std::copy(s.wakes.begin(), s.wakes.end(), wakes.begin());
  s.wakes.clear();
  s.mutex.unlock();
  for (size_t i = 0; i < n; ++i) wakes[i]->wake.notify_one();
}

bool WaitLock::Block(uint64_t deadline) {
  WaitState& s = SyncState();
  const uint64_t now = clock::Now();
  if (now >= deadline) return false;
  Waiter* w = ThisWaiter(s);
  w->thread = CurrentThreadId();
  std::unique_lock lock(s.mutex, std::adopt_lock);
  // The wakes this thread's own changes made are given before it blocks (it releases the lock
  // only inside the wait).
  for (Waiter* due : s.wakes) due->wake.notify_one();
  s.wakes.clear();
  w->woken = false;
  w->counted = true;
  s.blockedThreads.push_back(w);
  s.blocked.fetch_add(1, std::memory_order_relaxed);
  s.blockedChanged.notify_all();
  // On the virtual clock only Advance (which notifies) moves time, so no host time-out is needed.
  if (deadline == clock::kNoDeadline || clock::IsVirtual()) {
    w->wake.wait(lock, [w] { return w->woken; });
  } else {
    w->wake.wait_until(lock,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline - now),
                       [w] { return w->woken; });
  }
  // Ended by the host time-out: no longer blocked.
  if (w->counted) {
    w->counted = false;
    s.blocked.fetch_sub(1, std::memory_order_relaxed);
  }
  std::erase(s.blockedThreads, w);
  lock.release();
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
      std::erase_if(it->second, [&](const std::weak_ptr<Waitable>& w) { return SameObject(w, me); });
      if (it->second.empty()) s.owned.erase(it);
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

DWORD Wait(std::span<const Handle> hs, bool all, DWORD ms) {
  if (hs.empty() || hs.size() > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Our own references: another thread may close the caller's handles while we wait.
  std::array<Handle, MAXIMUM_WAIT_OBJECTS> held;
  const size_t n = hs.size();
  for (size_t i = 0; i < n; ++i) {
    if (!hs[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    held[i] = hs[i];
  }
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

  WaitLock lock;
  if (tryAcquire()) return result;
  // Waits on the objects: a change of one of them runs tryAcquire for this thread and wakes it
  // only when it succeeded; a notification of the whole layer (the clock, a thread ending) wakes
  // it to try by itself.
  Waiter* w = ThisWaiter(SyncState());
  w->attemptContext = &tryAcquire;
  w->attempt = [](void* context) { return (*static_cast<decltype(tryAcquire)*>(context))(); };
  w->satisfied = false;
  for (size_t i = 0; i < n; ++i) Waiter::Link(*held[i], w);
  WaitUntil(lock, [&] { return w->satisfied || tryAcquire(); }, clock::DeadlineAfter(ms));
  for (size_t i = 0; i < n; ++i) Waiter::Unlink(*held[i], w);
  w->attempt = nullptr;
  w->attemptContext = nullptr;
  w->satisfied = false;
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
