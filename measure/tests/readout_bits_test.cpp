/*
 * Checks the texts and masks behind a readout of bit patterns, mostly with tables of inputs and
 * expected results. The formatters turn value, valid and changing words into binary or hex text,
 * while the source functions derive a row's member mask and count from an sReadoutSources built by
 * Model. No state is shared between tests, but the mask test keeps adding to the same two models,
 * so the order of its steps matters.
 */
#include "measure/readout_bits.h"

#include <gtest/gtest.h>

#include <string>

namespace readout_bits_test {

const std::string kGlyph(1, kChangingBitGlyph);

TEST(ReadoutBits, BinaryTexts) {
  // The second row, bit by bit: bit 4 is not valid and gives X, bits 3 to 1 give 111, and bit 0 is
  // changing and gives the glyph. Groups of four count from the right, hence the blank after bit
  // 4. Widths outside 1 to 32 give the fixed text.
  const struct {
    int32_t bits;
    uint32_t valid, value, changing;
    std::string expected;
  } cases[] = {
      {8, 0xFF, 0xA5, 0, "(1010 0101 b)"},
      {5, 0x0F, 0x1F, 0x01, "(X 111" + kGlyph + " b)"},
      {1, 1, 1, 0, "(1 b)"},
      {0, 0xFF, 0xFF, 0, kNoBinaryText},
      {-1, 0xFF, 0xFF, 0, kNoBinaryText},
      {33, 0xFF, 0xFF, 0, kNoBinaryText},
      {32, 0xFFFFFFFF, 0x80000001, 0,
       "(1000 0000 0000 0000 0000 0000 0000 0001 b)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatBinaryReadout(c.bits, c.valid, c.value, c.changing), c.expected) << c.bits;
  // The length rule: 4 + n + (n - 1) / 4.
  for (int32_t n = 1; n <= kReadoutMaxBits; ++n)
    EXPECT_EQ(FormatBinaryReadout(n, ~0u, 0, 0).size(), 4u + n + (n - 1) / 4) << n;
}

TEST(ReadoutBits, HexTexts) {
  // The column order differs from the binary table: value, changing, valid, bits. Six bits take
  // two digits, the top one holding only bits 5 and 4.
  const struct {
    uint32_t value, changing, valid;
    int32_t bits;
    std::string expected;
  } cases[] = {
      {0x2A, 0, 0x3F, 6, "0x2A"},
      {0x2A, 0, 0x3D, 6, "0x2$"},          // bit 1 invalid: the low nibble partly valid
      {0x2A, 0, 0x0F, 6, "0xXA"},          // the top nibble has no valid bit
      {0x2A, 0, 0x1F, 6, "0x2A"},          // the partial top nibble shows its value
      {0x2A, 0x20, 0x3F, 6, "0x" + kGlyph + "A"},
      {0xDEADBEEF, 0, 0xFFFFFFFF, 32, "0xDEADBEEF"},
      {0x2A, 0, 0x3F, 0, kNoHexText},
      {0x2A, 0, 0x3F, 40, kNoHexText},
      {0x2A, 0, 0x3F, -3, kNoHexText},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatHexReadout(c.value, c.changing, c.valid, c.bits), c.expected) << c.bits;
}

TEST(ReadoutBits, CompactAndDefinedWords) {
  EXPECT_EQ(CompactBits(0b10100u), 0b11u);
  EXPECT_EQ(CompactBits(0x80000001u), 0b11u);
  EXPECT_EQ(CompactBits(0), 0u);
  // With all 32 bits set, a plain (1u << n) - 1 would shift by the full word width, which is
  // undefined.
  EXPECT_EQ(CompactBits(0xFFFFFFFFu), 0xFFFFFFFFu);
  constexpr uint16_t U = kUndefinedPatternWord;
  const struct {
    uint16_t words[4];
    // One more than the index of the last defined word, so gaps before it count: {1, U, 3, U}
    // gives 3. Zero is a defined word.
    int32_t expected;
  } cases[] = {{{1, 2, 3, 4}, 4}, {{1, 2, 3, U}, 3}, {{1, 2, U, U}, 2},
               {{1, U, U, U}, 1}, {{U, U, U, U}, 0}, {{1, U, 3, U}, 3}, {{U, U, U, 0}, 4}};
  for (const auto& c : cases) EXPECT_EQ(DefinedWordCount(c.words), c.expected);
}

// Installs the sources but leaves measureWord alone, so a test must mark the ones it wants used.
sReadoutSources Model(int32_t channels) {
  sReadoutSources s;
  s.analogChannels = channels;
  for (int32_t ch = 0; ch < channels; ++ch) s.installed.Add(ch);
  for (int32_t d = 0; d < 16; ++d) {
    s.installed.Add(kFirstDigitalChannel + d);
    s.digital.Add(kFirstDigitalChannel + d);
  }
  return s;
}

TEST(ReadoutBits, MemberMasks) {
  // Four channels: channel 3 is bit 0, channel 0 bit 3; channel 2 is not used.
  sReadoutSources four = Model(4);
  // Any nonzero word marks a source as used; the values 2 and 3 below work the same way.
  four.measureWord[0] = four.measureWord[1] = four.measureWord[3] = 1;
  EXPECT_EQ(SourceMemberMask(four, kReadoutRowAnalog), 0b1101u);
  // Two channels: channel 1 is bit 0, channel 0 bit 1.
  sReadoutSources two = Model(2);
  two.measureWord[0] = 2;
  EXPECT_EQ(SourceMemberMask(two, kReadoutRowAnalog), 0b10u);
  two.measureWord[1] = 3;
  EXPECT_EQ(SourceMemberMask(two, kReadoutRowAnalog), 0b11u);
  // A channel that is not installed leaves its bit clear.
  two.measureWord[2] = 1;
  EXPECT_EQ(SourceMemberMask(two, kReadoutRowAnalog), 0b11u);
  // Digital channels by bit number, only the used ones.
  four.measureWord[kFirstDigitalChannel + 0] = 1;
  four.measureWord[kFirstDigitalChannel + 5] = 1;
  four.measureWord[kFirstDigitalChannel + 20] = 1;  // not one of the model's
  EXPECT_EQ(SourceMemberMask(four, kReadoutRowDigital), 0b100001u);
  // Buses: the compacted channel mask while the bus is used.
  four.busChannelMask[0] = 0b101u;
  // Compacting drops the positions: 0xF0 has four channels and becomes 0xF.
  four.busChannelMask[1] = 0xF0u;
  EXPECT_EQ(SourceMemberMask(four, kReadoutRowBus1), 0u);
  four.measureWord[kFirstBus] = 1;
  four.measureWord[kFirstBus + 1] = 1;
  EXPECT_EQ(SourceMemberMask(four, kReadoutRowBus1), 0b11u);
  EXPECT_EQ(SourceMemberMask(four, kReadoutRowBus2), 0xFu);
  EXPECT_EQ(SourceMemberMask(four, 4), 0u);
  EXPECT_EQ(SourceMemberMask(four, -1), 0u);
}

TEST(ReadoutBits, MemberCounts) {
  const sReadoutSources s = Model(4);
  // Rows 0 and 1 give the full channel number, 4 or 16, once any bit is set, even though 0b1011
  // has three bits. Rows 2 and 3 count the bits. A source not present, or row 4, gives 0.
  const struct {
    uint32_t mask;
    int32_t present, row, expected;
  } cases[] = {{0b1011, 1, 0, 4},  {0, 1, 0, 0},   {0b1, 1, 1, 16}, {0, 1, 1, 0},
               {0b1011, 1, 2, 3},  {0xFF, 1, 3, 8}, {0xFF, 0, 3, 0}, {0xFF, 1, 4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(SourceMemberCount(s, c.mask, c.present, c.row), c.expected) << c.row;
}

}  // namespace
