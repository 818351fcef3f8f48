// The waveform window's geometry: the grid centred in the pane in whole divisions, and the
// trigger glyph's column.
#include "gui/waveform_wnd.h"

#include <gtest/gtest.h>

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
