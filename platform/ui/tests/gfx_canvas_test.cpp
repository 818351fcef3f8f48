/*
 * Draws on small in-memory surfaces through gfx::Canvas and checks the resulting pixels. Most
 * tests turn the surface into rows of text, one character per pixel, and compare them with an
 * expected picture; the legend ties characters to colours in both directions. The later tests run
 * one shared table of drawing operations, many with extreme coordinates, first against a clip
 * rectangle and then with the origin moved far away. The last test follows the clip box as the
 * origin and clip change.
 */
#include "platform/ui/gfx_canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "platform/ui/testkit/pixel_art.h"

namespace gfx_canvas_test {

using Art = std::vector<std::string>;
using ui::testkit::FromArt;
using ui::testkit::ToArt;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Each character needs a colour of its own, or a picture could not tell two results apart. 'H'
// differs from white by one step of blue, which separates a frame's highlight from the untouched
// page.
const ui::testkit::Legend kLegend = {
    {'.', kWhite},           {'#', kBlack},           {'r', kRed},
    {'g', kGreen},           {'b', kBlue},            {'H', RGB(255, 255, 254)},
    {'L', RGB(223, 223, 223)}, {'S', RGB(128, 128, 128)}, {'F', RGB(192, 192, 192)},
};

// The page starts all white, so a '.' in a picture normally means a pixel nobody drew on.
std::unique_ptr<gfx::Surface> WhiteSurface(int w, int h) {
  auto s = gfx::Surface::Create(w, h);
  s->Fill(kWhite);
  return s;
}

// A canvas whose 3-D highlight differs from plain white, so frames show against the page.
void DistinctFrames(gfx::Canvas& c) { c.Frame3d().highlight = RGB(255, 255, 254); }

TEST(GfxCanvas, LinesLeaveOutTheirEndPoint) {
  auto s = WhiteSurface(6, 4);
  gfx::Canvas c(*s);
  c.MoveTo(0, 0);
  c.LineTo(5, 2);
  // Five pixels for x = 0 to 4, with y the rounded 2x/5: 0, 0, 1, 1, 2. The pixel at (5, 2) stays
  // white, yet the current position moves there, so a following line would start with it.
  EXPECT_EQ(ToArt(*s, kLegend), (Art{"##....", "..##..", "....#.", "......"}));
  EXPECT_EQ(c.GetCurrentPosition(), (POINT{5, 2}));
}

TEST(GfxCanvas, DashedPenGivesItsPatternTransparentAndOpaque) {
  const struct {
    int mode;
    // The 30 pixels hold a dash of 18, a gap of 6 and the first 6 pixels of the next dash. The
    // background mode decides only whether the gap is left alone or painted in the background
    // colour.
    const char* row;
  } cases[] = {
      {TRANSPARENT, "rrrrrrrrrrrrrrrrrr......rrrrrr"},
      {OPAQUE, "rrrrrrrrrrrrrrrrrrggggggrrrrrr"},
  };
  for (const auto& k : cases) {
    auto s = WhiteSurface(30, 1);
    gfx::Canvas c(*s);
    c.SelectPen(gfx::Pen{PS_DASH, 1, kRed});
    c.SetBkMode(k.mode);
    c.SetBkColor(kGreen);
    c.MoveTo(0, 0);
    c.LineTo(30, 0);
    EXPECT_EQ(ToArt(*s, kLegend), (Art{k.row})) << "mode " << k.mode;
  }
}

TEST(GfxCanvas, PatternBrushIsAlignedToTheSurfaceAcrossFills) {
  auto s = WhiteSurface(8, 2);
  gfx::Canvas c(*s);
  // The highest bit is the leftmost pixel and a set bit takes the first colour: 0xAA gives
  // "#.#.#.#." and 0x55 the reverse.
  const auto checker = gfx::Brush::Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
                                           kBlack, kWhite);
  c.FillRect(RECT{0, 0, 3, 2}, checker);
  // This fill starts at the odd column 3. If the pattern began anew at the rectangle's corner,
  // column 3 of the top row would be black and a seam would show.
  c.FillRect(RECT{3, 0, 8, 2}, checker);
  EXPECT_EQ(ToArt(*s, kLegend), (Art{"#.#.#.#.", ".#.#.#.#"}));
}

TEST(GfxCanvas, RectangleDrawsPenOutlineAndBrushInterior) {
  auto s = WhiteSurface(6, 5);
  gfx::Canvas c(*s);
  c.SelectBrush(gfx::Brush::Solid(kRed));
  // Right and bottom are exclusive: the outline runs over columns 1 to 4 and rows 1 to 3, leaving
  // two pixels for the brush.
  c.Rectangle(1, 1, 5, 4);
  EXPECT_EQ(ToArt(*s, kLegend), (Art{"......", ".####.", ".#rr#.", ".####.", "......"}));
}

TEST(GfxCanvas, ThreeDFramesGiveTheirColours) {
  {
    auto s = WhiteSurface(5, 4);
    gfx::Canvas c(*s);
    // The last two numbers are a width and a height. The second colour wins the top right and
    // bottom left corners, and the interior is not filled.
    c.Draw3dRect(0, 0, 4, 3, kRed, kBlue);
    EXPECT_EQ(ToArt(*s, kLegend), (Art{"rrrb.", "r..b.", "bbbb.", "....."}));
  }
  const struct {
    UINT edge;
    Art art;
  } edges[] = {
      {EDGE_RAISED, {"LLLL#", "LHHS#", "LHFS#", "LSSS#", "#####"}},
      {EDGE_SUNKEN, {"SSSSH", "S##LH", "S#FLH", "SLLLH", "HHHHH"}},
      {EDGE_ETCHED, {"SSSSH", "SHHSH", "SHFSH", "SSSSH", "HHHHH"}},
  };
  for (const auto& e : edges) {
    auto s = WhiteSurface(5, 5);
    gfx::Canvas c(*s);
    DistinctFrames(c);
    RECT r{0, 0, 5, 5};
    // An edge is two rings, each one pixel wide. BF_MIDDLE fills what they enclose and BF_ADJUST
    // shrinks r to it: two pixels off each side of 5 leave the single pixel from 2 to 3.
    c.DrawEdge(r, e.edge, BF_RECT | BF_MIDDLE | BF_ADJUST);
    EXPECT_EQ(ToArt(*s, kLegend), e.art) << "edge " << e.edge;
    EXPECT_EQ(r, (RECT{2, 2, 3, 3}));
  }
}

TEST(GfxCanvas, BlitsCopyStretchAndSkipTheKeyColour) {
  auto src = WhiteSurface(3, 2);
  FromArt(*src, {"rgr", "gbg"}, kLegend);
  {
    auto s = WhiteSurface(4, 3);
    gfx::Canvas c(*s);
    // Green is the key, so wherever the source is green the white page stays visible.
    c.TransparentBlt(1, 1, 3, 2, *src, 0, 0, 3, 2, kGreen);
    EXPECT_EQ(ToArt(*s, kLegend), (Art{"....", ".r.r", "..b."}));
  }
  {
    auto s = WhiteSurface(4, 3);
    gfx::Canvas c(*s);
    c.BitBlt(2, 0, 3, 2, *src, 1, 0);  // the part past the source's edge stays untouched
    EXPECT_EQ(ToArt(*s, kLegend), (Art{"..gr", "..bg", "...."}));
  }
  {
    auto s = WhiteSurface(6, 2);
    gfx::Canvas c(*s);
    // Only the source's second row, "gbg", is taken; each of its pixels becomes a block two wide
    // and two high.
    c.StretchBlt(0, 0, 6, 2, *src, 0, 1, 3, 1);
    EXPECT_EQ(ToArt(*s, kLegend), (Art{"ggbbgg", "ggbbgg"}));
  }
  {
    // Overlapping copy within one surface reads the pixels as they were before the copy.
    auto s = WhiteSurface(4, 1);
    FromArt(*s, {"rgb."}, kLegend);
    gfx::Canvas c(*s);
    // Copying in place from left to right would read pixels already overwritten and smear the
    // first one into "rrrr".
    c.BitBlt(1, 0, 3, 1, *s, 0, 0);
    EXPECT_EQ(ToArt(*s, kLegend), (Art{"rrgb"}));
  }
}

// Every operation, aimed far beyond the clip rectangle, changes pixels inside it only.
struct Operation {
  const char* name;
  // The second argument is a 20 by 20 surface filled with red, which serves as the source for the
  // blits.
  std::function<void(gfx::Canvas&, const gfx::Surface& red)> draw;
};

// Each entry must leave a non-white pixel inside the clip used below, for both origins tried
// there; otherwise the clip test fails. A new entry has to meet that too.
const Operation kOperations[] = {
    {"set pixels",
     [](gfx::Canvas& c, const gfx::Surface&) {
       for (int y = -3; y < 12; ++y)
         for (int x = -3; x < 14; ++x) c.SetPixel(x, y, kRed);
       c.SetPixel(INT_MIN, INT_MAX, kRed);
     }},
    {"solid fill",
     [](gfx::Canvas& c, const gfx::Surface&) {
       // The width of this rectangle does not fit into an int, so clipping has to cope with edges
       // whose difference overflows.
       c.FillSolidRect(RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kRed);
       c.FillSolidRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX, kRed);
     }},
    {"pattern fill",
     [](gfx::Canvas& c, const gfx::Surface&) {
       c.FillRect(RECT{-20, -20, 30, 30}, gfx::Brush::Pattern({0xF0}, kRed, kBlue));
     }},
    {"frame",
     [](gfx::Canvas& c, const gfx::Surface&) {
       // The top and left sides fall outside the clip, but the right side (column 5) and the
       // bottom (row 4) cross it.
       c.FrameRect(RECT{-1, -1, 6, 5}, gfx::Brush::Solid(kRed));
     }},
    {"lines",
     [](gfx::Canvas& c, const gfx::Surface&) {
       c.SelectPen(gfx::Pen{PS_SOLID, 1, kRed});
       // The lines span the whole int range, and each still passes through the clip: the diagonal,
       // row 3 and column 4.
       c.MoveTo(INT_MIN, INT_MIN);
       c.LineTo(INT_MAX, INT_MAX);
       c.MoveTo(INT_MIN, 3);
       c.LineTo(INT_MAX, 3);
       c.MoveTo(4, INT_MAX);
       c.LineTo(4, INT_MIN);
     }},
    {"wide dashed line",
     [](gfx::Canvas& c, const gfx::Surface&) {
       c.SelectPen(gfx::Pen{PS_DASH, 5, kRed});
       c.MoveTo(-50, 4);
       c.LineTo(50, 4);
     }},
    {"rectangle",
     [](gfx::Canvas& c, const gfx::Surface&) {
       c.SelectBrush(gfx::Brush::Solid(kBlue));
       // The outline lies off the surface on every side, so only the blue interior can show in the
       // clip.
       c.Rectangle(-5, -5, 50, 50);
     }},
    {"3-D frames",
     [](gfx::Canvas& c, const gfx::Surface&) {
       c.Draw3dRect(0, 0, 6, 6, kRed, kBlue);
       RECT r{-1, -1, 9, 7};
       c.DrawEdge(r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
     }},
    {"blits",
     [](gfx::Canvas& c, const gfx::Surface& red) {
       c.BitBlt(-5, -5, 30, 30, red, 0, 0);
       c.BitBlt(0, 0, INT_MAX, INT_MAX, red, -3, -3);
       // Starting at INT_MIN, a size of INT_MAX ends at -1, left of and above the surface: this
       // call tests the arithmetic, not the pixels.
       c.StretchBlt(INT_MIN, INT_MIN, INT_MAX, INT_MAX, red, 0, 0, 20, 20);
       c.TransparentBlt(-2, -2, 40, 40, red, 0, 0, 20, 20, kGreen);
     }},
};

TEST(GfxCanvas, ClippingKeepsEveryOperationInsideTheClip) {
  auto red = gfx::Surface::Create(20, 20);
  red->Fill(kRed);
  const RECT clip{2, 2, 7, 6};
  for (const Operation& op : kOperations) {
    for (const POINT origin : {POINT{0, 0}, POINT{1, -1}}) {
      SCOPED_TRACE(std::string(op.name) + " origin " + std::to_string(origin.x));
      auto s = WhiteSurface(10, 8);
      gfx::Canvas c(*s);
      c.SetViewportOrg(origin.x, origin.y);
      // The clip is given in surface coordinates and does not move with the origin, which is why
      // the same rectangle serves for both origins in the check below.
      c.SetClipRect(clip);
      op.draw(c, *red);
      // Without this an operation that drew nothing at all would pass.
      bool changed_inside = false;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          if (inside) {
            changed_inside |= s->GetPixel(x, y) != kWhite;
          } else {
            EXPECT_EQ(s->GetPixel(x, y), kWhite) << x << "," << y;
          }
        }
      EXPECT_TRUE(changed_inside);
    }
  }
}

TEST(GfxCanvas, DrawingOffTheSurfaceChangesNothing) {
  auto red = gfx::Surface::Create(20, 20);
  red->Fill(kRed);
  // Shifts of 100 are enough for the operations compared below, whose shapes stay within 50 of the
  // origin; the extreme origins also push coordinate sums past the int range.
  const POINT origins[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {100, 0}, {0, -100}};
  for (const Operation& op : kOperations) {
    for (const POINT origin : origins) {
      SCOPED_TRACE(std::string(op.name) + " origin " + std::to_string(origin.x) + "," +
                   std::to_string(origin.y));
      auto s = WhiteSurface(10, 8);
      gfx::Canvas c(*s);
      c.SetViewportOrg(origin.x, origin.y);
      // No clip is set, so only the surface's own bounds hold drawing back. The operations
      // exempted below still run here; just their pixels are not compared.
      op.draw(c, *red);
      // A few operations reach the whole plane (INT_MIN..INT_MAX) and so touch the surface
      // whatever the origin; the rest must leave it alone.
      if (std::string(op.name) == "solid fill" || std::string(op.name) == "lines" ||
          std::string(op.name) == "blits")
        continue;
      EXPECT_EQ(ToArt(*s, kLegend), Art(8, std::string(10, '.')));
    }
  }
}

TEST(GfxCanvas, ClipBoxFollowsTheOriginAndNarrows) {
  auto s = WhiteSurface(10, 8);
  gfx::Canvas c(*s);
  c.SetViewportOrg(2, 1);
  // The box is reported relative to the origin: the surface's 0 to 10 and 0 to 8, less (2, 1),
  // become -2 to 8 and -1 to 7.
  EXPECT_EQ(c.GetClipBox(), (RECT{-2, -1, 8, 7}));
  c.IntersectClipRect(RECT{0, 0, 3, 3});
  EXPECT_EQ(c.GetClipBox(), (RECT{0, 0, 3, 3}));
  c.IntersectClipRect(RECT{5, 5, 9, 9});  // disjoint: empty
  // (5, 5) lies in the second rectangle but not in the first, so a clip that was replaced instead
  // of narrowed would let it through.
  EXPECT_EQ(c.SetPixel(5, 5, kRed), CLR_INVALID);
  c.ResetClip();
  EXPECT_EQ(c.SetPixel(5, 5, kRed), kRed);
  // Resetting the clip keeps the origin: (5, 5) plus (2, 1) is the surface's (7, 6).
  EXPECT_EQ(s->GetPixel(7, 6), kRed);
}

}  // namespace gfx_canvas_test
