#include "drivers/framework/irp.h"

#include <atomic>
#include <utility>

namespace kfw {
namespace {

std::mutex& CancelLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// The waiter always takes the lock, and completion wakes it with the lock held: the waiter cannot
// return (and free the request) while completion still touches it.
void IRP::WaitDone() {
  std::unique_lock<std::mutex> lock(doneLock);
  doneSignal.wait(lock, [this] { return done.load(); });
}

NTSTATUS IoCallDriver(DeviceObject* device, IRP* irp) {
  irp->completions.push_back(std::exchange(irp->next, sCompletion{}));
  return device->Dispatch(irp);
}

void IoSkipCurrentIrpStackLocation(IRP* irp) { irp->next = sCompletion{}; }

void IoCompleteRequest(IRP* irp) {
  while (!irp->completions.empty()) {
    sCompletion c = irp->completions.back();
    irp->completions.pop_back();
    if (c.routine == nullptr) continue;
    bool call = irp->Cancel ? c.onCancel
                            : (NT_SUCCESS(irp->Status) ? c.onSuccess : c.onError);
    if (!call) continue;
    if (c.routine(nullptr, irp, c.context) == STATUS_MORE_PROCESSING_REQUIRED) return;
  }
  std::lock_guard<std::mutex> lock(irp->doneLock);
  irp->done = true;
  irp->doneSignal.notify_all();
}

NTSTATUS CompleteIrp(IRP* irp, NTSTATUS status, size_t information) {
  irp->Status = status;
  irp->Information = information;
  IoCompleteRequest(irp);
  return status;
}

void IoAcquireCancelSpinLock() { CancelLock().lock(); }
void IoReleaseCancelSpinLock() { CancelLock().unlock(); }

CancelRoutine IoSetCancelRoutine(IRP* irp, CancelRoutine routine) {
  return irp->Cancel_Routine.exchange(routine);
}

bool IoCancelIrp(IRP* irp) {
  IoAcquireCancelSpinLock();
  irp->Cancel = true;
  CancelRoutine routine = IoSetCancelRoutine(irp, nullptr);
  if (routine == nullptr) {
    IoReleaseCancelSpinLock();
    return false;
  }
  routine(nullptr, irp);  // releases the cancel lock
  return true;
}

}  // namespace kfw
