/*
 * Moves marker and cursor objects about on an in-memory plane and compares the resulting pixels,
 * return values and stored positions with expected ones. The objects live in global tables and
 * keep their state from one move to the next, so a test that reuses one takes its line away first
 * with kMarkerLineNone. Where a signal is drawn is decided by the maps in w: a signal missing
 * there is on grid 0 with kind 0, and a test edits the maps before the move that should notice.
 * Write counts are compared as well as pixels, because erasing and redrawing the same picture
 * would otherwise go unseen.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "display/mask_plane.h"
#include "display/marker_objects.h"
#include "display/tests/marker_plane_fixture.h"

namespace marker_objects_test {

constexpr int32_t kSignal = 1;
constexpr int32_t kVersusSignal = 5;

// Splits at whitespace, so clear pixels are written as dots and literals continued on a second
// source line need a space at the join, or two rows would run together.
std::vector<std::string> Rows(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> rows;
  for (std::string r; in >> r;) rows.push_back(r);
  return rows;
}

XYMarker& M(int32_t k) { return *MarkerTable[k]; }

TEST_F(MarkerPlaneTest, ObjectsAreMadeInTheirTableOrder) {
  EXPECT_EQ(MarkerCount, 36);
  for (int32_t k = 0; k < kMarkerTableSize; ++k) EXPECT_EQ(MarkerTable[k]->index, k);
  EXPECT_EQ(&TimeMarker(0, 1), MarkerTable[kMarkerBx1]);
  EXPECT_EQ(&TimeMarker(1, 0), MarkerTable[kMarkerAx2]);
  EXPECT_EQ(&LevelMarker(1, 2), MarkerTable[kMarkerGp2]);
  // The tenth trigger slot is offset 9 from kFirstTriggerMarker and belongs to window 1.
  EXPECT_NE(dynamic_cast<TriggerMarker*>(MarkerTable[kFirstTriggerMarker + 9]), nullptr);
  EXPECT_EQ(dynamic_cast<TriggerMarker*>(MarkerTable[kFirstTriggerMarker + 9])->window, 1);
}

TEST_F(MarkerPlaneTest, GlyphsAreDrawnAsTabled) {
  struct Case {
    const char* name;
    int32_t marker;
    int32_t position;
    int32_t x0, y0;  // the glyph's top-left for that position
    const char* rows;
  };
  // Grid 0: top 0, bottom 280, left 0, right 450.
  const Case cases[] = {
      {"Ax", kMarkerAx1, 100, 94, 3,
       "..X........ .X.X....... .X.X..X...X X...X..X.X. XXXXX...X.. X...X..X.X. X...X.X...X"},
      // The last dash of Bx's line reaches the glyph's top row (column 200).
      {"Bx", kMarkerBx1, 200, 194, 272,
       "XXXX..X.... X...X...... X...X.X...X XXXXX..X.X. X...X...X.. X...X..X.X. XXXX..X...X"},
      {"Ay", kMarkerAy1, 100, 1, 96,
       "..X........ .X.X....... .X.X..X...X X...X..X.X. XXXXX...X.. X...X...X.. X...X...X.."},
  };
  // Clear wipes the pixels but not the markers' own positions. The marker is therefore also moved
  // to kMarkerLineNone at the end of each round, so that it takes no part in the next picture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.marker.Clear();
    ASSERT_EQ(M(c.marker).MoveTo(c.position, kSignal, 0), 1);
    const std::vector<std::string> want = Rows(c.rows);
    // Art includes both ends, so + 10 and + 6 cover a glyph of 11 columns by 7 rows.
    EXPECT_EQ(w.marker.Art(c.x0, c.y0, c.x0 + 10, c.y0 + 6), want);
    M(c.marker).MoveTo(kMarkerLineNone, kSignal, 0);
  }
  // By on the right: its glyph and the dashes of its line stay apart (right - w - 2).
  w.marker.Clear();
  // The line lies on row 150, the fifth row of the art (146 + 4). That row reads X...X...X.. with
  // no extra pixel, which shows that no dash runs into the glyph.
  M(kMarkerBy1).MoveTo(150, kSignal, 0);
  EXPECT_EQ(w.marker.Art(439, 146, 449, 152),
            Rows("XXXX....... X...X...... X...X.X...X XXXXX..X.X. X...X...X.. X...X...X.. "
                 "XXXX....X.."));

  const struct {
    int32_t cursor;
    int32_t size;
    const char* rows;
  } cursors[] = {
      {0, 11, ".....X..... ....XXX.... ...XXXXX... ..XXXXXXX.. .XXXXXXXXX. XXXXXXXXXXX "
              ".XXXXXXXXX. ..XXXXXXX.. ...XXXXX... ....XXX.... .....X....."},
      {6, 11, "....XXX.... ..XXXXXXX.. .XXXXXXXXX. .XXXXXXXXX. XXXXXXXXXXX XXXXXXXXXXX "
              "XXXXXXXXXXX .XXXXXXXXX. .XXXXXXXXX. ..XXXXXXX.. ....XXX...."},
      {2, 9, "XXXXXXXXX XXXXXXXXX .XXXXXXX. .XXXXXXX. ..XXXXX.. ..XXXXX.. ...XXX... ...XXX... "
             "....X...."},
      {8, 9, "XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX "
             "XXXXXXXXX"},
      {4, 9, "....X.... ...XXX... ...XXX... ..XXXXX.. ..XXXXX.. .XXXXXXX. .XXXXXXX. XXXXXXXXX "
             "XXXXXXXXX"},
  };
  for (const auto& c : cursors) {
    SCOPED_TRACE(c.cursor);
    w.marker.Clear();
    // A cursor takes its row first and its column second: (100, 200) is centred on column 200, row
    // 100. Sizes are odd, so size / 2 reaches equally far both ways, for example 195..205 for size
    // 11.
    ASSERT_EQ(CursorTable[c.cursor]->MoveTo(100, 200, kSignal, 0), 1);
    const int32_t half = c.size / 2;
    EXPECT_EQ(w.marker.Art(200 - half, 100 - half, 200 + half, 100 + half), Rows(c.rows));
    CursorTable[c.cursor]->Hide();
    // The plane was empty before the cursor was drawn, so a count of 0 means Hide took back every
    // pixel of it.
    EXPECT_EQ(w.marker.SetCount(), 0);
  }

  // The crossing glyph, centred where the level meets the waveform.
  w.marker.Clear();
  // TrackTo gets the level 100 as its first argument and the crossing column 200 as its last; the
  // 9 by 9 glyph then covers columns 196..204 and rows 96..104.
  ASSERT_EQ(LevelMarker(0, 0).TrackTo(100, kSignal, 0, 200), 1);
  EXPECT_EQ(w.marker.Art(196, 96, 204, 104),
            Rows("XXXXXXXXX X...X...X X...X...X X...X...X XXXXXXXXX X...X...X X...X...X X...X...X "
                 "XXXXXXXXX"));
}

TEST_F(MarkerPlaneTest, SameMoveLeavesThePlaneUntouched) {
  for (int32_t k : {kMarkerAx1, kMarkerBx1, kMarkerAy1, kMarkerBy1, kFirstTriggerMarker}) {
    SCOPED_TRACE(k);
    // Only the trigger marker in the list needs this: while disabled it writes nothing, and equal
    // write counts would prove nothing.
    g_TriggerMarkerSet.SetEnabled(0, 1);
    ASSERT_EQ(M(k).MoveTo(120, kSignal, 0), 1);
    const int64_t writes = w.marker.writes;
    EXPECT_EQ(M(k).MoveTo(120, kSignal, 0), 0);
    EXPECT_EQ(w.marker.writes, writes);
    M(k).MoveTo(kMarkerLineNone, kSignal, 0);
  }
}

// Such values are ignored rather than clamped: linePos stays at 100 and the line remains lit,
// whereas 440 on a versus signal is pulled back into range.
TEST_F(MarkerPlaneTest, TimeMarkerKeepsItsLineForXOfAThousandOrMore) {
  XYMarker& ax = M(kMarkerAx1);
  ax.MoveTo(100, kSignal, 0);
  for (int32_t x : {1000, 5000}) {
    ax.MoveTo(x, kSignal, 0);
    EXPECT_EQ(ax.linePos, 100);
    EXPECT_NE(w.marker.At(100, 200), 0u);
  }
}

// Rows grow downwards, so for a level marker the high end is row 0 and the low end row 280. The
// code -65 is also what BelowAreaCode returns for a single grid, and it puts the line on the
// bottom row.
TEST_F(MarkerPlaneTest, EndCodesPutLinesOnTheEdges) {
  struct Case {
    int32_t marker, code, line;
  } cases[] = {
      {kMarkerAx1, kMarkerHighEnd, 450}, {kMarkerAx1, kMarkerLowEnd, 0},
      {kMarkerAy1, kMarkerHighEnd, 0},   {kMarkerAy1, kMarkerLowEnd, 280},
      {kMarkerAy1, -65, 280},            {kMarkerAy1, -80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(M(c.marker).MoveTo(c.code, kSignal, 0), 1);
    EXPECT_EQ(M(c.marker).linePos, c.line);
    EXPECT_EQ(M(c.marker).MoveTo(c.code, kSignal, 0), 0);  // already there
    // Gives the next case a start without a line. kMarkerLowEnd and -65 both end on row 280, so
    // the second of them might otherwise count as no move and fail the assertion above.
    M(c.marker).MoveTo(kMarkerLineNone, kSignal, 0);
  }
  // The glyph pinned to the right edge of the range.
  M(kMarkerAx1).MoveTo(kMarkerHighEnd, kSignal, 0);
  // At column 100 the glyph starts 6 columns to the left, at 94. The same offset from 450 would
  // cover 444..454, so the glyph is held at 440..450, with its last column on the edge.
  EXPECT_EQ(M(kMarkerAx1).glyphX, 450 - 11 + 1);
}

TEST_F(MarkerPlaneTest, VersusTimeMarkerStaysTwoDivisionsFromTheEdges) {
  // Kind 4 is what narrows the range; the same marker on a signal of kind 0 reaches columns 0 and
  // 450.
  w.kindOf[kVersusSignal] = 4;
  XYMarker& ax = M(kMarkerAx1);
  // 450 columns: a division is 45, the usable range 90..360.
  const struct {
    int32_t x, line;
  } cases[] = {{kMarkerLowEnd, 90}, {kMarkerHighEnd, 360}, {50, 90}, {440, 360}, {200, 200}};
  for (const auto& c : cases) {
    ax.MoveTo(c.x, kVersusSignal, 0);
    EXPECT_EQ(ax.linePos, c.line) << c.x;
  }
  // The limits are kept in the marker: 2 x 45 = 90 and 450 - 90 = 360.
  EXPECT_EQ(ax.minX, 90);
  EXPECT_EQ(ax.maxX, 360);
}

TEST_F(MarkerPlaneTest, GlyphWithoutPositionIsNeverDrawn) {
  XYMarker& ax = M(kMarkerAx1);
  // The fields are set directly to get a visible marker with no position. Draw meets a missing
  // glyph column here, and the DrawGlyph call below a missing row, so either one alone must
  // suppress the glyph.
  ax.visible = 1;
  ax.linePos = kMarkerLineNone;
  ax.glyphX = kMarkerGlyphNone;
  ax.glyphY = 50;
  ax.Draw();
  ax.DrawGlyph(kMarkerPixel, ax.bitmap, 40, kMarkerGlyphNone, ax.width, ax.height);
  EXPECT_EQ(w.marker.SetCount(), 0);
  // Writes beyond the plane are counted too, so this also rules out a glyph drawn at the
  // placeholder coordinates, which SetCount could not see.
  EXPECT_EQ(w.marker.writes, 0);
}

TEST_F(MarkerPlaneTest, EraseAfterAreaChangeClearsTheOldArea) {
  XYMarker& ax = M(kMarkerAx1);
  ax.MoveTo(100, kSignal, 0);
  ASSERT_NE(w.marker.At(100, 200), 0u);
  w.gridOf[kSignal] = 1;  // the signal moves to grid 1 (rows 300-480)
  // The position is still 100, yet the call must report a move because the area differs. The old
  // line has to be erased with the former area's rows, since the new ones begin at 300.
  ASSERT_EQ(ax.MoveTo(100, kSignal, 0), 1);
  EXPECT_EQ(ax.areaChanged, 1);
  // Checks row by row over the full width of grid 0, so a leftover piece of line or glyph is
  // reported with its row.
  for (int32_t y = 0; y <= 280; ++y) ASSERT_EQ(w.marker.Art(0, y, 450, y)[0].find('X'), std::string::npos) << y;
  EXPECT_NE(w.marker.At(100, 400), 0u);
  EXPECT_EQ(GetMarkerAreaIndex(ax), 1);
}

// Being switched off, by SetAllOff or by the marker's own flag, suppresses the drawing only.
// linePos still follows each move, and the line appears with the first move made after both allow
// it.
TEST_F(MarkerPlaneTest, TriggerLineIsUnseenWhileDisabled) {
  TriggerMarker& t = *dynamic_cast<TriggerMarker*>(MarkerTable[kFirstTriggerMarker]);
  g_TriggerMarkerSet.SetEnabled(0, 1);
  g_TriggerMarkerSet.SetAllOff(1);
  t.MoveTo(100, kSignal, 0);
  EXPECT_EQ(t.linePos, 100);
  EXPECT_EQ(w.marker.SetCount(), 0);
  g_TriggerMarkerSet.SetAllOff(0);
  g_TriggerMarkerSet.SetEnabled(0, 0);
  t.MoveTo(120, kSignal, 0);
  EXPECT_EQ(t.linePos, 120);
  EXPECT_EQ(w.marker.SetCount(), 0);
  g_TriggerMarkerSet.SetEnabled(0, 1);
  t.MoveTo(140, kSignal, 0);
  // Dashes of 4 + 1 pixels every 6 from the left of the range.
  EXPECT_EQ(w.marker.Art(0, 140, 13, 140)[0], "XXXXX.XXXXX.XX");
  EXPECT_EQ(w.marker.At(5, 120), 0u);
}

TEST_F(MarkerPlaneTest, DashedLineCutsIntoPeriods) {
  // Length 25 includes both ends, so rows 10..35 are covered. A period is 9 + 3 = 12 rows: the
  // dash lights 10 of them, both its ends included, and 2 stay clear. The third dash starts at row
  // 34 and is cut after two pixels; the loop reads on to row 36 to see that nothing follows.
  M(kMarkerBx1).DrawLine(50, 10, 0, 25, 9, 3, kMarkerPixel);
  std::string column;
  for (int32_t y = 10; y <= 36; ++y) column += w.marker.At(50, y) ? 'X' : '.';
  EXPECT_EQ(column, "XXXXXXXXXX..XXXXXXXXXX..XX.");
  // Both lengths non-zero: nothing.
  w.marker.Clear();
  M(kMarkerBx1).DrawLine(50, 10, 5, 25, 9, 3, kMarkerPixel);
  EXPECT_EQ(w.marker.SetCount(), 0);
}

TEST_F(MarkerPlaneTest, MovingOneOfTwoOverlappingMarkersRedrawsTheOther) {
  XYMarker& ax = M(kMarkerAx1);
  XYMarker& bx = M(kMarkerBx1);
  bx.MoveTo(105, kSignal, 0);
  const auto bxGlyph = w.marker.Art(99, 272, 109, 278);
  ax.MoveTo(100, kSignal, 0);  // Ax's line crosses Bx's glyph (99..109)
  // Makes sure that the line at column 100 really damaged the glyph; without that the comparisons
  // below would hold even if nothing were redrawn.
  ASSERT_NE(w.marker.Art(99, 272, 109, 278), bxGlyph);
  ax.MoveTo(300, kSignal, 0);
  // Erasing Ax's line also takes the pixels it shared with Bx's glyph, so Bx has to be drawn again
  // after the erase.
  EXPECT_EQ(w.marker.Art(99, 272, 109, 278), bxGlyph);
  ax.MoveTo(kMarkerLineNone, kSignal, 0);
  EXPECT_EQ(w.marker.Art(99, 272, 109, 278), bxGlyph);
  EXPECT_EQ(w.marker.At(300, 200), 0u);
}

TEST_F(MarkerPlaneTest, AreaCodes) {
  struct Case {
    int32_t grids, grid, kind, above, below;
  } cases[] = {
      {4, 0, 0, -50, -55}, {4, 1, 0, -60, -65}, {4, 2, 0, -70, -75}, {4, 3, 0, -70, -75},
      {2, 0, 0, -50, -55}, {2, 1, 0, -60, -65}, {2, 2, 0, -50, -55}, {2, 3, 0, -60, -65},
      {1, 0, 0, -50, -65}, {4, 1, 7, -50, -55},
  };
  // The below code is the above code minus 5, except for a single grid, which pairs -50 with -65.
  // With two grids, grids 2 and 3 repeat the codes of 0 and 1; with four, grids 2 and 3 share a
  // pair. Kind 7 gets the first grid's codes although its signal is on grid 1.
  for (const Case& c : cases) {
    w.gridCount = c.grids;
    w.gridOf[kSignal] = c.grid;
    w.kindOf[kSignal] = c.kind;
    EXPECT_EQ(AboveAreaCode(kSignal, 0), c.above) << c.grids << " " << c.grid;
    EXPECT_EQ(BelowAreaCode(kSignal, 0), c.below) << c.grids << " " << c.grid;
  }
}

TEST_F(MarkerPlaneTest, PositionsOutsideTheAreaDrawNothingOutsideIt) {
  const sScreenRect a = w.grids[0];
  // 451 is the first column past the right edge. The markers are not taken away between moves, so
  // the final check covers whatever the whole series left behind.
  for (int32_t x : {700, 999, 451, -25, -55, -1000, -20}) {
    M(kMarkerAx1).MoveTo(x, kSignal, 0);
    M(kMarkerBx1).MoveTo(x, kSignal, 0);
    static_cast<XMarker&>(M(kMarkerAx2)).TrackTo(x, kSignal, 0, 50);
  }
  for (int32_t y : {600, 281, -1, -25, -200, 290}) {
    M(kMarkerAy1).MoveTo(y, kSignal, 0);
    M(kMarkerBy1).MoveTo(y, kSignal, 0);
    LevelMarker(1, 0).TrackTo(y, kSignal, 0, 900);
    M(kFirstTriggerMarker).MoveTo(y, kSignal, 0);
  }
  // Column and row vary independently, so the cursor is also tried with just one coordinate
  // outside and exactly on the top and bottom rows.
  for (int32_t x : {-5, 200, 455, 1000})
    for (int32_t y : {-5, 0, 140, 280, 300}) CursorTable[0]->MoveTo(y, x, kSignal, 0);
  EXPECT_TRUE(NothingOutside(a));
  // NothingOutside sees only lit pixels of the plane. Writes beyond the plane itself store nothing
  // and show up in this counter alone.
  EXPECT_EQ(w.marker.outside, 0);
}

TEST_F(MarkerPlaneTest, MaskDigitsAndRegions) {
  // The position is the digit's bottom-left corner: (10, 20) fills columns 10..16 and rows 12..20.
  DrawMaskDigit(0, 2, 10, 20);
  EXPECT_EQ(w.mask.Art(10, 12, 16, 20),
            Rows("..XXX.. .X...X. .....X. .....X. ....X.. ...X... ..X.... .X..... .XXXXX."));
  DrawMaskDigit(kMaskDigitErase, 2, 10, 20);
  EXPECT_EQ(w.mask.SetCount(), 0);
  const int64_t writes = w.mask.writes;
  DrawMaskDigit(0, 11, 10, 20);  // no such digit
  EXPECT_EQ(w.mask.writes, writes);

  // Region words: low byte set at (5, 5) and (6, 5), high byte only at (5, 6) and (6, 6).
  w.regionStride = 451;
  // One word per pixel of grid 0 with both edges included: 451 columns by 281 rows, indexed as row
  // x 451 + column.
  w.regionMap.assign(static_cast<size_t>(w.regionStride) * 281, 0);
  w.regionMap[5 * 451 + 5] = w.regionMap[5 * 451 + 6] = 0x0001;
  w.regionMap[6 * 451 + 5] = w.regionMap[6 * 451 + 6] = 0x0100;
  w.mask.PixelValue(300, 7, 0xFFFF);  // an old pixel of the area's rows goes
  // With 0 the low byte's region is solid and the high byte's is thinned: of (5, 6) and (6, 6)
  // only the pixel with an even x + y is lit. With 1, below, the roles are exchanged, and (6, 5)
  // must go dark again, so each call also removes the previous picture.
  DrawMaskRegions(kSignal, 0);
  EXPECT_EQ(w.mask.Art(4, 5, 7, 6), Rows(".XX. ..X."));
  EXPECT_EQ(w.mask.At(300, 7), 0u);
  DrawMaskRegions(kSignal, 1);
  EXPECT_EQ(w.mask.Art(4, 5, 7, 6), Rows(".X.. .XX."));
}

// The grid plane cleared (a new grid layout, the grid switched, a display mode): the mask's
// regions come back from the picture it made.
TEST_F(MarkerPlaneTest, AClearedGridPlaneGetsTheMaskBack) {
  w.regionStride = 451;
  w.regionMap.assign(static_cast<size_t>(w.regionStride) * 281, 0);
  w.regionMap[5 * 451 + 5] = w.regionMap[5 * 451 + 6] = 0x0001;
  w.regionMap[6 * 451 + 5] = w.regionMap[6 * 451 + 6] = 0x0100;
  w.mask.Clear();
  ASSERT_EQ(w.mask.SetCount(), 0);
  // Takes no signal or mode: the regions are read again from the map, and the expected art is that
  // of DrawMaskRegions with 0.
  RedrawMaskPicture();
  EXPECT_EQ(w.mask.Art(4, 5, 7, 6), Rows(".XX. ..X."));
  // Without a picture nothing is drawn.
  w.regionMap.clear();
  // An empty map makes the neighbours return null with zero rows, which the redraw has to accept.
  w.regionStride = 0;
  w.mask.Clear();
  RedrawMaskPicture();
  EXPECT_EQ(w.mask.SetCount(), 0);
}

}  // namespace marker_objects_test
