// Centred texts in a cell: the band's font, the fit test against the cell and the right column,
// and the shorter texts tried in turn.
#include "display/text_placer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/tests/board_font_graphics.h"

namespace text_placer_test {

struct sChar {
  int32_t font, code, x, y;
};

class Chars : public cNullPrimitives {
 public:
  std::vector<sChar> drawn;
  std::string Text() const {
    std::string t;
    for (const sChar& c : drawn) t += static_cast<char>(c.code);
    return t;
  }
  void DrawChar(int32_t font, int32_t code, int32_t x, int32_t y) override {
    drawn.push_back({font, code, x, y});
  }
};

// The board's fonts drawing into the character recorder.
struct Fonts : cBoardFontGraphics {
  Fonts() : cBoardFontGraphics(chars) {}
  Chars chars;
};

TEST(TextPlacer, TheBandChoosesTheFontAndTheRow) {
  struct Case {
    int32_t lower, upper, font, row;
  } cases[] = {
      {109, 100, 0, 104 - 3},  // (9 - 2) / 2
      {120, 100, 1, 110 - 5},  // (13 - 3) / 2
      {107, 100, -1, 0},       // no font this low
  };
  for (const Case& c : cases) {
    Fonts g;
    sTextPlacer p;
    p.Init(&g.chars, &g);
    EXPECT_EQ(p.SetBand(c.lower, c.upper), c.font);
    EXPECT_EQ(p.DrawText(0, 100, "A"), c.font != -1);
    if (c.font != -1) {
      ASSERT_EQ(g.chars.drawn.size(), 1u);
      EXPECT_EQ(g.chars.drawn[0].y, c.row);
      EXPECT_EQ(g.chars.drawn[0].font, c.font);
    }
  }
}

TEST(TextPlacer, TheFirstTextThatFitsIsWritten) {
  struct Case {
    int32_t x0, x1, right;
    const char *text, *shorter, *shortest;
    const char* written;  // null: none
    int32_t start;
  } cases[] = {
      // Width 8 a character; "ABC" 24 wide centred on 62: starts at 62 - 12 + 1.
      {50, 74, 500, "ABC", nullptr, nullptr, nullptr, 0},  // 24 is not below 24
      {50, 75, 500, "ABC", nullptr, nullptr, "ABC", 51},
      {50, 75, 76, "ABC", nullptr, nullptr, "ABC", 51},  // ends at 75, left of 76
      {50, 75, 75, "ABC", "AB", nullptr, "AB", 55},      // ends on the right column: too far
      {50, 60, 500, "ABC", "AB", "A", "A", 52},
      {50, 60, 500, "ABC", nullptr, "A", "A", 52},
      {50, 52, 500, "ABC", "AB", "A", nullptr, 0},
      {50, 51, 500, "", nullptr, nullptr, "", 0},  // an empty text fits any cell with width
  };
  for (const Case& c : cases) {
    Fonts g;
    sTextPlacer p;
    p.Init(&g.chars, &g);
    p.SetBand(109, 100);
    sScreenRect r;
    r.right = static_cast<int16_t>(c.right);
    p.SetRect(r);
    EXPECT_EQ(p.DrawText(c.x0, c.x1, c.text, c.shorter, c.shortest), c.written != nullptr)
        << c.x0 << ".." << c.x1 << " " << c.text;
    EXPECT_EQ(g.chars.Text(), c.written ? c.written : "");
    if (c.written && *c.written) {
      EXPECT_EQ(g.chars.drawn[0].x, c.start) << c.x0 << ".." << c.x1;
      if (g.chars.drawn.size() > 1) {
        EXPECT_EQ(g.chars.drawn[1].x, c.start + 8);
      }
    }
  }
}

TEST(TextPlacer, NothingWithoutGraphicsOrPrimitives) {
  if (ScopeGraphics() != nullptr) GTEST_SKIP() << "a graphics object exists";
  sTextPlacer p;
  p.Init(nullptr, nullptr);
  EXPECT_EQ(p.SetBand(120, 100), -1);
  EXPECT_FALSE(p.DrawText(0, 100, "A"));
}

}  // namespace text_placer_test
