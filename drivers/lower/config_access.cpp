/*
 * Serves configuration-space requests by turning a request code into a width and a direction and
 * sending a matching Plug and Play IRP to the device below. ConfigRequest is the entry:
 * ConfigWidth classifies the code, ReadFromConfig or WriteToConfig unpacks the system buffer, and
 * Transfer sends the IRP and waits. No state is kept between requests.
 */
#include "drivers/lower/config_access.h"

#include <cstring>
#include <memory>

#include "drivers/framework/klower_device.h"

namespace lower {
namespace {

constexpr uint32_t kPciConfigurationSpace = 0;
constexpr uint32_t kCodeStep = 4;
constexpr uint32_t kWidths[] = {1, 2, 4};
constexpr uint32_t kWidthCount = 3;

// The wait lets the IRP and the caller's buffer be local. A missing lower device and a failed
// status both count as 0 bytes.
size_t Transfer(kfw::DeviceObject* lower, uint8_t minor, void* buffer, uint32_t offset,
                uint32_t length) {
  if (lower == nullptr) return 0;
  auto irp = std::make_unique<kfw::IRP>();
  irp->MajorFunction = kfw::IRP_MJ_PNP;
  irp->MinorFunction = minor;
  irp->ConfigSpace = kPciConfigurationSpace;
  irp->ConfigBuffer = buffer;
  irp->ConfigOffset = offset;
  irp->ConfigLength = length;
  size_t information = 0;
  const kfw::NTSTATUS s = kfw::CallWaitComplete(lower, irp.get(), &information);
  return kfw::NT_SUCCESS(s) ? information : 0;
}

}  // namespace

size_t ReadConfigSpace(kfw::DeviceObject* lower, void* buffer, uint32_t offset, uint32_t length) {
  return Transfer(lower, kfw::IRP_MN_READ_CONFIG, buffer, offset, length);
}

size_t WriteConfigSpace(kfw::DeviceObject* lower, const void* buffer, uint32_t offset,
                        uint32_t length) {
  // The IRP has one non-const buffer field for both directions, hence the cast.
  return Transfer(lower, kfw::IRP_MN_WRITE_CONFIG, const_cast<void*>(buffer), offset, length);
}

kfw::NTSTATUS ReadFromConfig(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t width) {
  irp.Information = 0;
  if (irp.InputLength < sizeof(uint32_t) || irp.OutputLength < width)
    return kfw::STATUS_INVALID_ADDRESS;
  uint32_t offset = 0;
  // Input and output share the system buffer, so the offset is copied out before the value
  // overwrites it.
  std::memcpy(&offset, irp.SystemBuffer.data(), sizeof offset);
  uint32_t value = 0;
  ReadConfigSpace(lower, &value, offset, width);
  std::memcpy(irp.SystemBuffer.data(), &value, width);
  irp.Information = width;
  return kfw::STATUS_SUCCESS;
}

kfw::NTSTATUS WriteToConfig(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t width) {
  irp.Information = 0;
  if (irp.InputLength < 2 * sizeof(uint32_t)) return kfw::STATUS_INVALID_ADDRESS;
  uint32_t value = 0, offset = 0;
  std::memcpy(&value, irp.SystemBuffer.data(), sizeof value);
  std::memcpy(&offset, irp.SystemBuffer.data() + sizeof value, sizeof offset);
  WriteConfigSpace(lower, &value, offset, width);
  return kfw::STATUS_SUCCESS;
}

// With firstWrite 0x22300C, code 0x223018 is 12 past the start, index 3: the first of the reads, 1
// byte wide. Indexes 0 to 2 are the writes. The lower bound is tested first because the unsigned
// subtraction would wrap.
uint32_t ConfigWidth(uint32_t code, uint32_t firstWrite, bool* write) {
  if (code < firstWrite || (code - firstWrite) % kCodeStep != 0) return 0;
  const uint32_t index = (code - firstWrite) / kCodeStep;
  if (index >= 2 * kWidthCount) return 0;
  if (write != nullptr) *write = index < kWidthCount;
  return kWidths[index % kWidthCount];
}

kfw::NTSTATUS ConfigRequest(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t firstWrite) {
  bool write = false;
  const uint32_t width = ConfigWidth(irp.IoControlCode, firstWrite, &write);
  if (width == 0) {
    irp.Information = 0;
    return kfw::STATUS_INVALID_PARAMETER;
  }
  return write ? WriteToConfig(lower, irp, width) : ReadFromConfig(lower, irp, width);
}

}  // namespace lower
