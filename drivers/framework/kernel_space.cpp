/*
 * Hands out addresses from one process-wide map, ordered by base, whose shared pointers keep each
 * mapped region alive until it is unmapped.
 */
#include "drivers/framework/kernel_space.h"

#include <map>
#include <mutex>

namespace kfw {
namespace {

// The kernel's half of the 32-bit space, handed out first fit in 64 KiB steps with a free step
// after each mapping.
constexpr uint64_t kSpaceStart = 0x80000000;
constexpr uint64_t kSpaceEnd = 0xFFFF0000;
constexpr uint64_t kStep = 0x10000;

struct sSpace {
  std::mutex lock;
  std::map<uint64_t, std::pair<uint64_t, std::shared_ptr<plat::device::Region>>> mappings;
};

sSpace& Space() {
  static sSpace space;
  return space;
}

}  // namespace

uint32_t MapKernelSpace(std::shared_ptr<plat::device::Region> region) {
  if (!region) return 0;
  // Rounds the size up to whole steps and adds the free one: 0x1800 bytes take 0x10000 + 0x10000 =
  // 0x20000.
  const uint64_t span = (region->size() + kStep - 1) / kStep * kStep + kStep;
  sSpace& s = Space();
  std::lock_guard<std::mutex> g(s.lock);
  uint64_t at = kSpaceStart;
  // Walks the mappings in address order and stops at the first gap of at least `span`, else goes
  // on after the last one. With spans of 0x20000 at 0x80000000 and 0x80020000, unmapping the first
  // lets a new span of 0x20000 take its place.
  for (const auto& [base, entry] : s.mappings) {
    if (base >= at + span) break;
    at = base + entry.first;
  }
  if (at + span > kSpaceEnd) return 0;
  s.mappings.emplace(at, std::make_pair(span, std::move(region)));
  return static_cast<uint32_t>(at);
}

bool UnmapKernelSpace(uint32_t address) {
  sSpace& s = Space();
  std::lock_guard<std::mutex> g(s.lock);
  return s.mappings.erase(address) != 0;
}

std::shared_ptr<plat::device::Region> KernelSpaceRegion(uint32_t address) {
  sSpace& s = Space();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.mappings.find(address);
  return it == s.mappings.end() ? nullptr : it->second.second;
}

}  // namespace kfw
