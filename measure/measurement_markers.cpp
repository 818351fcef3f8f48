/*
 * Places the two time markers and the two level markers on the points a measurement used and posts
 * their values to the cursor readouts. A slot first switches tracking on, which stores a word in
 * its instance and fills one shared state. Each tracked evaluation then picks the sources of
 * markers A and B, converts the requested times and levels to pixels, moves the markers and, if
 * asked, posts values and differences. The shared state remembers the sources and whether markers
 * were moved, so that a later reset knows what to clear and which status to show.
 */
#include "measure/measurement_markers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "measure/graticule_map.h"
#include "measure/marker_neighbours.h"
#include "measure/marker_tracks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/result_units.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kMeasurementMarkersVersusKind = 4;
constexpr int32_t kMeasurementMarkersVerticalHistogramKind = 5;
constexpr int32_t kCodeRowKinds[] = {2, 3};  // the level is already a row
constexpr int32_t kPairSwapType = 162;   // marker A on the partner's source
constexpr int32_t kPairKeepType = 163;   // marker A on its own source in either half
// A time difference of this size or smaller has no reciprocal shown.
constexpr double kSmallestDifference = 1e-20;
constexpr int32_t kSlotOwner = 1;

// The tracking state shared by all slots. "moved" is set by a tracked evaluation and cleared by a
// reset; the sources stay after tracking ends, because the reset still needs them. -1 stands for
// no source.
struct sTrackState {
  bool tracked = false;
  bool moved = false;
  int32_t sourceA = -1;
  int32_t sourceB = -1;
};

sTrackState& State() {
  static sTrackState s;
  return s;
}

cMarkerObjectNeighbours& MeasurementMarkersN() { return MarkerObjectNeighbours(); }

const cScopeSignal* MeasurementMarkersSignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

int32_t MeasurementMarkersKindOf(int32_t signal, int32_t context) {
  const cScopeSignal* s = MeasurementMarkersSignalOf(signal);
  // -1 equals none of the kinds tested here, so a missing signal is treated like an ordinary time
  // source.
  return s != nullptr ? s->GetKind(context) : -1;
}

bool MeasurementMarkersShownIn(int32_t signal, int32_t context) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(signal);
  // The context is checked before it indexes the two display words. Either of the two low bits
  // counts as shown.
  return r != nullptr && context >= 0 && context <= 1 && (r->displayWord[context] & 3u) != 0;
}

bool LogScale(int32_t signal) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(signal);
  return r != nullptr && r->verticalScaleMode == 1;
}

// A pixel from a double: truncated, and kept inside the 32-bit range (NaN counts as the low end).
int32_t Pixel(double v) {
  // Written as a negation because NaN fails every comparison and so ends here. Converting NaN or
  // an out-of-range double to an integer would be undefined. In range, 3.9 gives 3 and -3.9 gives
  // -3.
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Guards the divisors: a pixel scale of zero, infinity or NaN has no position to offer, and
// callers fall back to an edge of the box.
bool MeasurementMarkersUsable(double v) { return std::isfinite(v) && v != 0.0; }

// A nonzero status selects the shifted variant of the type. The size of the status does not
// matter.
int32_t Typed(int32_t type, int32_t status) {
  return status != 0 ? type + kCursorTypeStatusShift : type;
}

void MeasurementMarkersPost(int32_t s1, int32_t s2, int32_t type, int32_t status, int32_t id,
                            double value) {
  PostReadout(s1, s2, type, status, kPostToReadout, id, value, nullptr, nullptr,
              MeasTypeTraits(type).digitsAdjust);
}

void PostEmpty(int32_t s1, int32_t s2, int32_t type, int32_t id) {
  MeasurementMarkersPost(s1, s2, type, kCursorStatusNoValue, id, 0.0);
}

// A reciprocal is shown for sources whose x axis is time or frequency.
bool AllowsReciprocal(int32_t signal, int32_t context) {
  const int32_t kind = MeasurementMarkersKindOf(signal, context);
  return kind != kMeasurementMarkersVersusKind && kind != kMeasurementMarkersVerticalHistogramKind;
}

// The signal whose axes the database is drawn on stands in for the database.
int32_t MarkerSource(int32_t signal) { return signal; }

void MoveTime(int32_t context, int32_t which, int32_t x, int32_t signal) {
  MeasurementMarkersN().MoveTimeMarker(context, which, x, signal, context);
}
void MoveLevel(int32_t context, int32_t which, int32_t y, int32_t signal) {
  MeasurementMarkersN().MoveLevelMarker(context, which, y, signal, context);
}

}  // namespace

// Values outside the window give a left or right code instead of a column, and a missing signal,
// window or number gives the hidden code. On a vertical histogram the horizontal axis carries the
// signal's vertical values, so the limits and scale come from the vertical fields.
int32_t TimeMarkerColumn(int32_t signal, int32_t context, double t) {
  const cScopeSignal* s = MeasurementMarkersSignalOf(signal);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(context) : nullptr;
  const sScreenRect box = GraticuleBox(signal, context);
  // NaN has to stop here: it would pass both limit tests below, and Pixel would turn it into the
  // lowest 32-bit number.
  if (s == nullptr || ws == nullptr || std::isnan(t)) return kMarkerPixelHidden;
  const int32_t kind = s->GetKind(context);
  if (kind == kMeasurementMarkersVerticalHistogramKind) {
    if (t < ws->bottomValue) return kMarkerPixelLeft;
    if (t > ws->topValue) return kMarkerPixelRight;
    if (!MeasurementMarkersUsable(ws->valuePerPixel)) return box.left;
    const double position = s->GetVerticalCentre(context);
    double d = t - position;
    if (LogScale(signal)) {
      if (t <= 0.0) return box.left;
      // On a log scale the distance is in decades. With a centre of 10, t = 1000 and 0.25 decades
      // per pixel, d is 3 - 1 = 2 and the column is 8 right of the centre. A centre that is not
      // positive counts as 0 decades.
      d = std::log10(t) - (position > 0.0 ? std::log10(position) : 0.0);
    }
    // The sign of the scale is dropped so that larger values always lie to the right;
    // LevelMarkerRow keeps it.
    return std::min(Pixel(box.cx + d / std::fabs(ws->valuePerPixel)), int32_t{box.right});
  }
  const sXWindowBlock& b = ws->X().attribute;
  if (t < b.leftGuard) return kMarkerPixelLeft;
  if (t > b.rightGuard) return kMarkerPixelRight;
  if (!MeasurementMarkersUsable(b.timePerPixel)) return box.left;
  // The versus kind measures from the box centre and its horizontal start, the others from the
  // left guard: with left 50, guard 0 and 0.5 per pixel, t = 10 gives column 70.
  const int32_t x = kind == kMeasurementMarkersVersusKind
                        ? Pixel(box.cx + (t - s->GetHorizontalStart(context)) / b.timePerPixel)
                        : Pixel(box.left + (t - b.leftGuard) / b.timePerPixel);
  return x > box.right ? kMarkerPixelRight : x;
}

// The counterpart of TimeMarkerColumn for rows. Levels outside the window answer the codes the
// marker neighbours give for below and above the area.
int32_t LevelMarkerRow(int32_t signal, int32_t context, double v) {
  const cScopeSignal* s = MeasurementMarkersSignalOf(signal);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(context) : nullptr;
  const sScreenRect box = GraticuleBox(signal, context);
  if (s == nullptr || ws == nullptr || std::isnan(v)) return kMarkerPixelHidden;
  const int32_t kind = s->GetKind(context);
  const int32_t below = MeasurementMarkersN().BelowAreaCode(signal, context);
  const int32_t above = MeasurementMarkersN().AboveAreaCode(signal, context);
  // Here the axes are exchanged: the x window's range runs upwards from the bottom of the box.
  // With bottom 400, guard 0 and 0.5 per pixel, v = 10 gives row 380.
  if (kind == kMeasurementMarkersVerticalHistogramKind) {
    const sXWindowBlock& b = ws->X().attribute;
    if (v < b.leftGuard) return below;
    if (v > b.rightGuard) return above;
    if (!MeasurementMarkersUsable(b.timePerPixel)) return box.bottom;
    return Pixel(box.bottom - (v - b.leftGuard) / b.timePerPixel);
  }
  if (kind == kCodeRowKinds[0] || kind == kCodeRowKinds[1]) {
    if (LogScale(signal)) return 0;
    return std::min(Pixel(v), int32_t{box.bottom});
  }
  if (v < ws->bottomValue) return below;
  if (v > ws->topValue) return above;
  if (!MeasurementMarkersUsable(ws->valuePerPixel)) return box.bottom;
  const double position = s->GetVerticalCentre(context);
  if (LogScale(signal)) {
    if (v <= 0.0) return box.bottom;
    const double d = std::log10(v) - (position > 0.0 ? std::log10(position) : 0.0);
    return std::min(Pixel(box.cy + d / ws->valuePerPixel), int32_t{box.bottom});
  }
  // The scale's sign sets the direction: at -0.5 per pixel, a level 2 above the centre value lies
  // 4 rows up the screen. The result is held at the bottom edge.
  return std::min(Pixel(box.cy + (v - position) / ws->valuePerPixel), int32_t{box.bottom});
}

// Moves the time markers selected in "which" and posts their values. Each marker uses its own
// source and context, so A and B may be on different signals. Level bits in "which" are ignored.
void SetTimeMarkers(int32_t sourceA, int32_t contextA, int32_t sourceB, int32_t contextB,
                    int32_t which, int32_t postReadouts, int32_t postDifference, int32_t xStatus,
                    double timeA, double timeB) {
  const int32_t sources[2] = {sourceA, sourceB};
  const int32_t contexts[2] = {contextA, contextB};
  const double times[2] = {timeA, timeB};
  const int32_t readouts[2] = {kReadoutCursorXA, kReadoutCursorXB};
  for (int32_t m = 0; m < 2; ++m) {
    if ((which & (m == 0 ? kMoveTimeA : kMoveTimeB)) == 0) continue;
    const int32_t s = sources[m], c = contexts[m];
    MoveTime(c, m, TimeMarkerColumn(s, c, times[m]), s);
    if (!postReadouts) continue;
    const bool histogram =
        MeasurementMarkersKindOf(s, c) == kMeasurementMarkersVerticalHistogramKind;
    // On a vertical histogram a column stands for a vertical value, so the readout takes the Y
    // type.
    const int32_t type = Typed(histogram ? kCursorTypeY : kCursorTypeX, xStatus);
    MeasurementMarkersPost(s, s, type, 0, readouts[m], times[m]);
  }
  // Differences need both markers moved in this call and both post flags set. Otherwise the
  // difference and reciprocal readouts are left as they were.
  if ((which & (kMoveTimeA | kMoveTimeB)) != (kMoveTimeA | kMoveTimeB) || !postDifference ||
      !postReadouts)
    return;
  const bool histA =
      MeasurementMarkersKindOf(sourceA, contextA) == kMeasurementMarkersVerticalHistogramKind;
  const bool histB =
      MeasurementMarkersKindOf(sourceB, contextB) == kMeasurementMarkersVerticalHistogramKind;
  const double d = timeB - timeA;
  if (!histA && !histB) {
    MeasurementMarkersPost(sourceA, sourceB, Typed(kCursorTypeDX, xStatus), 0, kReadoutCursorDX, d);
  } else if (histA && histB) {
    MeasurementMarkersPost(sourceA, sourceB, Typed(kCursorTypeDY, xStatus), 0, kReadoutCursorDX, d);
  } else {
    // With one histogram and one other source the two values are different quantities, so no
    // difference is shown.
    PostEmpty(sourceA, sourceB, kCursorTypeDX + kCursorTypeStatusShift, kReadoutCursorDX);
  }
  // The reciprocal loses the sign that the difference keeps: times of 3 ms and 1 ms post a
  // difference of -2 ms and a reciprocal of 500. Equal times give infinity here, which the tests
  // below keep from being posted.
  const float inverse = static_cast<float>(1.0 / std::fabs(d));
  if (AllowsReciprocal(sourceA, contextA) && AllowsReciprocal(sourceB, contextB) &&
      std::fabs(d) > kSmallestDifference && std::isfinite(inverse))
    MeasurementMarkersPost(sourceA, sourceB, Typed(kCursorTypeInverseDX, xStatus), 0,
                           kReadoutCursorInverseDX, inverse);
  else
    PostEmpty(sourceA, sourceB, Typed(kCursorTypeInverseDX, xStatus), kReadoutCursorInverseDX);
}

// Works like SetTimeMarkers with rows for columns, but posts no reciprocal. On a vertical
// histogram the level lies along the x window's axis, so the X types are used.
void SetLevelMarkers(int32_t sourceA, int32_t contextA, int32_t sourceB, int32_t contextB,
                     int32_t which, int32_t postReadouts, int32_t postDifference,
                     int32_t levelMode, float levelA, float levelB) {
  const int32_t sources[2] = {sourceA, sourceB};
  const int32_t contexts[2] = {contextA, contextB};
  const float levels[2] = {levelA, levelB};
  const int32_t readouts[2] = {kReadoutCursorYA, kReadoutCursorYB};
  for (int32_t m = 0; m < 2; ++m) {
    if ((which & (m == 0 ? kMoveLevelA : kMoveLevelB)) == 0) continue;
    const int32_t s = sources[m], c = contexts[m];
    MoveLevel(c, m, LevelMarkerRow(s, c, levels[m]), s);
    if (!postReadouts) continue;
    const bool histogram =
        MeasurementMarkersKindOf(s, c) == kMeasurementMarkersVerticalHistogramKind;
    MeasurementMarkersPost(s, s, Typed(histogram ? kCursorTypeX : kCursorTypeY, levelMode), 0,
                           readouts[m], levels[m]);
  }
  if ((which & (kMoveLevelA | kMoveLevelB)) != (kMoveLevelA | kMoveLevelB) || !postDifference ||
      !postReadouts)
    return;
  const bool histogram =
      MeasurementMarkersKindOf(sourceA, contextA) == kMeasurementMarkersVerticalHistogramKind;
  // Widened before subtracting, so the difference is not rounded to float.
  MeasurementMarkersPost(
      sourceA, sourceB, Typed(histogram ? kCursorTypeDX : kCursorTypeDY, levelMode), 0,
      kReadoutCursorDY, static_cast<double>(levelB) - static_cast<double>(levelA));
}

// Mode 1 makes the markers follow the slot's measurement, mode 3 also posts their readouts, and
// any other mode ends tracking.
void SetSlotMarkerTracking(int32_t mode, int32_t slot) {
  sTrackState& st = State();
  sMeasInstance* i = FindMeasurementInstance(kSlotOwner, slot, nullptr);
  sMeasInstance* partner = i != nullptr && i->params != nullptr ? i->params->partner : nullptr;
  const uint32_t word = mode == 1 ? kTrackMarkersFollow
                        : mode == 3 ? (kTrackMarkersFollow | kTrackMarkersPost)
                                    : 0u;
  if (i != nullptr) i->markerTracking = word;
  // Both halves of a pair get the word, since the evaluation reads it from whichever half it is
  // handed.
  if (partner != nullptr && partner != i) partner->markerTracking = word;
  if (word != 0) {
    st.tracked = true;
    st.sourceA = i != nullptr ? i->source : -1;
    st.sourceB = partner != nullptr ? partner->source : st.sourceA;
    return;
  }
  const bool wasTracked = st.tracked;
  st.tracked = false;
  st.moved = false;
  // Switching off when nothing was tracked must not touch the markers, which may be in use
  // otherwise.
  if (!wasTracked) return;
  const int32_t a = st.sourceA, b = st.sourceB;
  // A source shown in either context gets the "no value" status, one shown in neither gets "source
  // off". A and B are judged separately.
  const bool shownA = MeasurementMarkersShownIn(a, 0) || MeasurementMarkersShownIn(a, 1),
             shownB = MeasurementMarkersShownIn(b, 0) || MeasurementMarkersShownIn(b, 1);
  // The measurement the markers followed is gone (its slot deleted or replaced, or tracking
  // switched off): every marker object and cursor leaves the place it had.
  ResetMarkersAndReadouts(shownA ? kCursorStatusNoValue : kCursorStatusSourceOff,
                          shownB ? kCursorStatusNoValue : kCursorStatusSourceOff);
}

bool MarkersTrackMeasurement() { return State().tracked; }

bool SlotMarkersFollow(int32_t slot) {
  const sMeasInstance* i = FindMeasurementInstance(kSlotOwner, slot, nullptr);
  // Reads the slot instance's own word, not the shared state, which does not record the slot.
  return i != nullptr && (i->markerTracking & kTrackMarkersFollow) != 0;
}

void ResetTrackedReadouts() {
  sTrackState& st = State();
  // Runs once after each move: "moved" is cleared at the end, so repeated calls do nothing until a
  // tracked evaluation sets it again. Tracking itself stays on.
  if (!st.moved) return;
  const int32_t a = st.sourceA, b = st.sourceB;
  const bool shownA = MeasurementMarkersShownIn(a, 0) || MeasurementMarkersShownIn(a, 1),
             shownB = MeasurementMarkersShownIn(b, 0) || MeasurementMarkersShownIn(b, 1);
  ResetMarkersAndReadouts(shownA ? kCursorStatusNoValue : kCursorStatusSourceOff,
                          shownB ? kCursorStatusNoValue : kCursorStatusSourceOff);
  st.moved = false;
}

// Reads the times and levels the measurement left in g_MarkerRequest, so it has to run before
// another measurement replaces them. Does nothing while tracking is off.
void TrackMeasurementWithMarkers(const sMeasInstance* instance) {
  sTrackState& st = State();
  if (!st.tracked || instance == nullptr) return;
  const sMeasInstance* partner =
      instance->params != nullptr && instance->params->partner != nullptr ? instance->params->partner
                                                                           : instance;
  const int32_t mode = GetMeasDef(instance->type).sourceMode;
  int32_t a = MarkerSource(instance->source), ca = instance->context;
  int32_t b = MarkerSource(partner->source), cb = partner->context;
  // Whichever half is evaluated, A normally ends up on the first half's source. With halves on
  // sources 0 and 1, the first half starts as A = 0, B = 1 and stays; the second starts as A = 1,
  // B = 0 and is swapped. Type 162 swaps in both halves, type 163 in neither.
  const bool own = (mode == kMeasSourcePairFirst && instance->type != kPairSwapType) ||
                   (mode == kMeasSourcePairSecond && instance->type == kPairKeepType);
  const bool pair = mode == kMeasSourcePairFirst || mode == kMeasSourcePairSecond;
  if (pair && !own) {
    std::swap(a, b);
    std::swap(ca, cb);
  }
  // A measurement that is not a pair puts both markers on its own source, whatever partner it may
  // have.
  if (!pair) {
    b = a;
    cb = ca;
  }
  // Stored anew on each evaluation, so a later reset judges the sources the markers were really
  // placed on.
  st.sourceA = a;
  st.sourceB = b;
  const sMarkerRequest& r = g_MarkerRequest;
  const int32_t post = (instance->markerTracking & kTrackMarkersPost) ? 1 : 0;
  // Both sources must be shown. If one is not, both markers of each kind are hidden, as a
  // difference needs the two.
  const bool shown = MeasurementMarkersShownIn(a, ca) && MeasurementMarkersShownIn(b, cb);
  if ((r.request & kMarkerTimesValid) && shown) {
    SetTimeMarkers(a, ca, b, cb, kMoveTimeA | kMoveTimeB | kMoveLevelA | kMoveLevelB, post, 1,
                   r.xStatus, r.time1, r.time2);
  } else {
    MoveTime(ca, 0, kMarkerPixelHidden, a);
    MoveTime(cb, 1, kMarkerPixelHidden, b);
    // The emptied readouts use the same type shift as posted values would, and include the
    // difference and the reciprocal, so no figure of an earlier result stays beside hidden
    // markers.
    if (post) {
      const int32_t shift = r.xStatus != 0 ? kCursorTypeStatusShift : 0;
      PostEmpty(a, a, kCursorTypeX + shift, kReadoutCursorXA);
      PostEmpty(b, b, kCursorTypeX + shift, kReadoutCursorXB);
      PostEmpty(a, b, kCursorTypeDX + shift, kReadoutCursorDX);
      PostEmpty(a, b, kCursorTypeInverseDX + shift, kReadoutCursorInverseDX);
    }
  }
  // Levels are decided apart from times: a measurement that supplies only times still hides the
  // level markers.
  if ((r.request & kMarkerLevelsValid) && shown) {
    const int32_t levelMode = r.yStatus != 0 ? 1 : 0;
    SetLevelMarkers(a, ca, b, cb, kMoveTimeA | kMoveTimeB | kMoveLevelA | kMoveLevelB, post, 1,
                    levelMode, r.level1, r.level2);
  } else {
    MoveLevel(ca, 0, kMarkerPixelHidden, a);
    MoveLevel(cb, 1, kMarkerPixelHidden, b);
    if (post) {
      const int32_t shift = r.yStatus != 0 ? kCursorTypeStatusShift : 0;
      PostEmpty(a, a, kCursorTypeY + shift, kReadoutCursorYA);
      PostEmpty(b, b, kCursorTypeY + shift, kReadoutCursorYB);
      PostEmpty(a, b, kCursorTypeDY + shift, kReadoutCursorDY);
    }
  }
  // Set even when the markers were only hidden, so that ResetTrackedReadouts also runs after such
  // an evaluation.
  st.moved = true;
}
