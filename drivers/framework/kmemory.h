// Memory a driver hands to its callers: the buffer is a seam region, mapped into the handle of
// the request being served; the mapping ends with that handle's close (or Unmap).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "drivers/framework/irp.h"
#include "platform/device/region.h"

namespace kfw {

class KMemory {
 public:
  // `length` bytes from `offset` of `region`.
  KMemory(std::shared_ptr<plat::device::Region> region, size_t offset, size_t length);
  KMemory(std::shared_ptr<plat::device::Region> region);
  // The address the caller of `irp` sees, or 0 (no caller, or the seam refused).
  uint32_t MapToUserSpace(const IRP& irp) const;
  void Invalidate() { region_.reset(); }
  bool IsValid() const { return region_ != nullptr; }

 private:
  std::shared_ptr<plat::device::Region> region_;
  size_t offset_;
  size_t length_;
};

}  // namespace kfw
