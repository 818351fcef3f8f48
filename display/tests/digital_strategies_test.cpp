// The digital walks and drawing objects as pixel art: level traces with their edges, glitch
// marks, points, bus cells with their crossovers and hexadecimal values; the formatter and the
// clock-recovery level rule.
#include "display/digital_strategies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/tests/art_primitives.h"
#include "display/tests/board_font_graphics.h"

namespace digital_strategies_test {

using display_test::cArtPrimitives;
using Art = std::vector<std::string>;

// Points from a list, with the record's surroundings as given.
struct Digits {
  std::vector<sDigitalPoint> points;
  bool left = false, right = false;
  std::vector<sDigitalPoint> leftEdge, rightEdge;  // empty: no edge record
  size_t next = 0;
  const sDigitalPoint* Next() { return next < points.size() ? &points[next++] : nullptr; }
  bool HasDataLeft() { return left; }
  bool HasDataRight() { return right; }
  const sDigitalPoint* LeftEdge() { return leftEdge.empty() ? nullptr : &leftEdge[0]; }
  const sDigitalPoint* RightEdge() { return rightEdge.empty() ? nullptr : &rightEdge[0]; }
};

sScreenRect Rect(int32_t right) {
  sScreenRect r;
  r.left = 0;
  r.right = static_cast<int16_t>(right);
  r.top = 0;
  r.bottom = 7;
  return r;
}

// A 16 x 8 canvas with the high row 1 and the low run on rows 5 and 6.
struct Canvas {
  cArtPrimitives art{16, 8};
  cDigitalBusDrawing drawing{art};
  Canvas() { drawing.SetRows(6, 1); }
};

TEST(DigitalWalks, ARisingEdgeEndsTheLowRunAndStartsTheHighRun) {
  Canvas c;
  Digits d{{{1, 0, 0}, {4, 0, 0}, {7, 1, 0}, {10, 1, 0}}};
  DrawLevelTrace(d, c.drawing, Rect(15), TakeLeftEdge(d));
  EXPECT_EQ(c.art.art, (Art{
                           "................",
                           ".......####.....",
                           ".......#........",
                           ".......#........",
                           ".......#........",
                           ".#######........",
                           ".#######........",
                           "................",
                       }));
}

TEST(DigitalWalks, EdgesOfTheWindowRunOutToItsColumns) {
  struct Case {
    int32_t before;  // the value left of the window
    Art art;
  } cases[] = {
      // The same level runs in from the left column; a different one rises at the first point.
      {1, {"................", "################", "................", "................",
           "................", "................", "................", "................"}},
      {0, {"................", "...#############", "...#............", "...#............",
           "...#............", "####............", "####............", "................"}},
  };
  for (const Case& k : cases) {
    Canvas c;
    Digits d{{{3, 1, 0}, {8, 1, 0}}, true, true, {{0, k.before, 0}}, {{0, 1, 0}}};
    DrawLevelTrace(d, c.drawing, Rect(15), TakeLeftEdge(d));
    EXPECT_EQ(c.art.art, k.art) << k.before;
  }
}

TEST(DigitalWalks, AGlitchOnASteadyLevelIsALineOrABlockToTheNextPoint) {
  struct Case {
    double pixelsPerSample;
    std::vector<sDigitalPoint> points;
    Art art;
  } cases[] = {
      {1.0, {{2, 0, 0}, {3, 0, 1}, {4, 0, 0}, {5, 0, 0}},
       {"................", "...#............", "...#............", "...#............",
        "...#............", "..####..........", "..####..........", "................"}},
      {2.0, {{2, 0, 0}, {4, 0, 1}, {6, 0, 0}, {8, 0, 0}},
       {"................", "....##..........", "....##..........", "....##..........",
        "....##..........", "..#######.......", "..#######.......", "................"}},
  };
  for (const Case& k : cases) {
    Canvas c;
    Digits d{k.points};
    DrawGlitchTrace(d, c.drawing, Rect(15), k.pixelsPerSample, TakeLeftEdge(d));
    EXPECT_EQ(c.art.art, k.art) << k.pixelsPerSample;
  }
}

TEST(DigitalWalks, PointsMarkTheirLevelAndAGlitchMarksBoth) {
  Canvas c;
  Digits d{{{1, 1, 0}, {3, 0, 0}, {5, 0, 1}, {7, 1, 1}}};
  DrawDigitalPoints(d, c.drawing);
  EXPECT_EQ(c.art.art, (Art{
                           "................",
                           ".#...#.#........",
                           "................",
                           "................",
                           "................",
                           "...#.#.#........",
                           "...#.#.#........",
                           "................",
                       }));
}

TEST(DigitalDrawing, NarrowCellsAreBlocks) {
  BuildCrossoverTable(Rect(15));
  struct Case {
    const char* what;
    int32_t x0, x1;
    bool block;
  } cases[] = {{"cell 9 wide", 2, 11, true},   {"cell 10 wide", 2, 12, false},
               {"left open 3", 2, 5, true},    {"left open 4", 2, 6, false},
               {"right open 3", 2, 5, true},   {"right open 4", 2, 6, false}};
  for (const Case& k : cases) {
    Canvas c;
    const std::string what = k.what;
    if (what.rfind("cell", 0) == 0)
      c.drawing.Cell(k.x0, k.x1);
    else if (what.rfind("left", 0) == 0)
      c.drawing.LeftOpenCell(k.x0, k.x1);
    else
      c.drawing.RightOpenCell(k.x0, k.x1);
    // A block fills the middle row of its first column; crossover lines leave it to the cell's
    // end columns.
    const bool filled = c.art.art[3][static_cast<size_t>(k.x0 + 1)] == '#';
    EXPECT_EQ(filled, k.block) << k.what;
  }
}

TEST(DigitalDrawing, AClosedCellCrossesOverThreeColumnsInside) {
  BuildCrossoverTable(Rect(15));
  Canvas c;
  c.drawing.Cell(1, 13);
  EXPECT_EQ(c.art.art, (Art{
                           "................",
                           "....#######.....",
                           "..##.......##...",
                           ".#...........#..",
                           "..#.........#...",
                           "...#########....",
                           "....#######.....",
                           "................",
                       }));
}

TEST(DigitalDrawing, CrossoverColumnsAreHeldToTheArea) {
  sScreenRect r = Rect(15);
  r.left = 2;
  BuildCrossoverTable(r);
  EXPECT_EQ(CrossoverRight(5), 8);
  EXPECT_EQ(CrossoverRight(14), 15);
  EXPECT_EQ(CrossoverLeft(4), 2);
  EXPECT_EQ(CrossoverLeft(10), 7);
  // Columns beyond the table (a grid wider than it) are held the same way.
  EXPECT_EQ(CrossoverRight(900), 15);
  EXPECT_EQ(CrossoverLeft(-20), 2);
}

TEST(DigitalDrawing, HexDigitsFollowTheBusWidth) {
  struct Case {
    int32_t mask;
    uint32_t value;
    const char* text;
  } cases[] = {{0x1FF, 0x1AB, "1AB"}, {0xFFFF, 0xBEEF, "BEEF"}, {0x1, 1, "1"},
               {0, 0, "0"},           {0x1FFFF, 0x1FFFF, "1FFFF"}};
  for (const Case& k : cases) {
    sHexFormatter f;
    f.Init(k.mask);
    EXPECT_STREQ(f.Format(k.value), k.text) << k.mask;
  }
}

// A bus over a band high enough for the small font: the value of each cell written inside it
// when it fits, the narrow cell without text.
TEST(DigitalWalks, BusCellsCloseAtEveryChangeAndCarryTheirValues) {
  cArtPrimitives art(80, 20);
  cBoardFontGraphics fonts(art);
  cDigitalBusDrawing d(art);
  d.SetRows(15, 4);
  sScreenRect r = Rect(79);
  BuildCrossoverTable(r);
  sTextPlacer placer;
  placer.Init(&art, &fonts);
  placer.SetBand(15, 4);
  placer.SetRect(r);
  sHexFormatter hex;
  hex.Init(0xF);
  Digits bus{{{0, 0x5, 0}, {10, 0x5, 0}, {30, 0xA, 0}, {35, 0xC, 0}}};
  DrawBusCells(bus, d, sBusText{&placer, &hex, 0xF}, r, 70, TakeLeftEdge(bus));
  // 5 in 0..30, A in the 5-column cell (no room), C in 35..70.
  EXPECT_EQ(art.Text(), "5C");
  EXPECT_EQ(art.art[9][32], '#');  // the narrow cell is a block
  EXPECT_EQ(art.art[9][20], '.');  // inside a wide cell
}

// With no point inside the window and the record going on at both sides, the value before the
// window runs across the whole window from its left column.
TEST(DigitalWalks, ABusWithoutPointsRunsFromTheLeftColumn) {
  Canvas c;
  Digits bus{{}, true, true, {{0, 3, 0}}, {{0, 3, 0}}};
  cBoardFontGraphics fonts(c.art);
  sTextPlacer placer;
  placer.Init(&c.art, &fonts);
  sHexFormatter hex;
  hex.Init(0x3);
  DrawBusCells(bus, c.drawing, sBusText{&placer, &hex, 0x3}, Rect(15), 9, TakeLeftEdge(bus));
  EXPECT_EQ(c.art.art[1], "################");
  EXPECT_EQ(c.art.art[6], "################");
}

TEST(ClockRecovery, ZeroWordsTakeTheInvertedLevelOfTheWordBefore) {
  const int16_t words[] = {5, 0, -3, 0, 0};
  const int32_t expected[] = {1, 0, 0, 1, 0};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ClockRecoveryLevel(words, i, 1, 0x7A00), expected[i]) << i;
  // Two words a sample, and no-data words stepped over.
  const int16_t pairs[] = {-4, 99, 0x7A00, 99, 0, 99};
  EXPECT_EQ(ClockRecoveryLevel(pairs, 1, 2, 0x7A00), 0);
  EXPECT_EQ(ClockRecoveryLevel(pairs, 2, 2, 0x7A00), 1);
}

}  // namespace digital_strategies_test
