#include "platform/os/zero_skipping_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/touched_pages.h"

namespace plat {
namespace {

// Below this size a copy is plain: the page map's look-up would cost more than the pages.
constexpr size_t kSkippingFrom = size_t{64} * 1024;
// How often (in bytes, less one) the scan of a block looks whether it found anything yet.
constexpr size_t kCheckEvery = 255;

bool AllZero(const uint8_t* p, size_t bytes) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    any |= word;
    if ((i & kCheckEvery) == 0 && any != 0) return false;  // a drawn block is found early
  }
  for (; i < bytes; ++i) any |= p[i];
  return any == 0;
}

}  // namespace

void CopyIntoZeroed(uint8_t* to, const uint8_t* from, size_t bytes) {
  if (bytes < kSkippingFrom) {
    if (bytes != 0) std::memcpy(to, from, bytes);
    return;
  }
  const size_t page = PageBytes();
  // The source's pages never touched are zero, and are not read (a read may commit them).
  const std::vector<bool> touched = TouchedPages(from, bytes);
  const uintptr_t firstSourcePage = reinterpret_cast<uintptr_t>(from) / page;
  const auto sourceTouched = [&](size_t offset, size_t length) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(from + offset) / page - firstSourcePage;
    const uintptr_t b = reinterpret_cast<uintptr_t>(from + offset + length - 1) / page - firstSourcePage;
    for (uintptr_t p = a; p <= b; ++p)
      if (touched[p]) return true;
    return false;
  };
  size_t done = 0;
  while (done < bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(to + done);
    const size_t block = std::min<size_t>(bytes - done, page - at % page);
    if (sourceTouched(done, block) && !AllZero(from + done, block))
      std::memcpy(to + done, from + done, block);
    done += block;
  }
}

}  // namespace plat
