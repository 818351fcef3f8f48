#include "platform/os/zero_skipping_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/touched_pages.h"
#include "platform/os/zeroed_memory.h"

namespace plat {
namespace zero_skipping_copy_test {

std::vector<size_t> Touched(const uint8_t* block, size_t bytes) {
  std::vector<size_t> pages;
  const std::vector<bool> touched = TouchedPages(block, bytes);
  for (size_t p = 0; p < touched.size(); ++p)
    if (touched[p]) pages.push_back(p);
  return pages;
}

// The copy has the source's bytes; only the destination's pages that received something other
// than zeros are touched, and the source's pages that were never touched are not read either
// (both checked before anything else reads them).
TEST(ZeroSkippingCopy, CopiesEveryByteAndTouchesOnlyPagesThatHoldSomething) {
  const size_t page = PageBytes();
  constexpr size_t kPages = 32;
  const struct {
    const char* what;
    size_t start;                 // the copy's first byte in both blocks
    size_t bytes;
    std::vector<size_t> nonZero;  // source bytes (from the copy's start) that are not zero
    std::vector<size_t> written;  // the pages of both blocks that hold them
  } cases[] = {
      {"blank", 0, kPages * page, {}, {}},
      {"one byte", 0, kPages * page, {5 * page + 17}, {5}},
      {"first and last bytes", 0, kPages * page, {0, kPages * page - 1}, {0, kPages - 1}},
      {"from inside a page", 100, 20 * page, {page - 101, 19 * page + 3}, {0, 19}},
      {"a short tail", 0, 20 * page + 10, {20 * page + 9}, {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZeroedBytes from = AllocateZeroed((kPages + 1) * page);
    ZeroedBytes to = AllocateZeroed((kPages + 1) * page);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    for (size_t i : c.nonZero) from[c.start + i] = static_cast<uint8_t>(i % 250 + 1);
    CopyIntoZeroed(to.get() + c.start, from.get() + c.start, c.bytes);
    EXPECT_EQ(Touched(to.get(), (kPages + 1) * page), c.written);
    EXPECT_EQ(Touched(from.get(), (kPages + 1) * page), c.written);
    EXPECT_EQ(std::memcmp(to.get() + c.start, from.get() + c.start, c.bytes), 0);
  }
}

// A source page that holds only zeros after it was written is read, and its copy not written.
TEST(ZeroSkippingCopy, ATouchedPageOfZerosIsNotCopied) {
  const size_t page = PageBytes();
  constexpr size_t kPages = 20;
  ZeroedBytes from = AllocateZeroed(kPages * page);
  ZeroedBytes to = AllocateZeroed(kPages * page);
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  from[3 * page] = 1;
  from[3 * page] = 0;
  CopyIntoZeroed(to.get(), from.get(), kPages * page);
  EXPECT_EQ(Touched(to.get(), kPages * page), std::vector<size_t>{});
  EXPECT_EQ(Touched(from.get(), kPages * page), std::vector<size_t>{3});
}

}  // namespace zero_skipping_copy_test
}  // namespace plat
