/*
 * Draws small polygons into a 12 by 12 map whose cells hold one bit per polygon, then reads the
 * bits back. The expected cells come from hand-written rows of text and from a point-in-polygon
 * test that works independently of the rasteriser. The same shapes are later laid over a hit
 * database, where the tally sums the hits under each polygon's bit. Map and database are both
 * indexed column by column, and drawing, tallying and checking must agree on that order.
 */
#include "measure/mask_region_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

namespace mask_region_map_test {

constexpr int32_t kColumns = 12;
constexpr int32_t kRows = 12;
const sScreenRect kClip{kRows - 1, 0, 0, kColumns - 1, 5.5f, 5.5f};

struct sMap {
  std::vector<uint16_t> cells = std::vector<uint16_t>(kColumns * kRows, 0);
  // The view borrows the vector's storage, so it is valid only while this sMap lives and cells is
  // not resized.
  sRegionMapView View() { return {cells.data(), kColumns, kRows}; }
  // Cells run down a column first: x = 2, y = 5 is index 5 + 12 * 2 = 29. There is no range check.
  uint16_t At(int32_t x, int32_t y) const { return cells[y + kRows * x]; }
  // Row y as text: X where bit n is set.
  std::string Row(int32_t y, int32_t n) const {
    std::string r;
    for (int32_t x = 0; x < kColumns; ++x) r += (At(x, y) >> n) & 1 ? 'X' : '.';
    return r;
  }
};

// Inside or on the boundary of the polygon (crossing count, edges included).
bool InsideOrOn(const std::vector<sMaskPixel>& p, double x, double y) {
  const size_t n = p.size();
  for (size_t k = 0; k < n; ++k) {
    const sMaskPixel& a = p[k];
    const sMaskPixel& b = p[(k + 1) % n];
    // Zero means the point lies on the infinite line through a and b; the min/max test then limits
    // it to the side itself. Comparing with 0.0 is exact here because the tests pass whole-number
    // coordinates.
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cross == 0.0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) &&
        y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y))
      return true;
  }
  bool inside = false;
  for (size_t k = 0, j = n - 1; k < n; j = k++) {
    // A side counts only when exactly one end is strictly below the row (larger y). Horizontal
    // sides therefore never reach the division, and a vertex on a continuing side counts once. In
    // kShapes[3] at y = 4, the side ending at (9,4) is skipped and the one leaving it counts, so x
    // = 3 toggles once and is inside.
    if ((p[k].y > y) != (p[j].y > y) &&
        x < (p[j].x - p[k].x) * (y - p[k].y) / double(p[j].y - p[k].y) + p[k].x)
      inside = !inside;
  }
  return inside;
}

// Polygons whose sides are vertical, horizontal or at 45 degrees: every side crosses each row at
// a whole column, so the cells inside are those a point test finds.
const std::vector<std::vector<sMaskPixel>> kShapes = {
    {{2, 2}, {6, 2}, {6, 5}, {2, 5}},                    // horizontal top and bottom
    {{5, 1}, {9, 5}, {1, 5}},                            // apex, a local extremum
    {{0, 0}, {4, 4}, {8, 0}, {8, 8}, {0, 8}},            // a notch from above
    {{1, 0}, {5, 0}, {9, 4}, {9, 9}, {5, 9}, {1, 5}},    // vertices on monotonic sides
    {{6, 1}, {10, 5}, {6, 9}, {2, 5}},                   // a diamond
    // Horizontal runs on a side that keeps going down, as a traced outline makes them.
    {{1, 0}, {5, 0}, {5, 3}, {7, 3}, {7, 6}, {9, 6}, {9, 10}, {1, 10}},
    {{0, 2}, {3, 2}, {5, 4}, {6, 4}, {8, 2}, {11, 2}, {11, 11}, {0, 11}},
};


TEST(MaskRegionMap, HorizontalTopEdgeAndApexRowsFillOnce) {
  sMap m;
  RasterizePixels(0, kShapes[0].data(), 4, m.View(), kClip);
  EXPECT_EQ(m.Row(1, 0), "............");
  // Both boundary columns belong to the polygon: x from 2 to 6 gives five cells, not four. The
  // same holds for the top and bottom rows.
  EXPECT_EQ(m.Row(2, 0), "..XXXXX.....");
  EXPECT_EQ(m.Row(5, 0), "..XXXXX.....");
  EXPECT_EQ(m.Row(6, 0), "............");
  // Drawn over the first polygon in the same map; Row picks out bit 1, so cells that already carry
  // bit 0 do not disturb the rows below.
  RasterizePixels(1, kShapes[1].data(), 3, m.View(), kClip);
  EXPECT_EQ(m.Row(0, 1), "............");
  EXPECT_EQ(m.Row(1, 1), ".....X......");
  EXPECT_EQ(m.Row(2, 1), "....XXX.....");
  EXPECT_EQ(m.Row(5, 1), ".XXXXXXXXX..");
  // A side passing through a vertex is counted once: the row stays filled.
  sMap d;
  RasterizePixels(3, kShapes[3].data(), 6, d.View(), kClip);
  EXPECT_EQ(d.Row(4, 3), ".XXXXXXXXX..");
  EXPECT_EQ(d.Row(5, 3), ".XXXXXXXXX..");
}

TEST(MaskRegionMap, CellsMatchAPointTest) {
  for (size_t s = 0; s < kShapes.size(); ++s) {
    sMap m;
    RasterizePixels(static_cast<int32_t>(s), kShapes[s].data(),
                    static_cast<int32_t>(kShapes[s].size()), m.View(), kClip);
    // The whole grid is compared, so a stray bit outside the shape fails just as a missing one
    // inside does.
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kColumns; ++x)
        EXPECT_EQ(((m.At(x, y) >> s) & 1) != 0, InsideOrOn(kShapes[s], x, y))
            << "shape " << s << " at " << x << "," << y;
  }
}

TEST(MaskRegionMap, BadPolygonsAndUpperPolygonsSetNothing) {
  sMap m;
  // The x distance between the first two vertices is 4000000000, more than a signed 32-bit integer
  // holds.
  const std::vector<sMaskPixel> far = {{-2000000000, -5}, {2000000000, 3}, {0, 2000000000}};
  RasterizePixels(2, far.data(), 3, m.View(), kClip);  // clipped to the map
  // A cell has 16 bits, so 16 is the first index without one, and -1 lies below the range.
  for (int32_t n : {16, 20, 31, -1}) RasterizePixels(n, kShapes[0].data(), 4, m.View(), kClip);
  RasterizePixels(0, kShapes[0].data(), 2, m.View(), kClip);  // fewer than three
  // Bit 2 is masked out because the huge triangle may fill cells; no other bit may be set.
  for (uint16_t c : m.cells) EXPECT_EQ(c & ~uint16_t{1u << 2}, 0);

  // Polygons 16-31 of the table, and polygons whose edges cross, are never rasterised.
  std::vector<sMaskVertex> square = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
  sMaskPolygonEntry table[kMaskPolygonCount];
  for (int32_t n = 16; n < kMaskPolygonCount; ++n)
    table[n] = {kPolygonValid, 1, 1, kPolygonRoleMask, 0, 4, square.data()};
  table[3] = {kPolygonEdgesCross, 1, 1, kPolygonRoleMask, 0, 4, square.data()};
  // The one entry below 16 with valid edges. It uses the same square as the refused ones, so only
  // its index and state set it apart.
  table[4] = {kPolygonValid, 1, 1, kPolygonRoleMask, 0, 4, square.data()};
  sMaskPixelSpace space;
  space.box = kClip;
  space.timePerPixel = 1.0;
  space.valuePerPixel = -1.0;
  space.leftGuard = -6.0;
  space.verticalPosition = 0.0;
  sMaskFrame frame{0.0, 0.1, 0.0f, 0.1f};  // 100 mask units are 10 pixels
  sMap t;
  RasterizeAllPolygons(table, t.View(), space, frame);
  // Collecting the bits of all cells checks two things at once: polygon 4 filled at least one
  // cell, and no other polygon filled any.
  uint16_t seen = 0;
  for (uint16_t c : t.cells) seen |= c;
  EXPECT_EQ(seen, uint16_t{1u << 4});
  ClearRegionMap(t.View());
  for (uint16_t c : t.cells) EXPECT_EQ(c, 0);
}

TEST(MaskRegionMap, ZeroWidthFrameScales) {
  sMaskPixelSpace space;
  space.leftGuard = 2.0;
  space.rightGuard = 3.0;
  space.bottomValue = -1.0;
  space.topValue = 1.0;
  // Start and end time are equal, so dividing by the width is impossible and a fixed factor is
  // expected instead. The height is 4, so ya is an ordinary quotient, 1 / 4.
  const sMaskFrame zeroWidth{1.0, 1.0, -2.0f, 2.0f};
  const sMaskWindowScales s = ComputeMaskWindowScales(&space, zeroWidth);
  EXPECT_DOUBLE_EQ(s.xa, (2.0 - 1.0) * 1000000003995.8029);
  EXPECT_DOUBLE_EQ(s.xb, (3.0 - 1.0) * 1000000003995.8029);
  EXPECT_DOUBLE_EQ(s.ya, (-1.0 + 2.0) / 4.0);
  const sMaskFrame zeroHeight{0.0, 4.0, 1.0f, 1.0f};
  EXPECT_DOUBLE_EQ(ComputeMaskWindowScales(&space, zeroHeight).yb, (1.0 - 1.0) * 1e6);
  const sMaskWindowScales none = ComputeMaskWindowScales(nullptr, zeroWidth);
  EXPECT_EQ(none.xa, 0.1);
  EXPECT_EQ(none.yb, -1.0);
}

TEST(MaskRegionMap, TalliesPerPolygonFromTheDatabase) {
  sPolygonTallies t;
  int32_t suppress = 0;
  // Without a database the tally still has to write its results: zero counts, and done set.
  TallyPolygonHits(nullptr, &suppress, &t);
  EXPECT_EQ(t.total, 0u);
  EXPECT_EQ(t.summary, 0);
  EXPECT_EQ(t.done, 1);

  EnsureSignalMgr(sSignalMgrConfig());
  auto* db = dynamic_cast<cDatabaseSignal*>(g_pSignalMgr->Signal(53));
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->SetDatabaseSize(kColumns - 1, kRows));  // one spare column
  uint32_t* hits = db->Cells();
  uint32_t total = 0;
  // The assignment runs first and its value is added to total. Hits range from 1 to 7, never 0, so
  // a skipped cell always changes the sum.
  for (int32_t c = 0; c < kColumns * kRows; ++c) total += hits[c] = 1 + c % 7;
  db->RegionMap().assign(kColumns * kRows, 0);
  const sRegionMapView view{db->RegionMap().data(), kColumns, kRows};
  for (size_t s = 0; s < kShapes.size(); ++s)
    RasterizePixels(static_cast<int32_t>(s), kShapes[s].data(),
                    static_cast<int32_t>(kShapes[s].size()), view, kClip);
  TallyPolygonHits(db, &suppress, &t);
  EXPECT_EQ(t.total, total);
  uint32_t inside = 0;
  for (size_t s = 0; s < kShapes.size(); ++s) {
    uint32_t want = 0;
    for (int32_t x = 0; x < kColumns; ++x)
      for (int32_t y = 0; y < kRows; ++y)
        if (InsideOrOn(kShapes[s], x, y)) want += hits[y + kRows * x];
    // A cell covered by several shapes counts in full for each of them.
    EXPECT_EQ(t.perPolygon[s], want) << s;
  }
  // Here an overlapped cell counts once, so inside is not the sum of the perPolygon values.
  for (int32_t c = 0; c < kColumns * kRows; ++c)
    if (db->RegionMap()[c] != 0) inside += hits[c];
  EXPECT_EQ(t.inside, inside);
  EXPECT_EQ(t.summary, kTallyHitsInside);
  EXPECT_EQ(t.failed[0], 1);

  // A suppressed tally counts nothing once.
  suppress = 1;
  TallyPolygonHits(db, &suppress, &t);
  EXPECT_EQ(t.total, 0u);
  // The call resets the flag through the pointer, so suppression lasts for one tally.
  EXPECT_EQ(suppress, 0);
  DeleteSignalMgr();
}

}  // namespace mask_region_map_test
