/*
 * Turns each byte access into two writes of one access word, strobe set and then clear, on
 * registers the port borrows.
 */
#include "acquisition/hs_nvram.h"

#include "acquisition/hw_reg.h"

namespace {
constexpr uint32_t kCellMask = 0x7FFF;
constexpr uint32_t kRead = 1u << 16;
constexpr uint32_t kStrobe = 1u << 17;
constexpr uint32_t kDataShift = 24;
}  // namespace

void cHSNvRamPort::WriteByte(uint32_t address, uint32_t value) {
  const uint32_t word = (value << kDataShift) | (address & kCellMask);
  access_->Write(word | kStrobe);
  access_->Write(word);
}

uint32_t cHSNvRamPort::ReadByte(uint32_t address) {
  const uint32_t word = (address & kCellMask) | kRead;
  access_->Write(word | kStrobe);
  access_->Write(word);
  // Read only after the strobe has fallen, which ends the cycle.
  return data_->Read();
}
