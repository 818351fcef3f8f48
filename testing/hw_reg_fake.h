// A 32-bit board register over one word of ordinary memory that records the words written and
// counts its reads; bits can be held set (stuckHigh) or clear (stuckLow) on read, as on a board
// with a stuck bit. A test may watch the writes (onWrite) and answer the reads itself (answer).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/hw_reg.h"

namespace fake {

struct RecordingReg : cHwReg<unsigned int> {
  RecordingReg() : cHwReg<unsigned int>(&word, 0) {}
  unsigned int Write(unsigned int v) override {
    writes.push_back(v);
    cHwReg<unsigned int>::Write(v);
    if (onWrite) onWrite(v);
    return v;
  }
  unsigned int Read() override {
    ++reads;
    if (answer) return answer();
    return (cHwReg<unsigned int>::Read() & ~stuckLow) | stuckHigh;
  }
  alignas(4) uint32_t word = 0;
  std::vector<uint32_t> writes;
  uint32_t stuckHigh = 0, stuckLow = 0;
  int reads = 0;
  std::function<void(uint32_t)> onWrite;
  std::function<uint32_t()> answer;
};

}  // namespace fake
