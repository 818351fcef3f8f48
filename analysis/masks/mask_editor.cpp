/*
 * Edits the mask polygons through the settings controls: points are inserted, moved and deleted at
 * the cursor, and whole polygons are deleted or shifted. An edit reads the selected slot as an
 * open point list, checks the affected edges for crossings, then stores the list closed again and
 * carries insertions and deletions over to the margin group. Changes gather as bits that the
 * drawing side takes with TakeMaskEditorChangeBits. InstallMaskEditorControls hooks the controls
 * up, and a shift must be opened with BeginMaskShift before ShiftMaskPolygon has any effect.
 */
#include "analysis/masks/mask_editor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/system_events.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace mask_editor {

constexpr int32_t kGroupSize = 8;       // polygons of a margin group are n, n+16 and n+24
constexpr int32_t kTestOffset = 8;      // n+8: the test polygon made from the group
constexpr int32_t kLowOffset = 16, kHighOffset = 24;
constexpr int32_t kPolygonsWithMargins = 32;
// The cursor's knob steps divide the screen into this many columns and rows.
constexpr double kStepColumns = 501.0, kStepRows = 370.0;
// A point is deleted only with the cursor this close to it (both coordinates); the float cells
// are allowed their rounding.
constexpr double kDeleteReach = 0.01 + 1e-6;
constexpr float kCursorResolution = 1e-6f;
constexpr uint16_t kForce = kReqForce;
// The system event a shift raises while the mask test runs: the sources are tested afresh.
constexpr uint32_t kMaskShiftedWhileRunning = 0x1000;
// The screen scale to screen makes, in divisions: 10 across with X1 at 2 and X2 at 8, 8 high
// with the levels 3 either side of the centre.
constexpr double kDefaultLeft = -2.0 / 6.0, kDefaultRight = 8.0 / 6.0;
// The levels are six divisions apart and the centre is 0.5, so four divisions up is 0.5 + 4/6 =
// 7/6 and four down is -1/6.
constexpr double kDefaultTop = 7.0 / 6.0, kDefaultBottom = -1.0 / 6.0;

// The selected point of each polygon, counted from 1. The entries are 0 until ResetMaskEditor
// runs, and the editing functions refuse a point below 1 where they need an existing one.
int32_t g_selected[kMaskPolygonSlots] = {};
uint32_t g_changeBits = 0;
// The vertices as they were when the shift began, closing copy included. The polygon index beside
// it is -1 while no shift is open.
std::vector<sMaskPoint> g_shiftCopy;
int32_t g_shiftPolygon = -1;

bool MarginsOn() { return GetControlInt(kMaskGroup, kMaskMarginsId) != 0; }
// The control counts polygons from 1, the slots from 0.
int32_t Selected() { return GetControlInt(kMaskGroup, kMaskEditPolygonId) - 1; }

// The acquisition paused, the selected polygon when it is in use; -1 otherwise (an unused one is
// reported).
int32_t SelectedPolygonInUse() {
  PauseAcquisition();
  const int32_t index = Selected();
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr) return -1;
  if (p->state == kPolygonUnused) {
    MaskNeighbours().ShowMessage(kMsgMaskPolygonNotValid);
    return -1;
  }
  return index;
}

// The points of a polygon without the closing copy of its first vertex.
std::vector<sMaskPoint> OpenPoints(int32_t index) {
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr || p->state == kPolygonUnused || p->vertices == nullptr) return {};
  // Edits work on open lists so that a change to the first point cannot leave a stale closing copy
  // behind; Store makes that copy anew.
  const int32_t n = p->closed && p->count > 0 ? p->count - 1 : p->count;
  return std::vector<sMaskPoint>(p->vertices, p->vertices + n);
}

// The points closed by a copy of the first, as the crossing test reads a polygon.
std::vector<sMaskPoint> Closed(const std::vector<sMaskPoint>& open) {
  std::vector<sMaskPoint> v = open;
  if (!v.empty()) v.push_back(v.front());
  return v;
}

// Whether the edge between open points a and b (b may be the count: the first point again)
// crosses another edge of the closed polygon.
bool Crosses(const std::vector<sMaskPoint>& open, int32_t a, int32_t b) {
  const std::vector<sMaskPoint> v = Closed(open);
  return EdgeCrosses(v.data(), static_cast<int32_t>(v.size()), a, b, false, MaskVerticalSense());
}

void SetDefinedIfOwn(int32_t index, bool defined) {
  // Only the mask's own polygons carry a defined setting; margin slots are skipped.
  if (index < kMaskOwnPolygons) SetMaskPolygonDefined(index, defined);
}

// Stores open points into a slot: valid, closed by a copy of the first point.
void Store(int32_t index, const std::vector<sMaskPoint>& open) {
  sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr || p->vertices == nullptr) return;
  // One place is kept back for the closing copy, so a list that is too long loses its last points
  // instead of overrunning the slot.
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(open.size()), kMaskPolygonMaxPoints - 1);
  std::copy(open.begin(), open.begin() + n, p->vertices);
  if (n > 0) p->vertices[n] = p->vertices[0];
  p->count = static_cast<uint16_t>(n > 0 ? n + 1 : 0);
  p->closed = n > 0 ? 1 : 0;
  // An empty list also makes the slot valid, with count 0 and not closed. InsertMaskPoint uses
  // this to open an unused polygon.
  p->state = kPolygonValid;
  SetDefinedIfOwn(index, true);
}

void Free(int32_t index) {
  sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr) return;
  p->state = kPolygonUnused;
  p->count = 0;
  p->closed = 0;
  SetDefinedIfOwn(index, false);
}

// The members of a polygon's margin group other than itself (none without margins or for a
// test polygon).
std::vector<int32_t> GroupMembers(int32_t index) {
  // Index 18 has n = 2, so its partners are 2 and 26. Test polygons are left out because the
  // remainder alone would map index 10 to the group of index 2.
  if (!MarginsOn() || (index >= kTestOffset && index < kLowOffset)) return {};
  const int32_t n = index % kGroupSize;
  std::vector<int32_t> members;
  for (int32_t m : {n, n + kLowOffset, n + kHighOffset})
    if (m != index) members.push_back(m);
  return members;
}

void Raise(int32_t index, uint32_t hints) {
  const uint32_t n = static_cast<uint32_t>(index % kGroupSize);
  // All polygons of a group raise the same pair of bits: index 2, 18 or 26 sets bits 2 and 18.
  // Hints are added to what is already pending, never replacing it.
  g_changeBits |= (1u << n) | (1u << (n + 16)) | hints;
}

// A point off the screen is stored as an edge marker instead of a coordinate, and ShiftMaskPolygon
// leaves such markers in place. The smaller and larger ends are worked out here because a negative
// X delta puts left above right.
float ClampX(double x, const sMaskEditorScreen& s) {
  if (x < std::min(s.left, s.right)) return kMaskEdgeLow;
  if (x > std::max(s.left, s.right)) return kMaskEdgeHigh;
  return static_cast<float>(x);
}
float ClampY(double y, const sMaskEditorScreen& s) {
  if (y > std::max(s.top, s.bottom)) return kMaskEdgeHigh;
  if (y < std::min(s.top, s.bottom)) return kMaskEdgeLow;
  return static_cast<float>(y);
}

sMaskPoint Cursor(const sMaskEditorScreen& s) {
  return {ClampX(GetControlDouble(kMaskGroup, kMaskCursorXId), s),
          ClampY(GetControlDouble(kMaskGroup, kMaskCursorYId), s)};
}

void ApplyPoint(int32_t value) {
  SetControlNumber(kMaskGroup, kMaskEditPointId, std::max(value, 1), kForce);
}

// A float control's cell and limits.
sLimitsFloat* FloatLimits(int32_t id) {
  // Null for a missing control or one of another kind, since the limits may only be cast once the
  // kind is known; callers test the result.
  sControl* c = FindControl(kMaskGroup, id);
  if (c == nullptr || !IsContinuousFloat(c)) return nullptr;
  return static_cast<sLimitsFloat*>(c->value->continuous.limits);
}
sLimitsInt* IntLimits(int32_t id) {
  sControl* c = FindControl(kMaskGroup, id);
  if (c == nullptr || !IsContinuousInt(c)) return nullptr;
  return static_cast<sLimitsInt*>(c->value->continuous.limits);
}

// The polygon knob with margins walks each mask polygon and its two margins: 1, 17, 25, 2, 18,
// 26, ... 8, 24, 32.
int32_t WalkPosition(int32_t polygon) {
  // Polygon 18 has index 17, so n = 1 and member 1 give position 4; PolygonAtWalk turns 4 back
  // into 1 + 1 + 16 = 18. A test polygon lands on its mask polygon's position.
  const int32_t index = polygon - 1;
  const int32_t n = index % kGroupSize;
  const int32_t member = index >= kHighOffset ? 2 : index >= kLowOffset ? 1 : 0;
  return n * 3 + member;
}
int32_t PolygonAtWalk(int32_t position) {
  const int32_t n = position / 3, member = position % 3;
  return n + 1 + (member == 1 ? kLowOffset : member == 2 ? kHighOffset : 0);
}
constexpr int32_t kWalkLength = kGroupSize * 3;

// With margins on, a knob step is turned into a typed polygon number along the walk: one step up
// from 17 goes from position 1 to 2, which is polygon 25. Without margins, and for stored values
// and queries, the request passes through unchanged.
uint16_t ApplyPolygon(sControl* c, sControlRequest* r) {
  if (MarginsOn() && !(r->flags & (kReqUseStored | kReqQuery))) {
    if (r->flags & kReqStep) {
      const int32_t from = WalkPosition(std::clamp(GetControlInt(kMaskGroup, kMaskEditPolygonId), 1,
                                                   kPolygonsWithMargins));
      const int32_t to = std::clamp(from + r->value.i, 0, kWalkLength - 1);
      // The walk does not wrap; a turn past either end reports the limit and changes nothing.
      if (to == from) return r->value.i > 0 ? kResultAtMax : kResultAtMin;
      sControlRequest typed = *r;
      // The step and knob flags must go, or value.i would be read as a number of steps instead of
      // a polygon. Working on a copy leaves the caller's request as it was.
      typed.flags = static_cast<uint16_t>(r->flags & ~(kReqStep | kReqKnob | kReqKnobStart));
      typed.value.i = PolygonAtWalk(to);
      return ApplyContinuousInt(c, &typed);
    }
    // The test polygons are never edited: a typed 9-16 means its mask polygon.
    if (r->value.i > kTestOffset && r->value.i <= kLowOffset) r->value.i -= kTestOffset;
  }
  return ApplyContinuousInt(c, r);
}

// A typed number that is not finite is refused (the cursor and the shift keep their values).
bool TypedNotFinite(const sControlRequest* r) {
  // Only a typed request carries a float to check; a step holds its count in value.i.
  return !(r->flags & (kReqStep | kReqUseStored | kReqQuery)) && !std::isfinite(r->value.f);
}

uint16_t ApplyShift(sControl* c, sControlRequest* r) {
  return TypedNotFinite(r) ? kResultNotValid : ApplyContinuousFloat(c, r);
}

// A knob step from a cursor at or beyond the screen's edge lands one step inside it; typed values
// are taken as given.
uint16_t ApplyCursor(sControl* c, sControlRequest* r) {
  if (TypedNotFinite(r)) return kResultNotValid;
  if (!(r->flags & kReqStep) || r->value.i == 0) return ApplyContinuousFloat(c, r);
  const sMaskEditorScreen s = CurrentMaskEditorScreen();
  const bool x = c->id == kMaskCursorXId;
  const double low = x ? std::min(s.left, s.right) : std::min(s.top, s.bottom);
  const double high = x ? std::max(s.left, s.right) : std::max(s.top, s.bottom);
  const sLimitsFloat* limits = static_cast<const sLimitsFloat*>(c->value->continuous.limits);
  const double step = limits ? limits->stepA : 0.0;
  const double now = GetControlDouble(c->group, c->id);
  double target = now;
  // With the edge at 1.2, a step of 0.01 and the cursor at 3.0, a turn back gives 1.19 at once
  // instead of creeping down from 3.0. The size of the turn does not matter here, only its
  // direction.
  if (now >= high && r->value.i < 0)
    target = high - step;
  else if (now <= low && r->value.i > 0)
    target = low + step;
  else
    return ApplyContinuousFloat(c, r);
  sControlRequest typed = *r;
  typed.flags = static_cast<uint16_t>(r->flags & ~(kReqStep | kReqKnob | kReqKnobStart));
  typed.value.f = static_cast<float>(target);
  return ApplyContinuousFloat(c, &typed);
}

}  // namespace mask_editor

sMaskEditorScreen CurrentMaskEditorScreen() {
  using namespace mask_editor;
  // The default screen is filled in first and returned as it is when the source has no screen or
  // the mask's width or height is zero or not finite, so nothing below divides by zero.
  sMaskEditorScreen s;
  s.left = kDefaultLeft, s.right = kDefaultRight, s.top = kDefaultTop, s.bottom = kDefaultBottom;
  sMaskScreen screen;
  const double x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  const double dx = GetControlDouble(kMaskGroup, kMaskXDeltaId);
  const double zero = GetControlDouble(kMaskGroup, kMaskZeroLevelId);
  const double span = GetControlDouble(kMaskGroup, kMaskOneLevelId) - zero;
  if (!MaskScreenOf(GetControlInt(kMaskGroup, kMaskSourceId), &screen) || !(dx != 0.0) ||
      !(span != 0.0) || !std::isfinite(dx) || !std::isfinite(span))
    return s;
  // Turns the screen's ends into mask units. A screen starting at 0 and 10 wide, with X1 = 2 and
  // delta 6, runs from -2/6 to 8/6.
  s.left = (screen.left - x1) / dx;
  s.right = (screen.left + screen.width - x1) / dx;
  s.top = (screen.centre + screen.height / 2.0 - zero) / span;
  s.bottom = (screen.centre - screen.height / 2.0 - zero) / span;
  return s;
}

uint32_t TakeMaskEditorChangeBits() {
  // Reading clears the bits, so each change is handed out once and a second call returns 0 until
  // the next edit.
  const uint32_t bits = mask_editor::g_changeBits;
  mask_editor::g_changeBits = 0;
  return bits;
}

int32_t SelectedMaskPoint(int32_t polygon) {
  return polygon >= 1 && polygon <= kMaskPolygonSlots ? mask_editor::g_selected[polygon - 1] : 0;
}

void ResetMaskEditor() {
  using namespace mask_editor;
  std::fill(std::begin(g_selected), std::end(g_selected), 1);
  g_shiftCopy.clear();
  g_shiftPolygon = -1;
  g_changeBits = 0;
}

void SelectCurrentPolygon() {
  using namespace mask_editor;
  const int32_t index = Selected();
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr) return;
  const int32_t count = static_cast<int32_t>(OpenPoints(index).size());
  // The point knob's range follows the selected polygon and is set before ApplyPoint, so the new
  // point is applied against the new polygon's count. It never falls below 1, even for an empty
  // polygon.
  if (sLimitsInt* limits = IntLimits(kMaskEditPointId)) limits->max = std::max(count, 1);
  if (p->state == kPolygonUnused) g_selected[index] = 1;
  // The remembered point may lie past the end if the polygon has lost points since it was last
  // selected.
  g_selected[index] = std::clamp(g_selected[index], 1, std::max(count, 1));
  ApplyPoint(g_selected[index]);
}

void OnEditorPointChanged() {
  using namespace mask_editor;
  const int32_t index = Selected();
  if (index >= 0 && index < kMaskPolygonSlots)
    g_selected[index] = std::max(GetControlInt(kMaskGroup, kMaskEditPointId), 1);
}

void UpdateEditorSteps() { UpdateEditorSteps(CurrentMaskEditorScreen()); }

void UpdateEditorSteps(const sMaskEditorScreen& s) {
  using namespace mask_editor;
  // A step is 1/501 of the screen's width in mask units, but not below the screen's own minimum,
  // so a narrow screen still leaves a step that moves the cursor.
  if (sLimitsFloat* x = FloatLimits(kMaskCursorXId))
    x->stepA = static_cast<float>(std::max(std::fabs(s.right - s.left) / kStepColumns, s.minimumX));
  if (sLimitsFloat* y = FloatLimits(kMaskCursorYId))
    y->stepA = static_cast<float>(std::max(std::fabs(s.top - s.bottom) / kStepRows, s.minimumY));
  MaskNeighbours().RefreshMaskDialogs();
}

void InsertMaskPoint() { InsertMaskPoint(CurrentMaskEditorScreen()); }

void InsertMaskPoint(const sMaskEditorScreen& screen) {
  using namespace mask_editor;
  PauseAcquisition();
  const int32_t index = Selected();
  sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr) return;
  if (p->state == kPolygonUnused) {
    // An unused slot becomes an empty valid polygon first, so the rest of the function treats it
    // like any other.
    Store(index, {});
    g_selected[index] = 1;
  }
  std::vector<sMaskPoint> open = OpenPoints(index);
  const int32_t n = static_cast<int32_t>(open.size());
  // Checked before anything is inserted, so a full polygon stays exactly as it was.
  if (n >= MaskVertexLimit()) {
    MaskNeighbours().ShowMessage(kMsgMaskTooManyVertices);
    return;
  }
  const sMaskPoint point = Cursor(screen);
  // After the selected point (an empty polygon takes it as its first).
  const int32_t at = n == 0 ? 0 : std::clamp(g_selected[index], 1, n);
  // The selection counts from 1, so it doubles as the index just after the selected point: with
  // three points and the second selected, the new one goes to index 2 and becomes the third.
  open.insert(open.begin() + at, point);
  // n is the count before the insertion; with fewer than two points there is no pair of edges that
  // could cross. The list is still a local copy, so returning here leaves the stored polygon
  // alone.
  if (n >= 2) {
    // The edges to and from the new point (the one after it may close the polygon).
    const bool before = n > 2 && Crosses(open, at - 1, at);
    if (before || Crosses(open, at, at + 1)) {
      MaskNeighbours().ShowMessage(kMsgMaskIntersection);
      return;
    }
  }
  Store(index, open);
  // The margins receive the same point at the same index, which keeps the group's points matched.
  // Only the selected polygon was tested for crossings.
  for (int32_t member : GroupMembers(index)) {
    std::vector<sMaskPoint> other = OpenPoints(member);
    other.insert(other.begin() + std::min<int32_t>(at, static_cast<int32_t>(other.size())), point);
    Store(member, other);
  }
  Raise(index, at == 0 ? kMaskEditFirstSegment | kMaskEditClosingSegment : kMaskEditAroundPoint);
  // True when the new point went to the end, which replaces the edge back to the first point.
  if (n >= 1 && at + 1 == n + 1) g_changeBits |= kMaskEditClosingSegment;
  g_selected[index] = at + 1;
  if (sLimitsInt* limits = IntLimits(kMaskEditPointId)) limits->max = n + 1;
  ApplyPoint(g_selected[index]);
}

void DeleteMaskPoint() {
  using namespace mask_editor;
  const int32_t index = SelectedPolygonInUse();
  if (index < 0) return;
  std::vector<sMaskPoint> open = OpenPoints(index);
  const int32_t n = static_cast<int32_t>(open.size());
  const int32_t at = g_selected[index] - 1;
  if (at < 0 || at >= n) return;
  // Guards against deleting a point that is selected but not under the cursor; the function then
  // returns without a message.
  if (std::fabs(open[at].x - GetControlDouble(kMaskGroup, kMaskCursorXId)) > kDeleteReach ||
      std::fabs(open[at].y - GetControlDouble(kMaskGroup, kMaskCursorYId)) > kDeleteReach)
    return;
  open.erase(open.begin() + at);
  // With three points or fewer, at most two remain after the deletion, and those cannot form a
  // crossing.
  if (n >= 4) {
    // The edge that now joins the neighbours (the closing one when an end point went).
    const int32_t m = n - 1;
    // m is the number of points left. Deleting index 2 of 5 tests the edge 1 to 2; deleting index
    // 0 or 4 tests 3 to 4, where 4 means the first point again.
    const int32_t from = at == 0 ? m - 1 : at - 1;
    const int32_t to = at == 0 || at == m ? m : at;
    if (Crosses(open, from, to)) {
      MaskNeighbours().ShowMessage(kMsgMaskIntersection);
      return;
    }
  }
  // Removing the last point frees the slot; Store would keep it as a valid polygon without points.
  auto apply = [](int32_t slot, std::vector<sMaskPoint> points) {
    if (points.empty())
      Free(slot);
    else
      Store(slot, points);
  };
  apply(index, open);
  for (int32_t member : GroupMembers(index)) {
    std::vector<sMaskPoint> other = OpenPoints(member);
    if (at < static_cast<int32_t>(other.size())) other.erase(other.begin() + at);
    apply(member, other);
  }
  Raise(index, kMaskEditAroundPoint | (at == 0 ? kMaskEditFirstVertexMoved : 0u));
  // The selection moves to the point before the deleted one, or stays at 1 when the first went.
  g_selected[index] = std::max(g_selected[index] - 1, 1);
  if (sLimitsInt* limits = IntLimits(kMaskEditPointId)) limits->max = std::max(n - 1, 1);
  ApplyPoint(g_selected[index]);
}

void SetMaskPoint() { SetMaskPoint(CurrentMaskEditorScreen()); }

void SetMaskPoint(const sMaskEditorScreen& screen) {
  using namespace mask_editor;
  PauseAcquisition();
  const int32_t index = Selected();
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr) return;
  // A polygon whose edges already cross may still have its points set, since moving a point can
  // undo the crossing.
  if (p->state != kPolygonValid && p->state != kPolygonEdgesCross) {
    MaskNeighbours().ShowMessage(kMsgMaskPolygonNotValid);
    return;
  }
  std::vector<sMaskPoint> open = OpenPoints(index);
  const int32_t n = static_cast<int32_t>(open.size());
  const int32_t at = g_selected[index] - 1;
  if (at < 0 || at >= n) return;
  open[at] = Cursor(screen);
  // Both edges that meet at the point are tested. With four points, moving index 0 tests 3 to 4
  // and 0 to 1; moving index 3 tests 2 to 3 and 3 to 4, where 4 stands for the first point.
  if (n >= 3 && (Crosses(open, at == 0 ? n - 1 : at - 1, at == 0 ? n : at) ||
                 Crosses(open, at, at + 1 == n ? n : at + 1))) {
    // The old point stays.
    MaskNeighbours().ShowMessage(kMsgMaskIntersection);
    return;
  }
  // Only the selected polygon takes the move; insertion and deletion also change the rest of the
  // group.
  Store(index, open);
  Raise(index, kMaskEditAroundPoint | (at == 0 ? kMaskEditFirstVertexMoved : 0u));
}

void DeleteMaskPolygon() {
  using namespace mask_editor;
  const int32_t index = SelectedPolygonInUse();
  if (index < 0) return;
  Free(index);
  // The test polygon goes along because it is made from the group. For index 18 this frees 2 and
  // 26, then 10. A test polygon selected itself is freed alone.
  if (MarginsOn() && !(index >= kTestOffset && index < kLowOffset)) {
    for (int32_t member : GroupMembers(index)) Free(member);
    Free(index % kGroupSize + kTestOffset);
  }
  g_changeBits |= kMaskEditFullRedraw;
  g_selected[index] = 1;
  if (sLimitsInt* limits = IntLimits(kMaskEditPointId)) limits->max = 1;
  ApplyPoint(1);
}

void BeginMaskShift() {
  using namespace mask_editor;
  PauseAcquisition();
  // A shift still open from before is dropped first, so an unused selection leaves none open.
  g_shiftCopy.clear();
  g_shiftPolygon = -1;
  const int32_t index = Selected();
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p != nullptr && p->state != kPolygonUnused && p->vertices != nullptr) {
    g_shiftCopy.assign(p->vertices, p->vertices + p->count);
    g_shiftPolygon = index;
  }
  // The offsets restart at zero, matching a polygon that still sits on its copy.
  SetControlNumber(kMaskGroup, kMaskShiftXId, 0.0);
  SetControlNumber(kMaskGroup, kMaskShiftYId, 0.0);
}

// Accepts the shift: the polygon stays where it was last moved and only the copy is dropped.
void EndMaskShift() {
  using namespace mask_editor;
  g_shiftCopy.clear();
  g_shiftPolygon = -1;
}

// Puts the copied vertices back, if the polygon is still in use, and closes the shift in any case.
// The copy already holds its closing vertex, so it is written straight to the slot without Store.
void CancelMaskShift() {
  using namespace mask_editor;
  PauseAcquisition();
  sMaskPolygon* p = GetMaskPolygon(g_shiftPolygon);
  if (p != nullptr && p->state != kPolygonUnused && !g_shiftCopy.empty() &&
      g_shiftCopy.size() <= static_cast<size_t>(kMaskPolygonMaxPoints)) {
    std::copy(g_shiftCopy.begin(), g_shiftCopy.end(), p->vertices);
    p->count = static_cast<uint16_t>(g_shiftCopy.size());
    g_changeBits |= kMaskEditFullRedraw | kMaskEditShifted;
  }
  EndMaskShift();
}

void ShiftMaskPolygon() {
  using namespace mask_editor;
  sMaskPolygon* p = GetMaskPolygon(g_shiftPolygon);
  // A count that differs from the copy means points were added or removed since the shift began,
  // or that none is open; the polygon is then left alone.
  if (p == nullptr || p->state == kPolygonUnused || g_shiftCopy.size() != p->count) return;
  PauseAcquisition();
  const double dx = GetControlDouble(kMaskGroup, kMaskShiftXId);
  const double dy = GetControlDouble(kMaskGroup, kMaskShiftYId);
  auto moved = [](float v, double by) {
    return v == kMaskEdgeLow || v == kMaskEdgeHigh ? v : static_cast<float>(v + by);
  };
  // Each position is worked out from the copy, not from the current vertices, so offsets do not
  // add up: setting 0.1 and then 0.3 leaves the polygon 0.3 from its origin, not 0.4.
  for (size_t i = 0; i < g_shiftCopy.size(); ++i)
    p->vertices[i] = {moved(g_shiftCopy[i].x, dx), moved(g_shiftCopy[i].y, dy)};
  g_changeBits |= kMaskEditFullRedraw | kMaskEditShifted;
  if (MaskEngineState().running) RaiseSystemEvent(kMaskShiftedWhileRunning);
}

void UpdateEditorPolygonLimit() {
  using namespace mask_editor;
  sLimitsInt* limits = IntLimits(kMaskEditPolygonId);
  if (limits == nullptr) return;
  limits->max = MarginsOn() ? kPolygonsWithMargins : kMaskOwnPolygons;
  // Turning the margins off while a margin polygon is selected pulls the selection down to the
  // last own polygon.
  if (GetControlInt(kMaskGroup, kMaskEditPolygonId) > limits->max)
    SetControlNumber(kMaskGroup, kMaskEditPolygonId, limits->max);
}

void InstallMaskEditorControls() {
  using namespace mask_editor;
  for (int32_t id : {kMaskEditPolygonId, kMaskEditPointId})
    if (sLimitsInt* limits = IntLimits(id)) {
      limits->min = 1;
      limits->max = kMaskOwnPolygons;
      // Current, default and, where present, shadow values are all written as 1, so a reset to the
      // default stays within the minimum.
      sControl* c = FindControl(kMaskGroup, id);
      *static_cast<int32_t*>(c->value->continuous.current) = 1;
      *const_cast<int32_t*>(static_cast<const int32_t*>(c->value->continuous.defaultValue)) = 1;
      if (c->value->continuous.shadow) *static_cast<int32_t*>(c->value->continuous.shadow) = 1;
    }
  if (sControl* polygon = FindControl(kMaskGroup, kMaskEditPolygonId)) polygon->apply = ApplyPolygon;
  for (int32_t id : {kMaskCursorXId, kMaskCursorYId, kMaskShiftXId, kMaskShiftYId})
    if (sControl* c = FindControl(kMaskGroup, id); c != nullptr && IsContinuousFloat(c)) {
      c->value->continuous.stepMode = 1;
      static_cast<sLimitsFloat*>(c->value->continuous.limits)->resolution = kCursorResolution;
    }
  for (int32_t id : {kMaskCursorXId, kMaskCursorYId})
    if (sControl* c = FindControl(kMaskGroup, id)) c->apply = ApplyCursor;
  for (int32_t id : {kMaskShiftXId, kMaskShiftYId})
    if (sControl* c = FindControl(kMaskGroup, id)) c->apply = ApplyShift;
  ResetMaskEditor();
  // Runs after the loop above, whose upper limit for the polygon control holds only without
  // margins.
  UpdateEditorPolygonLimit();
  UpdateEditorSteps(CurrentMaskEditorScreen());
}
