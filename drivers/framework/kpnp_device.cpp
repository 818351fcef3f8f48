/*
 * Dispatches each request sent to a Plug and Play device by its kind and the device's state: it
 * runs, is refused, or is put in held_. outstanding_ starts at 1 for the device itself and rises
 * with each dispatched request; the last drops wake WaitStop and WaitRemove, which Remove uses
 * before it takes the device apart. ProcessHeldRequests later empties held_, sending the requests
 * back through DeviceIrpDispatch when a stop or removal is cancelled and failing them when the
 * device goes. pnpLock_ ties creates, closes and the end of Remove together, so that just one of
 * them deletes the object.
 */
#include "drivers/framework/kpnp_device.h"

#include "drivers/framework/device_interfaces.h"

#include "drivers/framework/kdriver.h"
#include "platform/os/clock.h"

namespace kfw {

KPnpDevice::KPnpDevice(DeviceObject* pdo, std::u16string_view name, uint32_t type,
                       std::u16string_view linkName, uint32_t characteristics, uint32_t flags)
    : KDevice(name, type, linkName, characteristics, flags) {
  lower_.Initialize(pdo);
}

KPnpDevice::~KPnpDevice() = default;

void KPnpDevice::IncrementOutstandingRequestCount() { ++outstanding_; }

// The stop event is only signalled for a thread waiting in WaitStop, so that the request path
// touches no event while nobody waits.
void KPnpDevice::DecrementOutstandingRequestCount() {
  int32_t n = --outstanding_;
  if (n == 1 && stopWaiters_ > 0) stopEvent_.Set();
  if (n == 0) removeEvent_.Set();
}

NTSTATUS KPnpDevice::WaitStop(int64_t timeout) {
  if (KeGetCurrentIrql() > APC_LEVEL) return STATUS_UNSUCCESSFUL;
  // Counted before the first look at outstanding_: a decrement that misses the waiter and sets no
  // event has then already lowered the count this thread goes on to read.
  ++stopWaiters_;
  NTSTATUS s = STATUS_SUCCESS;
  uint64_t deadline = timeout == 0 ? 0 : plat::clock::Now() + Milliseconds(timeout);
  for (;;) {
    // Cleared before the count is read, so that a decrement in between leaves the event set and
    // the wait returns at once; the other way round that wakeup would be lost.
    stopEvent_.Clear();
    if (outstanding_ <= 1) break;
    int64_t left = 0;
    if (deadline != 0) {
      uint64_t now = plat::clock::Now();
      if (now >= deadline) {
        s = STATUS_TIMEOUT;
        break;
      }
      left = static_cast<int64_t>(deadline - now) * kHundredNsPerMs;
    }
    if (stopEvent_.Wait(left) == STATUS_TIMEOUT && outstanding_ > 1) {
      s = STATUS_TIMEOUT;
      break;
    }
  }
  --stopWaiters_;
  return s;
}

NTSTATUS KPnpDevice::WaitRemove(int64_t timeout) {
  if (KeGetCurrentIrql() > APC_LEVEL) return STATUS_UNSUCCESSFUL;
  return removeEvent_.Wait(timeout);
}

NTSTATUS KPnpDevice::Refuse(IRP* irp, NTSTATUS status) {
  DecrementOutstandingRequestCount();
  return CompleteIrp(irp, status);
}

NTSTATUS KPnpDevice::DeviceIrpDispatch(IRP* irp) {
  IncrementOutstandingRequestCount();
  switch (irp->MajorFunction) {
    case IRP_MJ_CREATE: {
      // Held through the dispatch, so that Remove cannot set removed_ between this test and the
      // handle count; it then sees the new handle and leaves the object to its close.
      std::lock_guard<std::recursive_mutex> g(pnpLock_);
      if (removed_ || surpriseRemoved_) return Refuse(irp, STATUS_DELETE_PENDING);
      NTSTATUS s = KDevice::DeviceIrpDispatch(irp);
      if (NT_SUCCESS(s)) ++openHandles_;
      return s;
    }
    case IRP_MJ_CLOSE: {
      std::unique_lock<std::recursive_mutex> g(pnpLock_);
      NTSTATUS s = KDevice::DeviceIrpDispatch(irp);
      // The removal left the class object to the last close.
      if (NT_SUCCESS(s) && --openHandles_ == 0 && removeDone_) {
        // The mutex is a member, so it must be released before the object is deleted; after that
        // only the local s is used.
        g.unlock();
        if (owner_ != nullptr) owner_->ForgetDevice(this);
        _self_delete();
      }
      return s;
    }
    case IRP_MJ_CLEANUP:
    case IRP_MJ_SHUTDOWN:
      CleanUpHeldRequests(irp->FileObject);
      return KDevice::DeviceIrpDispatch(irp);
    case IRP_MJ_POWER:
    case IRP_MJ_PNP: {
      // After a surprise removal the one Plug and Play or power request still let through is the
      // first remove, which has to run Remove; a second finds removed_ set and is refused.
      bool removeAfterSurprise = irp->MajorFunction == IRP_MJ_PNP &&
                                 irp->MinorFunction == IRP_MN_REMOVE_DEVICE && !removed_;
      if (removed_ || (surpriseRemoved_ && !removeAfterSurprise)) {
        return Refuse(irp, STATUS_DELETE_PENDING);
      }
      return KDevice::DeviceIrpDispatch(irp);
    }
    default:
      if (removed_) return Refuse(irp, STATUS_DELETE_PENDING);
      if (started_ && !queryStop_ && !queryRemove_) return KDevice::DeviceIrpDispatch(irp);
      // A held request carries no count, else WaitStop would wait for a request that cannot run;
      // ProcessHeldRequests has it counted afresh through DeviceIrpDispatch.
      DecrementOutstandingRequestCount();
      return HoldIrp(KIrp(irp));
  }
}

NTSTATUS KPnpDevice::HoldIrp(KIrp irp) {
  IoAcquireCancelSpinLock();
  // Flag test, queueing and cancel routine share one hold of the lock, so a cancel either shows
  // here or finds the request in held_ with its routine set.
  if (irp->Cancel) {
    IoReleaseCancelSpinLock();
    return CompleteIrp(irp.get(), STATUS_CANCELLED);
  }
  irp->DriverContext = this;
  irp->PendingReturned = true;
  held_.push_back(irp.get());
  IoSetCancelRoutine(irp.get(), &KPnpDevice::CancelHeldIrp);
  IoReleaseCancelSpinLock();
  return STATUS_PENDING;
}

// Called with the cancel spin lock held.
void KPnpDevice::CancelHeldIrp(DeviceObject* /*device*/, IRP* irp) {
  auto* self = static_cast<KPnpDevice*>(irp->DriverContext);
  self->held_.remove(irp);
  IoReleaseCancelSpinLock();
  CompleteIrp(irp, STATUS_CANCELLED, 0);
}

void KPnpDevice::ProcessHeldRequests(bool fail) {
  for (;;) {
    IoAcquireCancelSpinLock();
    if (held_.empty()) {
      IoReleaseCancelSpinLock();
      return;
    }
    IRP* irp = held_.front();
    held_.pop_front();
    // With the routine cleared under the lock, a later cancel can no longer reach CancelHeldIrp,
    // so this loop alone decides how the request goes on. The lock is released before dispatching
    // because the request may be held again, and HoldIrp takes the same lock.
    IoSetCancelRoutine(irp, nullptr);
    IoReleaseCancelSpinLock();
    if (irp->Cancel) {
      CompleteIrp(irp, STATUS_CANCELLED);
    } else if (fail) {
      CompleteIrp(irp, STATUS_DELETE_PENDING);
    } else {
      DeviceIrpDispatch(irp);
    }
  }
}

void KPnpDevice::CleanUpHeldRequests(uint64_t fileObject) {
  std::list<IRP*> mine;
  IoAcquireCancelSpinLock();
  for (auto it = held_.begin(); it != held_.end();) {
    if ((*it)->FileObject == fileObject) {
      IoSetCancelRoutine(*it, nullptr);
      mine.push_back(*it);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  IoReleaseCancelSpinLock();
  for (IRP* irp : mine) CompleteIrp(irp, STATUS_CANCELLED);
}

NTSTATUS KPnpDevice::PassDownWait(KIrp irp) {
  if (lower_.Device() == nullptr) return STATUS_SUCCESS;
  return lower_.CallWaitComplete(irp.get());
}

// Ends this device's count for the request before passing it on, so a handler that returns this
// must not drop the count again: with one other request running the count goes from 3 to 2, and a
// second drop to 1 would wake WaitStop too early.
NTSTATUS KPnpDevice::DefaultPnp(KIrp irp) {
  DecrementOutstandingRequestCount();
  if (lower_.Device() == nullptr) return CompleteIrp(irp.get(), STATUS_SUCCESS);
  IoSkipCurrentIrpStackLocation(irp.get());
  return IoCallDriver(lower_.Device(), irp.get());
}

NTSTATUS KPnpDevice::DefaultPower(KIrp irp) { return DefaultPnp(irp); }

NTSTATUS KPnpDevice::Power(KIrp irp) {
  switch (irp.MinorFunction()) {
    case IRP_MN_WAIT_WAKE: return OnWaitWake(irp);
    case IRP_MN_POWER_SEQUENCE: return OnPowerSequence(irp);
    case IRP_MN_SET_POWER:
      // With no power policy the state asked for is the state the device goes to.
      (irp->PowerType == kPowerTypeDevice ? devicePower_ : systemPower_) = irp->PowerState;
      return OnSetPower(irp);
    case IRP_MN_QUERY_POWER: return OnQueryPower(irp);
    default: return DefaultPower(irp);
  }
}

NTSTATUS KPnpDevice::Pnp(KIrp irp) {
  switch (irp.MinorFunction()) {
    case IRP_MN_START_DEVICE: {
      NTSTATUS s = PassDownWait(irp);
      if (!NT_SUCCESS(s)) return Complete(irp, s);
      s = OnStartDevice(irp);
      started_ = NT_SUCCESS(s);
      Complete(irp, s);
      if (started_) EnableInterfaces(true);
      return s;
    }
    case IRP_MN_QUERY_STOP_DEVICE: {
      // This request and the device's own reference are the two expected.
      constexpr int32_t kQueryOnly = 2;
      if (openHandles_ > 0 || outstanding_ > kQueryOnly) return Complete(irp, STATUS_DEVICE_BUSY);
      NTSTATUS s = OnQueryStopDevice(irp);
      queryStop_ = NT_SUCCESS(s);
      if (NT_SUCCESS(s) && started_) return DefaultPnp(irp);
      return Complete(irp, s);
    }
    case IRP_MN_CANCEL_STOP_DEVICE: {
      PassDownWait(irp);
      NTSTATUS s = OnCancelStopDevice(irp);
      // Cleared first, since DeviceIrpDispatch would otherwise hold each request again and
      // ProcessHeldRequests would never find the list empty.
      queryStop_ = false;
      ProcessHeldRequests(false);
      return Complete(irp, s);
    }
    case IRP_MN_STOP_DEVICE: {
      OnStopDevice(irp);
      // Goes false before queryStop_ does, so that at no moment do the two together let an
      // ordinary request through.
      bool wasStarted = started_.exchange(false);
      queryStop_ = false;
      EnableInterfaces(false);
      if (wasStarted) return DefaultPnp(irp);
      return Complete(irp, STATUS_SUCCESS);
    }
    case IRP_MN_QUERY_REMOVE_DEVICE: {
      if (openHandles_ > 0) return Complete(irp, STATUS_DEVICE_BUSY);
      NTSTATUS s = OnQueryRemoveDevice(irp);
      queryRemove_ = NT_SUCCESS(s);
      if (NT_SUCCESS(s)) DeviceQueue().PnpCleanUp(KDeviceQueue::kAllFiles);
      if (NT_SUCCESS(s) && started_) {
        // This request's own count goes first, so that only the device's reference is waited for.
        DecrementOutstandingRequestCount();
        WaitStop();
        // The count is already gone, so the request is finished by hand here; DefaultPnp would
        // drop it twice.
        if (lower_.Device() == nullptr) return CompleteIrp(irp.get(), STATUS_SUCCESS);
        IoSkipCurrentIrpStackLocation(irp.get());
        return IoCallDriver(lower_.Device(), irp.get());
      }
      return Complete(irp, s);
    }
    case IRP_MN_CANCEL_REMOVE_DEVICE: {
      PassDownWait(irp);
      NTSTATUS s = OnCancelRemoveDevice(irp);
      queryRemove_ = false;
      ProcessHeldRequests(false);
      return Complete(irp, s);
    }
    case IRP_MN_REMOVE_DEVICE:
      return Remove(irp);
    case IRP_MN_SURPRISE_REMOVAL: {
      surpriseRemoved_ = true;
      ProcessHeldRequests(true);
      OnSurpriseRemoval(irp);
      EnableInterfaces(false);
      started_ = false;
      queryStop_ = false;
      queryRemove_ = false;
      return DefaultPnp(irp);
    }
    case IRP_MN_QUERY_DEVICE_STATE: {
      NTSTATUS s = OnQueryDeviceState(irp);
      if (NT_SUCCESS(s) && started_) return DefaultPnp(irp);
      return Complete(irp, s);
    }
    default:
      return DefaultPnp(irp);
  }
}

NTSTATUS KPnpDevice::Remove(KIrp irp) {
  {
    // Marked under the lock, so that no create passes after it; the waits below run without it,
    // so that a create or close already on its way is not blocked behind them.
    std::lock_guard<std::recursive_mutex> g(pnpLock_);
    removed_ = true;
  }
  ProcessHeldRequests(true);
  EnableInterfaces(false);
  CancelWaitWakeIrp();
  OnRemoveDevice(irp);
  DecrementOutstandingRequestCount();  // the device's own reference
  // On an idle device the drop above takes the count from 2 to 1, so this returns at once; the
  // next drop makes it 0 and sets removeEvent_.
  WaitStop();
  DeviceObject* below = lower_.Device();
  DecrementOutstandingRequestCount();  // this request
  if (below != nullptr) {
    IoSkipCurrentIrpStackLocation(irp.get());
    IoCallDriver(below, irp.get());
  } else {
    CompleteIrp(irp.get(), STATUS_SUCCESS);
  }
  lower_.Detach();
  WaitRemove();
  DeleteNames();
  // removeDone_ and openHandles_ are settled under one lock, so exactly one side deletes the
  // object: with two handles open, Remove leaves it and the closes count 2, 1, 0, the second
  // deleting it.
  std::unique_lock<std::recursive_mutex> g(pnpLock_);
  removeDone_ = true;
  if (openHandles_ == 0) {
    g.unlock();
    if (owner_ != nullptr) owner_->ForgetDevice(this);
    _self_delete();
  }
  return STATUS_SUCCESS;
}

#define KFW_PNP_STEP(name) \
  NTSTATUS KPnpDevice::name(KIrp) { return STATUS_SUCCESS; }
KFW_PNP_STEP(OnStartDevice)
KFW_PNP_STEP(OnStopDevice)
KFW_PNP_STEP(OnQueryRemoveDevice)
KFW_PNP_STEP(OnRemoveDevice)
KFW_PNP_STEP(OnCancelRemoveDevice)
KFW_PNP_STEP(OnQueryStopDevice)
KFW_PNP_STEP(OnCancelStopDevice)
KFW_PNP_STEP(OnQueryDeviceState)
KFW_PNP_STEP(OnSurpriseRemoval)
#undef KFW_PNP_STEP

void KPnpDevice::RegisterInterface(std::string_view classGuid) {
  interfaces_.emplace_back(classGuid);
}

void KPnpDevice::EnableInterfaces(bool on) {
  const bool now = on && !interfaces_.empty();
  // The exchange drops a repeated switch, so a stop followed by a removal announces the interfaces
  // off once.
  if (interfacesOn_.exchange(now) == now || !domain_) return;
  const std::u16string name(DeviceName().View());
  for (const std::string& guid : interfaces_) domain_->Announce(guid, name, now);
}

}  // namespace kfw
