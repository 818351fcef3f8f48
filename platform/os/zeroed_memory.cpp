#include "platform/os/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace plat {
namespace {

// From this size on a block is a mapping of its own; below it the heap's calloc serves it (a
// small block on a mapping would waste most of a page and a system call).
constexpr size_t kMappedFrom = size_t{64} * 1024;

}  // namespace

void ZeroedFree::operator()(uint8_t* p) const {
  if (p == nullptr) return;
  if (bytes >= kMappedFrom) {
    ::munmap(p, bytes);
  } else {
    std::free(p);
  }
}

ZeroedBytes AllocateZeroed(size_t bytes) {
  if (bytes == 0) return ZeroedBytes(nullptr, ZeroedFree{0});
  if (bytes < kMappedFrom)
    return ZeroedBytes(static_cast<uint8_t*>(std::calloc(bytes, 1)), ZeroedFree{bytes});
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return ZeroedBytes(nullptr, ZeroedFree{0});
  return ZeroedBytes(static_cast<uint8_t*>(p), ZeroedFree{bytes});
}

}  // namespace plat
