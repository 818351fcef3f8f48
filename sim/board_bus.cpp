/*
 * Keeps the boards of a simulated bus and serves their configuration space. Add pairs each
 * description with the device object behind it, Devices hands out copies of the descriptions, and
 * configuration requests sent to a device object go through Dispatch to Read or Write. The board
 * list and each board's space have separate locks.
 */
#include "sim/board_bus.h"

#include <cstring>

namespace sim {

bool cBoardBusDevice::Read(uint32_t offset, void* out, uint32_t length) {
  // Subtracting avoids the wrap that offset + length could have; offset 252 with length 8 fails as
  // 8 > 4.
  if (offset > kConfigSpaceSize || length > kConfigSpaceSize - offset) return false;
  std::lock_guard<std::mutex> g(lock_);
  std::memcpy(out, space_.data() + offset, length);
  return true;
}

bool cBoardBusDevice::Write(uint32_t offset, const void* in, uint32_t length) {
  if (offset > kConfigSpaceSize || length > kConfigSpaceSize - offset) return false;
  std::lock_guard<std::mutex> g(lock_);
  std::memcpy(space_.data() + offset, in, length);
  return true;
}

kfw::NTSTATUS cBoardBusDevice::Dispatch(kfw::IRP* irp) {
  if (irp->MajorFunction == kfw::IRP_MJ_PNP &&
      (irp->MinorFunction == kfw::IRP_MN_READ_CONFIG ||
       irp->MinorFunction == kfw::IRP_MN_WRITE_CONFIG)) {
    constexpr uint32_t kPciConfigurationSpace = 0;
    const bool read = irp->MinorFunction == kfw::IRP_MN_READ_CONFIG;
    // The null check comes before the copy, and a request for another space fails without touching
    // the bytes.
    const bool done =
        irp->ConfigSpace == kPciConfigurationSpace && irp->ConfigBuffer != nullptr &&
        (read ? Read(irp->ConfigOffset, irp->ConfigBuffer, irp->ConfigLength)
              : Write(irp->ConfigOffset, irp->ConfigBuffer, irp->ConfigLength));
    return done ? kfw::CompleteIrp(irp, kfw::STATUS_SUCCESS, irp->ConfigLength)
                : kfw::CompleteIrp(irp, kfw::STATUS_INVALID_PARAMETER);
  }
  // Information goes back as it came.
  return kfw::CompleteIrp(irp, kfw::STATUS_SUCCESS, irp->Information);
}

std::shared_ptr<cBoardBusDevice> cBoardBus::Add(std::string hardwareId,
                                                const kfw::ResourceList& resources) {
  auto bus = std::make_shared<cBoardBusDevice>();
  kfw::sPhysicalDevice device;
  device.hardwareId = std::move(hardwareId);
  device.resources = resources;
  // This is a raw pointer; the shared_ptr stored in the same entry keeps the device object alive
  // after the caller drops its own.
  device.pdo = bus.get();
  std::lock_guard<std::mutex> g(lock_);
  boards_.emplace_back(std::move(device), bus);
  return bus;
}

std::vector<kfw::sPhysicalDevice> cBoardBus::Devices() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<kfw::sPhysicalDevice> out;
  for (const auto& b : boards_) out.push_back(b.first);
  return out;
}

kfw::sResourceDescriptor WindowResource(const std::shared_ptr<plat::device::Region>& window,
                                        uint32_t busAddress) {
  // The window must not be null, as its size is read here.
  kfw::sResourceDescriptor r;
  r.type = kfw::ResourceType::Memory;
  r.start = busAddress;
  r.length = static_cast<uint32_t>(window->size());
  r.region = window;
  return r;
}

}  // namespace sim
