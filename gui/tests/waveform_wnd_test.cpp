// The waveform window's geometry: the grid centred in the pane in whole divisions, and the
// trigger glyph's column.
#include "gui/waveform_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gui/ground_pane.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_surface.h"

namespace waveform_wnd_test {

TEST(WaveformWndTest, GridIsWholeDivisionsCentredInThePane) {
  // 1024 wide: 992 usable, 42 left over, 19 divisions of 50 and one pixel.
  const RECT wide = GridScreenRect(RECT{0, 0, 1024, 500}, 0, 0);
  EXPECT_EQ(wide.left, 6 + 21);
  EXPECT_EQ(wide.right - wide.left, 951);
  // The waveform pane of the screen: 600 columns and 368 rows of grid, plus the edge pixels.
  const RECT pane = GridScreenRect(RECT{6, 28, 638, 408}, 0, 0);
  EXPECT_EQ(pane.left, 12);
  EXPECT_EQ(pane.right, 613);
  EXPECT_EQ(pane.top, 33);
  EXPECT_EQ(pane.bottom, 402);
  EXPECT_EQ((pane.bottom - pane.top - 1) % 8, 0);
  // The graticule panes above and below take their rows first.
  const RECT framed = GridScreenRect(RECT{6, 28, 638, 408}, 20, 30);
  EXPECT_EQ(framed.top, 28 + 20 + 2 + (408 - 30 - 50 - 3) % 8 / 2);
  // A pane too small for a grid gives a grid of one pixel, never a negative one.
  const RECT tiny = GridScreenRect(RECT{0, 0, 10, 3}, 0, 0);
  EXPECT_EQ(tiny.right - tiny.left, 1);
  EXPECT_EQ(tiny.bottom - tiny.top, 1);
}

TEST(WaveformWndTest, TriggerGlyphColumn) {
  EXPECT_EQ(TriggerGlyphX(150.0, 12, 612), -1);  // no trigger position: hidden
  EXPECT_EQ(TriggerGlyphX(-0.5, 12, 612), -1);
  EXPECT_EQ(TriggerGlyphX(0.0, 12, 612), 12);
  EXPECT_EQ(TriggerGlyphX(50.0, 12, 612), 312);
  EXPECT_EQ(TriggerGlyphX(100.0, 12, 612), 612);
}

TEST(WaveformWndTest, PackedPointsAndPointsMovedIntoTheGrid) {
  EXPECT_EQ(PackPoint(3, 4), (3u << 16) | 4u);
  EXPECT_EQ(PackPoint(-5, 70000), 65535u);
  CWaveformWnd w;
  w.SetRect(RECT{6, 28, 638, 408});
  w.UpdateGridArea();  // one grid at 12,33 .. 612,401
  EXPECT_EQ(w.ClampToGrid(POINT{8, 100}).x, 12);
  EXPECT_EQ(w.ClampToGrid(POINT{100, 30}).y, 33);
  EXPECT_EQ(w.ClampToGrid(POINT{100, 405}).y, 401);
  EXPECT_EQ(w.ClampToGrid(POINT{100, 200}).y, 200);
  EXPECT_EQ(w.ClampToGrid(POINT{700, 700}).x, 700);  // outside the pane: left alone
  w.SetZoomBand(100, 150);
  EXPECT_EQ(w.ZoomBand().left, 12 + 98);
  EXPECT_EQ(w.ZoomBand().right, 12 + 153);
  w.ClearZoomBand();
  EXPECT_EQ(w.ZoomBand().right, 0);
}

}  // namespace

namespace waveform_wnd_test {

// A 1024 x 500 pane without bars: the grid 27..978 across and 5..494 down (exclusive ends).
constexpr RECT kWidePane{0, 0, 1024, 500};

TEST(WaveformWndTest, ADraggedIconStaysInsideTheGrid) {
  CWaveformWnd w;
  w.SetRect(kWidePane);
  w.UpdateGridArea();
  const RECT g = w.GetGridScreenRect();
  ASSERT_EQ(g.left, 27);
  ASSERT_EQ(g.right, 978);
  ASSERT_EQ(g.top, 5);
  ASSERT_EQ(g.bottom, 494);
  struct Case {
    POINT pointer;
    POINT corner;
  };
  const Case cases[] = {
      {{500, 300}, {468, 268}},
      // Near the top-left corner: one pixel inside the grid.
      {{10, 10}, {28, 6}},
      {{-400, -400}, {28, 6}},
      // Near the bottom-right corner: the whole 32 x 32 picture inside.
      {{1000, 499}, {978 - 33, 494 - 33}},
      {{978, 494}, {978 - 33, 494 - 33}},
      {{977, 100}, {978 - 33, 68}},
  };
  for (const Case& c : cases) {
    const POINT at = w.DragIconCorner(c.pointer);
    EXPECT_EQ(at.x, c.corner.x) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(at.y, c.corner.y) << c.pointer.x << "," << c.pointer.y;
    EXPECT_GE(at.x, g.left + 1);
    EXPECT_LE(at.x + CWaveformWnd::kDragIconSize, g.right - 1);
  }
  // Drawn and hidden (no window yet: only the place is kept).
  w.DrawDragIcon(POINT{500, 300}, nullptr);
  EXPECT_EQ(w.DragIconPosition().x, 468);
  w.HideDragIcon();
  EXPECT_EQ(w.DragIconPosition().x, -1);
  EXPECT_EQ(w.DragIconPosition().y, -1);
  // In a grid too small for the icon the upper bound wins.
  CWaveformWnd tiny;
  tiny.SetRect(RECT{0, 0, 60, 40});
  tiny.UpdateGridArea();
  const RECT t = tiny.GetGridScreenRect();
  EXPECT_EQ(tiny.DragIconCorner(POINT{30, 30}).x, t.right - 33);
  EXPECT_EQ(tiny.DragIconCorner(POINT{30, 30}).y, t.bottom - 33);
}

TEST(WaveformWndTest, StripsAndGlyphBoxesBesideTheGrid) {
  CWaveformWnd w;
  w.SetRect(kWidePane);
  w.UpdateGridArea();
  const RECT strip = w.GetGroundStripRect(0);
  EXPECT_EQ(strip.left, 978 + 3);
  EXPECT_EQ(strip.right, 978 + 22);
  EXPECT_EQ(strip.top, 5);
  EXPECT_EQ(strip.bottom, 494);
  // Inside the pane's frame.
  EXPECT_LE(strip.right, kWidePane.right - 3);
  RECT top{}, bottom{};
  w.TriggerGlyphBoxes(0, 312, &top, &bottom);
  EXPECT_EQ(top.left, 307);
  EXPECT_EQ(top.right, 318);
  EXPECT_EQ(top.top, 5);
  EXPECT_EQ(top.bottom, 10);
  EXPECT_EQ(bottom.top, 494 - 6);
  EXPECT_EQ(bottom.bottom, 494);
  // A position of 150 % hides the glyph; a new position is kept for the next paint.
  w.RedrawTriggerGlyph(0, 150.0);
  w.RedrawTriggerGlyph(0, 25.0);
  w.RedrawTriggerGlyph(3, 25.0);  // no such window: ignored
}

// A moved trigger position: where the old glyph was, the pane shows the grid area's key colour
// again; the glyph stands at the new column.
TEST(WaveformWndTest, AMovedTriggerGlyphLeavesTheKeyColourBehind) {
  CWaveformWnd w;
  w.SetRect(kWidePane);
  w.UpdateGridArea();
  const RECT g = w.GetGridRect(0);
  const COLORREF glyph = PaletteColorRef(29), key = PaletteColorRef(20);
  ASSERT_NE(glyph, key);
  const auto surface = gfx::Surface::Create(kWidePane.right, kWidePane.bottom);
  ASSERT_TRUE(surface);
  gfx::Surface& picture = *surface;
  gfx::Canvas canvas(picture);
  const int32_t row = g.top + 1;  // the top glyph's second row, inside the grid's outline
  const int32_t before = TriggerGlyphX(25.0, g.left, g.right);
  const int32_t after = TriggerGlyphX(75.0, g.left, g.right);
  w.RedrawTriggerGlyph(0, 25.0);
  w.DrawPane(&canvas, POINT{0, 0});
  EXPECT_EQ(picture.GetPixel(before, row), glyph);
  EXPECT_EQ(picture.GetPixel(after, row), key);
  w.RedrawTriggerGlyph(0, 75.0);
  w.DrawPane(&canvas, POINT{0, 0});
  EXPECT_EQ(picture.GetPixel(before, row), key);
  EXPECT_EQ(picture.GetPixel(after, row), glyph);
  w.RedrawTriggerGlyph(0, 150.0);
  w.DrawPane(&canvas, POINT{0, 0});
  EXPECT_EQ(picture.GetPixel(after, row), key);
}

}  // namespace waveform_wnd_test

namespace waveform_wnd_icons_test {

TEST(WaveformWndTest, TheGroundIconsAreHandedOverInTheirOrder) {
  const std::vector<sGroundGlyph> icons = GroundIconTable();
  ASSERT_EQ(icons.size(), 46u);
  std::vector<int32_t> order;
  for (const sGroundGlyph& g : icons) order.push_back(g.marker);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i <= 11; ++i) expected.push_back(i);
  for (int32_t i = 34; i <= 37; ++i) expected.push_back(i);
  for (int32_t i = 16; i <= 33; ++i) expected.push_back(i);
  for (int32_t i = 12; i <= 15; ++i)
    for (int32_t sub = 0; sub < 3; ++sub) expected.push_back(i);
  EXPECT_EQ(order, expected);
  struct Case {
    size_t at;
    int32_t kind, colour, bitmap0, width0, height0, bitmap2;
  };
  const Case cases[] = {
      {0, 0, 21, 141, 18, 13, 342},   // channel 1
      {3, 0, 24, 144, 18, 13, 345},   // channel 4
      {8, 0, 21, 845, 18, 13, 846},   // the signal of object 5
      {12, 0, 28, 358, 18, 13, 366},  // memory 1
      {16, 0, 25, 726, 11, 10, 726},  // D0
      {31, 0, 25, 719, 11, 10, 719},  // D15
      {33, 0, 27, 740, 11, 10, 740},  // bus 2
      {34, 0, 21, 370, 18, 8, 378},   // channel 1's trigger level, sub 0
      {35, 1, 21, 519, 18, 10, 521},
      {45, 2, 24, 540, 18, 10, 542},  // channel 4's, sub 2
  };
  for (const Case& c : cases) {
    const sGroundGlyph& g = icons[c.at];
    EXPECT_EQ(g.kind, c.kind) << c.at;
    EXPECT_EQ(g.colour, c.colour) << c.at;
    EXPECT_EQ(g.variants[0].bitmap, c.bitmap0) << c.at;
    EXPECT_EQ(g.variants[0].width, c.width0) << c.at;
    EXPECT_EQ(g.variants[0].height, c.height0) << c.at;
    EXPECT_EQ(g.variants[2].bitmap, c.bitmap2) << c.at;
  }
}

}  // namespace waveform_wnd_icons_test

namespace waveform_wnd_markers_test {

constexpr RECT kMarkerPane{0, 0, 1024, 500};

// Each channel's ground marker carries its own number: the shapes drawn in the four channels'
// colours in the strip all differ (channel 2-4 once showed channel 1's "1").
TEST(WaveformWndTest, EveryChannelsGroundMarkerShowsItsOwnNumber) {
  CWaveformWnd w;
  w.SetRect(kMarkerPane);
  w.Layout();
  const RECT strip = w.GetGroundStripRect(0);
  for (int32_t c = 0; c < 4; ++c) w.SetGroundMarkerState(c, 0, true, strip.top + 40 + 60 * c);
  const auto surface = gfx::Surface::Create(kMarkerPane.right, kMarkerPane.bottom);
  ASSERT_TRUE(surface);
  gfx::Canvas canvas(*surface);
  w.DrawPane(&canvas, POINT{0, 0});
  std::vector<std::vector<std::pair<int32_t, int32_t>>> shapes(4);
  for (int32_t c = 0; c < 4; ++c) {
    const COLORREF ink = PaletteColorRef(21 + c);
    for (int32_t y = strip.top; y < strip.bottom; ++y)
      for (int32_t x = strip.left; x < strip.right; ++x)
        if (surface->GetPixel(x, y) == ink) shapes[c].emplace_back(x, y);
    ASSERT_FALSE(shapes[c].empty()) << "channel " << c + 1;
    const auto [x0, y0] = shapes[c].front();
    int32_t left = x0;
    for (const auto& p : shapes[c]) left = std::min(left, p.first);
    for (auto& p : shapes[c]) p = {p.first - left, p.second - y0};
  }
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = a + 1; b < 4; ++b) EXPECT_NE(shapes[a], shapes[b]) << a + 1 << " and " << b + 1;
}

}  // namespace waveform_wnd_markers_test

namespace waveform_wnd_strip_glyphs_test {

constexpr RECT kStripPane{0, 0, 1024, 500};

// The pixels a marker owns in strip 0, relative to its first one.
std::vector<std::pair<int32_t, int32_t>> Shape(const CGroundPane& strip, int32_t marker) {
  std::vector<std::pair<int32_t, int32_t>> s;
  for (int32_t y = 0; y < strip.Height(); ++y)
    for (int32_t x = 0; x < strip.Width(); ++x)
      if (strip.OwnersAt(x, y) & (uint64_t{1} << marker)) s.emplace_back(x, y);
  if (s.empty()) return s;
  const auto [x0, y0] = s.front();
  int32_t left = x0;
  for (const auto& p : s) left = std::min(left, p.first);
  for (auto& p : s) p = {p.first - left, p.second - y0};
  return s;
}

// The user functions, the memories and the internal functions have pictures of their own in the
// strip, each different from the others and from channel 1's.
TEST(WaveformWndTest, FunctionsMemoriesAndInternalSignalsShowTheirOwnMarkers) {
  CWaveformWnd w;
  w.SetRect(kStripPane);
  w.Layout();
  const RECT strip = w.GetGroundStripRect(0);
  struct sRow {
    int32_t signal, marker;
  };
  // FUNC1-4 (signals 48-51), memories 1-4 (40-43), the recovered clock, the second internal
  // function, the measurement trend and the jitter spectrum (44-47).
  const sRow rows[] = {{0, 0},   {48, 4},  {49, 5},  {50, 6},  {51, 7},  {40, 34}, {41, 35},
                       {42, 36}, {43, 37}, {44, 8},  {45, 9},  {46, 10}, {47, 11}};
  for (const sRow& r : rows) EXPECT_EQ(GroundMarkerOfSignal(r.signal), r.marker) << r.signal;
  for (const int32_t none : {4, 36, 52, 53, 54, 55, -1, 56}) EXPECT_EQ(GroundMarkerOfSignal(none), -1);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> shapes;
  for (const sRow& r : rows) {
    w.SetGroundMarkerState(r.signal, 0, true, strip.top + 60);
    shapes.push_back(Shape(*w.GroundStrip(0), r.marker));
    EXPECT_FALSE(shapes.back().empty()) << "signal " << r.signal;
    w.SetGroundMarkerState(r.signal, 0, false, 0);
    EXPECT_TRUE(Shape(*w.GroundStrip(0), r.marker).empty()) << "signal " << r.signal << " removed";
  }
  // The second internal function shares FUNC2's picture; every other pair differs.
  for (size_t a = 0; a < shapes.size(); ++a)
    for (size_t b = a + 1; b < shapes.size(); ++b)
      if (!(rows[a].signal == 49 && rows[b].signal == 45))
        EXPECT_NE(shapes[a], shapes[b]) << rows[a].signal << " and " << rows[b].signal;
}

// A trigger level's glyph sits at its line's row, shows an arrow when the level lies beyond the
// grid, shows the second level while the first is hidden, and goes with both.
TEST(WaveformWndTest, TriggerLevelGlyphsFollowTheirLines) {
  CWaveformWnd w;
  w.SetRect(kStripPane);
  w.Layout();
  const RECT strip = w.GetGroundStripRect(0);
  constexpr int32_t kChannel2Level = 12 + 1;
  const CGroundPane& pane = *w.GroundStrip(0);
  w.SetEdgeIndicator(1, 0, true, strip.top + 100);
  const auto level = Shape(pane, kChannel2Level);
  ASSERT_FALSE(level.empty());
  EXPECT_EQ(pane.MarkerVariant(kChannel2Level), CGroundPane::kAtLevel);
  // The glyph moves with its line.
  const int32_t at = pane.MarkerPosition(kChannel2Level, 0).y;
  w.SetEdgeIndicator(1, 0, true, strip.top + 150);
  EXPECT_EQ(pane.MarkerPosition(kChannel2Level, 0).y, at + 50);
  EXPECT_EQ(Shape(pane, kChannel2Level), level);
  w.SetEdgeIndicator(1, 0, true, strip.top - 50);
  EXPECT_EQ(pane.MarkerVariant(kChannel2Level), CGroundPane::kAboveTop);
  EXPECT_NE(Shape(pane, kChannel2Level), level);
  // The second level (slot 5) shows its own glyph once the first is gone.
  w.SetEdgeIndicator(5, 0, true, strip.top + 200);
  w.SetEdgeIndicator(1, 0, false, 0);
  const auto second = Shape(pane, kChannel2Level);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, level);
  w.SetEdgeIndicator(5, 0, false, 0);
  EXPECT_TRUE(Shape(pane, kChannel2Level).empty());
  EXPECT_FALSE(w.EdgeIndicator(5, 0).shown);
  // Slots and windows out of range are ignored.
  w.SetEdgeIndicator(8, 0, true, strip.top + 10);
  w.SetEdgeIndicator(0, 2, true, strip.top + 10);
  EXPECT_FALSE(w.EdgeIndicator(8, 0).shown);
  EXPECT_TRUE(Shape(pane, 12).empty());
}

}  // namespace waveform_wnd_strip_glyphs_test
