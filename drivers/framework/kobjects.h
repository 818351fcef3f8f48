// Kernel dispatcher objects and locks over the platform's events and mutexes, and the lists the
// drivers keep their records in. Spin locks are mutexes here; the interrupt level they raise to is
// kept so that the drivers' level checks give their statuses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/framework/nt_status.h"
#include "platform/os/sync.h"

namespace kfw {

// Interrupt request levels the drivers check.
using KIRQL = uint8_t;
constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;

// The calling thread's level (raised by spin locks and interrupt synchronisation).
KIRQL KeGetCurrentIrql();
KIRQL KeRaiseIrql(KIRQL level);
void KeLowerIrql(KIRQL level);

// Time-outs are in 100-ns units, as the kernel counts them; 0 waits forever.
constexpr int64_t kHundredNsPerMs = 10'000;
// A time-out in milliseconds, rounded up (a negative time-out is relative, as a positive one here).
constexpr uint64_t Milliseconds(int64_t timeout) {
  uint64_t t = timeout < 0 ? static_cast<uint64_t>(-timeout) : static_cast<uint64_t>(timeout);
  return (t + kHundredNsPerMs - 1) / kHundredNsPerMs;
}

enum class EventType { Notification, Synchronization };

class KDispatcherObject {
 public:
  virtual ~KDispatcherObject() = default;
  void Invalidate() { handle_.reset(); }
  bool IsValid() const { return handle_ != nullptr; }
  // STATUS_SUCCESS, or STATUS_TIMEOUT when `timeout` (100 ns units, 0 = forever) passes first.
  NTSTATUS Wait(int64_t timeout = 0) const;

 protected:
  plat::Handle handle_;
};

class KEvent : public KDispatcherObject {
 public:
  explicit KEvent(EventType type = EventType::Notification, bool signalled = false);
  void Set();
  void Clear();
  bool IsSet() const;

 private:
  std::shared_ptr<plat::Event> event_;
};

class KMutex : public KDispatcherObject {
 public:
  explicit KMutex(uint32_t level = 0);
  void Release();

 private:
  std::shared_ptr<plat::Mutex> mutex_;
};

class KSpinLock {
 public:
  // Takes the lock, raising to dispatch level; returns the level to restore.
  KIRQL _lock();
  void _unlock(KIRQL old);
  void Lock() { old_ = _lock(); }
  void Unlock() { _unlock(old_); }

 private:
  std::mutex lock_;
  KIRQL old_ = PASSIVE_LEVEL;
};

// An intrusive doubly linked list; the link sits in the element.
struct LIST_ENTRY {
  LIST_ENTRY* Flink = this;
  LIST_ENTRY* Blink = this;
};

class _listcore {
 public:
  _listcore() = default;
  _listcore(const _listcore&) = delete;
  _listcore& operator=(const _listcore&) = delete;
  LIST_ENTRY* _head() const { return IsEmpty() ? nullptr : head_.Flink; }
  LIST_ENTRY* _tail() const { return IsEmpty() ? nullptr : head_.Blink; }
  LIST_ENTRY* _next(LIST_ENTRY* e) const { return e->Flink == &head_ ? nullptr : e->Flink; }
  void _insertTail(LIST_ENTRY* e);
  void _insertHead(LIST_ENTRY* e);
  static void _remove(LIST_ENTRY* e);
  LIST_ENTRY* _removeHead();
  bool IsEmpty() const { return head_.Flink == &head_; }

 private:
  LIST_ENTRY head_;
};

// The elements of type T carry their link in member `Link`.
template <class T, LIST_ENTRY T::*Link>
class KList {
 public:
  T* Head() const { return From(core_._head()); }
  T* Tail() const { return From(core_._tail()); }
  T* Next(T* e) const { return From(core_._next(&(e->*Link))); }
  void InsertTail(T* e) { core_._insertTail(&(e->*Link)); }
  void InsertHead(T* e) { core_._insertHead(&(e->*Link)); }
  void Remove(T* e) { _listcore::_remove(&(e->*Link)); }
  T* RemoveHead() { return From(core_._removeHead()); }
  bool IsEmpty() const { return core_.IsEmpty(); }
  void Lock() {}  // the plain list has no lock: its user guards it
  void Unlock() {}

 private:
  static T* From(LIST_ENTRY* e) {
    if (e == nullptr) return nullptr;
    auto offset = reinterpret_cast<size_t>(&(static_cast<T*>(nullptr)->*Link));
    return reinterpret_cast<T*>(reinterpret_cast<char*>(e) - offset);
  }
  _listcore core_;
};

// The same list under its own spin lock.
template <class T, LIST_ENTRY T::*Link>
class KInterlockedList {
 public:
  void InsertTail(T* e) { std::lock_guard<std::mutex> g(lock_); list_.InsertTail(e); }
  void InsertHead(T* e) { std::lock_guard<std::mutex> g(lock_); list_.InsertHead(e); }
  void Remove(T* e) { std::lock_guard<std::mutex> g(lock_); list_.Remove(e); }
  T* RemoveHead() { std::lock_guard<std::mutex> g(lock_); return list_.RemoveHead(); }
  bool IsEmpty() { std::lock_guard<std::mutex> g(lock_); return list_.IsEmpty(); }
  // Runs `fn(list)` with the lock held.
  template <class Fn>
  void WithLock(Fn&& fn) { std::lock_guard<std::mutex> g(lock_); fn(list_); }

 private:
  std::mutex lock_;
  KList<T, Link> list_;
};

}  // namespace kfw
