// Centred texts in a cell: the band's font, the fit test against the cell and the right column,
// and the shorter texts tried in turn.
#include "display/text_placer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/scope_graphics.h"

namespace {

struct sChar {
  int32_t font, code, x, y;
};

class Chars : public cBaseDrawPrimitives {
 public:
  std::vector<sChar> drawn;
  std::string Text() const {
    std::string s;
    for (const sChar& c : drawn) s += static_cast<char>(c.code);
    return s;
  }
  void DrawChar(int32_t font, int32_t code, int32_t x, int32_t y) override {
    drawn.push_back({font, code, x, y});
  }
  void Pixel(int32_t, int32_t) override {}
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void Step(int32_t, int32_t, int32_t, int32_t) override {}
  void HSpan(int32_t, int32_t, int32_t) override {}
  void ThickHSpan(int32_t, int32_t, int32_t) override {}
  void DottedHLine(int32_t, int32_t, int32_t) override {}
  void VLine(int32_t, int32_t, int32_t) override {}
  void DottedVLine(int32_t, int32_t, int32_t) override {}
  void FillColumns(int32_t, int32_t, int32_t, int32_t) override {}
  void PixelValue(int32_t, int32_t, uint32_t) override {}
  void LineColor(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  void ClearColumn(int32_t, uint32_t) override {}
  void SetDim(int32_t) override {}
  void Begin() override {}
  void StartSignal() override {}
  void End() override {}
};

// Font metrics of the board (7 x 9 offset -2, 11 x 13 offset -3).
class Fonts : public cScopeGraphics {
 public:
  cBaseDrawPrimitives& GetPrimitives(int32_t, int32_t, int32_t) override { return chars; }
  int32_t ChooseFont(int32_t, int32_t height) override {
    return height >= 13 ? 1 : height >= 9 ? 0 : -1;
  }
  int32_t FontWidth(int32_t font) override { return font == 1 ? 11 : 7; }
  int32_t FontHeight(int32_t font) override { return font == 1 ? 13 : 9; }
  int32_t FontOffset(int32_t font) override { return font == 1 ? -3 : -2; }
  void BeginFrame() override {}
  int32_t EndFrame() override { return 0; }
  int32_t EndCycle() override { return 0; }
  void SetColour(int32_t, uint32_t, int32_t) override {}
  void ApplyColourMap(int32_t, int32_t) override {}
  void ApplySignalColours(const void*) override {}
  int32_t ClearExtraPlanes() override { return 0; }
  int32_t AdvanceExtraPlane() override { return 0; }
  void ReassignGenerations(int32_t) override {}
  int32_t WaitForScanLine() override { return 0; }
  int32_t ArmDecayTimer() override { return 0; }
  void StopDecayTimer() override {}
  void SetPersistence(int32_t, int32_t, int32_t) override {}
  int32_t SupportsPlaneRedraw() override { return 0; }
  void CaptureBitmap(void*, int32_t, int32_t) override {}
  void SetWaveArea(int32_t, int32_t, int32_t, int32_t) override {}
  void ClearAllPlanes() override {}
  void ClearWaveformPlanes() override {}
  void ClearWaveformAndHistogramPlanes() override {}
  int32_t HitTest(int32_t, int32_t, int32_t, sSignalSet*) override { return 0; }
  void SelectPlane(int32_t) override {}
  void SetSignalColour(int32_t, int32_t) override {}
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

}  // namespace
