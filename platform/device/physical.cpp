/*
 * Hands out 32-bit bus addresses for regions and turns such an address back into a pointer. Both
 * directions share one table under one lock, ordered by base address. It holds weak references, so
 * having an address does not keep a region alive, and a dead region's range is free again once a
 * later AssignPhysical sweeps it out.
 */
#include "platform/device/physical.h"

#include <map>
#include <mutex>

#include "platform/device/region.h"

namespace plat::device {
namespace {

constexpr uint64_t kBusLow = 0x10000000;
constexpr uint64_t kBusHigh = 0xFFFF0000;
constexpr uint64_t kGranule = 0x10000;

uint64_t RoundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

struct sBusRange {
  std::weak_ptr<Region> region;
  const Region* key;
  uint64_t length;
};

struct sBusTable {
  std::mutex lock;
  std::map<uint32_t, sBusRange> byBase;
};

sBusTable& TheBus() {
  static sBusTable* t = new sBusTable;  // never destroyed: regions may die during exit
  return *t;
}

}  // namespace

uint32_t AssignPhysical(const std::shared_ptr<Region>& region) {
  if (!region) return 0;
  sBusTable& t = TheBus();
  std::lock_guard g(t.lock);
  // Ranges of regions that have gone are free again.
  for (auto it = t.byBase.begin(); it != t.byBase.end();) {
    if (it->second.region.expired()) {
      it = t.byBase.erase(it);
    } else {
      // Compared only after the expiry test, because a new region may be allocated where a dead
      // one was.
      if (it->second.key == region.get()) return it->first;
      ++it;
    }
  }
  const uint64_t need = RoundUp(region->size(), kGranule) + kGranule;
  uint64_t cursor = kBusLow;
  for (const auto& [base, r] : t.byBase) {
    // First fit: a region of 0x3000 bytes needs a hole of 0x20000, its rounded length plus one
    // granule of gap.
    if (base >= cursor + need) break;
    cursor = base + RoundUp(r.length, kGranule) + kGranule;
  }
  if (cursor + need > kBusHigh) return 0;
  const uint32_t base = static_cast<uint32_t>(cursor);
  t.byBase.emplace(base, sBusRange{region, region.get(), region->size()});
  return base;
}

void* ResolvePhysical(uint32_t address, size_t size) {
  sBusTable& t = TheBus();
  std::lock_guard g(t.lock);
  auto it = t.byBase.upper_bound(address);
  if (it == t.byBase.begin()) return nullptr;
  --it;
  const std::shared_ptr<Region> region = it->second.region.lock();
  if (!region) return nullptr;
  const uint64_t into = uint64_t{address} - it->first;
  // Subtracting, not adding, keeps a huge size from wrapping. An address in the gap fails the
  // first test.
  if (into >= region->size() || size > region->size() - into) return nullptr;
  return region->data() + into;
}

}  // namespace plat::device
