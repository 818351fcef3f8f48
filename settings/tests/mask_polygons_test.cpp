// Clearing the mask's polygon slots: every vertex a mask wrote is zeroed, whatever its bits, and
// every slot is free again and bound to its own table.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "settings/mask_polygons.h"

namespace mask_polygons_test {

bool AllBitsZero(const sMaskPoint& v) {
  static const sMaskPoint kZero{};
  return std::memcmp(&v, &kZero, sizeof v) == 0;
}

TEST(MaskPolygons, ClearingZeroesEveryWrittenVertexAndFreesEverySlot) {
  struct sCase {
    int32_t slot;
    int32_t vertex;
    float x, y;
  };
  const sCase cases[] = {
      {0, 0, 1.5f, -2.0f},
      {7, kMaskVertexLimit, 0.25f, 0.75f},          // the closing vertex of a full polygon
      {16, kMaskPolygonMaxPoints - 1, 3.0f, 0.0f},  // the table's last vertex
      {31, 300, -0.0f, -0.0f},                      // equal to zero, but not its bits
      {20, 1, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const sCase& c : cases) {
    sMaskPolygon* p = GetMaskPolygon(c.slot);
    ASSERT_NE(p, nullptr);
    p->state = kPolygonValid;
    p->count = static_cast<uint16_t>(c.vertex + 1);
    p->closed = 1;
    p->vertices = GetMaskPolygonPoints((c.slot + 1) % kMaskPolygonSlots);
    GetMaskPolygonPoints(c.slot)[c.vertex] = sMaskPoint{c.x, c.y};
  }
  ClearMaskPolygons(1);
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " vertex " << c.vertex);
    EXPECT_TRUE(AllBitsZero(GetMaskPolygonPoints(c.slot)[c.vertex]));
  }
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    SCOPED_TRACE(testing::Message() << "slot " << n);
    const sMaskPolygon* p = GetMaskPolygon(n);
    EXPECT_EQ(p->state, kPolygonUnused);
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->closed, 0);
    EXPECT_EQ(p->vertices, GetMaskPolygonPoints(n));
    for (int32_t i = 0; i < kMaskPolygonMaxPoints; ++i) ASSERT_TRUE(AllBitsZero(p->vertices[i])) << i;
  }
}

}  // namespace mask_polygons_test
