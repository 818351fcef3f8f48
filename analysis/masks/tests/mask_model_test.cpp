// The mask model's rules: the edge-crossing test, closing a polygon, and the margin polygons that
// follow their mask polygon.
#include "analysis/masks/mask_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/masks/tests/mask_test_fixture.h"

namespace mask_model_test {

using mask_test_kit::MaskTest;
using Points = std::vector<sMaskPoint>;

// Checks the mask model in two ways: tables of polygons run through EdgeCrosses and
// CloseMaskPolygon, and polygons planted straight into the model's slots before the calls that
// keep related polygons in step. Each fixture test starts with InitMaskPolygons, because the slots
// are shared state that GetMaskPolygon hands out by pointer. Slots count from 0 while test names
// and remarks count polygons from 1: polygon 2 is slot 1, its margins are slots 17 and 25, and the
// test polygon between them is slot 9.
struct CrossCase {
  const char* what;
  Points v;
  // Vertex indexes of the tested edge's ends, which need not be neighbours: 1 and 4 in the
  // removed-point rows give (0,0) to (4,0), which the edge (1,1) to (2,-1) cuts at x = 1.5.
  int32_t a, b;
  bool strict;
  bool crosses;
};

TEST(MaskEdges, CrossingTable) {
  const CrossCase cases[] = {
      {"bow tie: the last edge crosses the first", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 2, 3, false,
       true},
      {"triangle: edges that share a vertex never cross", {{0, 0}, {1, 0}, {0.5f, 1}}, 1, 2, false,
       false},
      {"tested edge vertical through a horizontal edge",
       {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, -1}}, 3, 4, false, true},
      {"other edge vertical under the tested edge", {{1, -1}, {1, 1}, {2, 1}, {0, 0}}, 2, 3, false,
       true},
      {"a slanted edge touching at its end is no crossing",
       {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {3, -3}}, 3, 4, false, false},
      {"a vertical edge touching at its end counts (bounds included)",
       {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {2, -3}}, 3, 4, false, true},
      {"normal test: the edge after the removed point crosses",
       {{-1, 5}, {0, 0}, {1, 1}, {2, -1}, {4, 0}, {5, 5}}, 1, 4, false, true},
      {"strict test: the edge after the removed point is skipped",
       {{-1, 5}, {0, 0}, {1, 1}, {2, -1}, {4, 0}, {5, 5}}, 1, 4, true, false},
      {"parallel edges apart", {{0, 0}, {4, 0}, {4, 1}, {0, 1}}, 2, 3, false, false},
  };
  // The expected answer holds for both senses, so a row fails if the result depends on the sign.
  for (const CrossCase& c : cases)
    for (int32_t sense : {1, -1})
      EXPECT_EQ(EdgeCrosses(c.v.data(), static_cast<int32_t>(c.v.size()), c.a, c.b, c.strict, sense),
                c.crosses)
          << c.what << " (sense " << sense << ")";
}

struct CloseCase {
  const char* what;
  Points v;
  int32_t result;
  int32_t state;   // after closing
  int32_t count;   // after closing (0: untouched)
  bool message129;
};

// In the crossing row the closing edge would run from (2,2) back to (0,0) and cut the edge (3,-1)
// to (-1,2) near (0.71, 0.71), so no vertex is added and the count stays 5.
TEST_F(MaskTest, ClosingTable) {
  const CloseCase cases[] = {
      {"open triangle gets its closing vertex", {{0, 0}, {1, 0}, {0.5f, 1}}, 0, kPolygonValid, 4,
       false},
      {"closed triangle stays as it is", {{0, 0}, {1, 0}, {0.5f, 1}, {0, 0}}, 0, kPolygonUnused, 0,
       false},
      {"three equal last vertices get one more",
       {{0, 0}, {1, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}}, 0, kPolygonValid, 7, false},
      {"closing edge crosses: invalid, count kept",
       {{0, 0}, {3, 0}, {3, -1}, {-1, 2}, {2, 2}}, 1, kPolygonEdgesCross, 5, true},
  };
  for (const CloseCase& c : cases) {
    InitMaskPolygons(true, false);
    rec->messages.clear();
    sMaskPolygon& p = *GetMaskPolygon(0);
    // Only the vertices are written; the count goes in as an argument and the state stays as
    // initialised. That is why the already closed triangle still reads kPolygonUnused afterwards.
    for (size_t i = 0; i < c.v.size(); ++i) p.vertices[i] = c.v[i];
    EXPECT_EQ(CloseMaskPolygon(0, static_cast<int32_t>(c.v.size()), false), c.result) << c.what;
    EXPECT_EQ(p.state, c.state) << c.what;
    if (c.count != 0) {
      EXPECT_EQ(p.count, c.count) << c.what;
    }
    EXPECT_EQ(Shown(kMsgMaskIntersection), c.message129) << c.what;
    EXPECT_EQ(IsMaskPolygonDefined(0), c.state == kPolygonValid) << c.what;
    if (c.state == kPolygonValid) {
      EXPECT_EQ(p.vertices[p.count - 1].x, p.vertices[0].x) << c.what;
    }
  }
}

// Writes the slot directly and marks it valid without CloseMaskPolygon, so neither the crossing
// test nor the closing step runs: a closed polygon must bring its own closing vertex.
void Fill(int32_t index, const Points& v, bool closed) {
  sMaskPolygon& p = *GetMaskPolygon(index);
  for (size_t i = 0; i < v.size(); ++i) p.vertices[i] = v[i];
  p.count = static_cast<uint16_t>(v.size());
  p.closed = closed ? 1 : 0;
  p.state = kPolygonValid;
}

TEST_F(MaskTest, AFourthVertexOfPolygon2ClosesItsMargins) {
  InitMaskPolygons(true, true);
  const Points open = {{0, 0}, {1, 0}, {1, 1}};
  Fill(1, open, false);
  Fill(17, {{0, -0.1f}, {1.1f, -0.1f}, {1.1f, 1.1f}}, false);
  Fill(25, {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}}, false);
  // The new vertex is (0,1), but the margins must not copy it: each closes on its own first
  // vertex, (0,-0.1) for slot 17 and (0.1,0.1) for slot 25.
  GetMaskPolygon(1)->vertices[3] = {0, 1};
  SyncMarginPolygons(1, 4, true);
  for (int32_t margin : {17, 25}) {
    const sMaskPolygon& m = *GetMaskPolygon(margin);
    EXPECT_EQ(m.count, 4) << margin;
    EXPECT_EQ(m.closed, 1) << margin;
    EXPECT_EQ(m.vertices[3].x, m.vertices[0].x) << margin;
    EXPECT_EQ(m.vertices[3].y, m.vertices[0].y) << margin;
  }
  // With margins off nothing follows.
  InitMaskPolygons(true, false);
  Fill(1, open, false);
  Fill(17, open, false);
  SyncMarginPolygons(1, 4, false);
  EXPECT_EQ(GetMaskPolygon(17)->count, 3);
}

// Positive percentages move from the mask toward slot 25 and negative ones toward slot 17. The
// first vertices have y 0, 1 and -1, so 50 gives 0.5 and -50 gives -0.5.
TEST_F(MaskTest, TestPolygonsLieBetweenTheMaskAndItsMargin) {
  InitMaskPolygons(true, true);
  Fill(1, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true);
  Fill(25, {{0, 1}, {1, 1}, {1, 2}, {0, 1}}, true);
  Fill(17, {{0, -1}, {1, -1}, {1, 0}, {0, -1}}, true);
  struct Case {
    double percent;
    float y0;  // y of the first vertex of polygon 10
  } cases[] = {{0, 0.0f}, {50, 0.5f}, {100, 1.0f}, {-50, -0.5f}};
  for (const Case& c : cases) {
    // Each pass starts again from the mask and its margins, so earlier percentages leave no trace
    // in the result.
    RecomputeMarginPolygons(c.percent);
    const sMaskPolygon& t = *GetMaskPolygon(9);
    EXPECT_EQ(t.state, kPolygonValid) << c.percent;
    EXPECT_EQ(t.count, 4) << c.percent;
    EXPECT_FLOAT_EQ(t.vertices[0].y, c.y0) << c.percent;
    EXPECT_FLOAT_EQ(t.vertices[3].y, t.vertices[0].y) << c.percent;
  }
  // Percentage 0: polygon 10 is polygon 2.
  RecomputeMarginPolygons(0);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GetMaskPolygon(9)->vertices[i].x, GetMaskPolygon(1)->vertices[i].x);
    EXPECT_EQ(GetMaskPolygon(9)->vertices[i].y, GetMaskPolygon(1)->vertices[i].y);
  }
}

// The limit counts the closing vertex: 129 stored vertices survive turning margins on, 130 do not.
TEST_F(MaskTest, MarginsOnFreeAPolygonBeyond128Vertices) {
  InitMaskPolygons(true, false);
  Points big(130), fits(129);
  for (int32_t i = 0; i < 130; ++i) big[i] = {static_cast<float>(i), 0};
  for (int32_t i = 0; i < 129; ++i) fits[i] = {static_cast<float>(i), 1};
  Fill(0, big, true);   // 129 vertices and the closing one
  Fill(1, fits, true);  // 128 and the closing one
  // Slot 17 starts with two vertices and slot 25 is not filled at all, so the two margins cover a
  // partial and a complete fill-up from polygon 2.
  Fill(17, {{0, 0}, {1, 1}}, false);
  OnMaskMarginsChanged(true);
  EXPECT_EQ(GetMaskPolygon(0)->state, kPolygonUnused);
  EXPECT_FALSE(IsMaskPolygonDefined(0));
  EXPECT_EQ(GetMaskPolygon(1)->state, kPolygonValid);
  // Both margins of polygon 2 are brought to its count, the missing vertices from polygon 2.
  for (int32_t margin : {17, 25}) {
    EXPECT_EQ(GetMaskPolygon(margin)->count, 129) << margin;
    EXPECT_EQ(GetMaskPolygon(margin)->state, kPolygonValid) << margin;
    EXPECT_EQ(GetMaskPolygon(margin)->vertices[100].x, 100.0f) << margin;
  }
  EXPECT_EQ(GetMaskPolygon(17)->vertices[1].y, 1.0f);  // its own vertices stay
  EXPECT_EQ(GetMaskPolygon(9)->tested, 1);
  EXPECT_EQ(MaskVertexLimit(), kMaskMarginVertexLimit);
  OnMaskMarginsChanged(false);
  EXPECT_EQ(GetMaskPolygon(9)->tested, 0);
  EXPECT_EQ(MaskVertexLimit(), kMaskVertexLimit);
}

}  // namespace mask_model_test
