// The mask's regions in the database's cells against a point-in-polygon test made here.
#include "analysis/masks/mask_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/masks/tests/mask_test_fixture.h"

namespace mask_regions_test {

using mask_test_kit::MaskTest;

struct P {
  double x, y;
};

// Crossing-number test of a point against a closed polygon.
bool Inside(const std::vector<P>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  }
  return in;
}

// Distance from a point to the polygon's outline.
double ToOutline(const std::vector<P>& poly, double x, double y) {
  double best = 1e9;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double dx = poly[i].x - poly[j].x, dy = poly[i].y - poly[j].y;
    const double t = std::clamp(((x - poly[j].x) * dx + (y - poly[j].y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    best = std::min(best, std::hypot(x - poly[j].x - t * dx, y - poly[j].y - t * dy));
  }
  return best;
}

TEST_F(MaskTest, RegionsFollowThePolygonsInTheGrid) {
  constexpr int32_t kColumns = 120, kRows = 80;
  sWindowGeometry g;
  g.left = 10;
  g.right = 110;
  g.top = 5;
  g.bottom = 75;
  struct Case {
    const char* what;
    std::vector<sMaskPoint> mask;  // unit coordinates, closing vertex included
    sMaskScaling scaling;
  } cases[] = {
      {"a triangle across the grid", {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.4f, 0.9f}, {0.1f, 0.1f}}, {}},
      {"a band from the left edge beyond the top",
       {{-100, 0.6f}, {0.7f, 0.6f}, {0.7f, 100}, {-100, 100}, {-100, 0.6f}}, {}},
  };
  for (const Case& c : cases) {
    InitMaskPolygons(true, false);
    sMaskPolygon& p = *GetMaskPolygon(2);
    for (size_t i = 0; i < c.mask.size(); ++i) p.vertices[i] = c.mask[i];
    p.count = static_cast<uint16_t>(c.mask.size());
    p.state = kPolygonValid;
    std::vector<uint16_t> cells(kColumns * kRows, 0xFFFF);
    BuildMaskRegionMap({cells.data(), kColumns, kRows}, c.scaling, g);
    // The outline in cells, as the grid places it.
    std::vector<P> outline;
    for (const sMaskPoint& v : c.mask) {
      const sMaskPixel px = MaskVertexToCell(v, c.scaling, g, kColumns, kRows);
      outline.push_back({static_cast<double>(px.x), static_cast<double>(px.y)});
    }
    int32_t checked = 0;
    for (int32_t col = 0; col < kColumns; ++col)
      for (int32_t row = 0; row < kRows; ++row) {
        const double x = col + 0.5, y = row + 0.5;
        if (ToOutline(outline, x, y) < 1.5) continue;  // edge cells may go either way
        ++checked;
        const uint16_t bits = cells[static_cast<size_t>(col) * kRows + row];
        EXPECT_EQ(bits == (1u << 2), Inside(outline, x, y))
            << c.what << " cell " << col << "," << row << " bits " << bits;
        if (bits != 0 && bits != (1u << 2)) FAIL() << c.what << ": foreign bits " << bits;
      }
    EXPECT_GT(checked, kColumns * kRows / 2) << c.what;
  }
  // Unit 0 and 1 lie on the grid's edges.
  EXPECT_EQ(MaskVertexToCell({0, 0}, {}, g, kColumns, kRows).x, 10);
  EXPECT_EQ(MaskVertexToCell({1, 1}, {}, g, kColumns, kRows).x, 110);
  EXPECT_EQ(MaskVertexToCell({0, 0}, {}, g, kColumns, kRows).y, 75);
  EXPECT_EQ(MaskVertexToCell({1, 1}, {}, g, kColumns, kRows).y, 5);
}

// With a scaling the mask's units are times and values in the window.
TEST_F(MaskTest, AScalingPlacesUnitsAtTimesAndLevels) {
  sWindowGeometry g;
  g.leftTime = -1e-3;
  g.timePerColumn = 1e-5;  // 200 columns over 2 ms
  g.centreRow = 40;
  g.verticalCentre = 0.0;
  g.valuePerRow = -0.025;  // 1 V is 40 rows up
  const sMaskScaling s{0.0, 1e-3, -0.5, 0.5};
  struct Case {
    sMaskPoint v;
    int32_t x, y;
  } cases[] = {{{0, 0}, 100, 60}, {{1, 1}, 200, 20}, {{0.5f, 0.5f}, 150, 40}};
  for (const Case& c : cases) {
    const sMaskPixel p = MaskVertexToCell(c.v, s, g, 200, 80);
    EXPECT_EQ(p.x, c.x) << c.v.x;
    EXPECT_EQ(p.y, c.y) << c.v.y;
  }
}

}  // namespace mask_regions_test
