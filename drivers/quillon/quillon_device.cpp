/*
 * Answers requests on a memory controller's device object by splitting them three ways in
 * DeviceControl: window requests go to window_, DMA requests to the block list, and codes without
 * a case to the device below as configuration accesses. A block enters blocks_ through Allocate
 * once it has memory, a physical address and a kernel mapping, and its kernel address then
 * identifies it. blocksLock_ guards the list and isn't recursive, so a method holding it can't
 * call another that takes it. Start hands window_ its resources; stop and removal undo the window
 * and empty the list.
 */
#include "drivers/quillon/quillon_device.h"

#include <cstring>
#include <string>

#include "drivers/framework/kernel_space.h"
#include "drivers/lower/config_access.h"
#include "drivers/lower/unit_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/physical.h"

namespace quillon {

using kfw::KIrp;
using kfw::NTSTATUS;

namespace {

constexpr const char* kBuildDate = __DATE__;
constexpr const char* kDeviceName = "Quillon";

// Does no length check of its own: the caller must first make sure that InputLength is at least 4.
// The copy also avoids depending on the buffer's alignment.
uint32_t InputWord(const kfw::IRP& irp) {
  uint32_t v = 0;
  std::memcpy(&v, irp.SystemBuffer.data(), sizeof v);
  return v;
}

}  // namespace

// The channel is built on the first call, so it is ready however early a caller traces.
kfw::KTrace& Trace() {
  static kfw::KTrace trace("Quillon");
  return trace;
}

cQuillonDevice::cQuillonDevice(kfw::DeviceObject* pdo, uint32_t unit)
    : KPnpDevice(pdo, lower::UnitName(kDeviceName, unit), kfw::FILE_DEVICE_UNKNOWN,
                 lower::UnitName(kDeviceName, unit), 0,
                 kfw::DO_DIRECT_IO) {
  Trace().Trace(0, "Entering cQuillonDevice::cQuillonDevice (constructor)\n");
  Trace().Trace(0, "Build Date %s\n", kBuildDate);
  RegisterInterface(kQuillonGuid);
}

cQuillonDevice::~cQuillonDevice() { FreeAll(); }

NTSTATUS cQuillonDevice::Create(KIrp irp) { return Complete(irp, kfw::STATUS_SUCCESS); }

NTSTATUS cQuillonDevice::CleanUp(KIrp irp) { return Complete(irp, kfw::STATUS_SUCCESS); }

// The handles share one user mapping of the window, so closing one of them ends it for the others
// too. DMA blocks aren't touched here and outlive the handle that asked for them.
NTSTATUS cQuillonDevice::Close(KIrp irp) {
  window_.EndUserMapping();
  return Complete(irp, kfw::STATUS_SUCCESS);
}

NTSTATUS cQuillonDevice::OnStartDevice(KIrp irp) {
  irp->Information = 0;
  // A missing window doesn't fail the start: the device still comes up and can hand out DMA
  // blocks.
  window_.Start(irp->Resources, Trace());
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cQuillonDevice::OnStopDevice(KIrp) {
  window_.Stop();
  FreeAll();
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cQuillonDevice::OnRemoveDevice(KIrp) {
  Trace().Trace(0, "Entering cQuillonDevice::OnRemoveDevice\n");
  window_.Stop();
  // After an earlier stop the list is already empty and this does nothing.
  FreeAll();
  return kfw::STATUS_SUCCESS;
}

size_t cQuillonDevice::BlockCount() const {
  std::lock_guard<std::mutex> g(blocksLock_);
  return blocks_.size();
}

// Writes *out on success alone, so after a failure the caller's fresh record keeps its zero
// addresses.
NTSTATUS cQuillonDevice::Allocate(uint32_t size, tBufferInfo* out) {
  if (size == 0) return kfw::STATUS_INVALID_PARAMETER;
  tBufferInfo block;
  block.memory = plat::device::Region::Create(size);
  if (!block.memory) return kfw::STATUS_INVALID_PARAMETER;
  block.physicalAddress = plat::device::AssignPhysical(block.memory);
  block.kernelAddress = kfw::MapKernelSpace(block.memory);
  if (block.physicalAddress == 0 || block.kernelAddress == 0) {
    // The block isn't in the list yet, so FreeAll would never find this mapping; it has to be
    // undone here. The region itself is released with the local block.
    if (block.kernelAddress != 0) kfw::UnmapKernelSpace(block.kernelAddress);
    return kfw::STATUS_INVALID_PARAMETER;
  }
  block.size = size;
  std::lock_guard<std::mutex> g(blocksLock_);
  blocks_.push_back(block);
  *out = block;
  return kfw::STATUS_SUCCESS;
}

// Takes blocksLock_ itself. Address 0 matches nothing, since Allocate never records a block
// without a kernel address.
NTSTATUS cQuillonDevice::FreeByKernel(uint32_t address) {
  std::lock_guard<std::mutex> g(blocksLock_);
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->kernelAddress != address) continue;
    if (it->userAddress != 0) plat::device::Unmap(it->userAddress);
    kfw::UnmapKernelSpace(it->kernelAddress);
    blocks_.erase(it);
    return kfw::STATUS_SUCCESS;
  }
  return kfw::STATUS_INVALID_PARAMETER;
}

// Translates the user address to the block's kernel address, then lets FreeByKernel do the
// freeing. The inner scope releases blocksLock_ first, or FreeByKernel would deadlock on it.
NTSTATUS cQuillonDevice::FreeByUser(uint32_t address) {
  uint32_t kernel = 0;
  {
    std::lock_guard<std::mutex> g(blocksLock_);
    for (const tBufferInfo& b : blocks_) {
      // Blocks without a user mapping hold userAddress 0, so a request for address 0 would
      // otherwise free one of them.
      if (address != 0 && b.userAddress == address) kernel = b.kernelAddress;
    }
  }
  return kernel == 0 ? kfw::STATUS_INVALID_PARAMETER : FreeByKernel(kernel);
}

void cQuillonDevice::FreeAll() {
  std::lock_guard<std::mutex> g(blocksLock_);
  while (!blocks_.empty()) {
    const tBufferInfo& b = blocks_.back();
    if (b.userAddress != 0) plat::device::Unmap(b.userAddress);
    kfw::UnmapKernelSpace(b.kernelAddress);
    blocks_.pop_back();
  }
}

NTSTATUS cQuillonDevice::BadSize(KIrp irp) {
  Trace().Trace(0, "Invalid input or output buffer size");
  return Complete(irp, kfw::STATUS_INVALID_PARAMETER);
}

NTSTATUS cQuillonDevice::DeviceControl(KIrp irp) {
  const uint32_t code = irp->IoControlCode;
  switch (code) {
    case IOCTL_LOWER_GET_RESOURCES: {
      const NTSTATUS s = window_.GetResources(*irp.get());
      return Complete(irp, s, irp->Information);
    }
    case IOCTL_LOWER_START:
      return Complete(irp, kfw::STATUS_SUCCESS);
    case IOCTL_LOWER_MAP_WINDOW: {
      const NTSTATUS s = window_.MapWindow(*irp.get());
      return Complete(irp, s, irp->Information);
    }
    case IOCTL_LOWER_ALLOC_DMA:
    case IOCTL_LOWER_ALLOC_USER_DMA: {
      // Both lengths are checked before allocating, so a reply that wouldn't fit leaves no block
      // behind.
      if (irp->InputLength < sizeof(uint32_t) || irp->OutputLength < sizeof(tAddressInfo))
        return BadSize(irp);
      const bool user = code == IOCTL_LOWER_ALLOC_USER_DMA;
      tBufferInfo block;
      const NTSTATUS s = Allocate(InputWord(*irp.get()), &block);
      tAddressInfo reply{block.kernelAddress, 0, block.physicalAddress};
      if (kfw::NT_SUCCESS(s) && user) {
        kfw::KMemory mapping(block.memory);
        // For a user block the reply's kernelAddress field carries the caller's address instead;
        // the kernel one stays in the list.
        reply.kernelAddress = mapping.MapToUserSpace(*irp.get());
        if (reply.kernelAddress == 0) {
          // Allocate has already recorded the block, so a failed mapping must take it out again.
          FreeByKernel(block.kernelAddress);
          return Complete(irp, kfw::STATUS_INVALID_PARAMETER);
        }
        // block is a copy, so the user address must be stored in the list's own entry, where
        // FreeByUser looks for it and the freeing methods find what to unmap.
        std::lock_guard<std::mutex> g(blocksLock_);
        for (tBufferInfo& b : blocks_)
          if (b.kernelAddress == block.kernelAddress) b.userAddress = reply.kernelAddress;
      }
      // A kernel allocation that failed still reports its record (with address 0); a user one
      // reports nothing.
      if (!kfw::NT_SUCCESS(s) && user) return Complete(irp, s);
      std::memcpy(irp->SystemBuffer.data(), &reply, sizeof reply);
      return Complete(irp, s, sizeof reply);
    }
    case IOCTL_LOWER_FREE_DMA:
    case IOCTL_LOWER_FREE_USER_DMA: {
      if (irp->InputLength < sizeof(uint32_t)) return BadSize(irp);
      const uint32_t address = InputWord(*irp.get());
      return Complete(irp, code == IOCTL_LOWER_FREE_DMA ? FreeByKernel(address)
                                                        : FreeByUser(address));
    }
    default:
      break;
  }
  const NTSTATUS s = lower::ConfigRequest(Lower().Device(), *irp.get(), IOCTL_LOWER_WRITE_REG8);
  return Complete(irp, s, kfw::NT_SUCCESS(s) ? irp->Information : 0);
}

kfw::sDriverEntry QuillonDriverEntry() {
  Trace().Trace(0, "In DriverEntry\n");
  kfw::sDriverEntry entry;
  entry.name = "Quillon";
  entry.hardwareIds = {kQuillonHardwareId};
  entry.addDevice = [](const kfw::sPhysicalDevice& device, uint32_t unit,
                       kfw::sAddedDevice* out) {
    // The unit number is part of the name given to the base constructor, so a different number
    // needs a newly built device.
    return lower::AddAtFreeUnit(
        unit, [&device](uint32_t u) { return new cQuillonDevice(device.pdo, u); }, out);
  };
  return entry;
}

}  // namespace quillon
