// A 32-bit board register over one word of ordinary memory that records the words written and
// counts its reads; bits can be held set (stuckHigh) or clear (stuckLow) on read, as on a board
// with a stuck bit.
#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/hw_reg.h"

namespace fake {

struct RecordingReg : cHwReg<unsigned int> {
  RecordingReg() : cHwReg<unsigned int>(&word, 0) {}
  unsigned int Write(unsigned int v) override {
    writes.push_back(v);
    return cHwReg<unsigned int>::Write(v);
  }
  unsigned int Read() override {
    ++reads;
    return (cHwReg<unsigned int>::Read() & ~stuckLow) | stuckHigh;
  }
  alignas(4) uint32_t word = 0;
  std::vector<uint32_t> writes;
  uint32_t stuckHigh = 0, stuckLow = 0;
  int reads = 0;
};

}  // namespace fake
