/*
 * Checks the arithmetic that turns samples into screen positions. Column positions come in three
 * kinds, built from a 16-bit code, a fixed-point register or a double, and are used alike: GetX
 * reads the current column, Step moves on to the next. The last test looks up a signed code in a
 * paged table.
 */
#include "display/display_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "signals/display_lookup.h"

namespace display_positions_test {

TEST(DisplayPositions, ExplicitColumnsTruncateTowardZeroAndCodeZeroHasNone) {
  struct sCase {
    uint16_t code;
    double x;
    double scale;
    int32_t column;
  };
  const sCase cases[] = {
      {0, 10.7, 2.5, kNoColumn}, {0, -3.0, 100.0, kNoColumn}, {1, 10.7, 2.5, 13},
      {1, -10.7, 2.5, -8},  // truncation, not rounding down
      {65535, 0.0, 0.001, 65},
  };
  for (const sCase& c : cases) {
    // The column is x plus code times scale, cut to an integer: 10.7 + 1 x 2.5 = 13.2 gives 13,
    // and -8.2 gives -8 where rounding down would give -9.
    sExplXPos p{&c.code, c.x, 0.0, c.scale};
    EXPECT_EQ(p.GetX(), c.column) << c.code << " " << c.x;
  }
}

TEST(DisplayPositions, EachStepMovesOneElementOrOneColumn) {
  const uint16_t codes[] = {4, 0, 9};
  sExplXPos e{codes, 1.0, 0.5, 1.0};
  EXPECT_EQ(e.Step(), codes + 1);  // one 16-bit element, not one byte
  EXPECT_EQ(e.GetX(), kNoColumn);
  // The element with code 0 has no column but still adds its step to x; otherwise the sum would be
  // 10.5 and the column 10.
  e.Step();
  EXPECT_EQ(e.GetX(), 11);  // 9 + 1.0 + 2 x 0.5

  sImplXPos i{1 << kImplXFractionBits, 0};
  for (int32_t col = 0; col < 5; ++col) {
    EXPECT_EQ(i.GetX(), col);
    EXPECT_EQ(i.Step(), 1 << kImplXFractionBits);
  }
  // With all 32 bits set the column reads 2047, and adding the smallest step overflows the
  // position to 0.
  sImplXPos last{0, 0xFFFFFFFFu};
  EXPECT_EQ(last.GetX(), 2047);
  last.step = 1;
  last.Step();
  EXPECT_EQ(last.GetX(), 0);  // the column register wraps

  sDoubleXPos d{-2.9, 1.0};
  EXPECT_EQ(d.GetX(), -2);
  d.Step();
  EXPECT_EQ(d.GetX(), -1);
}

// Two tables over the same codes: in the first every entry holds its page's number, in the second
// its element index, so that a lookup shows which page and which element it read.
TEST(DisplayPositions, LookupPagesAndElementsComeFromTheCodesTopBitsAndShift) {
  std::vector<std::vector<int16_t>> pageNumbers(kLookUpBlocks,
                                                std::vector<int16_t>(kLookUpEntries));
  std::vector<int16_t> elements(kLookUpEntries);
  sDisplayLookupTable byPage, byElement;
  for (int32_t p = 0; p < kLookUpBlocks; ++p) {
    std::fill(pageNumbers[p].begin(), pageNumbers[p].end(), static_cast<int16_t>(p));
    byPage.blocks[p] = pageNumbers[p].data();
    byElement.blocks[p] = elements.data();
  }
  for (int32_t e = 0; e < kLookUpEntries; ++e) elements[e] = static_cast<int16_t>(e);
  struct sCase {
    int16_t code;
    uint8_t shift;
    int32_t page;
    int32_t element;
  };
  // The page is (code + 32768) / 512, so -1 gives page 63 and 512 gives 65. The element is the
  // shifted code less 1024, kept to 11 bits: 0 gives -1024 & 2047 = 1024.
  const sCase cases[] = {
      {-1, 0, 63, 1023},   {-1, 3, 63, ((65535 >> 3) - 1024) & 2047},
      {-32768, 0, 0, 1024}, {32767, 0, 127, 1023}, {0, 0, 64, 1024}, {511, 0, 64, 1535},
      {512, 5, 65, ((512 >> 5) - 1024) & 2047},
  };
  for (const sCase& c : cases) {
    byPage.shift = byElement.shift = c.shift;
    EXPECT_EQ(CodeToY(byPage, c.code), c.page) << c.code << " shift " << int{c.shift};
    EXPECT_EQ(CodeToY(byElement, c.code), c.element) << c.code << " shift " << int{c.shift};
  }
}

}  // namespace display_positions_test
