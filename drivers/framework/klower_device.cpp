/*
 * Turns the passing of a request to a lower device into a blocking call. CallWaitComplete puts
 * SignalCompletion in the request's completion slot, sends the request and waits on a context on
 * its own stack. DeviceIoControl builds a request for that call, with one system buffer for both
 * directions.
 */
#include "drivers/framework/klower_device.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <utility>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/kobjects.h"

namespace kfw {
namespace {

// The sender's wait, on its own stack: `released` is the completion's last touch of it, so the
// sender may leave once it sees that (no event object is made for a request that completes at
// once, which most do).
struct sWaitContext {
  std::atomic<bool> done{false};
  std::atomic<bool> waiting{false};
  std::atomic<bool> released{false};
  sCompletion user;

  void Wait() {
    if (released.load(std::memory_order_acquire)) return;
    // Stored before `done` is tested, as the completion stores `done` before it reads `waiting`:
    // either the completion sees the waiter and notifies it, or the waiter sees `done` and doesn't
    // block.
    waiting.store(true);
    // Waking is not enough to leave, since the completion may still be inside notify_all on this
    // object.
    done.wait(false);
    while (!released.load(std::memory_order_acquire)) std::this_thread::yield();
  }
};

NTSTATUS SignalCompletion(DeviceObject* device, IRP* irp, void* context) {
  auto* ctx = static_cast<sWaitContext*>(context);
  NTSTATUS result = STATUS_MORE_PROCESSING_REQUIRED;
  if (ctx->user.routine != nullptr) result = ctx->user.routine(device, irp, ctx->user.context);
  ctx->done.store(true);
  if (ctx->waiting.load()) ctx->done.notify_all();
  ctx->released.store(true, std::memory_order_release);
  return result;
}

}  // namespace

NTSTATUS CallWaitComplete(DeviceObject* device, IRP* irp, size_t* information) {
  if (device == nullptr) return STATUS_INVALID_PARAMETER;
  sWaitContext ctx;
  ctx.user = std::exchange(irp->next, sCompletion{SignalCompletion, &ctx, true, true, true});
  IoCallDriver(device, irp);
  ctx.Wait();
  if (information != nullptr) *information = irp->Information;
  // Read from the completed request, because IoCallDriver may return before the request is
  // complete.
  return irp->Status;
}

KLowerDevice::KLowerDevice(std::u16string_view kernelName) {
  device_ = FindDeviceObject(kernelName);
  status_ = device_ != nullptr ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS KLowerDevice::DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength,
                                       void* output, uint32_t outputLength, bool internal,
                                       size_t* information) {
  if (device_ == nullptr) return status_;
  IRP irp;
  irp.MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  irp.IoControlCode = code;
  irp.InputLength = inputLength;
  irp.OutputLength = outputLength;
  // Sized for the larger direction and zeroed: 8 bytes in and 32 out give 32 bytes, of which the
  // last 24 start as zero.
  irp.SystemBuffer.assign(std::max(inputLength, outputLength), std::byte{0});
  if (input != nullptr && inputLength != 0) std::memcpy(irp.SystemBuffer.data(), input, inputLength);
  size_t info = 0;
  NTSTATUS status = CallWaitComplete(&irp, &info);
  if (output != nullptr && NT_SUCCESS(status)) {
    // Copies no more than the caller has room for: an `info` of 64 with room for 32 copies 32,
    // while `information` still receives 64.
    std::memcpy(output, irp.SystemBuffer.data(), std::min<size_t>(info, outputLength));
  }
  if (information != nullptr) *information = info;
  return status;
}

NTSTATUS KPnpLowerDevice::Initialize(DeviceObject* pdo) {
  device_ = pdo;
  status_ = pdo != nullptr ? STATUS_SUCCESS : STATUS_DEVICE_REMOVED;
  return status_;
}

}  // namespace kfw
