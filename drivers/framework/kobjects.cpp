/*
 * Models the kernel's levels, dispatcher objects and lists. The level is a per-thread number that
 * spin locks and interrupt code raise and restore; it blocks nothing by itself. An event or mutex
 * is held twice, by its typed pointer and by handle_, on which the base class waits.
 */
#include "drivers/framework/kobjects.h"

#include "platform/os/clock.h"

namespace kfw {
namespace {
thread_local KIRQL t_irql = PASSIVE_LEVEL;
}  // namespace

KIRQL KeGetCurrentIrql() { return t_irql; }
KIRQL KeRaiseIrql(KIRQL level) {
  KIRQL old = t_irql;
  // Never lowers the level: at 3, raising to 2 leaves 3 and returns 3, so nested sections restore
  // correctly.
  if (level > t_irql) t_irql = level;
  return old;
}
void KeLowerIrql(KIRQL level) { t_irql = level; }

NTSTATUS KDispatcherObject::Wait(int64_t timeout) const {
  if (handle_ == nullptr) return STATUS_INVALID_PARAMETER;
  // Zero is turned into INFINITE before the conversion; -15,000 units lose their sign and round up
  // to 2 ms.
  DWORD ms = timeout == 0 ? INFINITE : static_cast<DWORD>(Milliseconds(timeout));
  DWORD r = plat::WaitFor(handle_, ms);
  if (r == WAIT_TIMEOUT) return STATUS_TIMEOUT;
  return r == WAIT_FAILED ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

KEvent::KEvent(EventType type, bool signalled)
    : event_(plat::Event::Create(type == EventType::Notification, signalled)) {
  handle_ = event_;
}
void KEvent::Set() { event_->Set(); }
void KEvent::Clear() { event_->Reset(); }
bool KEvent::IsSet() const { return event_->IsSet(); }

KMutex::KMutex(uint32_t /*level*/) : mutex_(plat::Mutex::Create(false)) { handle_ = mutex_; }
void KMutex::Release() { mutex_->Release(); }

KIRQL KSpinLock::_lock() {
  lock_.lock();
  return KeRaiseIrql(DISPATCH_LEVEL);
}
void KSpinLock::_unlock(KIRQL old) {
  KeLowerIrql(old);
  lock_.unlock();
}

void _listcore::_insertTail(LIST_ENTRY* e) {
  e->Flink = &head_;
  e->Blink = head_.Blink;
  // Must come before head_.Blink changes, as the old tail is reached through it. In an empty list
  // the old tail is head_ itself, so this sets head_.Flink with no special case.
  head_.Blink->Flink = e;
  head_.Blink = e;
}
void _listcore::_insertHead(LIST_ENTRY* e) {
  e->Blink = &head_;
  e->Flink = head_.Flink;
  head_.Flink->Blink = e;
  head_.Flink = e;
}
void _listcore::_remove(LIST_ENTRY* e) {
  e->Blink->Flink = e->Flink;
  e->Flink->Blink = e->Blink;
  // Linked to itself, a removed entry can be removed again without touching the list.
  e->Flink = e->Blink = e;
}
LIST_ENTRY* _listcore::_removeHead() {
  LIST_ENTRY* e = _head();
  if (e != nullptr) _remove(e);
  return e;
}

}  // namespace kfw
