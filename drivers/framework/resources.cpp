/*
 * Offers a raised interrupt to the routines connected to its line, and finds a device's resources
 * by type and position.
 */
#include "drivers/framework/resources.h"

#include <algorithm>

namespace kfw {

bool InterruptLine::Raise() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A routine must not connect or disconnect on its own line: the recursive lock would admit it
  // and the vector would change under this loop.
  for (auto& [id, routine] : routines_) {
    if (routine()) return true;
  }
  return false;
}

uint64_t InterruptLine::Connect(ServiceRoutine routine) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  routines_.emplace_back(nextId_, std::move(routine));
  return nextId_++;
}

// Waits for a Raise running on another thread, so the routine is no longer executing once this
// returns.
void InterruptLine::Disconnect(uint64_t id) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::erase_if(routines_, [id](const auto& r) { return r.first == id; });
}

const sResourceDescriptor* FindResource(const ResourceList& list, ResourceType type,
                                        uint32_t ordinal) {
  for (const sResourceDescriptor& d : list) {
    if (d.type != type) continue;
    if (ordinal == 0) return &d;
    // Skips one match: in Port, Memory, Interrupt, Memory, ordinal 1 of Memory is the last entry.
    --ordinal;
  }
  return nullptr;
}

}  // namespace kfw
