// Calling the devices below: another driver's device opened by its kernel name, and the device
// below in a driver's own Plug and Play stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/framework/irp.h"

namespace kfw {

// Sends `irp` to `device` and waits until it is complete there; the request stays the sender's
// (the completion routine returns STATUS_MORE_PROCESSING_REQUIRED). A completion routine already
// set on the request is called in its place and its result used. Returns the request's status;
// `information` (when given) receives its Information.
NTSTATUS CallWaitComplete(DeviceObject* device, IRP* irp, size_t* information = nullptr);

class KLowerDevice {
 public:
  // Opens the device named `kernelName` ("\Device\..."); the outcome is in Status().
  explicit KLowerDevice(std::u16string_view kernelName);
  KLowerDevice() = default;
  NTSTATUS Status() const { return status_; }
  DeviceObject* Device() const { return device_; }

  NTSTATUS CallWaitComplete(IRP* irp, size_t* information = nullptr) {
    return kfw::CallWaitComplete(device_, irp, information);
  }
  // Builds a device-control request (internal or not) and sends it with CallWaitComplete;
  // `output` receives what the device delivered.
  NTSTATUS DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                           uint32_t outputLength, bool internal, size_t* information = nullptr);

 protected:
  NTSTATUS status_ = STATUS_OBJECT_NAME_NOT_FOUND;
  DeviceObject* device_ = nullptr;
};

// The device below in the driver's own stack.
class KPnpLowerDevice : public KLowerDevice {
 public:
  // Attaches `device` on top of the stack of `pdo`.
  NTSTATUS Initialize(DeviceObject* pdo);
  void Detach() { device_ = nullptr; }
  NTSTATUS PowerCallWaitComplete(IRP* irp, size_t* information = nullptr) {
    return CallWaitComplete(irp, information);
  }
};

}  // namespace kfw
