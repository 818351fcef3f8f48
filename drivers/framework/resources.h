// The hardware resources a bus gives a device at start (its translated resource list): memory
// ranges (backed by seam regions the board model owns), I/O ports and an interrupt line that the
// board model raises from its interrupt thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device/region.h"

namespace kfw {

enum class ResourceType : uint8_t { Port = 1, Interrupt = 2, Memory = 3 };

constexpr uint8_t CmResourceShareDeviceExclusive = 1;
constexpr uint8_t CmResourceShareShared = 3;
constexpr uint16_t CM_RESOURCE_INTERRUPT_LATCHED = 1;
constexpr uint16_t CM_RESOURCE_PORT_IO = 1;

// The line a board model raises. Connected service routines run in connection order under the
// line's lock until one claims the interrupt.
class InterruptLine {
 public:
  using ServiceRoutine = std::function<bool()>;
  // Runs the connected routines; true when one claimed the interrupt.
  bool Raise();
  uint64_t Connect(ServiceRoutine routine);
  void Disconnect(uint64_t id);
  // Runs `fn` serialised with the service routines.
  template <class Fn>
  auto Synchronize(Fn&& fn) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return fn();
  }

 private:
  std::recursive_mutex lock_;
  std::vector<std::pair<uint64_t, ServiceRoutine>> routines_;
  uint64_t nextId_ = 1;
};

struct sResourceDescriptor {
  ResourceType type = ResourceType::Memory;
  uint8_t shareDisposition = CmResourceShareDeviceExclusive;
  uint16_t flags = 0;
  uint64_t start = 0;     // memory and ports: the physical start
  uint32_t length = 0;
  std::shared_ptr<plat::device::Region> region;  // memory: what the range is
  uint32_t level = 0;     // interrupt
  uint32_t vector = 0;
  uint64_t affinity = 1;
  std::shared_ptr<InterruptLine> line;
};

using ResourceList = std::vector<sResourceDescriptor>;

// The ordinal-th descriptor of a type, or null (KResourceAssignment).
const sResourceDescriptor* FindResource(const ResourceList& list, ResourceType type,
                                        uint32_t ordinal);

}  // namespace kfw
