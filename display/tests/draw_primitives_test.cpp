// The drawing primitives on the simulated display board.
#include <climits>

#include "display/board_fonts.h"
#include "display/tests/board_fixture.h"

namespace draw_primitives_test {

using display_test::BoardTest;

constexpr uint32_t kPackedEnd = 0x800000;

// Bit n of each byte stands for column n of an eight-column group, and both bytes are alike:
// columns 3 to 4 clear bits 3 and 4, which leaves 11100111, or 0xE7.
TEST(SpanMasks, ColumnsOfAGroupAreTheZeroBitsOfBothBytes) {
  struct sCase {
    int32_t e, f;
    uint16_t mask;
  } cases[] = {{0, 0, 0xFEFE}, {0, 7, 0x0000}, {1, 7, 0x0101}, {3, 4, 0xE7E7}, {7, 7, 0x7F7F}};
  for (const sCase& c : cases) EXPECT_EQ(SpanMask(c.e, c.f), c.mask) << c.e << "," << c.f;
}

class Primitives : public BoardTest {
 protected:
  // Selects the grid plane, whose bit in a pixel word is 0x4000; the tests look for that bit to
  // see what was drawn.
  cBaseDrawPrimitives& Prims() { return graphics->GetPrimitives(kPlaneGrid, -1, -1); }
};

TEST_F(Primitives, AOnePixelSpanUsesTheSinglePixelPort) {
  Prims().HSpan(5, 17, 17);
  const auto packed = model->WritesIn(board::kPackedPort, kPackedEnd);
  EXPECT_TRUE(packed.empty());
  const auto port = model->WritesIn(board::kPixelPort, board::kPixelPort + 4 * 640);
  ASSERT_EQ(port.size(), 1u);
  // The address picks the column and the value carries the row, so pixel (17, 5) takes one write
  // of 5 at 4 x 17.
  EXPECT_EQ(port[0].offset, board::kPixelPort + 4 * 17);
  EXPECT_EQ(port[0].value, 5u);
  EXPECT_EQ(Pixel(17, 5) & 0x4000, 0x4000u);
  EXPECT_EQ(Pixel(16, 5), 0u);
}

TEST_F(Primitives, SpansWriteOneMaskPerGroupTheyTouch) {
  // A span is cut at multiples of 8: 3..20 covers columns 3 to 7 of group 0, all of group 1 (mask
  // 0) and columns 0 to 4 of group 2, since 20 = 2 x 8 + 4.
  struct sCase {
    int32_t x0, x1;
    std::vector<std::pair<uint32_t, uint16_t>> masks;  // group, mask
  } cases[] = {
      {2, 5, {{0, SpanMask(2, 5)}}},
      {6, 9, {{0, SpanMask(6, 7)}, {1, SpanMask(0, 1)}}},  // end left of start within its group
      {9, 6, {{0, SpanMask(6, 7)}, {1, SpanMask(0, 1)}}},  // ends in either order
      {3, 20, {{0, SpanMask(3, 7)}, {1, 0}, {2, SpanMask(0, 4)}}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
    model->Clear();
    Prims().HSpan(40, c.x0, c.x1);
    const auto packed = model->WritesIn(board::kPackedPort, kPackedEnd);
    ASSERT_EQ(packed.size(), c.masks.size());
    for (size_t i = 0; i < packed.size(); ++i) {
      // Groups lie 0x8000 bytes apart with four bytes to a row, so group 1 at row 40 is 0x8000 +
      // 160 past the port's start.
      EXPECT_EQ(packed[i].offset, board::kPackedPort + c.masks[i].first * 0x8000 + 4 * 40);
      EXPECT_EQ(packed[i].value, c.masks[i].second);
    }
    // Reads all the columns of the three groups, so a mask that reaches beyond the span's ends is
    // noticed too.
    for (int32_t x = 0; x < 24; ++x)
      EXPECT_EQ((Pixel(x, 40) & 0x4000) != 0, x >= std::min(c.x0, c.x1) && x <= std::max(c.x0, c.x1))
          << x;
    // The cases share row 40: columns 2 to 5 left over from the first would fail the check of
    // 6..9.
    graphics->ClearAllPlanes();
    graphics->SelectPlane(kPlaneNone);
  }
}

TEST_F(Primitives, DottedLinesTakeEverySecondPixelFromTheStart) {
  // The dots carry every plane; the protect word lets the grid plane through.
  Prims().DottedHLine(10, 50, 47);  // x1 = x0 - 3
  // The dots keep the start's parity and the last may fall one pixel past the end: from 50 towards
  // 47 they are 50, 48 and 46.
  for (int32_t x = 44; x <= 52; ++x)
    EXPECT_EQ(Pixel(x, 10), (x == 50 || x == 48 || x == 46) ? 0x4000u : 0u) << x;
  Prims().DottedVLine(100, 7, 7);  // equal ends: one dot
  EXPECT_EQ(Pixel(100, 7), 0x4000u);
  EXPECT_EQ(Pixel(100, 8), 0u);
}

TEST_F(Primitives, LinesDrawEveryColumnOrRowOnce) {
  Prims().Line(30, 30, 30, 30);
  int32_t set = 0;
  // The search goes two pixels beyond the point on each side, to catch strays around a line of
  // zero length.
  for (int32_t x = 28; x <= 32; ++x)
    for (int32_t y = 28; y <= 32; ++y) set += Pixel(x, y) != 0;
  EXPECT_EQ(set, 1);
  EXPECT_NE(Pixel(30, 30), 0u);

  // The lines lie in separate column ranges, so each count sees one line only and nothing needs
  // clearing between cases.
  struct sCase {
    int32_t x0, y0, x1, y1;
  } cases[] = {{100, 100, 110, 110}, {200, 100, 203, 140}, {300, 100, 340, 97}, {400, 100, 390, 130}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    Prims().Line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_NE(Pixel(c.x0, c.y0), 0u);
    EXPECT_NE(Pixel(c.x1, c.y1), 0u);
    // A 45-degree line counts as steep; its rows and columns hold one pixel each, so either count
    // would do.
    const bool steep = std::abs(c.y1 - c.y0) >= std::abs(c.x1 - c.x0);
    // Every step along the long axis has at least one pixel: the line has no gap.
    if (steep) {
      for (int32_t y = std::min(c.y0, c.y1); y <= std::max(c.y0, c.y1); ++y) {
        int32_t n = 0;
        for (int32_t x = std::min(c.x0, c.x1); x <= std::max(c.x0, c.x1); ++x) n += Pixel(x, y) != 0;
        // Exactly one also rules out a doubled pixel where the line moves sideways.
        EXPECT_EQ(n, 1) << "row " << y;
      }
    } else {
      for (int32_t x = std::min(c.x0, c.x1); x <= std::max(c.x0, c.x1); ++x) {
        int32_t n = 0;
        for (int32_t y = std::min(c.y0, c.y1); y <= std::max(c.y0, c.y1); ++y) n += Pixel(x, y) != 0;
        EXPECT_EQ(n, 1) << "column " << x;
      }
    }
  }
}

TEST_F(Primitives, EveryWriteHonoursTheProtectWord) {
  // The grid plane is drawn; then a channel's drawing may change only its own planes.
  Prims().HSpan(60, 0, 639);
  graphics->GetPrimitives(kPlaneAnalog, 0, -1).End();
  cBaseDrawPrimitives& p = graphics->GetPrimitives(kPlaneAnalog, 0, -1);
  const uint32_t planes = graphics->DrawValue(1);
  p.Pixel(5, 60);
  p.Line(10, 60, 20, 60);
  p.HSpan(60, 30, 45);
  p.VLine(50, 55, 65);
  p.FillColumns(60, 62, 58, 61);
  p.End();
  // Each column is where a shape crosses row 60: 5 the pixel, 10 and 20 the ends of the line, 30
  // and 45 those of the span, 50 the vertical line, 61 the filled block of columns 60 to 62.
  for (int32_t x : {5, 10, 20, 30, 45, 50, 61}) {
    EXPECT_EQ(Pixel(x, 60) & 0x4000, 0x4000u) << x;       // the grid stays
    EXPECT_EQ(Pixel(x, 60) & 0xFFF, planes) << x;          // only the channel's planes were set
  }
}

TEST_F(Primitives, CoordinatesOffTheBufferAreClipped) {
  cBaseDrawPrimitives& p = Prims();
  // A pixel just past the last row would land in the column's unused words; one past the last
  // column, in the packed port.
  p.Pixel(-1, 0);
  p.Pixel(0, 512);
  p.Pixel(640, 0);
  p.PixelValue(0, -1, 0xFFFF);
  p.Line(-100000, -5, 100000, 900);
  // The ends are 2^32 - 1 apart on both axes, more than a signed 32-bit difference can hold.
  p.Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  p.HSpan(600, 630, 5000);
  p.HSpan(-3, 0, 100);
  p.ThickHSpan(0, 10, 20);  // row -1 is off the buffer
  p.VLine(639, 500, 9000);
  p.VLine(700, 0, 10);
  p.FillColumns(-5, 2, -9, 3);
  p.DottedHLine(5, -20, 700);
  p.DottedVLine(5, 2000, -2000);
  p.ClearColumn(640, 0xFFFF);
  // The cell is 7 wide and starts at 636, so it runs over the right edge, and from row 508 it runs
  // over the bottom as well.
  p.DrawChar(0, 'W', 636, 508);
  p.End();
  for (const display_test::sWrite& w : model->Writes()) {
    if (w.offset < board::kPackedPort) {
      // The buffer is stored by columns, 1024 words to each, of which the first 512 are rows: the
      // quotient is the column and the remainder the row.
      const uint32_t word = w.offset / 4;
      EXPECT_LT(word / 1024, 640u);
      EXPECT_LT(word % 1024, 512u) << "row of word " << word;
    } else if (w.offset < kPackedEnd) {
      // 80 groups of eight columns make up the 640 of the buffer.
      EXPECT_LT((w.offset - board::kPackedPort) / 0x8000, 80u);
      EXPECT_LT((w.offset - board::kPackedPort) % 0x8000 / 4, 512u);
    } else if (w.offset >= board::kPixelPort && w.offset < board::kPixelPort + 0x8000) {
      // The remainder folds the two 0x4000-byte halves of this range onto the same column
      // numbering, four bytes to a column.
      EXPECT_LT((w.offset - board::kPixelPort) % 0x4000 / 4, 640u);
    }
  }
  // Rows 510 and 511 belong to the vertical line asked for from 500 to 9000 in column 639, which
  // must be cut at the last row and not dropped.
  EXPECT_NE(Pixel(639, 600 - 90), 0u);  // what lies on the buffer is still drawn
  EXPECT_NE(Pixel(639, 511), 0u);
}

TEST_F(Primitives, CharactersSetTheirGlyphBitsOnTheTextPlane) {
  cBaseDrawPrimitives& p = graphics->GetPrimitives(kPlaneAnalog, 0, -1);
  p.DrawChar(0, 'I', 200, 200);
  p.DrawChar(0, 10, 220, 200);  // below the first code: nothing
  p.DrawChar(5, 'I', 240, 200);  // no such font: nothing
  p.End();
  int32_t inked = 0;
  for (int32_t x = 200; x < 207; ++x)
    for (int32_t y = 200; y < 209; ++y) {
      const uint32_t v = Pixel(x, y);
      if (v) {
        EXPECT_EQ(v, graphics->DrawValue(1));
      }  // the text bit is not among the changeable
      inked += v != 0;
    }
  EXPECT_GT(inked, 3);
  // Covers the places of both refused characters, at 220 and 240, and starts clear of the one
  // drawn at 200.
  for (int32_t x = 215; x < 250; ++x)
    for (int32_t y = 195; y < 215; ++y) EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
}

TEST(BoardFonts, CellsAndGlyphsFitTheirCells) {
  for (int32_t f = 0; f < 2; ++f) {
    const sBoardFont* font = BoardFont(f);
    ASSERT_NE(font, nullptr);
    // With 95 glyphs from code 32 the font covers the printable ASCII characters, 32 to 126.
    EXPECT_EQ(font->glyphCount, 95);
    EXPECT_EQ(font->firstCode, 32);
    for (int32_t g = 0; g < font->glyphCount; ++g) {
      const sBoardGlyph& glyph = font->glyphs[g];
      // The glyph's bottom is the cell height plus the offset, less its lift. With height 13 and
      // offset -3, a glyph of 9 rows and no lift starts at row 1 and ends before row 10.
      const int32_t top = font->cellHeight + font->offset - glyph.lift - glyph.rows;
      EXPECT_GE(top, 0) << f << ":" << g;
      EXPECT_LE(top + glyph.rows, font->cellHeight) << f << ":" << g;
      EXPECT_LE(glyph.xOffset + glyph.width, font->cellWidth);
    }
  }
  EXPECT_EQ(BoardFont(2), nullptr);
  EXPECT_EQ(BoardFont(0)->cellWidth, 7);
  EXPECT_EQ(BoardFont(1)->cellHeight, 13);
}

TEST_F(Primitives, GridStylesOutsideZeroAndOneDrawNothing) {
  // A refused style comes back less one, 4 as 3 and -1 as -2, while a grid that is drawn returns
  // 0.
  EXPECT_EQ(graphics->DrawGrid(4, 1, 0, 0, 500, 400, 10, 8), 3);
  EXPECT_EQ(graphics->DrawGrid(-1, 1, 0, 0, 500, 400, 10, 8), -2);
  EXPECT_TRUE(model->WritesIn(0, kPackedEnd).empty());
  EXPECT_EQ(graphics->DrawGrid(0, 1, 0, 0, 500, 400, 10, 8), 0);
  // These two points are the middles of the top and left edges of the 500 by 400 grid.
  EXPECT_NE(Pixel(250, 0) & 0x4000, 0u);
  EXPECT_NE(Pixel(0, 200) & 0x4000, 0u);
  EXPECT_EQ(graphics->PlaneKind(), kPlaneNone);  // the sequence was ended
}

TEST_F(Primitives, FontChoiceAndMetrics) {
  // Font 1 is preferred, also when both sizes are -1; one column short of 12 falls back to font 0.
  // The width must exceed font 0's cell of 7, so 8 by 9 takes it and 7 by 9 gets no font, -1.
  EXPECT_EQ(graphics->ChooseFont(-1, -1), 1);
  EXPECT_EQ(graphics->ChooseFont(12, 13), 1);
  EXPECT_EQ(graphics->ChooseFont(11, 13), 0);
  EXPECT_EQ(graphics->ChooseFont(8, 9), 0);
  EXPECT_EQ(graphics->ChooseFont(7, 9), -1);
  EXPECT_EQ(graphics->FontWidth(0), 7);
  EXPECT_EQ(graphics->FontHeight(1), 13);
  EXPECT_EQ(graphics->FontOffset(1), -3);
}

}  // namespace draw_primitives_test
