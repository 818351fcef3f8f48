// The fuzz input read as a stream of bytes and big-endian words; past its end it reads zeros.
#pragma once
#include <cstddef>
#include <cstdint>

class cFuzzByteReader {
 public:
  cFuzzByteReader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool More() const { return i_ < n_; }
  uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | Byte();
    return v;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};
