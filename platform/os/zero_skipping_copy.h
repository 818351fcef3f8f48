// A copy into fresh zeroed memory (zeroed_memory.h) that leaves alone the destination's pages
// whose source bytes are all zero: they already read zero, and a page never written costs no
// memory. A copy of a mostly blank picture costs only the pages that hold something.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// Copies `bytes` bytes from `from` to `to`, where every byte of `to` is zero already. The source's
// blocks that lie on one destination page each and are all zero are not written; those on source
// pages never touched (touched_pages.h) are not even read.
void CopyIntoZeroed(uint8_t* to, const uint8_t* from, size_t bytes);

}  // namespace plat
