// The ground-marker strip: where a marker's glyph goes for its level, the colours of overlaps
// and of the selection (shared by both strips), and the hit test's rings.
#include "gui/ground_pane.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/tests/palette_guard.h"

namespace ground_pane_test {

// The strip is one column wider than the 18-column glyph and far taller than its 13 rows, so a
// marker at x 0 fits whole, while a larger x or an extreme level forces clipping or another
// variant.
constexpr int32_t kWidth = 19, kHeight = 100;
constexpr int32_t kLevelRow = 2, kGlyphHeight = 13;
constexpr int32_t kChannelColour = 21, kOtherColour = 22;

// The heights and level rows in the three variants must agree with kGlyphHeight and kLevelRow,
// because the expected tops below are computed from those constants.
sGroundGlyph ChannelGlyph(int32_t marker) {
  return sGroundGlyph{
      marker, 0, kChannelColour, {{141, 18, 13, 2}, {337, 18, 13, 2}, {342, 18, 13, 2}}};
}

class GroundPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // Distinct colours, so that a glyph's pixels are told apart from the rest.
    for (int32_t i = 0; i < kDisplayColourCount; ++i)
      g_ScopePalette.SetColor(i, MakeRgb(static_cast<uint8_t>(i), 7, 9));
    // Both strips get identical glyphs, and only for markers 0, 1, 16, 32 and 35; a test that
    // places another marker has to load a glyph for it here first.
    for (CGroundPane* s : {&a_, &b_}) {
      ASSERT_TRUE(
          s->Create(kWidth, kHeight, CGroundPane::kOverlapColour, CGroundPane::kBackgroundColour));
      std::vector<sGroundGlyph> glyphs;
      for (int32_t m : {0, 1, 16, 32, 35}) glyphs.push_back(ChannelGlyph(m));
      s->LoadGlyphs(static_cast<int32_t>(glyphs.size()), glyphs.data());
      for (int32_t m = 0; m < CGroundPane::kMarkerCount; ++m) s->SetMarkerRange(m, 0, kHeight);
    }
  }
  // Selection and marker colours are shared by the strips and outlive the fixture's panes, so they
  // are reset here. Otherwise the colours set by the overlap test would replace the glyph's own
  // colour that other tests expect.
  void TearDown() override {
    a_.SelectMarker(-1);
    for (int32_t m = 0; m < CGroundPane::kMarkerCount; ++m)
      CGroundPane::SetMarkerColor(m, CGroundPane::kUnsetColour);
  }
  // Scans row by row, so front() of the result is the leftmost pixel of the glyph's topmost row.
  // The mask is built from a 64-bit one because marker ids reach 35, beyond a 32-bit shift.
  static std::vector<POINT> Owned(const CGroundPane& s, int32_t marker) {
    std::vector<POINT> out;
    for (int32_t y = 0; y < s.Height(); ++y)
      for (int32_t x = 0; x < s.Width(); ++x)
        if (s.OwnersAt(x, y) & (uint64_t{1} << marker)) out.push_back(POINT{x, y});
    return out;
  }

  gui_test::PaletteGuard palette_;
  CGroundPane a_{0}, b_{1};
};

// At level 50 the glyph starts at row 48, putting its level row on 50. Level 98 is the last to
// keep this variant: it starts at row 96 and is cut off by the strip's end. Level 99 switches to
// the bottom variant, whose 13 rows start at 87.
TEST_F(GroundPane, TheLevelPicksTheVariantAndItsPlace) {
  struct Case {
    int32_t level;
    int32_t variant, top;
  } cases[] = {
      {0, CGroundPane::kAboveTop, 0},
      {-30, CGroundPane::kAboveTop, 0},
      {50, CGroundPane::kAtLevel, 50 - kLevelRow},
      {kHeight - kLevelRow, CGroundPane::kAtLevel, kHeight - 2 * kLevelRow},
      {kHeight - kLevelRow + 1, CGroundPane::kBelowBottom, kHeight - kGlyphHeight},
      {kHeight + 40, CGroundPane::kBelowBottom, kHeight - kGlyphHeight},
  };
  for (const Case& c : cases) {
    a_.PlaceMarker(0, 0, 0, c.level, true);
    EXPECT_EQ(a_.MarkerVariant(0), c.variant) << c.level;
    EXPECT_EQ(a_.MarkerPosition(0, 0).y, c.top) << c.level;
    const std::vector<POINT> owned = Owned(a_, 0);
    ASSERT_FALSE(owned.empty()) << c.level;
    for (const POINT& p : owned) {
      EXPECT_GE(p.y, c.top) << c.level;
      EXPECT_LT(p.y, c.top + kGlyphHeight) << c.level;
    }
  }
  // The level marker's arrow points at its level row.
  a_.PlaceMarker(0, 0, 0, 50, true);
  EXPECT_EQ(a_.ColourAt(2, 50), kChannelColour);
}

// Levels 50 and 53 give glyph rows 48 to 60 and 51 to 63, so they can coincide only in rows 51 to
// 60. Two markers of the same colour normally keep it where they overlap, but colours 25 and 27
// show the overlap colour even then.
TEST_F(GroundPane, OverlapsShowTheOverlapColourOnlyWhereGlyphPixelsCoincide) {
  struct Case {
    int32_t colour0, colour1;
    int32_t shared;  // the colour where both glyphs have pixels
  } cases[] = {
      {kChannelColour, kOtherColour, CGroundPane::kOverlapColour},
      {kChannelColour, kChannelColour, kChannelColour},
      {25, 25, CGroundPane::kOverlapColour},
      {27, 27, CGroundPane::kOverlapColour},
  };
  for (const Case& c : cases) {
    CGroundPane::SetMarkerColor(0, c.colour0);
    CGroundPane::SetMarkerColor(1, c.colour1);
    a_.PlaceMarker(0, 0, 0, 50, true);
    a_.PlaceMarker(1, 0, 0, 53, true);
    int32_t shared = 0, alone0 = 0, alone1 = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint64_t o = a_.OwnersAt(x, y);
        // The owner mask has one bit per marker: 1 is marker 0 alone, 2 is marker 1 alone, 3 is
        // both.
        if (o == 3) {
          ++shared;
          EXPECT_EQ(a_.ColourAt(x, y), c.shared) << c.colour0 << " " << c.colour1;
        } else if (o == 1) {
          ++alone0;
          EXPECT_EQ(a_.ColourAt(x, y), c.colour0);
        } else if (o == 2) {
          ++alone1;
          EXPECT_EQ(a_.ColourAt(x, y), c.colour1);
        } else if (o == 0) {
          EXPECT_EQ(a_.ColourAt(x, y), CGroundPane::kBackgroundColour);
        }
      }
    // Without these counts the colour checks would pass unnoticed if the glyphs never met or one
    // hid the other entirely.
    EXPECT_GT(shared, 0);
    EXPECT_GT(alone0, 0);
    EXPECT_GT(alone1, 0);
  }
}

// The selection is both strips'; codes map onto marker ids; -1 restores.
TEST_F(GroundPane, ASelectedMarkerIsTheSelectionColourInBothStrips) {
  // The cases run in order with no reset between them: 50 is tried while marker 35 is selected, -1
  // has a selection to clear, and 35 starts from none. Code 35 selects nothing although marker 35
  // exists, since codes are not marker ids.
  struct Case {
    int32_t code;
    int32_t selected;  // -1: none
  } cases[] = {{4, 16}, {36, 32}, {39, 35}, {50, 35}, {-1, -1}, {35, -1}};
  const int32_t markers[] = {16, 32, 35};
  // Levels 20, 45 and 70 keep the 13-row glyphs apart, so each marker's first pixel has a single
  // owner and shows no overlap colour.
  for (CGroundPane* s : {&a_, &b_})
    for (int32_t i = 0; i < 3; ++i) s->PlaceMarker(markers[i], 0, 0, 20 + 25 * i, false);
  for (const Case& c : cases) {
    a_.SelectMarker(c.code);
    // The selection is made through a_ alone, so b_ is rendered explicitly before its colours are
    // read.
    b_.Render();
    for (CGroundPane* s : {&a_, &b_})
      for (int32_t m : markers) {
        const POINT p = Owned(*s, m).front();
        EXPECT_EQ(s->ColourAt(p.x, p.y) == CGroundPane::kSelectedColour, m == c.selected)
            << "code " << c.code << " marker " << m;
      }
  }
}

TEST_F(GroundPane, HitTestFindsTheNearestRingsLowestMarker) {
  EXPECT_EQ(a_.HitTest(5, 5, 10), -1) << "empty strip";
  a_.PlaceMarker(1, 0, 0, 50, false);
  const POINT on = Owned(a_, 1).front();
  EXPECT_EQ(a_.HitTest(on.x, on.y, 0), 1);
  EXPECT_EQ(a_.HitTest(on.x, on.y, -1), -1);
  // A pixel next to the glyph: radius 0 is the pixel alone, radius 1 reaches the glyph.
  POINT beside{-1, -1};
  // Finds an unowned pixel whose right neighbour belongs to marker 1 (bit value 2); beside.x
  // turning non-negative ends both loops.
  for (int32_t y = 0; y < kHeight && beside.x < 0; ++y)
    for (int32_t x = 0; x < kWidth && beside.x < 0; ++x)
      if (a_.OwnersAt(x, y) == 0 && (a_.OwnersAt(x + 1, y) & 2)) beside = POINT{x, y};
  ASSERT_GE(beside.x, 0);
  EXPECT_EQ(a_.HitTest(beside.x, beside.y, 0), -1);
  EXPECT_EQ(a_.HitTest(beside.x, beside.y, 1), 1);
  // Equal distance: the lower id.
  a_.PlaceMarker(0, 0, 0, 50, false);
  EXPECT_EQ(a_.HitTest(on.x, on.y, 0), 0);
  // Far away: beyond the cap of 50 nothing is found, however large the radius.
  a_.ClearAll();
  a_.PlaceMarker(0, 0, 0, kHeight - kLevelRow + 1, false);  // the down arrow at the bottom
  // The glyph occupies rows 87 to 99, so from row 0 it is at least 87 rows away, past the cap.
  // From row 40 its top is 47 rows away, within 50.
  EXPECT_EQ(a_.HitTest(0, 0, 1000), -1);
  EXPECT_EQ(a_.HitTest(9, 40, 50), 0);
}

TEST_F(GroundPane, AClippedGlyphIsRemovedFromItsStoredPlace) {
  a_.PlaceMarker(0, 0, 10, 50, false);  // 18 wide, 9 columns left in the strip
  ASSERT_FALSE(Owned(a_, 0).empty());
  for (const POINT& p : Owned(a_, 0)) EXPECT_GE(p.x, 10);
  // The zeros passed here differ from the x of 10 used for placing, so the removal succeeds only
  // if the pane goes by the position it stored.
  a_.RemoveMarker(0, true, 0, 0);
  EXPECT_TRUE(Owned(a_, 0).empty());
  // A kind change removes the old glyph.
  a_.PlaceMarker(0, 0, 0, 50, false);
  a_.SetMarkerKind(0, 1);
  EXPECT_TRUE(Owned(a_, 0).empty());
}

TEST_F(GroundPane, ThePixelBufferHoldsThePaletteColours) {
  a_.PlaceMarker(0, 0, 0, 50, false);
  const POINT p = Owned(a_, 0).front();
  // Rows are addressed through RowStride because 19 pixels of 3 bytes make 57, an odd number,
  // while the stride must be even.
  const uint8_t* px = &a_.PixelBuffer()[static_cast<size_t>(p.y) * a_.RowStride() + 3 * p.x];
  uint8_t want[3] = {};
  ASSERT_TRUE(g_ScopePalette.GetColorBGR(kChannelColour, want));
  EXPECT_EQ(px[0], want[0]);
  EXPECT_EQ(px[1], want[1]);
  EXPECT_EQ(px[2], want[2]);
  // The buffer holds blue first, whereas RGB takes red first, hence the reversed indices.
  EXPECT_EQ(a_.Pixels()->GetPixel(p.x, p.y), RGB(want[2], want[1], want[0]));
  EXPECT_EQ(a_.RowStride() % 2, 0);
}

}  // namespace
