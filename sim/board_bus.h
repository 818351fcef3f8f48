// The simulated instrument's PCI bus as its board drivers meet it: each board is a physical
// device the bus offers the Plug and Play manager (its hardware id, its window and interrupt line
// as translated resources) over the bus's device object, which holds the board's 256-byte
// configuration space and answers the configuration reads and writes sent down the stack.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/irp.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/resources.h"

namespace sim {

constexpr uint32_t kConfigSpaceSize = 256;

// The bus's device object of one board. Configuration requests outside the space fail with
// STATUS_INVALID_PARAMETER and move nothing; every other request succeeds.
class cBoardBusDevice : public kfw::DeviceObject {
 public:
  kfw::NTSTATUS Dispatch(kfw::IRP* irp) override;
  // Bytes of the space, as the bus reads and writes them; false outside the space.
  bool Read(uint32_t offset, void* out, uint32_t length);
  bool Write(uint32_t offset, const void* in, uint32_t length);

 private:
  std::mutex lock_;
  std::array<uint8_t, kConfigSpaceSize> space_{};
};

class cBoardBus : public kfw::BusProvider {
 public:
  // A board with its hardware id, window and interrupt line (none: null); its bus device.
  std::shared_ptr<cBoardBusDevice> Add(std::string hardwareId, const kfw::ResourceList& resources);
  std::vector<kfw::sPhysicalDevice> Devices() override;

 private:
  std::mutex lock_;
  std::vector<std::pair<kfw::sPhysicalDevice, std::shared_ptr<cBoardBusDevice>>> boards_;
};

// The memory resource of a window: its bus address, length and memory.
kfw::sResourceDescriptor WindowResource(const std::shared_ptr<plat::device::Region>& window,
                                        uint32_t busAddress);

}  // namespace sim
