// Zeroed memory that costs nothing until it is touched: large blocks are anonymous mappings, whose
// pages the kernel commits (zeroed) on first use, so a buffer that is never written stays out of
// the resident set and a start does not spend its time clearing it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// Gives the block back the way it was taken (its size decides which way that was).
struct ZeroedFree {
  size_t bytes = 0;
  void operator()(uint8_t* p) const;
};

using ZeroedBytes = std::unique_ptr<uint8_t[], ZeroedFree>;

// `bytes` zeroed bytes, aligned to at least 16; null when the memory cannot be had (or bytes is 0).
ZeroedBytes AllocateZeroed(size_t bytes);

}  // namespace plat
