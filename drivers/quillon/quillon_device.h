// The memory-controller chips' driver: one device per controller ("\\.\Quillon<unit>"). It maps
// the chip's register window and hands out physically contiguous DMA blocks from its adapter,
// each kept in its block list until freed (by kernel address, or by the user address of the
// caller's mapping) or until the device stops, which frees them all. The scope driver takes its
// sample buffers from the first controller; user programs may allocate through the device too.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/framework/kpnp_device.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/lower/slot_window.h"
#include "platform/device/region.h"

namespace quillon {

// The controllers' interface class, which the scope driver watches, and the bus's hardware id of
// the chip.
constexpr const char* kQuillonGuid = "{4C1D9E27-8A55-4B3C-9F60-2D7E1B0A6C93}";
constexpr const char* kQuillonHardwareId = "PCI\\VEN_1C6E&DEV_0C10";

// The driver's trace channel.
kfw::KTrace& Trace();

// A block handed out.
struct tBufferInfo {
  uint32_t kernelAddress = 0;
  uint32_t userAddress = 0;  // 0 when not mapped into a caller
  uint64_t physicalAddress = 0;
  uint32_t size = 0;
  std::shared_ptr<plat::device::Region> memory;
};

class cQuillonDevice : public kfw::KPnpDevice {
 public:
  cQuillonDevice(kfw::DeviceObject* pdo, uint32_t unit);
  ~cQuillonDevice() override;

  kfw::NTSTATUS Create(kfw::KIrp irp) override;
  kfw::NTSTATUS Close(kfw::KIrp irp) override;
  kfw::NTSTATUS CleanUp(kfw::KIrp irp) override;
  kfw::NTSTATUS DeviceControl(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStartDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStopDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnRemoveDevice(kfw::KIrp irp) override;

  size_t BlockCount() const;
  const lower::cSlotWindow& Window() const { return window_; }

 private:
  // Allocates a block and records it; STATUS_INVALID_PARAMETER for size 0 or no memory.
  kfw::NTSTATUS Allocate(uint32_t size, tBufferInfo* out);
  // Frees the recorded block with that kernel (or user) address.
  kfw::NTSTATUS FreeByKernel(uint32_t address);
  kfw::NTSTATUS FreeByUser(uint32_t address);
  void FreeAll();
  kfw::NTSTATUS BadSize(kfw::KIrp irp);

  lower::cSlotWindow window_;
  mutable std::mutex blocksLock_;
  std::list<tBufferInfo> blocks_;
};

// The driver as the Plug and Play manager binds it; the manager's unit numbers the devices (the
// next free name when another stack holds it).
kfw::sDriverEntry QuillonDriverEntry();

}  // namespace quillon
