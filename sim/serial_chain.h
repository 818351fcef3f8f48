// A shift register of a fixed length, as the serially programmed chips hold them: a bit shifted
// in enters at position 0, every bit moves up one place, and the bit at the far end (position
// length - 1) falls out. An image sent highest bit first into a chain of its own length ends with
// image bit k at position k; a chain of another length holds it shifted, which is how a
// loop-back finds the true length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class cSerialChain {
 public:
  explicit cSerialChain(int32_t length);

  int32_t Length() const { return static_cast<int32_t>(bits_.size()); }
  // Shifts one bit in; answers the bit that fell out (0 for a chain of length 0).
  int ShiftIn(int bit);
  // Position k (0 outside the chain).
  int Bit(int32_t k) const;
  // `width` bits (at most 32) from position `first` up, position first in bit 0.
  uint32_t Field(int32_t first, int32_t width) const;
  // Position k takes a bit (nothing outside the chain): what the chip itself puts there.
  void SetBit(int32_t k, int bit);

 private:
  std::vector<uint8_t> bits_;  // a ring: position k lives at (head_ + k) mod length
  size_t head_ = 0;
};

}  // namespace sim
