#include "drivers/framework/klower_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/kobjects.h"

namespace kfw {
namespace {

struct sWaitContext {
  KEvent done{EventType::Notification, false};
  sCompletion user;
};

NTSTATUS SignalCompletion(DeviceObject* device, IRP* irp, void* context) {
  auto* ctx = static_cast<sWaitContext*>(context);
  NTSTATUS result = STATUS_MORE_PROCESSING_REQUIRED;
  if (ctx->user.routine != nullptr) result = ctx->user.routine(device, irp, ctx->user.context);
  ctx->done.Set();
  return result;
}

}  // namespace

NTSTATUS CallWaitComplete(DeviceObject* device, IRP* irp, size_t* information) {
  if (device == nullptr) return STATUS_INVALID_PARAMETER;
  sWaitContext ctx;
  ctx.user = std::exchange(irp->next, sCompletion{SignalCompletion, &ctx, true, true, true});
  IoCallDriver(device, irp);
  ctx.done.Wait();
  if (information != nullptr) *information = irp->Information;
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
  irp.SystemBuffer.assign(std::max(inputLength, outputLength), std::byte{0});
  if (input != nullptr && inputLength != 0) std::memcpy(irp.SystemBuffer.data(), input, inputLength);
  size_t info = 0;
  NTSTATUS status = CallWaitComplete(&irp, &info);
  if (output != nullptr && NT_SUCCESS(status)) {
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
