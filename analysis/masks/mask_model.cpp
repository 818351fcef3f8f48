/*
 * Keeps the mask's polygon slots consistent while polygons are closed, reopened or given margins.
 * Edges are first brought to a common form, ordered by x with heights multiplied by the vertical
 * sense, and then compared in pairs; CloseMaskPolygon uses that test to choose between the valid
 * and the crossing state. Slots n, n+16 and n+24 form a group whose vertex counts are moved
 * together, because RecomputeMarginPolygons blends them position by position into slot n+8. The
 * slots are shared state reached through GetMaskPolygon, so changes are made in place.
 */
#include "analysis/masks/mask_model.h"

#include <algorithm>
#include <cmath>

#include "analysis/masks/mask_neighbours.h"
#include "settings/control_values.h"

namespace mask_model {

constexpr int32_t kTestOffset = 8;     // polygon n+8: the test polygon of mask polygon n
constexpr int32_t kLowOffset = 16;     // n+16: the margin toward negative percentages
constexpr int32_t kHighOffset = 24;    // n+24: the margin toward positive percentages
constexpr double kPercent = 100.0;

bool Same(const sMaskPoint& a, const sMaskPoint& b) { return a.x == b.x && a.y == b.y; }

// An edge's ends ordered by x (ties by the sensed height), heights sensed.
struct Edge {
  double xl, yl, xr, yr;
};

Edge Ordered(const sMaskPoint& p, const sMaskPoint& q, int32_t sense) {
  const double py = sense * static_cast<double>(p.y), qy = sense * static_cast<double>(q.y);
  if (p.x < q.x || (p.x == q.x && py <= qy)) return {p.x, py, q.x, qy};
  return {q.x, qy, p.x, py};
}

// Divides by the edge's width, so the edge must not be vertical; Cross sorts vertical edges out
// before it calls this.
double HeightAt(const Edge& e, double x) {
  const double k = (e.yr - e.yl) / (e.xr - e.xl);
  return e.yl + k * (x - e.xl);
}

bool Between(double y, double a, double b) { return y >= std::min(a, b) && y <= std::max(a, b); }

// Compares the height difference at both ends of the shared x range: opposite signs mean a
// crossing. For (0,0)-(1,1) against (0,1)-(1,0) the differences are -1 at x = 0 and +1 at x = 1,
// so they cross. A zero difference at either end is a touch and does not count.
bool Cross(const Edge& t, const Edge& o) {
  // The comparisons are strict, so edges that share only a single x, such as neighbours meeting at
  // a vertex, end here. Two vertical edges never get past this line.
  if (!(t.xl < o.xr && t.xr > o.xl)) return false;
  const bool tVertical = t.xl == t.xr, oVertical = o.xl == o.xr;
  if (!tVertical && !oVertical) {
    const double left = std::max(t.xl, o.xl), right = std::min(t.xr, o.xr);
    const double dl = HeightAt(t, left) - HeightAt(o, left);
    const double dr = HeightAt(t, right) - HeightAt(o, right);
    return (dl > 0 && dr < 0) || (dl < 0 && dr > 0);
  }
  // A vertical edge has no slope, so the other edge's height at its x is tested against its span,
  // both ends included.
  if (oVertical && !tVertical) return Between(HeightAt(t, o.xl), o.yr, o.yl);
  if (tVertical && !oVertical) return Between(HeightAt(o, t.xl), t.yl, t.yr);
  return false;
}

// Edge i runs from vertex i to i + 1. Without strict, the edges that start or end at a or b are
// left out, since they share a point with the tested edge.
bool Skipped(int32_t i, int32_t a, int32_t b, bool strict) {
  if (i == 0 && a != 0 && a != 1 && b != 0) return false;
  if (strict) return i == a || i == a + 1 || i == b || i + 1 == a;
  return i == a || i == b || i + 1 == a || i + 1 == b;
}

// Test and margin indexes are passed here too and ignored, so callers need no check of their own.
void SetDefined(int32_t index, bool defined) {
  if (index < kMaskOwnPolygons) SetMaskPolygonDefined(index, defined);
}

// Appends the first vertex (or (0, 0) to an empty polygon) as a closing vertex.
void AppendClosing(sMaskPolygon& p) {
  if (p.count >= kMaskPolygonMaxPoints) return;
  p.vertices[p.count] = p.count > 0 ? p.vertices[0] : sMaskPoint{};
  ++p.count;
  p.closed = 1;
}

}  // namespace mask_model

using mask_model::AppendClosing;
using mask_model::Cross;
using mask_model::Edge;
using mask_model::kHighOffset;
using mask_model::kLowOffset;
using mask_model::kPercent;
using mask_model::kTestOffset;
using mask_model::Ordered;
using mask_model::Same;
using mask_model::SetDefined;
using mask_model::Skipped;

int32_t MaskVerticalSense() {
  // Equal levels give -1.
  return GetControlDouble(kMaskGroup, kMaskZeroLevelId) > GetControlDouble(kMaskGroup, kMaskOneLevelId)
             ? 1
             : -1;
}

void InitMaskPolygons(bool clear, bool marginsOn) {
  if (clear) ClearMaskPolygons(1);
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    sMaskPolygon& p = *GetMaskPolygon(n);
    if (clear) {
      const bool own = n < kMaskOwnPolygons;
      const bool test = n >= kTestOffset && n < kLowOffset;
      // Margin polygons are neither shown nor tested; they only supply the vertices toward which
      // the test polygons are moved.
      p.shown = p.tested = own || (test && marginsOn) ? 1 : 0;
      p.role = own ? kPolygonRoleMask : test ? kPolygonRoleTest : kPolygonRoleMargin;
      SetDefined(n, false);
    } else {
      SetDefined(n, p.state != kPolygonUnused);
    }
  }
  SetMaskVertexLimit(marginsOn ? kMaskMarginVertexLimit : kMaskVertexLimit);
}

bool EdgeCrosses(const sMaskPoint* v, int32_t count, int32_t a, int32_t b, bool strict,
                 int32_t sense) {
  if (v == nullptr || count < 2 || a < 0 || b < 0 || a >= count || b >= count) return false;
  // When b is the closing copy it is replaced by vertex 0, so that Skipped treats edge 0, which
  // starts at the same point, as a neighbour.
  if (Same(v[b], v[0]) && count == b + 1) b = 0;
  const Edge t = Ordered(v[a], v[b], sense);
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (Skipped(i, a, b, strict)) continue;
    if (Cross(t, Ordered(v[i], v[i + 1], sense))) return true;
  }
  return false;
}

int32_t CloseMaskPolygon(int32_t index, int32_t n, bool marginsOn) {
  sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr || n < 1 || n >= kMaskPolygonMaxPoints) return 0;
  sMaskPoint* v = p->vertices;
  // An end already equal to the start is left as it is, unless the vertex before it is equal too.
  // Testing n <= 3 first also keeps v[n - 2] from being read before the array when n is 1.
  if (Same(v[n - 1], v[0]) && (n <= 3 || !Same(v[n - 1], v[n - 2]))) return 0;
  // Written before the test, but count still excludes it: after a crossing count is n and the copy
  // lies beyond the end.
  v[n] = v[0];
  if (EdgeCrosses(v, n, 0, n - 1, false, MaskVerticalSense())) {
    p->state = kPolygonEdgesCross;
    SetDefined(index, false);
    MaskNeighbours().ShowMessage(kMsgMaskIntersection);
    p->count = static_cast<uint16_t>(n);
    return 1;
  }
  p->state = kPolygonValid;
  SetDefined(index, true);
  p->count = static_cast<uint16_t>(n + 1);
  p->closed = 1;
  SyncMarginPolygons(index, n + 1, marginsOn);
  return 0;
}

void SyncMarginPolygons(int32_t index, int32_t count, bool marginsOn) {
  if (!marginsOn || index < 0 || index >= kMaskPolygonSlots) return;
  // Any member leads to its group: index 18 gives n = 2 and the members 2, 18 and 26.
  const int32_t n = index % kTestOffset;
  if (index >= kTestOffset && index < kLowOffset) return;  // test polygons are made, not synced
  for (int32_t member : {n, n + kLowOffset, n + kHighOffset}) {
    if (member == index) continue;
    sMaskPolygon& p = *GetMaskPolygon(member);
    if (p.count > count) {
      // Only a closing vertex is taken away here; an open polygon that is longer keeps its
      // vertices.
      if (p.closed) {
        --p.count;
        p.closed = 0;
      }
    } else if (p.count < count) {
      AppendClosing(p);
    }
  }
}

void DropClosingVertex(int32_t index, bool marginsOn) {
  sMaskPolygon* p = GetMaskPolygon(index);
  // A single vertex would equal itself in the next test, hence the lower limit on count.
  if (p == nullptr || p->state != kPolygonValid || !p->closed || p->count <= 1) return;
  if (!Same(p->vertices[p->count - 1], p->vertices[0])) return;
  --p->count;
  p->closed = 0;
  // Called after count is lowered, so group members that still have their closing vertex are now
  // longer and lose it as well.
  SyncMarginPolygons(index, p->count, marginsOn);
}

int32_t CountValidPolygons() {
  int32_t count = 0;
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n)
    if (GetMaskPolygon(n)->state == kPolygonValid) ++count;
  return count;
}

void RecomputeMarginPolygons(double percent) {
  if (!std::isfinite(percent)) percent = 0.0;
  // The sign has already served to choose the margin slot, so only the size is used. At 50 percent
  // a vertex at x = 0.2 with its margin at 0.6 gives 0.4; above 100 percent the result lies beyond
  // the margin.
  const double f = std::fabs(percent) / kPercent;
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n) {
    const sMaskPolygon& own = *GetMaskPolygon(n);
    if (own.state != kPolygonValid) continue;
    sMaskPolygon& test = *GetMaskPolygon(n + kTestOffset);
    const sMaskPolygon& margin = *GetMaskPolygon(n + (percent < 0 ? kLowOffset : kHighOffset));
    const int32_t count = std::min<int32_t>(own.count, kMaskPolygonMaxPoints);
    // Blending needs a margin vertex for every mask vertex; without them the test polygon becomes
    // a plain copy of the mask polygon.
    if (margin.state == kPolygonValid && margin.count >= count) {
      for (int32_t i = 0; i < count; ++i) {
        const sMaskPoint a = own.vertices[i], b = margin.vertices[i];
        test.vertices[i] = {static_cast<float>(a.x + f * (b.x - a.x)),
                            static_cast<float>(a.y + f * (b.y - a.y))};
      }
      if (count > 0) test.vertices[count - 1] = test.vertices[0];
    } else {
      std::copy(own.vertices, own.vertices + std::min(count + 1, kMaskPolygonMaxPoints),
                test.vertices);
    }
    test.state = kPolygonValid;
    test.count = static_cast<uint16_t>(count);
    test.closed = own.closed;
  }
}

// Prepares the groups for blending but does not rebuild the test vertices; RecomputeMarginPolygons
// does that.
void OnMaskMarginsChanged(bool on) {
  for (int32_t n = kTestOffset; n < kLowOffset; ++n) {
    sMaskPolygon& test = *GetMaskPolygon(n);
    test.shown = test.tested = on ? 1 : 0;
  }
  SetMaskVertexLimit(on ? kMaskMarginVertexLimit : kMaskVertexLimit);
  if (!on) return;
  for (int32_t n = 0; n < kMaskOwnPolygons; ++n) {
    sMaskPolygon& own = *GetMaskPolygon(n);
    if (own.state != kPolygonValid) continue;
    // The extra one is the closing vertex, which does not count toward the limit.
    if (own.count > kMaskMarginVertexLimit + 1) {
      own.state = kPolygonUnused;
      own.count = 0;
      own.closed = 0;
      SetDefined(n, false);
      continue;
    }
    // Every member of the group takes the count of the longest, the missing vertices copied
    // position by position from it.
    sMaskPolygon* group[] = {&own, GetMaskPolygon(n + kLowOffset), GetMaskPolygon(n + kHighOffset)};
    // The mask polygon comes first and only a greater count replaces it, so on a tie it stays the
    // source.
    sMaskPolygon* longest = group[0];
    for (sMaskPolygon* m : group)
      if (m->count > longest->count) longest = m;
    for (sMaskPolygon* m : group) {
      if (m == longest) continue;
      // A margin with 3 vertices beside a mask of 5 receives vertices 3 and 4; an empty margin
      // becomes a full copy and so starts out lying on the mask.
      std::copy(longest->vertices + m->count, longest->vertices + longest->count,
                m->vertices + m->count);
      m->count = longest->count;
      m->closed = longest->closed;
    }
    for (sMaskPolygon* m : group) m->state = kPolygonValid;
  }
}
