/*
 * Sends peek and poke requests to cPeekPoke::Execute and checks the memory around the target as
 * well as the answer. Host requests work on the object's own buffer, hardware requests on a slot
 * window that the fixture replaces with an array. A refused request must return false and leave
 * its data field and the memory as they were, so the memory is filled with a known pattern first.
 */
#include "acquisition/peek_poke.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/scope_device.h"

namespace peek_poke_test {

using R = sPeekPokeRequest;

// Host peeks and pokes on a buffer of known bytes: exactly the bytes asked change.
TEST(PeekPokeHost, WidthsChangeExactlyTheBytesAsked) {
  struct Case {
    int32_t operation, width;
    uint32_t offset, count, data;
    std::vector<uint8_t> changed;  // the bytes from `offset` on after the poke
  };
  // Values go in low byte first. A block poke moves on by one byte per item even for halves:
  // 0x1234 written at 5 and again at 6 overlaps and leaves 34 34 12. The last row is the highest
  // offset where a word fits.
  const Case cases[] = {
      {R::kPoke, R::kByte, 5, 0, 0xA1B2C3D4, {0xD4}},
      {R::kPoke, R::kHalf, 5, 0, 0xA1B2C3D4, {0xD4, 0xC3}},
      {R::kPoke, R::kWord, 5, 0, 0xA1B2C3D4, {0xD4, 0xC3, 0xB2, 0xA1}},
      {R::kBlockPoke, R::kByte, 5, 3, 0x77, {0x77, 0x77, 0x77}},
      {R::kBlockPoke, R::kHalf, 5, 2, 0x1234, {0x34, 0x34, 0x12}},
      {R::kPoke, R::kWord, cPeekPoke::kHostBufferBytes - 4, 0, 0x01020304, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    cPeekPoke pp;
    uint8_t* host = pp.HostBuffer();
    for (size_t i = 0; i < cPeekPoke::kHostBufferBytes; ++i) host[i] = 0xEE;
    R r;
    r.operation = c.operation;
    r.width = c.width;
    r.offset = c.offset;
    r.count = c.count;
    r.data = c.data;
    ASSERT_TRUE(pp.Execute(&r)) << c.operation << " " << c.width;
    for (size_t i = 0; i < cPeekPoke::kHostBufferBytes; ++i) {
      const size_t k = i - c.offset;
      const uint8_t want = i >= c.offset && k < c.changed.size() ? c.changed[k] : 0xEE;
      ASSERT_EQ(host[i], want) << c.operation << " " << c.width << " byte " << i;
    }
    // A peek of the same width reads the first value back.
    R peek = r;
    peek.operation = R::kPeek;
    peek.data = 0;
    ASSERT_TRUE(pp.Execute(&peek));
    // The expected value comes from the bytes now in memory, not from the poked data: the
    // overlapping halves read back as 0x3434, not 0x1234.
    uint32_t first = 0;
    std::memcpy(&first, c.changed.data(), std::min<size_t>(c.changed.size(), 4));
    const uint32_t mask = c.width == R::kByte ? 0xFF : c.width == R::kHalf ? 0xFFFF : 0xFFFFFFFF;
    EXPECT_EQ(peek.data, first & mask);
  }
}

TEST(PeekPokeHost, AccessesOutsideTheBufferAreRefused) {
  constexpr uint32_t kSize = cPeekPoke::kHostBufferBytes;
  struct Case {
    int32_t operation, width;
    uint32_t offset, count;
  };
  // Six words from kSize - 8 are one too many, as the last would start at kSize - 3. In 32 bits,
  // 0xFFFFFFFF + 4 and 1 + 0xFFFFFFFF wrap to 3 and 0, which must not pass as small ends. Width 7
  // and operation 9 are unknown values.
  const Case cases[] = {
      {R::kPeek, R::kByte, kSize, 0},       {R::kPoke, R::kHalf, kSize - 1, 0},
      {R::kPoke, R::kWord, kSize - 3, 0},   {R::kPeek, R::kWord, 0xFFFFFFFF, 0},
      {R::kBlockPoke, R::kByte, 0, kSize + 1}, {R::kBlockPoke, R::kWord, kSize - 8, 6},
      {R::kBlockPoke, R::kByte, 1, 0xFFFFFFFF}, {R::kPoke, 7, 0, 0},
      {9, R::kByte, 0, 0},
  };
  for (const Case& c : cases) {
    cPeekPoke pp;
    std::memset(pp.HostBuffer(), 0xEE, kSize);
    R r;
    r.operation = c.operation;
    r.width = c.width;
    r.offset = c.offset;
    r.count = c.count;
    r.data = 0x11223344;
    EXPECT_FALSE(pp.Execute(&r)) << c.operation << " " << c.width << " " << c.offset;
    EXPECT_EQ(r.data, 0x11223344u);
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(pp.HostBuffer()[i], 0xEE) << i;
  }
}

class PeekPokeHardware : public ::testing::Test {
 protected:
  static constexpr uint32_t kWindow = 0x100;
  // The member pp is built before SetUp runs, so Execute has to look the window up at the time of
  // the access. Both tables are global, hence the saved entries.
  void SetUp() override {
    savedWindow_ = g_pSlotWindows[kSlot];
    savedAddress_ = g_ScopeAddressTable[kSlot];
    g_pSlotWindows[kSlot] = reinterpret_cast<uint8_t*>(window_);
    g_ScopeAddressTable[kSlot] = 0x500000;  // mapped
    for (uint32_t& w : window_) w = 0xEEEEEEEE;
  }
  void TearDown() override {
    g_pSlotWindows[kSlot] = savedWindow_;
    g_ScopeAddressTable[kSlot] = savedAddress_;
  }
  static constexpr int32_t kSlot = 2;
  uint32_t window_[kWindow / 4 + 4] = {};  // past the region's end: must stay untouched
  // The position in this list is the request's region number: 0 is slot 0, 1 is kSlot.
  cPeekPoke pp{{{0, kWindow}, {kSlot, kWindow}}};

 private:
  uint8_t* savedWindow_ = nullptr;
  uint32_t savedAddress_ = 0;
};

TEST_F(PeekPokeHardware, WordsAtTheWindowPlusTheOffset) {
  window_[3] = 0xCAFEF00D;
  // The operation is left at its default, which has to be a peek. Offsets count bytes, so 12 is
  // word 3.
  R r;
  r.space = R::kHardware;
  r.region = 1;
  r.offset = 12;
  ASSERT_TRUE(pp.Execute(&r));
  EXPECT_EQ(r.data, 0xCAFEF00Du);
  r.operation = R::kPoke;
  r.offset = kWindow - 4;
  r.data = 0x12345678;
  ASSERT_TRUE(pp.Execute(&r));
  EXPECT_EQ(window_[kWindow / 4 - 1], 0x12345678u);
  EXPECT_EQ(window_[kWindow / 4], 0xEEEEEEEEu);
}

TEST_F(PeekPokeHardware, AccessesPastTheWindowEndOrUnmappedAreRefused) {
  struct Case {
    int32_t region, operation;
    uint32_t offset, count;
  };
  // A word at kWindow - 3 ends one byte too far, and 0xFFFFFFFE + 4 wraps to 2 in 32 bits. Regions
  // 2 and -1 lie outside the list of two.
  const Case cases[] = {
      {1, R::kPeek, kWindow - 3, 0},     {1, R::kPoke, kWindow, 0},
      {1, R::kBlockPoke, kWindow - 8, 6}, {1, R::kPoke, 0xFFFFFFFE, 0},
      {0, R::kPeek, 0, 0} /* slot 0 not mapped */, {2, R::kPeek, 0, 0}, {-1, R::kPeek, 0, 0},
  };
  for (const Case& c : cases) {
    R r;
    r.space = R::kHardware;
    r.region = c.region;
    r.operation = c.operation;
    r.offset = c.offset;
    r.count = c.count;
    r.data = 0x11;
    EXPECT_FALSE(pp.Execute(&r)) << c.region << " " << c.offset;
    EXPECT_EQ(r.data, 0x11u);
  }
  for (uint32_t w : window_) EXPECT_EQ(w, 0xEEEEEEEEu);
}

// Two digits for each byte of the width.
TEST(PeekPokeDisplay, DataDigitsFollowTheWidth) {
  EXPECT_EQ(cPeekPoke::DataDigits(R::kByte), 2);
  EXPECT_EQ(cPeekPoke::DataDigits(R::kHalf), 4);
  EXPECT_EQ(cPeekPoke::DataDigits(R::kWord), 8);
}

}  // namespace peek_poke_test
