#include "signals/memory_installer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/signal_set.h"

namespace memory_installer_test {

constexpr int32_t kDeepest = 33554432;  // the acquisition memory of every family

TEST(MemoryInstallerTest, RegionsLieAtTheirSpacingInsideTheirBlocks) {
  uint8_t serial[4096];
  cSigMemInstaller inst(kDeepest, serial, sizeof serial);
  ASSERT_TRUE(inst.AllBlocksAllocated());
  EXPECT_EQ(inst.BlockBytes(0), 0xC00E00u);
  EXPECT_EQ(inst.BlockBytes(1), 0xC00E00u);
  EXPECT_EQ(inst.BlockBytes(2), 0x800800u);
  const int64_t d = 2 * int64_t{kDeepest} + 512;
  EXPECT_EQ(inst.BlockBytes(3), static_cast<size_t>(4 * d + 512));
  for (int t = 0; t < 4; ++t) EXPECT_EQ(inst.TableSize(t), 56);

  // Analog channels: group g of every block.
  for (int32_t g = 0; g < 4; ++g) {
    for (int t = 0; t < 3; ++t) EXPECT_EQ(inst.Region(t, g), inst.Block(t) + g * 0x200200 + 512) << t << g;
    EXPECT_EQ(inst.Region(3, g), inst.Block(3) + g * d + 512);
  }
  EXPECT_EQ(inst.Region(0, 1) - inst.Region(0, 0), 0x200200);
  EXPECT_EQ(inst.Region(0, 0) - inst.Block(0), 512);

  // Digital pods: groups 4 and 5 of A and B, shared by their sixteen channels.
  EXPECT_EQ(inst.Region(0, 4), inst.Block(0) + 4 * 0x200200 + 512);
  EXPECT_EQ(inst.Region(0, 4), inst.Region(0, 19));
  EXPECT_EQ(inst.Region(1, 4), inst.Region(1, 19));
  EXPECT_NE(inst.Region(0, 19), inst.Region(0, 20));
  EXPECT_EQ(inst.Region(1, 35), inst.Block(1) + 5 * 0x200200 + 512);
  EXPECT_EQ(inst.Region(2, 4), nullptr);
  EXPECT_EQ(inst.Region(3, 35), nullptr);

  // Memories, functions, histogram, database, buses and the digital marker: nothing.
  for (int32_t id = 36; id <= 54; ++id)
    for (int t = 0; t < 4; ++t) EXPECT_EQ(inst.Region(t, id), nullptr) << t << " " << id;

  // The serial trigger: its own block in A and as the extra region.
  EXPECT_EQ(inst.Region(0, kSerialTriggerSignal), serial);
  EXPECT_EQ(inst.GetExtraRegion(), serial);
  EXPECT_EQ(inst.RegionCapacity(0, kSerialTriggerSignal), 4096);
  EXPECT_EQ(inst.Region(1, kSerialTriggerSignal), nullptr);

  // Ids outside the tables.
  EXPECT_EQ(inst.Region(0, -1), nullptr);
  EXPECT_EQ(inst.Region(0, 56), nullptr);
  EXPECT_EQ(inst.Region(4, 0), nullptr);
}

TEST(MemoryInstallerTest, EveryCapacityIsTheRealRegionSize) {
  cSigMemInstaller inst(kDeepest, nullptr, 0);
  // Region A's record size is what a region holds, not the deepest function record.
  EXPECT_EQ(inst.GetRecordSize(), 0x200000);
  EXPECT_EQ(inst.GetDefaultSize(), 0x100000);
  EXPECT_LE(inst.GetDefaultSize(), inst.RegionCapacity(1, 0));
  for (int t = 0; t < 4; ++t) {
    for (int32_t id = 0; id < 56; ++id) {
      uint8_t* r = inst.Region(t, id);
      if (r == nullptr) {
        EXPECT_EQ(inst.RegionCapacity(t, id), 0);
        continue;
      }
      const int32_t cap = inst.RegionCapacity(t, id);
      // Inside its block, and clear of the next region's start.
      EXPECT_GE(r - inst.Block(t), 512);
      EXPECT_LE(static_cast<size_t>(r - inst.Block(t)) + cap, inst.BlockBytes(t)) << t << " " << id;
      uint8_t* next = inst.Region(t, id + 1);
      if (next != nullptr && next != r) {
        EXPECT_LE(r + cap, next) << t << " " << id;
      }
    }
  }
  EXPECT_EQ(inst.RegionCapacity(3, 0), 2 * kDeepest);
  // Writing every region's whole capacity stays inside the blocks (the sanitizer checks it).
  for (int t = 0; t < 3; ++t) {
    std::memset(inst.Region(t, 3), 0x5A, inst.RegionCapacity(t, 3));
  }
  std::memset(inst.Region(0, 35), 0x5A, inst.RegionCapacity(0, 35));
  EXPECT_EQ(inst.GetExtraRegion(), nullptr);
  EXPECT_EQ(inst.Region(0, kSerialTriggerSignal), nullptr);
}

TEST(MemoryInstallerTest, UnusableDepthLeavesBlockDEmpty) {
  for (int32_t n : {0, -5, (1 << 28) + 1}) {
    cSigMemInstaller inst(n, nullptr, 0);
    EXPECT_FALSE(inst.AllBlocksAllocated());
    EXPECT_EQ(inst.Block(3), nullptr);
    EXPECT_EQ(inst.Region(3, 0), nullptr);
    EXPECT_NE(inst.Region(0, 0), nullptr);
  }
  // A small depth gives small regions in D.
  cSigMemInstaller small(1000, nullptr, 0);
  EXPECT_EQ(small.Region(3, 2), small.Block(3) + 2 * 2512 + 512);
  EXPECT_EQ(small.RegionCapacity(3, 2), 2000);
}

}  // namespace memory_installer_test
