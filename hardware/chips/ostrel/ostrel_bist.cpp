// The evaluation of an Ostrel chip's memory self test from its MEM_BIST image.
#include <bit>

#include "hardware/chips/ostrel/ostrel_chip.h"

bool cOstrelChip::HasBistFailed() const {
  constexpr uint32_t kBankMask = 0x1FFFF;  // 17 bits
  for (int32_t g = 0; g < kMemGroups; ++g) {
    if (!IsBistDone(g, 2)) return true;
    // One bad bit per bank is tolerated.
    for (int32_t bank = 0; bank < 2; ++bank)
      if (std::popcount(static_cast<uint32_t>(GetBadBits(g, bank)) & kBankMask) > 1) return true;
  }
  return false;
}
