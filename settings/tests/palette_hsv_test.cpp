// The colour model of the display palette: the colour rule, the refused indexes, hue wrapping.
#include <gtest/gtest.h>

#include "settings/palette.h"

namespace palette_hsv_test {

// The colour an entry shows while nobody has set it, computed from its default hue, saturation and
// value; used to prove that a refused change left the entry alone.
RgbColour HsvToRgbOfDefault(int32_t index) {
  const sHsv& c = DefaultDisplayColour(index);
  const sPaletteEntry e = HsvToPaletteEntry(c.hue, c.saturation, c.value);
  return MakeRgb(e.red, e.green, e.blue);
}

TEST(PaletteColourRule, HueSaturationValueToRgb) {
  struct sCase {
    int32_t h, s, v;
    uint8_t r, g, b;
  } cases[] = {{17, 100, 100, 249, 255, 0}, {0, 0, 100, 255, 255, 255}, {3, 11, 4, 10, 9, 9},
               {0, 100, 100, 255, 0, 0},    {0, 0, 0, 0, 0, 0},          {100, 100, 100, 255, 0, 0}};
  for (const sCase& c : cases) {
    const sPaletteEntry e = HsvToPaletteEntry(c.h, c.s, c.v);
    EXPECT_EQ(e.red, c.r) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(e.green, c.g) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(e.blue, c.b) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(e.flags, 1);
  }
}

TEST(PaletteColourRule, FactoryColoursMakeTheBackgroundTheKeyColour) {
  cScopePalette p;
  // Entries 20 and 21 give the results of the third and first rows of the table above.
  EXPECT_EQ(p.GetColor(20), MakeRgb(10, 9, 9));
  EXPECT_EQ(p.GetColor(21), MakeRgb(249, 255, 0));
  EXPECT_EQ(p.GetColor(41), MakeRgb(192, 192, 192));
}

// The reserved entries hold the system's colours: a field that names no colours of its own
// draws black text (0) on white (19), never black on black.
TEST(PaletteColourRule, TheReservedEntriesHoldTheSystemsColours) {
  cScopePalette p;
  struct sCase {
    int32_t index;
    RgbColour colour;
  } cases[] = {{0, MakeRgb(0, 0, 0)},        {4, MakeRgb(0, 0, 128)},
               {7, MakeRgb(192, 192, 192)},  {9, MakeRgb(166, 202, 240)},
               {10, MakeRgb(255, 251, 240)}, {13, MakeRgb(255, 0, 0)},
               {19, MakeRgb(255, 255, 255)}, {67, MakeRgb(0, 0, 0)}};
  for (const sCase& c : cases) EXPECT_EQ(p.GetColor(c.index), c.colour) << c.index;
}

// Indexes 21 to 120 can be set, except 40 and 41. Entry 20 can be read but not set.
TEST(PaletteColourRule, OnlyDisplayColoursOutsideTheSystemOnesCanBeSet) {
  cScopePalette p;
  struct sCase {
    int32_t index;
    int32_t accepted;
  } cases[] = {{40, 0}, {41, 0}, {20, 0}, {121, 0}, {-1, 0}, {19, 0}, {21, 1}, {100, 1}, {120, 1}};
  for (const sCase& c : cases) {
    const RgbColour before = p.GetColor(c.index);
    EXPECT_EQ(p.SetColorHSV(c.index, sHsv{50, 100, 100}), c.accepted) << c.index;
    if (!c.accepted) {
      EXPECT_EQ(p.GetColor(c.index), before) << c.index;
    }
  }
  // Hue 50 is half way round the circle, which is cyan.
  EXPECT_EQ(p.GetColor(100), MakeRgb(0, 255, 255));
  // One component at a time lies outside 0 to 100; one bad component refuses the whole colour.
  for (const sHsv& bad : {sHsv{101, 0, 0}, sHsv{0, -1, 0}, sHsv{0, 0, 250}}) {
    EXPECT_EQ(p.SetColorHSV(50, bad), 0);
    EXPECT_EQ(p.GetColor(50), HsvToRgbOfDefault(50));
  }
  // The target comes first, the source second. A protected target (40) or a source out of range
  // (500) is refused.
  EXPECT_EQ(p.CopyColor(44, 21), 1);
  EXPECT_EQ(p.GetColor(44), p.GetColor(21));
  EXPECT_EQ(p.CopyColor(40, 21), 0);
  EXPECT_EQ(p.CopyColor(44, 500), 0);
}

TEST(PaletteColourRule, AColourEqualToTheBackgroundDiffersInOneBlueBit) {
  cScopePalette p;
  // These components give the background's own (10, 9, 9), so the entry is stored as (10, 9, 8).
  // Copying the background goes through the same rule.
  ASSERT_EQ(p.SetColorHSV(30, sHsv{3, 11, 4}), 1);
  EXPECT_NE(p.GetColor(30), p.GetColor(20));
  EXPECT_EQ(p.GetColor(30) ^ p.GetColor(20), MakeRgb(0, 0, 1));
  ASSERT_EQ(p.CopyColor(31, 20), 1);
  EXPECT_EQ(p.GetColor(31) ^ p.GetColor(20), MakeRgb(0, 0, 1));
}

TEST(PaletteColourRule, HueWrapsAroundItsRange) {
  // The range has 101 values, 0 to 100, so 95 + 10 = 105 becomes 105 - 101 = 4, and 3 - 5 = -2
  // becomes 99.
  EXPECT_EQ(WrapHue(95, 10), 4);
  EXPECT_EQ(WrapHue(3, -5), 99);
  EXPECT_EQ(WrapHue(50, 10), 60);
  EXPECT_EQ(WrapHue(100, 0), 100);
}

TEST(PaletteColourRule, ColourBitsScale) {
  // With true the value is stretched over the full range and rounded: 16 * 255 / 31 = 131.6 gives
  // 132. With false the bits are only shifted: 31 << 3 = 248.
  EXPECT_EQ(ScaleColorBits(31, 5, 8, true), 255);
  EXPECT_EQ(ScaleColorBits(16, 5, 8, true), 132);
  EXPECT_EQ(ScaleColorBits(31, 5, 8, false), 248);
  EXPECT_EQ(ScaleColorBits(255, 8, 5, false), 31);
  EXPECT_EQ(ScaleColorBits(1, 0, 8, true), 0);  // no bits: refused
}

}  // namespace palette_hsv_test
