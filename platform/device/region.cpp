#include "platform/device/region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/device_internal.h"
#include "platform/os/wintypes.h"

namespace plat::device {
namespace {

// The 32-bit address space that mappings live in. Bases are aligned to 64 KiB, as the
// original's mapping granularity, and each mapping is followed by at least 64 KiB that belong
// to no mapping, so running off the end of a buffer never lands in the next one. Every address
// lies above 0x400000: the instrument takes a board window at a lower address for missing
// hardware.
constexpr uint64_t kSpaceLow = 0x00410000;
constexpr uint64_t kSpaceHigh = 0xFFFF0000;
constexpr uint64_t kRegionGranule = 0x10000;

uint64_t RegionRoundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

struct Mapping {
  uint64_t length;
  std::shared_ptr<Region> region;
  size_t offset;  // in the region
  uint64_t file;  // the id of the file it was made for
};

struct MappingTable {
  std::mutex lock;
  std::map<uint32_t, Mapping> byBase;
};

// Never destroyed: handles released during static destruction unmap here.
MappingTable& TheMappings() {
  static MappingTable* t = new MappingTable;
  return *t;
}

// First fit; lock held. 0 when nothing fits.
uint32_t AllocateBase(const MappingTable& t, uint64_t length) {
  const uint64_t need = RegionRoundUp(length, kRegionGranule) + kRegionGranule;
  uint64_t cursor = kSpaceLow;
  for (const auto& [base, m] : t.byBase) {
    if (base >= cursor + need) break;
    cursor = base + RegionRoundUp(m.length, kRegionGranule) + kRegionGranule;
  }
  if (cursor + need > kSpaceHigh + kRegionGranule) return 0;
  return static_cast<uint32_t>(cursor);
}

}  // namespace

Region::Region(std::byte* data, size_t size, size_t reserved)
    : data_(data), size_(size), reserved_(reserved) {}

Region::~Region() { munmap(data_, reserved_); }

std::shared_ptr<Region> Region::Create(size_t size) {
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - page) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t reserved = (size + page - 1) / page * page;
  void* p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return std::shared_ptr<Region>(new Region(static_cast<std::byte*>(p), size, reserved));
}

uint32_t Map(File& file, std::shared_ptr<Region> region, size_t offset, size_t length) {
  if (!region || length == 0 || offset > region->size() || length > region->size() - offset ||
      length > kSpaceHigh - kSpaceLow) {
    return 0;
  }
  MappingTable& t = TheMappings();
  std::lock_guard g(t.lock);
  {
    // Checked under the table lock, so a close that finishes now either sees this mapping and
    // removes it, or has finished before and refuses it here.
    std::lock_guard fg(file.state_->lock);
    if (file.state_->finished) return 0;
  }
  const uint32_t base = AllocateBase(t, length);
  if (base == 0) return 0;
  t.byBase.emplace(base, Mapping{length, std::move(region), offset, file.Id()});
  return base;
}

uint32_t Map(File& file, std::shared_ptr<Region> region) {
  const size_t size = region ? region->size() : 0;
  return Map(file, std::move(region), 0, size);
}

bool Unmap(uint32_t address) {
  std::shared_ptr<Region> gone;  // released outside the lock
  MappingTable& t = TheMappings();
  std::lock_guard g(t.lock);
  auto it = t.byBase.find(address);
  if (it == t.byBase.end()) return false;
  gone = std::move(it->second.region);
  t.byBase.erase(it);
  return true;
}

void* Resolve(uint32_t address, size_t size) {
  MappingTable& t = TheMappings();
  std::lock_guard g(t.lock);
  auto it = t.byBase.upper_bound(address);
  if (it == t.byBase.begin()) return nullptr;
  --it;
  const uint64_t into = uint64_t{address} - it->first;
  const Mapping& m = it->second;
  if (into >= m.length || size > m.length - into) return nullptr;
  return m.region->data() + m.offset + into;
}

namespace detail {
void UnmapAllOf(uint64_t fileId) {
  std::vector<std::shared_ptr<Region>> gone;  // released outside the lock
  MappingTable& t = TheMappings();
  std::lock_guard g(t.lock);
  for (auto it = t.byBase.begin(); it != t.byBase.end();) {
    if (it->second.file == fileId) {
      gone.push_back(std::move(it->second.region));
      it = t.byBase.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace detail

}  // namespace plat::device
