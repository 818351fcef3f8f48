#include "platform/os/zeroed_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace plat {
namespace zeroed_memory_test {

// Sizes on both sides of the point where blocks become mappings of their own.
TEST(ZeroedMemory, BlocksOfEverySizeAreZeroedWritableAndGivenBack) {
  for (size_t bytes : {size_t{2}, size_t{64}, size_t{4096}, size_t{64} * 1024 - 1,
                       size_t{64} * 1024, size_t{3} * 1024 * 1024 + 5}) {
    SCOPED_TRACE(bytes);
    ZeroedBytes block = AllocateZeroed(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 16, 0u);
    for (size_t i = 0; i < bytes; i += 509) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[bytes - 1], 0);
    block[0] = 1;
    block[bytes - 1] = 2;
    EXPECT_EQ(block[0] + block[bytes - 1], 3);
    block.reset();  // the sanitizers see a wrong release
  }
  EXPECT_EQ(AllocateZeroed(0), nullptr);
}

TEST(ZeroedMemory, UntouchedPagesOfALargeBlockAreNotResident) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t pages = 256;
  ZeroedBytes block = AllocateZeroed(pages * page);
  ASSERT_NE(block, nullptr);
  block[5 * page] = 7;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(::mincore(block.get(), pages * page, resident.data()), 0);
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  EXPECT_EQ(resident[5] & 1, 1);
  EXPECT_EQ(count, 1u);
}

// The typed array over such a block: zero elements, writes kept, the block handed over whole by
// a move (the source left empty, not pointing at the block it gave away).
TEST(ZeroedMemory, AnArrayOfElementsReadsZeroKeepsWritesAndMovesItsBlock) {
  constexpr size_t kElements = 100000;
  ZeroedArray<int32_t> a(kElements);
  ASSERT_EQ(a.size(), kElements);
  EXPECT_EQ(a[0] + a[kElements / 2] + a[kElements - 1], 0);
  a[kElements - 1] = -5;
  ZeroedArray<int32_t> b;
  b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  ASSERT_EQ(b.size(), kElements);
  EXPECT_EQ(b[kElements - 1], -5);
  ZeroedArray<int32_t> c(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c[kElements - 1], -5);
  EXPECT_TRUE(ZeroedArray<int16_t>(0).empty());
}

}  // namespace plat

}  // namespace zeroed_memory_test
