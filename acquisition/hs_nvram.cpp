#include "acquisition/hs_nvram.h"

#include "platform/device/mmio.h"

namespace {
constexpr uint32_t kCellMask = 0x7FFF;
constexpr uint32_t kRead = 1u << 16;
constexpr uint32_t kStrobe = 1u << 17;
constexpr uint32_t kDataShift = 24;
}  // namespace

void cHSNvRamPort::WriteByte(uint32_t address, uint32_t value) {
  const uint32_t word = (value << kDataShift) | (address & kCellMask);
  plat::mmio::Store(access_, word | kStrobe);
  plat::mmio::Store(access_, word);
}

uint32_t cHSNvRamPort::ReadByte(uint32_t address) {
  const uint32_t word = (address & kCellMask) | kRead;
  plat::mmio::Store(access_, word | kStrobe);
  plat::mmio::Store(access_, word);
  return plat::mmio::Load(data_);
}
