/*
 * Checks the bitmap fonts and the canvas's text calls by drawing on small white surfaces and
 * looking at the pixels. Glyphs are compared as character art, while layout is measured from the
 * red background behind the text, so it does not depend on letter shapes. Most expected numbers
 * follow from the fixed face's cell of 6 by 12 pixels. The canvas keeps font, colours, alignment
 * and position as state, so these are set before the call that draws or measures.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/testkit/pixel_art.h"

namespace gfx_text_test {

using Art = std::vector<std::string>;
using gfx::FontId;
using ui::testkit::ToArt;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
const ui::testkit::Legend kLegend = {{'.', kWhite}, {'#', kBlack}, {'r', kRed}};

// A new surface is black, the same as the ink in the glyph drawings, so it has to be filled before
// text can show on it.
std::unique_ptr<gfx::Surface> WhiteSurface(int w, int h) {
  auto s = gfx::Surface::Create(w, h);
  s->Fill(kWhite);
  return s;
}

// The bounding box of the red pixels (the opaque background of text drawn on red).
RECT RedBox(const gfx::Surface& s) {
  // The box starts inside out so that the first red pixel sets all four sides. Right and bottom
  // are exclusive: a single red pixel at (3, 4) gives {3, 4, 4, 5}. With no red at all the box
  // stays inside out and matches no expected rectangle.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) == kRed) {
        // The explicit LONG lets the int coordinate and the LONG field be compared even where they
        // are different types.
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

// Each string is one pixel row, from the top of the cell down. The number of strings must equal
// the face's height and their length the character's advance, so a changed cell size fails as well
// as a changed shape.
TEST(GfxFont, GoldenGlyphsOfEachFace) {
  const struct {
    FontId font;
    uint8_t ch;
    Art art;
  } cases[] = {
      {FontId::kScopeFixed, 'A',
       {"......", "......", "......", ".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.",
        "#...#.", "......", "......"}},
      {FontId::kScopeFixed, 0xBF,  // the micro sign
       {"......", "......", "......", "......", "......", "#...#.", "#...#.", "#...#.", "#..##.",
        "###.#.", "#.....", "#....."}},
      // The instrument's own characters: the delta, and the tags of markers A (a piece of a solid
      // line) and B (a piece of a dashed one), not the Latin letters of their codes.
      {FontId::kScopeFixed, 0xB4,
       {"......", "......", "..#...", "..#...", ".#.#..", ".#.#..", "#...#.", "#...#.", "#...#.",
        "#####.", "......", "......"}},
      {FontId::kScopeFixed, 0xE4,
       {"......", "......", "......", "......", "......", "......", "######", "......", "......",
        "......", "......", "......"}},
      {FontId::kScopeFixed, 0xE5,
       {"......", "......", "......", "......", "......", "......", "####..", "......", "......",
        "......", "......", "......"}},
      // The colour-grade legend's bar of one level: left end, middle, right end (not the Latin
      // letters of their codes).
      {FontId::kScopeFixed, 0xEB,
       {"......", "......", "......", ".#####", ".#####", ".#####", ".#####", ".#####", ".#####",
        ".#####", "......", "......"}},
      {FontId::kScopeFixed, 0xE7,
       {"......", "......", "......", "######", "######", "######", "######", "######", "######",
        "######", "......", "......"}},
      {FontId::kScopeFixed, 0xEC,
       {"......", "......", "......", "#####.", "#####.", "#####.", "#####.", "#####.", "#####.",
        "#####.", "......", "......"}},
      // The plus-minus sign and the sigma of the histogram's share readouts ("µ±1σ").
      {FontId::kScopeFixed, 0x9D,
       {"......", "......", "......", "..#...", "..#...", "#####.", "..#...", "..#...", "......",
        "#####.", "......", "......"}},
      {FontId::kScopeFixed, 0xC6,
       {"......", "......", "......", "......", "......", ".#####", "#..#..", "#...#.", "#...#.",
        ".###..", "......", "......"}},
      {FontId::kScopeVariable, 'i',
       {"....", "....", "....", ".#..", "....", "##..", ".#..", ".#..", ".#..", ".#..", "###.",
        "....", "...."}},
      {FontId::kScopeVariable, 'g',
       {"......", "......", "......", "......", "......", ".###..", "#...#.", "#...#.", "#...#.",
        ".####.", "....#.", "#...#.", ".###.."}},
      {FontId::kDialog, 0xBF,
       {"......", "......", "......", "......", "......", "#...#.", "#...#.", "#...#.", "#...#.",
        "#..##.", "###.#.", "#.....", "#....."}},
      // The delta of measurement names such as "\xB4Time" in the dialogs' faces too.
      {FontId::kDialog, 0xB4,
       {"......", "......", "..#...", "..#...", ".#.#..", ".#.#..", ".#.#..", "#...#.", "#...#.",
        "#...#.", "#####.", "......", "......"}},
      {FontId::kDialogBold, 0xB4,
       {".......", ".......", "..##...", "..##...", ".####..", ".####..", ".##.##.", ".##.##.",
        "##..##.", "##..##.", "######.", ".......", "......."}},
      {FontId::kDialogBold, 'A',
       {".......", ".......", "..##...", ".####..", "##..##.", "##..##.", "##..##.", "######.",
        "##..##.", "##..##.", "##..##.", ".......", "......."}},
  };
  for (const auto& c : cases) {
    const gfx::Font& font = gfx::GetFont(c.font);
    SCOPED_TRACE(std::string(font.face) + " " + std::to_string(c.ch));
    // The surface is exactly one character cell, which makes the drawing's size depend on the
    // font's own measures.
    auto s = WhiteSurface(font.Advance(c.ch), font.height);
    gfx::Canvas canvas(*s);
    canvas.SelectFont(font);
    // Only ink is drawn, so the white of the surface stands for the empty pixels.
    canvas.SetBkMode(TRANSPARENT);
    // Codes above 127 pass through char as the same byte, whether char is signed or not.
    canvas.TextOut(0, 0, std::string(1, static_cast<char>(c.ch)));
    EXPECT_EQ(ToArt(*s, kLegend), c.art);
  }
}

// A decimal point sits on the baseline and never reaches below it, where the comma's tail is: in
// "1.00 V" on the screen's bars it must not read as a decimal comma.
TEST(GfxFont, ThePeriodSitsOnTheBaselineAndDiffersFromTheComma) {
  for (FontId id : {FontId::kScopeFixed, FontId::kScopeVariable, FontId::kDialog,
                    FontId::kDialogBold}) {
    const gfx::Font& font = gfx::GetFont(id);
    SCOPED_TRACE(font.face);
    // Stays at -1 if the period has no ink, which then fails the comparison below.
    int lowestPeriodRow = -1;
    bool commaBelowBaseline = false;
    // Rows are visited from top to bottom, so the last row found with ink is the lowest. Both
    // characters are searched over the period's advance. The row at `ascent` is the first below
    // the baseline: with an ascent of 10, the period must end in row 9.
    for (int y = 0; y < font.height; ++y)
      for (int x = 0; x < font.Advance('.'); ++x) {
        if (font.Ink('.', x, y)) lowestPeriodRow = y;
        if (y >= font.ascent && font.Ink(',', x, y)) commaBelowBaseline = true;
      }
    EXPECT_EQ(lowestPeriodRow, font.ascent - 1);
    EXPECT_TRUE(commaBelowBaseline);
  }
}

TEST(GfxFont, FacesHaveTheirCellsAndNames) {
  const gfx::Font& fixed = gfx::GetFont(FontId::kScopeFixed);
  EXPECT_EQ(fixed.height, 12);
  EXPECT_EQ(fixed.average_width, 6);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(fixed.Advance(static_cast<uint8_t>(c)), 6) << c;
  const gfx::Font& variable = gfx::GetFont(FontId::kScopeVariable);
  EXPECT_EQ(variable.height, 13);
  EXPECT_FALSE(variable.fixed_pitch);
  EXPECT_LT(variable.Advance('i'), variable.Advance('W'));
  const gfx::Font& dialog = gfx::GetFont(FontId::kDialog);
  EXPECT_EQ(dialog.average_width, 6);
  EXPECT_EQ(dialog.height, 13);

  // Addresses are compared, so matching must return the very font object GetFont gives, not an
  // equal copy. For the same face name, weight 400 gives the regular font and 700 the bold one.
  EXPECT_EQ(&gfx::MatchFont("scope fixed", 400), &fixed);
  EXPECT_EQ(&gfx::MatchFont("Scope Variable", 400), &variable);
  EXPECT_EQ(&gfx::MatchFont("MS Sans Serif", 400), &dialog);
  EXPECT_EQ(&gfx::MatchFont("MS Sans Serif", 700), &gfx::GetFont(FontId::kDialogBold));
}

TEST(GfxText, TextOutFollowsAlignmentAndMovesTheCurrentPosition) {
  const struct {
    const char* what;
    UINT align;
    // Where TextOut is told to draw; with TA_UPDATECP the current position is used instead.
    POINT at;
    POINT cp;
    // Extra pixels are added after every character, the last included: 2 * (6 + 2) makes the box
    // 16 wide, from 10 to 26.
    int extra;
    // Two characters fill 12 by 12. Centred on x = 20 they start at 14, with their bottom at 25
    // they start at row 13, and with the baseline at 20 and an ascent of 10 they start at row 10.
    RECT box;
    // Only TA_UPDATECP moves it: left-aligned text moves it right by the width (5 to 17),
    // right-aligned text moves it left (30 to 18), and centred text leaves it alone.
    POINT cp_after;
  } cases[] = {
      {"left top", TA_LEFT | TA_TOP, {10, 10}, {1, 1}, 0, {10, 10, 22, 22}, {1, 1}},
      {"right", TA_RIGHT, {30, 10}, {1, 1}, 0, {18, 10, 30, 22}, {1, 1}},
      {"centre", TA_CENTER, {20, 10}, {1, 1}, 0, {14, 10, 26, 22}, {1, 1}},
      {"bottom", TA_BOTTOM, {10, 25}, {1, 1}, 0, {10, 13, 22, 25}, {1, 1}},
      {"baseline", TA_BASELINE, {10, 20}, {1, 1}, 0, {10, 10, 22, 22}, {1, 1}},
      {"spacing", TA_LEFT, {10, 10}, {1, 1}, 2, {10, 10, 26, 22}, {1, 1}},
      {"update cp left", TA_UPDATECP, {0, 0}, {5, 2}, 0, {5, 2, 17, 14}, {17, 2}},
      {"update cp right", TA_UPDATECP | TA_RIGHT, {0, 0}, {30, 2}, 0, {18, 2, 30, 14}, {18, 2}},
      {"update cp centre", TA_UPDATECP | TA_CENTER, {0, 0}, {20, 2}, 0, {14, 2, 26, 14}, {20, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = WhiteSurface(40, 30);
    gfx::Canvas canvas(*s);
    canvas.SelectFont(gfx::GetFont(FontId::kScopeFixed));
    canvas.SetBkColor(kRed);
    canvas.SetTextAlign(c.align);
    canvas.SetTextCharacterExtra(c.extra);
    canvas.MoveTo(c.cp.x, c.cp.y);
    // Spaces have no ink, so the whole cell stays red and the box has no gaps at its edges.
    canvas.TextOut(c.at.x, c.at.y, "  ");
    EXPECT_EQ(RedBox(*s), c.box);
    EXPECT_EQ(canvas.GetCurrentPosition(), c.cp_after);
  }
}

// A width of 60 holds ten characters, so "three four" fits on the second line; 50 holds eight,
// which gives "one two", "three" and "four". Without DT_WORDBREAK the rectangle grows past the
// given width to 108. A single '&' takes no room, "&&" counts as one character, and an empty text
// is still one line high.
TEST(GfxText, CalculatedRectanglesOfWordBreaksPrefixesAndLines) {
  const struct {
    const char* text;
    UINT format;
    LONG width;
    RECT rect;
  } cases[] = {
      {"one two three four", DT_WORDBREAK, 60, {0, 0, 60, 24}},
      {"one two three four", DT_WORDBREAK, 50, {0, 0, 42, 36}},
      {"one two three four", 0, 50, {0, 0, 108, 12}},
      {"abcdefghijkl", DT_WORDBREAK, 30, {0, 0, 30, 36}},  // a long word is cut
      {"a\r\nbb\nccc", 0, 100, {0, 0, 18, 36}},
      {"a\nb", DT_SINGLELINE, 100, {0, 0, 18, 12}},
      {"&File", 0, 100, {0, 0, 24, 12}},
      {"&File", DT_NOPREFIX, 100, {0, 0, 30, 12}},
      {"a&&b", 0, 100, {0, 0, 18, 12}},
      {"", 0, 100, {0, 0, 0, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = WhiteSurface(4, 4);
    gfx::Canvas canvas(*s);
    canvas.SelectFont(gfx::GetFont(FontId::kScopeFixed));
    RECT r{0, 0, c.width, 500};
    // The return value is the text's height, which equals the bottom only because the rectangle
    // starts at 0.
    EXPECT_EQ(canvas.DrawText(c.text, r, c.format | DT_CALCRECT), c.rect.bottom);
    EXPECT_EQ(r, c.rect);
    EXPECT_EQ(s->GetPixel(0, 0), kWhite);  // calculating draws nothing
  }
}

TEST(GfxText, WordBreakDrawsTheLinesItCalculated) {
  auto s = WhiteSurface(60, 40);
  gfx::Canvas canvas(*s);
  canvas.SelectFont(gfx::GetFont(FontId::kScopeFixed));
  canvas.SetBkColor(kRed);
  // Ink in the background's colour leaves no holes in the rows counted below.
  canvas.SetTextColor(kRed);
  RECT r{0, 0, 50, 40};
  EXPECT_EQ(canvas.DrawText("one two three four", r, DT_WORDBREAK), 36);
  // Six pixels a character; the space at which a line breaks is neither drawn nor counted.
  const int widths[] = {42, 30, 24};  // "one two", "three", "four"
  for (int line = 0; line < 3; ++line) {
    int red = 0;
    // Samples the first pixel row of each 12-pixel line; the comparison adds 0 or 1.
    for (int x = 0; x < 60; ++x) red += s->GetPixel(x, line * 12) == kRed;
    EXPECT_EQ(red, widths[line]) << "line " << line;
  }
}

// In a 40 by 30 rectangle, 12 by 12 text is centred at (40 - 12) / 2 = 14 and (30 - 12) / 2 = 9.
// Eight characters need 48 pixels, cut to 20 unless DT_NOCLIP is given; the surface is 60 wide so
// that its own edge does not do the cutting.
TEST(GfxText, DrawTextPlacesClipsAndUnderlines) {
  const struct {
    const char* what;
    const char* text;
    UINT format;
    RECT rect;
    RECT box;
  } cases[] = {
      {"centred", "ab", DT_CENTER | DT_VCENTER | DT_SINGLELINE, {0, 0, 40, 30}, {14, 9, 26, 21}},
      {"bottom right", "ab", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, {0, 0, 40, 30},
       {28, 18, 40, 30}},
      {"clipped", "abcdefgh", 0, {0, 0, 20, 12}, {0, 0, 20, 12}},
      {"not clipped", "abcdefgh", DT_NOCLIP, {0, 0, 20, 12}, {0, 0, 48, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = WhiteSurface(60, 30);
    gfx::Canvas canvas(*s);
    canvas.SelectFont(gfx::GetFont(FontId::kScopeFixed));
    canvas.SetBkColor(kRed);
    canvas.SetTextColor(kRed);
    RECT r = c.rect;
    canvas.DrawText(c.text, r, c.format);
    EXPECT_EQ(RedBox(*s), c.box);
  }
  auto s = WhiteSurface(12, 12);
  gfx::Canvas canvas(*s);
  canvas.SelectFont(gfx::GetFont(FontId::kScopeFixed));
  canvas.SetBkMode(TRANSPARENT);
  RECT r{0, 0, 12, 12};
  canvas.DrawText("&ab", r, 0);
  // Row 11 is the last of the cell, below the letters, so its only ink is the underline of the
  // prefixed character.
  EXPECT_EQ(ToArt(*s, kLegend)[11], "######......");  // under 'a' only
}

TEST(GfxText, OverLongTextsAreClipped) {
  const std::string huge(300'000, 'W');
  auto s = WhiteSurface(20, 12);
  gfx::Canvas canvas(*s);
  canvas.SetBkColor(kRed);
  canvas.TextOut(-5, 0, huge);
  canvas.SetTextAlign(TA_RIGHT | TA_UPDATECP);
  canvas.TextOut(0, 0, huge);
  RECT r{0, 0, 20, 12};
  // No font is selected, so this uses the canvas's default one: three characters of 6 pixels fit
  // in 20, giving 100,000 lines of 13.
  EXPECT_EQ(canvas.DrawText(huge, r, DT_WORDBREAK | DT_CALCRECT), 13 * 100'000);
  // Calculating has overwritten the rectangle, so it is set again before drawing.
  r = RECT{0, 0, 20, 12};
  canvas.DrawText(huge, r, DT_WORDBREAK);
  EXPECT_EQ(canvas.GetTextExtent(huge).cx, 1'800'000);
}

}  // namespace gfx_text_test
