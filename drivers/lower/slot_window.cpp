/*
 * Holds a board's register window, its kernel mapping and one shared user mapping, with a mutex
 * guarding the record and both mappings. Start fills the record from the device's memory resource,
 * MapWindow adds the user address on first demand, EndUserMapping takes that away again, and Stop
 * releases everything. Register accesses go through Register, which checks the offset before a
 * pointer is formed.
 */
#include "drivers/lower/slot_window.h"

#include <cstring>

#include "drivers/framework/kernel_space.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"

namespace lower {

using kfw::NTSTATUS;

bool cSlotWindow::Start(const kfw::ResourceList* resources, kfw::KTrace& trace) {
  // Releases what an earlier start mapped. It has to come before the lock below, because Stop
  // takes the same non-recursive mutex.
  Stop();
  const kfw::sResourceDescriptor* memory =
      resources == nullptr ? nullptr : kfw::FindResource(*resources, kfw::ResourceType::Memory, 0);
  std::lock_guard<std::mutex> g(lock_);
  if (memory == nullptr || !memory->region) {
    trace.Trace(0, "Resource Look Up Failed");
    return false;
  }
  region_ = memory->region;
  record_.physicalAddress = memory->start;
  record_.length = memory->length;
  record_.kernelAddress = kfw::MapKernelSpace(region_);
  trace.Trace(0, "Physical 0x%X Kernel 0x%X Length 0x%X\n",
              static_cast<uint32_t>(record_.physicalAddress), record_.kernelAddress,
              record_.length);
  return true;
}

void cSlotWindow::Stop() {
  std::lock_guard<std::mutex> g(lock_);
  // Both mappings end before the region they show is released; the zeroed record makes a second
  // Stop harmless.
  if (record_.userAddress != 0) plat::device::Unmap(record_.userAddress);
  userMapping_.reset();
  if (record_.kernelAddress != 0) kfw::UnmapKernelSpace(record_.kernelAddress);
  record_ = {};
  region_.reset();
}

NTSTATUS cSlotWindow::GetResources(kfw::IRP& irp) const {
  if (irp.OutputLength < sizeof(sSlotResource)) {
    irp.Information = 0;
    return kfw::STATUS_INVALID_ADDRESS;
  }
  const sSlotResource r = Record();
  std::memcpy(irp.SystemBuffer.data(), &r, sizeof r);
  irp.Information = sizeof r;
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cSlotWindow::MapWindow(kfw::IRP& irp) {
  irp.Information = 0;
  if (irp.OutputLength < sizeof(uint32_t)) return kfw::STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(lock_);
  // Without a window nothing is mapped: the caller gets 0.
  if (record_.userAddress == 0 && region_) {
    userMapping_ = std::make_unique<kfw::KMemory>(region_);
    record_.userAddress = userMapping_->MapToUserSpace(irp);
    // The kernel address is recorded as the mapping object only while a user mapping exists.
    record_.mappingObject = record_.userAddress == 0 ? 0 : record_.kernelAddress;
    // After a failed mapping the object is dropped, so the next request tries again; this one
    // still succeeds and returns 0.
    if (record_.userAddress == 0) userMapping_.reset();
  }
  std::memcpy(irp.SystemBuffer.data(), &record_.userAddress, sizeof(uint32_t));
  irp.Information = sizeof(uint32_t);
  return kfw::STATUS_SUCCESS;
}

// The kernel mapping and the region stay, so registers keep working and a later MapWindow can map
// afresh.
void cSlotWindow::EndUserMapping() {
  std::lock_guard<std::mutex> g(lock_);
  if (record_.userAddress != 0) plat::device::Unmap(record_.userAddress);
  record_.userAddress = 0;
  record_.mappingObject = 0;
  userMapping_.reset();
}

bool cSlotWindow::Present() const {
  std::lock_guard<std::mutex> g(lock_);
  return region_ != nullptr;
}

sSlotResource cSlotWindow::Record() const {
  std::lock_guard<std::mutex> g(lock_);
  return record_;
}

volatile std::byte* cSlotWindow::Register(uint32_t offset, uint32_t width) const {
  std::lock_guard<std::mutex> g(lock_);
  // Comparing the size with the width first keeps the subtraction from wrapping. In a 4096-byte
  // window the last 4-byte register is at 4092, and 4090 is refused as unaligned.
  if (!region_ || region_->size() < width || offset > region_->size() - width ||
      offset % width != 0)
    return nullptr;
  return region_->data() + offset;
}

uint32_t cSlotWindow::Read32(uint32_t offset) const {
  volatile std::byte* r = Register(offset, sizeof(uint32_t));
  return r == nullptr ? 0 : plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(r));
}

void cSlotWindow::Write32(uint32_t offset, uint32_t value) const {
  if (volatile std::byte* r = Register(offset, sizeof(uint32_t)))
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(r), value);
}

uint8_t cSlotWindow::Read8(uint32_t offset) const {
  volatile std::byte* r = Register(offset, 1);
  return r == nullptr ? 0 : plat::mmio::Load(reinterpret_cast<volatile uint8_t*>(r));
}

void cSlotWindow::Write8(uint32_t offset, uint8_t value) const {
  if (volatile std::byte* r = Register(offset, 1))
    plat::mmio::Store(reinterpret_cast<volatile uint8_t*>(r), value);
}

}  // namespace lower
