// A board's register window as its driver keeps it: memory resource 0 of the device, mapped into
// the kernel's space at start, described to the scope driver by the 32-byte record, and mapped
// once into the user program that asks for it (the same address to every later asker until a
// handle of the driver's device closes). Registers are reached through the window's register
// hook, so a simulated board's side effects happen.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/framework/irp.h"
#include "drivers/framework/kmemory.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/resources.h"
#include "drivers/scope_ioctl.h"

namespace lower {

class cSlotWindow {
 public:
  cSlotWindow() = default;
  ~cSlotWindow() { Stop(); }
  cSlotWindow(const cSlotWindow&) = delete;
  cSlotWindow& operator=(const cSlotWindow&) = delete;

  // Device start: maps memory resource 0 and traces it, or traces "Resource Look Up Failed" and
  // keeps an empty record. False without a window.
  bool Start(const kfw::ResourceList* resources, kfw::KTrace& trace);
  // Device stop: the window and its user mapping go.
  void Stop();
  // IOCTL_LOWER_GET_RESOURCES and IOCTL_LOWER_MAP_WINDOW: the status, with the request's
  // Information set.
  kfw::NTSTATUS GetResources(kfw::IRP& irp) const;
  kfw::NTSTATUS MapWindow(kfw::IRP& irp);
  // A handle of the device closed: the user mapping ends.
  void EndUserMapping();

  bool Present() const;
  sSlotResource Record() const;
  // Registers of 1 or 4 bytes at byte offsets (aligned to their width); without a window, or
  // outside it, reads give 0 and writes do nothing.
  uint32_t Read32(uint32_t offset) const;
  void Write32(uint32_t offset, uint32_t value) const;
  uint8_t Read8(uint32_t offset) const;
  void Write8(uint32_t offset, uint8_t value) const;

 private:
  volatile std::byte* Register(uint32_t offset, uint32_t width) const;

  mutable std::mutex lock_;
  sSlotResource record_{};
  std::shared_ptr<plat::device::Region> region_;
  std::unique_ptr<kfw::KMemory> userMapping_;
};

}  // namespace lower
