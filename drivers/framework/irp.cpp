#include "drivers/framework/irp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/device/device.h"

namespace kfw {
namespace {

std::mutex& CancelLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void IoBuffer::resize(size_t n) {
  if (n > kInline) {
    if (big_.empty()) big_.assign(small_, small_ + size_);
    big_.resize(n);
  } else if (!big_.empty()) {
    size_t keep = std::min(n, size_);
    std::memcpy(small_, big_.data(), keep);
    std::vector<std::byte>().swap(big_);
    std::memset(small_ + keep, 0, n - keep);
  } else if (n > size_) {
    std::memset(small_ + size_, 0, n - size_);
  }
  size_ = n;
}

void IoBuffer::assign(size_t n, std::byte value) {
  resize(n);
  std::fill_n(data(), n, value);
}

// Completion marks the request released as its very last touch of it: a waiter returns (and may
// free the request) only then. The waiter announces itself before it looks at `done` and
// completion sets `done` before it looks for a waiter (both sequentially consistent), so either the
// waiter sees the request done or completion sees the waiter and wakes it; a request completed
// before anyone waits (the usual synchronous case) wakes nobody.
void IRP::WaitDone() {
  if (released.load(std::memory_order_acquire)) return;
  waiting.store(true);
  done.wait(false);
  while (!released.load(std::memory_order_acquire)) std::this_thread::yield();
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
  irp->done.store(true);
  if (irp->waiting.load()) irp->done.notify_all();
  irp->released.store(true, std::memory_order_release);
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

void SetUpDeviceControl(IRP& irp, plat::device::File& file, uint32_t code,
                        std::span<const std::byte> in, size_t outLength) {
  irp.MajorFunction = IRP_MJ_DEVICE_CONTROL;
  irp.IoControlCode = code;
  irp.InputLength = static_cast<uint32_t>(in.size());
  irp.OutputLength = static_cast<uint32_t>(outLength);
  irp.SystemBuffer.assign(std::max(in.size(), outLength), std::byte{0});
  if (!in.empty()) std::memcpy(irp.SystemBuffer.data(), in.data(), in.size());
  irp.FileObject = file.Id();
  irp.CallerFile = &file;
}

}  // namespace kfw
