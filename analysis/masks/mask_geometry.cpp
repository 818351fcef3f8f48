/*
 * Measures the mask polygons in mask units and scales the results to time or vertical units for
 * the alignment. FindPolygonCrossing is the base: it walks one outline and reports where it meets
 * a level, and the eye width and height are distances between such crossings on two polygons.
 * Nothing here changes the polygons, and where the shape gives no usable opening, both eye
 * measures fall back to half of the span they were given.
 */
#include "analysis/masks/mask_geometry.h"

#include <algorithm>
#include <cmath>

#include "settings/mask_polygons.h"

namespace mask_geometry {

constexpr double kFarAway = 3.4028235e38;
constexpr double kEyeLevel = 0.5;
constexpr int32_t kMostDefinedForWidth = 3;
constexpr int32_t kManyValidForHeight = 4;

bool IsEdge(float v) { return v == kMaskEdgeLow || v == kMaskEdgeHigh; }

bool Valid(int32_t n) {
  const sMaskPolygon* p = GetMaskPolygon(n);
  return p && p->state == kPolygonValid && p->count > 0 && p->vertices;
}

// The first two crossings of polygon n with y = level.
int32_t Crossings(int32_t n, double level, double out[2]) {
  // `position` carries over from call to call, so the second search starts behind the edge that
  // gave the first crossing.
  int32_t position = 0, found = 0;
  while (found < 2 && FindPolygonCrossing(n, &out[found], &position, level, kAxisY)) ++found;
  return found;
}

// The opening between the first two valid polygons at x, in mask units; -1 without it.
double OpeningAt(double x) {
  double ys[2];
  int32_t found = 0;
  // A valid polygon without a crossing at x is passed over, so the opening may lie between
  // polygons 1 and 3. Each one gives its first crossing in vertex order.
  for (int32_t n = 0; n < kMaskOwnPolygons && found < 2; ++n) {
    if (!Valid(n)) continue;
    int32_t position = 0;
    if (FindPolygonCrossing(n, &ys[found], &position, x, kAxisX)) ++found;
  }
  return found == 2 ? std::fabs(ys[1] - ys[0]) : -1.0;
}

}  // namespace mask_geometry

sMaskExtent GetMaskXExtent() {
  // The limits start reversed so that the first vertex replaces both; with no valid polygon the
  // minimum stays above the maximum, which callers can test.
  sMaskExtent e{mask_geometry::kFarAway, -mask_geometry::kFarAway};
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n) {
    if (!mask_geometry::Valid(n)) continue;
    const sMaskPolygon& p = *GetMaskPolygon(n);
    for (int32_t i = 0; i < p.count; ++i) {
      e.minimum = std::min<double>(e.minimum, p.vertices[i].x);
      e.maximum = std::max<double>(e.maximum, p.vertices[i].x);
    }
  }
  return e;
}

sMaskExtent GetMaskYExtent() {
  sMaskExtent e{kMaskEdgeHigh, kMaskEdgeLow};
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n) {
    if (!mask_geometry::Valid(n)) continue;
    const sMaskPolygon& p = *GetMaskPolygon(n);
    for (int32_t i = 0; i < p.count; ++i) {
      const float y = p.vertices[i].y;
      if (mask_geometry::IsEdge(y)) continue;
      e.minimum = std::min<double>(e.minimum, y);
      e.maximum = std::max<double>(e.maximum, y);
    }
  }
  return e;
}

bool FindPolygonCrossing(int32_t index, double* out, int32_t* position, double level, int32_t axis) {
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr || p->vertices == nullptr || p->count < 2 || *position < 0) return false;
  auto along = [axis](const sMaskPoint& v) { return axis == kAxisY ? v.y : v.x; };
  auto other = [axis](const sMaskPoint& v) { return axis == kAxisY ? v.x : v.y; };
  auto skipped = [](const sMaskPoint& v) {
    return mask_geometry::IsEdge(v.x) || mask_geometry::IsEdge(v.y);
  };
  const int32_t count = p->count;
  for (int32_t i = *position; i + 1 < count; ++i) {
    const sMaskPoint& a = p->vertices[i];
    const sMaskPoint& b = p->vertices[i + 1];
    // An edge that touches the +/-100 border is no real slope of the mask, so it gives no
    // crossing.
    if (skipped(a) || skipped(b)) continue;
    const double va = along(a), vb = along(b);
    // Only the start of an edge is tested for lying on the level. An edge that ends there reports
    // nothing and the next one does, so the vertex counts once.
    if (va == level) {
      *out = other(a);
      *position = i + 1;
      return true;
    }
    // Strict comparisons keep `va` and `vb` apart, so the division below is never by zero. From
    // (0.2, 0.4) to (0.4, 0.8) with y level 0.5, x is 0.2 + 0.1 / 0.4 * 0.2 = 0.25.
    if ((va < level && level < vb) || (vb < level && level < va)) {
      *out = other(a) + (level - va) / (vb - va) * (other(b) - other(a));
      *position = i + 1;
      return true;
    }
  }
  *position = count;
  return false;
}

sMaskEyeWidth MeasureMaskEyeWidth(double xDelta) {
  using namespace mask_geometry;
  sMaskEyeWidth r;
  int32_t defined[kMaskOwnPolygons], count = 0;
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n)
    if (IsMaskPolygonDefined(n) && Valid(n)) defined[count++] = n;
  double a[2], b[2];
  // The count is tested first because `defined` holds no second entry below two polygons.
  const int32_t na = count >= 2 ? Crossings(defined[0], kEyeLevel, a) : 0;
  const int32_t nb = count >= 2 ? Crossings(defined[1], kEyeLevel, b) : 0;
  if (count < 2 || count > kMostDefinedForWidth || na == 0 || nb == 0) {
    // Half the mask's unit of time: the span a search may move through.
    r.width = 0.5 * std::fabs(xDelta);
    return r;
  }
  r.measured = true;
  // Crossings pair up by order, first with first. With a at -0.1 and 0.1, b at 0.9 and 1.1 and a
  // delta X of 1 ns, the width is 1 ns and `widthA` 0.2 ns. `widthA` and `widthB` keep the sign of
  // the outline's direction and of delta X.
  if (na == 2 && nb == 2) {
    r.width = std::fabs(xDelta) * std::min(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1]));
    r.widthA = (a[1] - a[0]) * xDelta;
    r.widthB = (b[1] - b[0]) * xDelta;
  } else {
    r.width = std::fabs(xDelta) * std::fabs(b[0] - a[0]);
  }
  return r;
}

double MeasureMaskEyeHeight(double zeroLevel, double oneLevel, bool twoPlaces) {
  using namespace mask_geometry;
  const double levels = std::fabs(oneLevel - zeroLevel);
  int32_t valid = 0;
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n) valid += Valid(n) ? 1 : 0;
  const double fallback = levels * 0.5;
  if (valid >= kManyValidForHeight) return fallback;
  double opening;
  if (twoPlaces) {
    const sMaskExtent x = GetMaskXExtent();
    const double c = (x.minimum + x.maximum) * 0.25;
    const double left = OpeningAt(x.minimum + c), right = OpeningAt(x.maximum - c);
    opening = (left < 0 || right < 0) ? -1.0 : std::min(left, right);
  } else {
    opening = OpeningAt(0.0);
  }
  // An opening of 0.6 between levels -0.1 and 0.3 gives 0.6 * 0.4 = 0.24, and the fallback would
  // be 0.2. A missing opening is -1, so a measured opening of 0 still counts.
  return opening < 0 ? fallback : opening * levels;
}
