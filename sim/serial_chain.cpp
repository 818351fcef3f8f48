/*
 * Models the shift register as a ring whose head moves while the bits stay put, so a shift costs
 * the same at any length.
 */
#include "sim/serial_chain.h"

namespace sim {

cSerialChain::cSerialChain(int32_t length) : bits_(length > 0 ? length : 0, 0) {}

int cSerialChain::ShiftIn(int bit) {
  if (bits_.empty()) return 0;
  // The far end's slot becomes position 0.
  head_ = head_ == 0 ? bits_.size() - 1 : head_ - 1;
  // The slot that becomes position 0 still holds the far end's bit, so it must be read before the
  // new bit overwrites it.
  const int out = bits_[head_];
  bits_[head_] = bit != 0 ? 1 : 0;
  return out;
}

int cSerialChain::Bit(int32_t k) const {
  if (k < 0 || static_cast<size_t>(k) >= bits_.size()) return 0;
  return bits_[(head_ + static_cast<size_t>(k)) % bits_.size()];
}

void cSerialChain::SetBit(int32_t k, int bit) {
  if (k < 0 || static_cast<size_t>(k) >= bits_.size()) return;
  bits_[(head_ + static_cast<size_t>(k)) % bits_.size()] = bit != 0 ? 1 : 0;
}

uint32_t cSerialChain::Field(int32_t first, int32_t width) const {
  uint32_t v = 0;
  for (int32_t i = 0; i < width && i < 32; ++i) v |= static_cast<uint32_t>(Bit(first + i)) << i;
  return v;
}

}  // namespace sim
