/*
 * Describes a byte range of a shared region and maps it, on request, into the file handle of the
 * caller being served.
 */
#include "drivers/framework/kmemory.h"

namespace kfw {

KMemory::KMemory(std::shared_ptr<plat::device::Region> region, size_t offset, size_t length)
    : region_(std::move(region)), offset_(offset), length_(length) {}

// The size is read from region_, as the parameter is already moved from; region_ is declared first
// and so is set by then.
KMemory::KMemory(std::shared_ptr<plat::device::Region> region)
    : region_(std::move(region)), offset_(0), length_(region_ ? region_->size() : 0) {}

uint32_t KMemory::MapToUserSpace(const IRP& irp) const {
  if (region_ == nullptr || irp.CallerFile == nullptr) return 0;
  return plat::device::Map(*irp.CallerFile, region_, offset_, length_);
}

}  // namespace kfw
