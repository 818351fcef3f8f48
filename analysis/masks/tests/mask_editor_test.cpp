// The polygon editor: points inserted, moved and deleted through group 23's controls, the
// crossing and vertex-limit refusals, the margin groups, the shift and the cursor's knob.
#include "analysis/masks/mask_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "settings/control_kinds.h"

namespace mask_editor_test {

using Points = std::vector<sMaskPoint>;

// Works the polygon editor as a user would, by setting and pressing controls, and then reads the
// polygon slots, the messages and the selected point. Controls number polygons from 1 while the
// slots count from 0, and the helpers do the conversion. A stored polygon ends with a copy of its
// first point, which the expected lists leave out. An edit depends on the selected polygon, the
// selected point and the cursor, so tests set these in that order before they press an action.
// This unit square is the usual starting shape.
constexpr sMaskPoint kSquare[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

class MaskEditor : public mask_test_kit::MaskTest {
 protected:
  void SetUp() override {
    MaskTest::SetUp();
    ResetMaskEditor();
    Set(kMaskGroup, kMaskEditPolygonId, 1);
  }
  void TearDown() override {
    // Tests may leave margins on. They change how polygon numbers are taken, so they go off before
    // the next test starts.
    Set(kMaskGroup, kMaskMarginsId, 0);
    MaskTest::TearDown();
  }
  // Puts open points into a slot as a loaded mask has them (closed by a copy of the first).
  static void Put(int32_t polygon, const Points& points) {
    sMaskPolygon* p = GetMaskPolygon(polygon - 1);
    std::copy(points.begin(), points.end(), p->vertices);
    // The closing copy needs one slot more than there are points, and the list must not be empty.
    p->vertices[points.size()] = points.front();
    p->count = static_cast<uint16_t>(points.size() + 1);
    p->closed = 1;
    p->state = kPolygonValid;
    // Only the mask's own polygons are marked as defined here; the slots after them hold test and
    // margin polygons.
    if (polygon <= kMaskOwnPolygons) SetMaskPolygonDefined(polygon - 1, true);
  }
  // The points of a polygon without its closing copy.
  static Points Open(int32_t polygon) {
    const sMaskPolygon* p = GetMaskPolygon(polygon - 1);
    // An unused slot gives an empty list, whatever points it may still hold.
    if (p->state == kPolygonUnused || p->count == 0) return {};
    return Points(p->vertices, p->vertices + p->count - (p->closed ? 1 : 0));
  }
  static void Cursor(double x, double y) {
    Set(kMaskGroup, kMaskCursorXId, x);
    Set(kMaskGroup, kMaskCursorYId, y);
  }
  static void Point(int32_t n) { Set(kMaskGroup, kMaskEditPointId, n); }
  // Selects a polygon as the knob or a typed number does, also the one selected already.
  static void Select(int32_t polygon) {
    SetControlNumber(kMaskGroup, kMaskEditPolygonId, polygon, kReqForce);
  }
  static void Press(int32_t id) { PressControlById(kMaskGroup, id); }
  static uint16_t Step(int32_t id, int32_t clicks) {
    sControlRequest r{};
    r.flags = kReqStep;
    // With the step flag the value is a number of knob clicks, negative for turning back, and not
    // a new setting.
    r.value.i = clicks;
    return SetControl(FindControl(kMaskGroup, id), &r);
  }
  // Counts how often a message was shown, so that a test can also catch one shown twice.
  size_t Messages(int32_t n) const {
    size_t k = 0;
    for (int32_t m : rec->messages) k += m == n ? 1 : 0;
    return k;
  }
};

// With the default tolerance of 0 the coordinates must match exactly, which is how a refused edit
// is shown to have changed nothing.
bool SamePoints(const Points& a, const Points& b, float tolerance = 0.0f) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].x - b[i].x) > tolerance || std::fabs(a[i].y - b[i].y) > tolerance) return false;
  return true;
}

std::string Text(const Points& v) {
  std::string s;
  for (const sMaskPoint& p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

// Edits of small polygons: what each leaves in polygon 1, the message it shows and the point
// selected after it. The default screen spans x -1/3..4/3 and y -1/6..7/6 in mask units.
TEST_F(MaskEditor, EditsOfSmallPolygons) {
  struct Case {
    const char* what;
    Points before;     // empty: a free polygon
    int32_t point;     // selected before the edit
    double x, y;       // the cursor
    int32_t action;
    Points after;      // empty: free
    int32_t message;   // 0: none
    int32_t selected;  // the point selected after
  };
  const Points square(std::begin(kSquare), std::end(kSquare));
  // A bulge on the left over a notch that reaches in from the right: without the bulge's point
  // the edge from (0, 1) to (0, 0) would cut through the notch.
  const Points notched = {{0, 1},      {-0.2f, 0.5f},  {0, 0},       {1, 0},
                          {0.5f, 0.45f}, {-0.05f, 0.5f}, {0.5f, 0.55f}, {1, 1}};
  // The same ring started two points later, so that the bulge is the last point. Deleting it
  // leaves the closing edge from (0, 1) to (0, 0), which the tip of the notch at x = -0.05
  // crosses. This covers the wrap from the last point to the first.
  const Points notchedAtEnd = {{0, 0},        {1, 0},       {0.5f, 0.45f}, {-0.05f, 0.5f},
                               {0.5f, 0.55f}, {1, 1},       {0, 1},        {-0.2f, 0.5f}};
  // A cursor off the screen is stored as +100 or -100, each axis by itself: x = 2.0 lies beyond
  // 4/3, while 1.1 is still on the screen and kept. An insert selects the new point. A delete
  // selects the point before, or stays at 1, and acts only with the cursor on the point: 0.01 away
  // is close enough, 0.02 is not. A refused edit leaves both points and selection alone; (0.5,
  // 1.1) after point 1 is refused because its edges would cut the square's top.
  const Case cases[] = {
      {"insert into a free polygon makes its first point", {}, 1, 0.5, 0.5, kMaskInsertPointId,
       {{0.5f, 0.5f}}, 0, 1},
      {"insert beyond the right edge stores +100", {{0, 0}, {1, 0}}, 2, 2.0, 0.5,
       kMaskInsertPointId, {{0, 0}, {1, 0}, {kMaskEdgeHigh, 0.5f}}, 0, 3},
      {"insert above the top and left of the screen stores -100, +100", {{0, 0}, {1, 0}}, 2, -1.0,
       3.0, kMaskInsertPointId, {{0, 0}, {1, 0}, {kMaskEdgeLow, kMaskEdgeHigh}}, 0, 3},
      {"insert after point 2 goes between 2 and 3", square, 2, 1.1, 0.5, kMaskInsertPointId,
       {{0, 0}, {1, 0}, {1.1f, 0.5f}, {1, 1}, {0, 1}}, 0, 3},
      {"insert after the last point closes to the first", square, 4, -0.1f, 0.5,
       kMaskInsertPointId, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-0.1f, 0.5f}}, 0, 5},
      {"insert that makes edges cross is refused", square, 1, 0.5, 1.1, kMaskInsertPointId, square,
       kMsgMaskIntersection, 1},
      {"delete with the cursor 0.02 away does nothing", square, 2, 1.02, 0.0, kMaskDeletePointId,
       square, 0, 2},
      {"delete with the cursor 0.01 away deletes", square, 2, 1.01, 0.01, kMaskDeletePointId,
       {{0, 0}, {1, 1}, {0, 1}}, 0, 1},
      {"delete of the first point", square, 1, 0.0, 0.0, kMaskDeletePointId,
       {{1, 0}, {1, 1}, {0, 1}}, 0, 1},
      {"delete of the only point frees the polygon", {{0.5f, 0.5f}}, 1, 0.5, 0.5,
       kMaskDeletePointId, {}, 0, 1},
      {"delete that makes the neighbours' edge cross is refused", notched, 2, -0.2f, 0.5,
       kMaskDeletePointId, notched, kMsgMaskIntersection, 2},
      {"delete of the last point whose closing edge would cross is refused", notchedAtEnd, 8,
       -0.2f, 0.5, kMaskDeletePointId, notchedAtEnd, kMsgMaskIntersection, 8},
      {"delete from a free polygon", {}, 1, 0, 0, kMaskDeletePointId, {}, kMsgMaskPolygonNotValid, 1},
      {"set point moves the point to the cursor", square, 3, 1.2, 1.1, kMaskSetPointId,
       {{0, 0}, {1, 0}, {1.2f, 1.1f}, {0, 1}}, 0, 3},
      {"set point beyond the bottom stores -100", square, 1, 0.0, -1.0, kMaskSetPointId,
       {{0, kMaskEdgeLow}, {1, 0}, {1, 1}, {0, 1}}, 0, 1},
      {"set point that crosses restores the old point", square, 3, 0.5, -0.1f, kMaskSetPointId,
       square, kMsgMaskIntersection, 3},
      {"set point in a free polygon", {}, 1, 0, 0, kMaskSetPointId, {}, kMsgMaskPolygonNotValid, 1},
      {"delete polygon", square, 3, 0, 0, kMaskDeletePolygonId, {}, 0, 1},
      {"delete of a free polygon", {}, 1, 0, 0, kMaskDeletePolygonId, {}, kMsgMaskPolygonNotValid, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from free polygons, a reset editor and no messages, so that the counts
    // below belong to this one edit.
    InitMaskPolygons(true, false);
    ResetMaskEditor();
    rec->messages.clear();
    if (!c.before.empty()) Put(1, c.before);
    // Selected after the points are in place, because the point control accepts no number above
    // the polygon's count.
    Select(1);
    Point(c.point);
    Cursor(c.x, c.y);
    Press(c.action);
    EXPECT_TRUE(SamePoints(Open(1), c.after)) << c.what << ": " << Text(Open(1));
    // The slot's state and its defined mark must change together: both say free, or both say in
    // use.
    EXPECT_EQ(GetMaskPolygon(0)->state == kPolygonUnused, c.after.empty()) << c.what;
    EXPECT_EQ(IsMaskPolygonDefined(0), !c.after.empty()) << c.what;
    if (!c.after.empty()) {
      const sMaskPolygon* p = GetMaskPolygon(0);
      // This holds for a single point too: the first insert stores the point and its copy.
      EXPECT_TRUE(p->closed && p->vertices[p->count - 1].x == p->vertices[0].x &&
                  p->vertices[p->count - 1].y == p->vertices[0].y)
          << c.what << ": closed by a copy of the first point";
    }
    EXPECT_EQ(Messages(kMsgMaskIntersection), c.message == kMsgMaskIntersection ? 1u : 0u) << c.what;
    EXPECT_EQ(Messages(kMsgMaskPolygonNotValid), c.message == kMsgMaskPolygonNotValid ? 1u : 0u)
        << c.what;
    // The editor's own selection and the number shown by the control must agree after each action,
    // also after a refused one.
    EXPECT_EQ(SelectedMaskPoint(1), c.selected) << c.what;
    EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPointId), c.selected) << c.what;
  }
}

TEST_F(MaskEditor, AFullPolygonTakesNoMorePoints) {
  // Which limit applies depends on whether the polygons were set up with margins, the second
  // argument below.
  for (int32_t limit : {kMaskVertexLimit, kMaskMarginVertexLimit}) {
    InitMaskPolygons(true, limit == kMaskMarginVertexLimit);
    rec->messages.clear();
    // A convex fan of `limit` points (no edges cross).
    Points full;
    for (int32_t i = 0; i < limit; ++i) {
      const float a = static_cast<float>(i) / limit;
      // The points lie on the parabola y = x * x, so the outline is convex. The new point at (0.5,
      // 0.1) lies just outside it and crosses nothing, which leaves the count as the only reason
      // to refuse.
      full.push_back({a, a * a});
    }
    Put(1, full);
    Select(1);
    Point(limit / 2);
    Cursor(0.5, 0.1);
    Press(kMaskInsertPointId);
    EXPECT_EQ(Messages(kMsgMaskTooManyVertices), 1u) << limit;
    EXPECT_EQ(Open(1).size(), static_cast<size_t>(limit)) << limit;
  }
}

// With mask margins on the polygon knob walks each mask polygon with its two margins and stops
// at the ends; a typed test polygon number selects its mask polygon.
TEST_F(MaskEditor, ThePolygonKnobWalksTheMarginGroups) {
  Set(kMaskGroup, kMaskMarginsId, 1);
  struct Case {
    // Polygon n has its margins at n + 16 and n + 24, so the knob goes 1, 17, 25 and then 2, and
    // back from 2 to 25. It stops at 32 and at 1 instead of wrapping round.
    int32_t from, clicks, to;
  } steps[] = {{8, 1, 24}, {24, 1, 32}, {32, 1, 32}, {1, -1, 1}, {1, 1, 17}, {17, 1, 25},
               {25, 1, 2}, {2, -1, 25}};
  for (const Case& c : steps) {
    Set(kMaskGroup, kMaskEditPolygonId, c.from);
    Step(kMaskEditPolygonId, c.clicks);
    EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPolygonId), c.to) << c.from << " " << c.clicks;
  }
  // Test polygon numbers lie 8 above their mask polygon, so 12 selects 4. With margins off the
  // same number is only limited to the highest one allowed.
  Set(kMaskGroup, kMaskEditPolygonId, 12);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPolygonId), 4);
  Set(kMaskGroup, kMaskMarginsId, 0);
  Set(kMaskGroup, kMaskEditPolygonId, 12);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPolygonId), kMaskOwnPolygons) << "8 without margins";
}

TEST_F(MaskEditor, WithMarginsAnEditReachesTheWholeGroup) {
  Set(kMaskGroup, kMaskMarginsId, 1);
  Set(kMaskGroup, kMaskEditPolygonId, 3);
  const Points points = {{0, 0}, {1, 0}, {0.5f, 1}};
  // Each insert selects its new point, so the next one goes in after it and the points end up in
  // the order given.
  for (const sMaskPoint& p : points) {
    Cursor(p.x, p.y);
    Press(kMaskInsertPointId);
  }
  for (int32_t polygon : {3, 19, 27})
    EXPECT_TRUE(SamePoints(Open(polygon), points)) << polygon << ": " << Text(Open(polygon));
  Point(2);
  // The delete acts only with the cursor on the selected point, here point 2 at (1, 0).
  Cursor(1, 0);
  Press(kMaskDeletePointId);
  for (int32_t polygon : {3, 19, 27})
    EXPECT_EQ(Open(polygon).size(), 2u) << polygon;
  Press(kMaskDeletePolygonId);
  // Deleting the polygon also frees 11, the test polygon of 3, along with the two margins.
  for (int32_t polygon : {3, 11, 19, 27})
    EXPECT_EQ(GetMaskPolygon(polygon - 1)->state, kPolygonUnused) << polygon;
  // The display was told to draw the whole mask again.
  EXPECT_EQ(LastMaskEditsDrawn() & kMaskEditFullRedraw, kMaskEditFullRedraw);
}

TEST_F(MaskEditor, AShiftMovesAllButTheEdgesAndCancelRestoresItExactly) {
  // The third point lies on the right edge and the fourth on the bottom one. A shift must leave
  // those two coordinates at their edge values and still move the other coordinate of each point.
  const Points before = {{0.1f, 0.2f}, {0.7f, 0.3f}, {kMaskEdgeHigh, 0.9f}, {0.3f, kMaskEdgeLow}};
  Put(2, before);
  Select(2);
  Press(kMaskBeginShiftId);
  // The two shifts are set one after the other and both count from the points as they were at the
  // start: 0.1 + 0.25 = 0.35 and 0.2 - 0.125 = 0.075.
  Set(kMaskGroup, kMaskShiftXId, 0.25);
  Set(kMaskGroup, kMaskShiftYId, -0.125);
  const Points shifted = {{0.35f, 0.075f}, {0.95f, 0.175f}, {kMaskEdgeHigh, 0.775f},
                          {0.55f, kMaskEdgeLow}};
  EXPECT_TRUE(SamePoints(Open(2), shifted, 1e-6f)) << Text(Open(2));
  Press(kMaskCancelShiftId);
  const sMaskPolygon* p = GetMaskPolygon(1);
  Points all(p->vertices, p->vertices + p->count);
  Points expected = before;
  expected.push_back(before.front());
  // Compared byte for byte and with the closing copy, so shifting back by the same amount would
  // not be enough if rounding changed a last bit.
  EXPECT_EQ(std::memcmp(all.data(), expected.data(), expected.size() * sizeof(sMaskPoint)), 0)
      << Text(all);
  EXPECT_EQ(all.size(), expected.size());
  // Ended, a shift stays.
  Press(kMaskBeginShiftId);
  // The new shift counts from its own start, not on top of the earlier 0.25: 0.1 + 0.5 = 0.6. Once
  // ended, a cancel has nothing to take back.
  Set(kMaskGroup, kMaskShiftXId, 0.5);
  Press(kMaskEndShiftId);
  Press(kMaskCancelShiftId);
  EXPECT_FLOAT_EQ(Open(2)[0].x, 0.6f);
}

TEST_F(MaskEditor, KnobStepsFollowTheScreen) {
  struct Case {
    sMaskEditorScreen screen;
    // One click is the screen's width / 501 or height / 370, so 5.01 and 3.7 both give 0.01. The
    // first two rows give the vertical limits in opposite order and both expect a positive step.
    // In the last row 0.1 / 501 would be about 0.0002, and 0.001 is used instead.
    float x, y;
  } cases[] = {
      {{0.0, 5.01, 3.7, 0.0}, 0.01f, 0.01f},
      {{-1.0, 1.0, -1.0, 1.0}, 2.0f / 501, 2.0f / 370},
      {{0.0, 0.1, 0.1, 0.0}, 0.001f, 0.001f},  // the finest steps
  };
  for (const Case& c : cases) {
    UpdateEditorSteps(c.screen);
    // The step is kept in the control's own limits, so the test looks there for what the update
    // wrote.
    const auto* x = static_cast<const sLimitsFloat*>(FindControl(kMaskGroup, kMaskCursorXId)->value->continuous.limits);
    const auto* y = static_cast<const sLimitsFloat*>(FindControl(kMaskGroup, kMaskCursorYId)->value->continuous.limits);
    EXPECT_FLOAT_EQ(x->stepA, c.x);
    EXPECT_FLOAT_EQ(y->stepA, c.y);
  }
}

// A knob step from a point on or beyond the screen's edge lands one step inside it; inside the
// screen the knob steps as usual, and typed values stay as given.
TEST_F(MaskEditor, TheCursorKnobComesInFromTheEdge) {
  const sMaskEditorScreen screen = CurrentMaskEditorScreen();
  UpdateEditorSteps(screen);
  // The same division as in the step rule. The default screen is 5/3 wide and 4/3 high, which
  // makes dx about 0.0033 and dy about 0.0036.
  const double dx = (screen.right - screen.left) / 501.0;
  const double dy = (screen.top - screen.bottom) / 370.0;
  struct Case {
    int32_t id;
    double from;
    int32_t clicks;
    double to;
  } cases[] = {
      {kMaskCursorXId, kMaskEdgeHigh, -1, screen.right - dx},
      {kMaskCursorXId, kMaskEdgeLow, 1, screen.left + dx},
      {kMaskCursorXId, 0.5, 1, 0.5 + dx},
      {kMaskCursorYId, kMaskEdgeHigh, -1, screen.top - dy},
      {kMaskCursorYId, kMaskEdgeLow, 1, screen.bottom + dy},
  };
  for (const Case& c : cases) {
    Set(kMaskGroup, c.id, c.from);
    // The typed 100 or -100 must be stored as it is; only the click that follows brings the cursor
    // to the screen. One click back from +100 gives 4/3 - dx, about 1.330, and not 100 - dx.
    EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kMaskGroup, c.id)), static_cast<float>(c.from));
    Step(c.id, c.clicks);
    EXPECT_NEAR(GetControlDouble(kMaskGroup, c.id), c.to, 1e-5) << c.id << " from " << c.from;
  }
}

TEST_F(MaskEditor, ReselectingAPolygonReturnsToItsPoint) {
  Put(1, Points(std::begin(kSquare), std::end(kSquare)));
  Put(2, {{0, 0}, {1, 0}, {0.5f, 1}});
  Select(1);
  Point(4);
  Set(kMaskGroup, kMaskEditPolygonId, 2);
  // Polygon 2 has not been edited yet and starts at its first point. The 4 chosen for polygon 1 is
  // kept for that polygon and returns with it below.
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPointId), 1);
  Point(3);
  Set(kMaskGroup, kMaskEditPolygonId, 1);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPointId), 4);
  // The point's maximum is the polygon's count.
  Point(9);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskEditPointId), 4);
}

TEST_F(MaskEditor, TypedNumbersThatAreNotFiniteAreRefused) {
  Cursor(0.25, 0.5);
  Set(kMaskGroup, kMaskShiftXId, 0.125);
  // HUGE_VAL is infinity here. Limits alone would not do: they could turn an infinity into an edge
  // value, and a NaN passes through comparisons unnoticed. The number must be refused and the
  // earlier one kept.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    for (int32_t id : {kMaskCursorXId, kMaskCursorYId, kMaskShiftXId})
      EXPECT_EQ(Set(kMaskGroup, id, bad), kResultNotValid) << id << " " << bad;
    EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kMaskGroup, kMaskCursorXId)), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kMaskGroup, kMaskCursorYId)), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kMaskGroup, kMaskShiftXId)), 0.125f);
  }
}

}  // namespace mask_editor_test
