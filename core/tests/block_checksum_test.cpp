/*
 * Checks that a two-byte word stored inside a block makes the block pass a zero-sum test, and that
 * clearing words stops at the given count.
 */
#include "core/block_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BlockChecksumTest, FourZeroBytesGetTheWordOneFF) {
  uint8_t block[4] = {};
  // The word's bytes add up to 0x01 + 0xFF = 0x100, whose low eight bits are zero.
  SetBlockChecksum(block, block, sizeof block);
  EXPECT_EQ(block[0], 0x01);
  EXPECT_EQ(block[1], 0xFF);
  EXPECT_EQ(block[2], 0x00);
  EXPECT_EQ(block[3], 0x00);
  EXPECT_TRUE(ChecksumIsZero(block, sizeof block));
}

TEST(BlockChecksumTest, AnyBlockSumsToZeroAndTheLowByteIsOne) {
  const struct {
    std::vector<uint8_t> bytes;
    size_t wordAt;
  } cases[] = {
      {{0x10, 0x20, 0x00, 0x00, 0x30}, 2},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB}, 4},  // the word's old contents do not count
      {{0x00, 0x00, 0xFF}, 0},                    // s = 0x100: the high byte is 0
      {std::vector<uint8_t>(4096, 0x5A), 100},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    // In the first case 0x10 + 0x20 + 0x30 + 1 = 0x61, so the high byte becomes 0x9F to reach
    // 0x100.
    SetBlockChecksum(b.data(), b.data() + c.wordAt, b.size());
    EXPECT_EQ(b[c.wordAt], 1);
    EXPECT_TRUE(ChecksumIsZero(b.data(), b.size()));
    // Where the word is at 0, this changes the word itself from 1 to 0.
    b[0] ^= 0x01;  // one flipped bit is noticed
    EXPECT_FALSE(ChecksumIsZero(b.data(), b.size()));
  }
  std::vector<uint8_t> s = {0x00, 0x00, 0xFF};
  SetBlockChecksum(s.data(), s.data(), s.size());
  EXPECT_EQ(s[1], 0x00);
}

TEST(BlockChecksumTest, ZeroWordsClearsExactlyCountWords) {
  uint32_t w[4] = {1, 2, 3, 4};
  ZeroWords(w, 3);
  EXPECT_EQ(w[0] | w[1] | w[2], 0u);
  EXPECT_EQ(w[3], 4u);
  ZeroWords(w, 0);
}

}  // namespace
