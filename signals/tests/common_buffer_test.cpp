#include "signals/common_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/scope_ioctl.h"
#include "platform/device/region.h"

namespace common_buffer_test {

// A scope device that hands out a common buffer and a display buffer of given sizes.
class BlockDevice : public plat::device::Device {
 public:
  BlockDevice(uint32_t blockBytes, uint32_t mappedBytes, uint32_t displayBytes)
      : blockBytes_(blockBytes), mappedBytes_(mappedBytes), displayBytes_(displayBytes) {
    block_ = plat::device::Region::Create(mappedBytes);
    if (displayBytes) display_ = plat::device::Region::Create(displayBytes);
  }
  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                std::span<std::byte> out, DWORD& returned) override {
    sBufferInfo info{};
    if (code == IOCTL_SCOPE_GET_BLOCK && in.size() == 4) {
      info = {plat::device::Map(file, block_, 0, mappedBytes_), 0x10000000u, blockBytes_};
    } else if (code == IOCTL_SCOPE_GET_INTERLEAVE_BUFFER && display_) {
      info = {plat::device::Map(file, display_), 0x20000000u, displayBytes_};
    } else {
      return ERROR_INVALID_FUNCTION;
    }
    if (out.size() < sizeof(info)) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out.data(), &info, sizeof(info));
    returned = sizeof(info);
    return ERROR_SUCCESS;
  }

 private:
  uint32_t blockBytes_, mappedBytes_, displayBytes_;
  std::shared_ptr<plat::device::Region> block_, display_;
};

class CommonBufferTest : public testing::Test {
 protected:
  // A device named for the test; the handle stays open while the manager is used.
  plat::device::FileHandle OpenDevice(uint32_t blockBytes, uint32_t mappedBytes, uint32_t displayBytes) {
    name_ = std::string("\\\\.\\CommonBufferTest") + testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_TRUE(plat::device::Register(name_, std::make_shared<BlockDevice>(blockBytes, mappedBytes, displayBytes)));
    return plat::device::Open(name_);
  }
  void TearDown() override {
    if (!name_.empty()) plat::device::Unregister(name_);
  }
  std::string name_;
};

TEST_F(CommonBufferTest, WithoutDriverFourHeapBlocksOfOneMegabyte) {
  cCommonBufferMgr m(nullptr);
  EXPECT_TRUE(m.IsUsable());
  EXPECT_FALSE(m.FromDriver());
  EXPECT_EQ(m.BlockSize(), 0x100000);
  EXPECT_EQ(m.LastIndex(), -1);
  // One status word, then the blocks one after the other, as the driver's buffer lies.
  for (int32_t i = 0; i < kCommonBlockCount; ++i) {
    const sBufferDesc& d = m.Block(i).desc;
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.data, reinterpret_cast<uint8_t*>(m.Block(0).desc.status) + 4 + i * 0x100000);
    EXPECT_EQ(d.status, m.Block(0).desc.status);
    EXPECT_EQ(d.physical, reinterpret_cast<uintptr_t>(d.data));
    EXPECT_EQ(m.Block(i).owner, -1);
    EXPECT_EQ(m.Block(i).bytes, -1);
  }
  sBufferDesc shown;
  m.GetDisplayBuffer(shown);
  EXPECT_EQ(shown.data, nullptr);
  EXPECT_EQ(shown.size, 0);

  // Every byte of a full block's loan is there to write (the sanitizer watches the last one).
  sBufferDesc loan;
  ASSERT_TRUE(m.Acquire(7, 0x100000, 2, loan));
  loan.data[loan.size - 1] = 0x5A;
  EXPECT_EQ(loan.size, 0x100000);
  // So is every byte of a loan over several blocks, wherever it is placed (the FFT's work area
  // of two blocks wrote past a lone heap block).
  for (const int32_t blocks : {2, 3, 4}) {
    m.Reset();
    for (const int32_t first : {0, kCommonBlockCount - blocks}) {
      if (first > 0) ASSERT_TRUE(m.Acquire(8, first * 0x100000, 2, loan));
      ASSERT_TRUE(m.Acquire(9, blocks * 0x100000, 2, loan)) << blocks;
      ASSERT_EQ(loan.size, blocks * 0x100000);
      std::memset(loan.data, 0x5A, static_cast<size_t>(loan.size));
      m.Reset();
    }
  }
}

TEST_F(CommonBufferTest, DriverBlockIsSplitInQuarters) {
  auto dev = OpenDevice(0x401000, 0x401000 + 4, 0x1000);
  cCommonBufferMgr m(dev);
  ASSERT_TRUE(m.IsUsable());
  EXPECT_TRUE(m.FromDriver());
  EXPECT_EQ(m.BlockSize(), 0x100400);
  const sBufferDesc& first = m.Block(0).desc;
  for (int32_t i = 0; i < kCommonBlockCount; ++i) {
    const sBufferDesc& d = m.Block(i).desc;
    EXPECT_EQ(d.data, first.data + i * 0x100400);
    EXPECT_EQ(d.physical, 0x10000000u + i * 0x100400u + 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(d.status), first.data - 4);  // one status word for all
    EXPECT_EQ(d.statusPhysical, 0x10000000u);
  }
  sBufferDesc shown;
  m.GetDisplayBuffer(shown);
  ASSERT_NE(shown.data, nullptr);
  EXPECT_EQ(shown.data, reinterpret_cast<uint8_t*>(shown.status) + 4);
  EXPECT_EQ(shown.physical, 0x20000004u);
  EXPECT_EQ(shown.size, 0x1000 - 4);

  // 0x100400 bytes take one block, one byte more two.
  sBufferDesc a, b;
  ASSERT_TRUE(m.Acquire(1, 0x100400, 2, a));
  EXPECT_EQ(a.size, 0x100400);
  ASSERT_TRUE(m.Acquire(2, 0x100401, 2, b));
  EXPECT_EQ(b.size, 2 * 0x100400);
  EXPECT_EQ(b.data, m.Block(1).desc.data);
  // The last block may use its full size: the mapping holds the 4 bytes past the buffer.
  sBufferDesc c;
  ASSERT_TRUE(m.Acquire(3, 10, 2, c));
  EXPECT_EQ(c.data, m.Block(3).desc.data);
  EXPECT_EQ(c.size, 0x100400);
}

TEST_F(CommonBufferTest, LastBlockLentShorterWhenTheMappingEndsWithTheBuffer) {
  auto dev = OpenDevice(0x401000, 0x401000, 0);
  cCommonBufferMgr m(dev);
  ASSERT_TRUE(m.IsUsable());
  EXPECT_EQ(m.BlockSize(), 0x100400);
  sBufferDesc shown;
  m.GetDisplayBuffer(shown);
  EXPECT_EQ(shown.data, nullptr);  // no display buffer: left empty, no error

  sBufferDesc loan;
  ASSERT_TRUE(m.Acquire(1, 3 * 0x100400, 2, loan));  // blocks 0-2: full size
  EXPECT_EQ(loan.size, 3 * 0x100400);
  ASSERT_TRUE(m.Acquire(2, 16, 2, loan));            // block 3: ends with the buffer
  EXPECT_EQ(loan.size, 0x100400 - 4);
  EXPECT_EQ(loan.data + loan.size, m.Block(0).desc.data - 4 + 0x401000);
}

TEST_F(CommonBufferTest, SameKeyFindsItsLoanAndAnotherKeyIsANewLoan) {
  cCommonBufferMgr m(nullptr);
  sBufferDesc a, again, other;
  ASSERT_TRUE(m.Acquire(5, 1000, 2, a));
  ASSERT_TRUE(m.Acquire(9, 1000, 2, other));  // block 1
  EXPECT_EQ(m.LastIndex(), 1);
  ASSERT_TRUE(m.Acquire(5, 1000, 2, again));
  EXPECT_EQ(again.data, a.data);
  EXPECT_EQ(m.LastIndex(), 0);  // the found loan is the most recent
  EXPECT_EQ(m.IsNotCached(5, 1000, 2), 0);
  // Another size or type is another key.
  EXPECT_EQ(m.IsNotCached(5, 1001, 2), 1);
  EXPECT_EQ(m.IsNotCached(5, 1000, 3), 1);
  ASSERT_TRUE(m.Acquire(5, 1001, 2, other));
  EXPECT_NE(other.data, a.data);
}

TEST_F(CommonBufferTest, LoansRunAsARing) {
  cCommonBufferMgr m(nullptr);
  const int32_t B = m.BlockSize();
  // 2 + 1 blocks fit; the next 2 do not fit after them, so everything is freed and it starts
  // again at block 0.
  sBufferDesc d;
  ASSERT_TRUE(m.Acquire(1, 2 * B, 2, d));
  EXPECT_EQ(m.LastIndex(), 0);
  ASSERT_TRUE(m.Acquire(2, B, 2, d));
  EXPECT_EQ(m.LastIndex(), 2);
  ASSERT_TRUE(m.Acquire(3, 2 * B, 2, d));
  EXPECT_EQ(m.LastIndex(), 0);
  EXPECT_EQ(m.IsNotCached(2, B, 2), 1);  // freed with the others
  EXPECT_EQ(m.IsNotCached(1, 2 * B, 2), 1);
  // 2 more fit at blocks 2-3, ending at block 3.
  ASSERT_TRUE(m.Acquire(4, 2 * B, 2, d));
  EXPECT_EQ(m.LastIndex(), 2);
  // After a loan ending at block 3 the next starts at block 0 without freeing the others: the
  // loan at 2-3 is still found.
  ASSERT_TRUE(m.Acquire(5, B, 2, d));
  EXPECT_EQ(m.LastIndex(), 0);
  EXPECT_EQ(m.IsNotCached(4, 2 * B, 2), 0);
  EXPECT_EQ(m.IsNotCached(3, 2 * B, 2), 1);  // its first block now belongs to owner 5
}

TEST_F(CommonBufferTest, ReleaseAndReset) {
  cCommonBufferMgr m(nullptr);
  sBufferDesc d;
  ASSERT_TRUE(m.Acquire(1, 100, 2, d));
  ASSERT_TRUE(m.Acquire(2, 100, 2, d));
  m.Release(1, 100, 2);
  EXPECT_EQ(m.Block(0).inUse, 0);
  EXPECT_EQ(m.Block(0).valid, 1);  // the data stays marked, but a loan must be in use to be found
  EXPECT_EQ(m.IsNotCached(1, 100, 2), 1);
  EXPECT_EQ(m.IsNotCached(2, 100, 2), 0);
  m.Reset();
  EXPECT_EQ(m.LastIndex(), -1);
  EXPECT_EQ(m.IsNotCached(2, 100, 2), 1);
  ASSERT_TRUE(m.Acquire(3, 100, 2, d));
  EXPECT_EQ(m.LastIndex(), 0);
}

TEST_F(CommonBufferTest, RequestsThatCannotBePlacedAreRefused) {
  cCommonBufferMgr m(nullptr);
  sBufferDesc d;
  d.size = 99;
  EXPECT_FALSE(m.Acquire(1, 4 * m.BlockSize() + 1, 2, d));
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(d.size, 0);
  EXPECT_FALSE(m.Acquire(1, 0, 2, d));
  EXPECT_FALSE(m.Acquire(1, -5, 2, d));
  EXPECT_EQ(m.LastIndex(), -1);
  EXPECT_TRUE(m.Acquire(1, 4 * m.BlockSize(), 2, d));
  EXPECT_EQ(d.size, 4 * m.BlockSize());
}

TEST_F(CommonBufferTest, DriverWithoutUsableMappingFallsBackOrFails) {
  // A block too small to split is no common buffer: the heap blocks stand in.
  auto dev = OpenDevice(4, 4096, 0);
  cCommonBufferMgr m(dev);
  EXPECT_FALSE(m.FromDriver());
  EXPECT_TRUE(m.IsUsable());
}

TEST(CommonBufferGlobal, MadeOnceOnFirstUse) {
  // No scope device is open in a test: the heap blocks stand in.
  cCommonBufferMgr* m = GetCommonBufferMgr();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetCommonBufferMgr(), m);
  EXPECT_FALSE(m->FromDriver());
  EXPECT_TRUE(m->IsUsable());
  DeleteCommonBufferMgr();
}

}  // namespace common_buffer_test
