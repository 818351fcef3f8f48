// A small driver for the framework's tests: a Plug and Play device over a bus device that records
// what reaches it, served through direct requests or the device seam.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/framework/kdriver.h"
#include "drivers/framework/kpnp_device.h"

namespace kfw::test {

constexpr uint32_t kEchoCode = 0x222004;

// The bus's device of the stack: completes every request with success and remembers it.
class BusDevice : public DeviceObject {
 public:
  std::vector<std::pair<uint8_t, uint8_t>> seen;  // major, minor
  NTSTATUS Dispatch(IRP* irp) override {
    seen.emplace_back(irp->MajorFunction, irp->MinorFunction);
    return CompleteIrp(irp, STATUS_SUCCESS, irp->Information);
  }
};

struct sLife {
  int destroyed = 0;
  int served = 0;
};

class TestDevice : public KPnpDevice {
 public:
  TestDevice(DeviceObject* pdo, std::u16string_view name, sLife* life)
      : KPnpDevice(pdo, name, FILE_DEVICE_UNKNOWN, name), life_(life) {
    RegisterInterface("{5A1B7C2E-0D3F-4E21-9B8A-6C7D8E9F0A1B}");
  }
  ~TestDevice() override { ++life_->destroyed; }
  NTSTATUS Create(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  NTSTATUS Close(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  NTSTATUS CleanUp(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  NTSTATUS DeviceControl(KIrp irp) override {
    ++life_->served;
    if (irp->IoControlCode != kEchoCode) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    if (irp->OutputLength < 4 || irp->InputLength < 4) {
      return Complete(irp, STATUS_INVALID_PARAMETER);
    }
    uint32_t v = 0;
    std::memcpy(&v, irp->SystemBuffer.data(), 4);
    ++v;
    std::memcpy(irp->SystemBuffer.data(), &v, 4);
    return Complete(irp, STATUS_SUCCESS, 4);
  }

 private:
  sLife* life_;
};

// Builds requests and sends them straight to a device object.
inline std::unique_ptr<IRP> MakeIrp(uint8_t major, uint8_t minor = 0, uint64_t file = 0) {
  auto irp = std::make_unique<IRP>();
  irp->MajorFunction = major;
  irp->MinorFunction = minor;
  irp->FileObject = file;
  if (major == IRP_MJ_DEVICE_CONTROL) {
    irp->IoControlCode = kEchoCode;
    irp->InputLength = irp->OutputLength = 4;
    irp->SystemBuffer.assign(4, std::byte{0});
  }
  return irp;
}

// Sends a request that completes before the call returns; its final status.
inline NTSTATUS SendNow(DeviceObject* device, uint8_t major, uint8_t minor = 0,
                        uint64_t file = 0) {
  auto irp = MakeIrp(major, minor, file);
  IoCallDriver(device, irp.get());
  return irp->done ? irp->Status : STATUS_PENDING;
}

}  // namespace kfw::test
