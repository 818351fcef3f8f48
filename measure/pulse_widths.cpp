/*
 * Measures the width of positive and negative pulses and the duty cycle, for one pulse or for the
 * pulses of a whole record. Pulse takes the distance between two middle crossings of opposite
 * slope; EyePulse does the same where the edges of an eye overlap. In jitter mode EveryPulse and
 * ComputeDutyCycle step through the active edge list, rewriting the instance's edge settings for
 * each step and putting them back after the walk. DutyOf runs the period routine first, since it
 * needs the cycle that routine leaves in g_MeasPassState. Thresholds, first-edge slope and edge
 * list must be in place before a call.
 */
#include "measure/pulse_widths.h"

#include <algorithm>

#include "measure/crossing_times.h"
#include "measure/db_profiles.h"
#include "measure/edge_ask.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/jitter_frame.h"
#include "measure/marker_request.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/period_edges.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kPulseWidthsDatabaseKind = 7;

// Ties a signal to its scales. Positions are in samples and levels in codes; a database level is a
// row, and the middle row stands for code 0, so with 200 rows row 150 is code 50.
struct sPulseSource {
  cScopeSignal* s = nullptr;
  int32_t id = 0, kind = 0, rows = 0;
  double Time(double position) const {
    return position * s->GetSampleInterval(kContextCurrent) + s->GetSampleOrigin(kContextCurrent);
  }
  double Level(double y) const {
    const double code = kind == kPulseWidthsDatabaseKind ? y - rows / 2 : y;
    return code * s->GetVerticalIncrement(kContextCurrent) + s->GetVerticalOffset(kContextCurrent);
  }
};

bool PulseWidthsOpen(int32_t id, sPulseSource& p) {
  p.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (p.s == nullptr) return false;
  p.id = id;
  p.kind = p.s->GetKind(kContextCurrent);
  p.rows = DatabaseViewOf(p.s).rows;
  return true;
}

struct sCrossing {
  int32_t status = 0;
  double position = 0.0, level = 0.0;
};

// The crossing of `level` on edge `number` of `slope`: the stored position on a database, the
// refined time on a record.
sCrossing Crossing(const sPulseSource& p, uint32_t number, int32_t level, int32_t slope,
                   double timeKey, bool fromReference, bool refine = false) {
  sCrossing c;
  // RawCrossingPosition gives only a status and a position, so the level reported with them is the
  // threshold that was crossed.
  if (p.kind == kPulseWidthsDatabaseKind) {
    RawCrossingPosition(p.id, number, level, slope, timeKey, fromReference, &c.status, &c.position);
    c.level = level == kLevelLower    ? g_MeasPassState.lowerLevel
              : level == kLevelMiddle ? g_MeasPassState.middleLevel
                                      : g_MeasPassState.upperLevel;
    return c;
  }
  FindCrossing(p.id, 0, 0, number, level, slope, timeKey, fromReference, 0, refine, &c.status,
               &c.position, &c.level, nullptr);
  return c;
}

int32_t PulseWidthsFail(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

int32_t PulseWidthsOtherSlope(int32_t slope) {
  return slope == kSlopeRising ? kSlopeFalling : kSlopeRising;
}

// One pulse: `lead` is the slope of the edge it starts with.
int32_t Pulse(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t lead,
              bool digital) {
  sPulseSource p;
  if (!PulseWidthsOpen(in.source, p)) return PulseWidthsFail(status, kMeasNoData);
  const sEdgeAsk ask = EdgeAskOf(in);
  if (!ask.given) return PulseWidthsFail(status, kMeasNoData);
  const sMeasPassState& ps = g_MeasPassState;
  // Edges are numbered per slope. In a record starting rise, fall, rise, positive pulse 1 runs
  // from rising 1 to falling 1 and negative pulse 1 from falling 1 to rising 2. In one starting
  // with a fall, they run from rising 1 to falling 2 and from falling 1 to rising 1. An unknown
  // first slope counts as rising.
  const int32_t c = ask.fromReference ? ps.refEdgeSlope : ps.firstEdgeSlope;
  // The edge that closes the pulse follows the leading edge of the same number, unless the
  // record starts with the closing slope.
  const uint32_t after =
      lead == kSlopeRising ? (c == kSlopeFalling ? 1 : 0) : (c != kSlopeFalling ? 1 : 0);
  double key = ask.timeKey;
  uint32_t n = ask.number;
  int32_t anchor = 0;
  // The owner is cast without a check, so it must be the sMeasInstance behind the kernel instance,
  // as KernelOf sets it.
  const bool refine =
      !digital && UseCrossingRefinement(static_cast<const sMeasInstance*>(in.owner));
  if (lead == kSlopeRising && ask.slope == kSlopeFalling && key != kNoTimeKey) {
    // A falling edge at the key anchors the pulse that ends with it.
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(kSlopeFalling, key, &index, &slope);
    if (e == nullptr) return PulseWidthsFail(status, kNoEdgeStatus);
    anchor = e->status;
    // The key belongs to the falling edge, so it is cleared and the leading rising edge is looked
    // up by number instead.
    key = kNoTimeKey;
    n = c != kSlopeFalling ? e->number + 1 : e->number;
    if (anchor >= 4) return PulseWidthsFail(status, anchor);
  }
  sCrossing a = Crossing(p, n, kLevelMiddle, lead, key, ask.fromReference, refine);
  uint32_t m = n + after;
  // With a key the leading edge was found by time, not by n, so the closing edge's number has to
  // come from the edge at that time.
  if (key != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(lead, key, &index, &slope);
    if (e == nullptr) return PulseWidthsFail(status, kNoEdgeStatus);
    m = e->number + after;
    a.status = e->status;
  }
  const int32_t close = PulseWidthsOtherSlope(lead);
  sCrossing b = Crossing(p, m, kLevelMiddle, close, kNoTimeKey, ask.fromReference);
  if (a.status >= 4) return PulseWidthsFail(status, a.status);
  if (b.status >= 4) return PulseWidthsFail(status, b.status);
  // The closing edge is the first of its slope after the leading edge: where the slope the record
  // starts with was misjudged, the numbering puts it one edge away, and a width would span a
  // cycle and a half (or end before it starts).
  if (b.position <= a.position) {
    const sCrossing later = Crossing(p, m + 1, kLevelMiddle, close, kNoTimeKey, ask.fromReference);
    if (later.status >= 4) return PulseWidthsFail(status, later.status);
    b = later;
  } else if (m > 1) {
    // Example: a lead at 100 with closing edges at 150 and 250. If m names the one at 250, the
    // earlier one still lies after the lead and wins, giving 50 samples instead of 150. A failed
    // earlier crossing is ignored and b stands.
    const sCrossing earlier =
        Crossing(p, m - 1, kLevelMiddle, close, kNoTimeKey, ask.fromReference);
    if (earlier.status < 4 && earlier.position > a.position) b = earlier;
  }
  // The difference is in samples. A short pulse still gets its value and only the status tells;
  // with a refined leading crossing the short-pulse limit does not apply.
  const double d = b.position - a.position;
  if (d < kShortPulseSamples && (digital || !refine))
    *status = !digital && b.position == a.position ? kMeasUncertain : kMeasBelowScreen;
  else
    *status = a.status > 0 || b.status > 0 || anchor > 0 ? kMeasUncertain : kMeasValid;
  *value = d * p.s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) {
    const double level = digital && p.kind != kPulseWidthsDatabaseKind ? b.level : p.Level(b.level);
    MarkBoth(p.Time(a.position), p.Time(b.position), level, level);
  }
  return 0;
}

// The width on a database with an eye: the edges of a pulse overlap their neighbours in the eye,
// so the closing edge is taken after the one that crosses the leading edge.
int32_t EyePulse(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t lead) {
  sPulseSource p;
  if (!PulseWidthsOpen(in.source, p)) return PulseWidthsFail(status, kMeasNoData);
  const sEdgeAsk ask = EdgeAskOf(in);
  const int32_t close = PulseWidthsOtherSlope(lead);
  // This is the threshold the leading edge reaches last: upper for a rise, lower for a fall. Both
  // edges are compared there to decide which closing edge follows.
  const int32_t outer = lead == kSlopeRising ? kLevelUpper : kLevelLower;
  const uint32_t n = ask.number;
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  const sCrossing u1 = Crossing(p, n, outer, lead, ask.timeKey, ask.fromReference);
  if (u1.status >= 4) return PulseWidthsFail(status, u1.status);
  // One number higher than Pulse would take, which passes over the closing edge that overlaps the
  // leading one: in a record starting with the leading slope, pulse 1 tries closing edge 2.
  uint32_t b = n + 1 + (first == close ? 1 : 0);
  int32_t keyStatus = 0;
  if (ask.timeKey != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(lead, ask.timeKey, &index, &slope);
    if (e == nullptr) return PulseWidthsFail(status, kNoEdgeStatus);
    b = e->number + 1 + (first == close ? 1 : 0);
    keyStatus = e->status;
    if (keyStatus >= 4) return PulseWidthsFail(status, keyStatus);
  }
  const sCrossing u2 = Crossing(p, b, outer, close, kNoTimeKey, ask.fromReference);
  if (u2.status >= 4) return PulseWidthsFail(status, u2.status);
  const sCrossing t1 = Crossing(p, n, kLevelMiddle, lead, ask.timeKey, ask.fromReference);
  // If edge b crosses the outer level before the leading edge does, it still belongs to the
  // overlap and the next one closes the pulse: u1 = 120 and u2 = 110 with b = 2 select edge 3.
  const uint32_t closing = u1.position > u2.position ? b + 1 : b;
  const sCrossing t2 = Crossing(p, closing, kLevelMiddle, close, kNoTimeKey, ask.fromReference);
  if (t1.status >= 4) return PulseWidthsFail(status, t1.status);
  if (t2.status >= 4) return PulseWidthsFail(status, t2.status);
  const double d = t2.position - t1.position;
  if (d < kShortPulseSamples)
    *status = kMeasBelowScreen;
  else
    *status = t1.status > 0 || t2.status > 0 || keyStatus > 0 ? kMeasUncertain : kMeasValid;
  *value = d * p.s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) {
    const double level = p.Level(t2.level);
    MarkBoth(p.Time(t1.position), p.Time(t2.position), level, level);
  }
  return 0;
}

bool EyeDatabase(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  return s != nullptr && s->GetKind(kContextCurrent) == kPulseWidthsDatabaseKind && EyeType() != 0;
}

}  // namespace

int32_t PositiveWidthOfPulse(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeRising);
  return Pulse(in, status, value, kSlopeRising, false);
}

int32_t NegativeWidthOfPulse(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeFalling);
  return Pulse(in, status, value, kSlopeFalling, false);
}

// Away from an eye database this differs from the analog width in the digital flag: no crossing
// refinement, and a short pulse is flagged whatever the settings.
int32_t DigitalPositiveWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeRising);
  return Pulse(in, status, value, kSlopeRising, true);
}

int32_t DigitalNegativeWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeFalling);
  return Pulse(in, status, value, kSlopeFalling, true);
}

// Goes to the eye routine without testing the source kind or eye type, so that choice lies with
// the caller.
int32_t DatabasePositiveWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                              int32_t) {
  return EyePulse(in, status, value, kSlopeRising);
}

int32_t DatabaseNegativeWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                              int32_t) {
  return EyePulse(in, status, value, kSlopeFalling);
}

namespace {

// The edge settings are not copied here; they stay in the instance's parameters, reached through
// owner.
sMeasKernelInstance KernelOf(sMeasInstance* i) {
  sMeasKernelInstance in;
  in.source = i->source;
  in.markersLinked = i->markerLink;
  in.owner = i;
  return in;
}

// Every pulse that starts with `lead` in the full-record edge list.
int32_t EveryPulse(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                   int32_t lead) {
  if (i->params == nullptr) return PulseWidthsFail(status, kMeasStatusFailed);
  sMeasParams& p = *i->params;
  // The whole record is copied because the walk changes the time key, the reference flag and the
  // edge number. With the key cleared, edges are chosen by number alone.
  const sMeasParams saved = p;
  p.time = kNoTimeKey;
  SetFromReference(p, false);
  const sEdgeList* list = ActiveEdgeList();
  const cScopeSignal* s = MeasSignal(i->source);
  if (list == nullptr || s == nullptr) return PulseWidthsFail(status, kNoEdgeStatus);
  const bool rising = lead == kSlopeRising;
  const sEdgeCrossings* leads = rising ? list->rising : list->falling;
  const sEdgeCrossings* closes = rising ? list->falling : list->rising;
  const int32_t leadCount = rising ? list->risingCount : list->fallingCount;
  const int32_t closeCount = rising ? list->fallingCount : list->risingCount;
  // The closing edge of pulse k: the same number, or the next when the record starts with it.
  const int32_t offset = g_MeasPassState.firstEdgeSlope != lead ? 1 : 0;
  const sMeasKernelInstance in = KernelOf(i);
  // Measures pulse k, counted from 1. Setting edgeNumber is enough, since Pulse reads the settings
  // afresh through the owner. List indexes are one lower than edge numbers: with offset 1, pulse 1
  // ends at closes[1], which is closing edge 2.
  auto step = [&](uint32_t k, sEdgeWalkStep* out) {
    p.edgeNumber = static_cast<int32_t>(k);
    const int32_t c = offset + static_cast<int32_t>(k) - 1;
    int32_t st = kNoEdgeStatus;
    double v = 0.0;
    Pulse(in, &st, &v, lead, false);
    if (st == kMeasStatusEdgeUnusable) return false;
    out->status = st;
    out->value = st >= kMeasStatusFailed ? 0.0 : v;
    out->centre = PositionTime(s, (leads[k - 1].middlePos + closes[c].middlePos) / 2.0);
    out->span = 2.0 * out->value;
    out->position = static_cast<int32_t>(leads[k - 1].middlePos);
    out->lastPosition = static_cast<int32_t>(closes[c].middlePos);
    out->onScreen =
        EdgeOnScreen(i->source, lead, k, PulseWidthsOtherSlope(lead), static_cast<uint32_t>(c + 1));
    return true;
  };
  // Keeps closes[c] inside the list: 5 leading and 5 closing edges with offset 1 give 4 pulses.
  // Without closing edges the difference is -1, which the clamp keeps from becoming a huge
  // unsigned count.
  const int32_t pulses = std::max(0, std::min(leadCount, closeCount - offset));
  const sEdgeWalkResult r = WalkEdgesWith(i, newData, 1, static_cast<uint32_t>(pulses), step);
  p = saved;
  FinishWalk(i, r, status, value);
  return 0;
}

int32_t DutyOf(sMeasInstance* i, int32_t* status, double* value, uint32_t newData, bool digital) {
  if (i->params == nullptr) return PulseWidthsFail(status, kMeasStatusFailed);
  sMeasParams& p = *i->params;
  int32_t periodStatus = kMeasStatusFailed;
  double period = 0.0;
  if (digital)
    DigitalPeriodOfCycle(i, &periodStatus, &period, newData);
  else
    PeriodOfCycle(i, &periodStatus, &period, newData);
  const sMeasPassState& ps = g_MeasPassState;
  const int32_t ref = FromReference(p) ? ps.refEdgeSlope : ps.firstEdgeSlope;
  const int32_t saved = p.edgeNumber;
  int32_t w = p.edgeNumber;
  // A number counted over both slopes becomes the first rising edge at or after that edge.
  // Starting with a rise, edges 1, 2, 3, 4 give rising 1, 2, 2, 3; starting with a fall they give
  // 1, 1, 2, 2.
  if (digital || p.edgeDirection == kSlopeBoth)
    w = p.edgeNumber / 2 + (ref == kSlopeFalling && p.edgeNumber % 2 == 0 ? 0 : 1);
  p.edgeNumber = w;
  int32_t widthStatus = kNoEdgeStatus;
  double width = 0.0;
  // The duty cycle is the share of the high part, so the width starts with a rise whichever slope
  // bounds the period.
  Pulse(KernelOf(i), &widthStatus, &width, kSlopeRising, digital);
  p.edgeNumber = saved;
  g_LastMeasValue = width;
  g_LastMeasStatus = widthStatus;
  // The period routine leaves its result in the pass state, and that decides here, not the local
  // copies.
  if (ps.periodStatus >= 4) return PulseWidthsFail(status, ps.periodStatus);
  if (widthStatus >= 4) return PulseWidthsFail(status, widthStatus);
  // Guards the division below; a 2 ms width in an 8 ms period gives 25 percent.
  if (ps.periodValue == 0.0) return PulseWidthsFail(status, kMeasStatusFailed);
  *status = ps.periodStatus > 0 || widthStatus > 0 ? kMeasUncertain : kMeasValid;
  *value = width / ps.periodValue * 100.0;
  if (i->markerLink) {
    const cScopeSignal* s = MeasSignal(i->source);
    MarkBoth(PositionTime(s, ps.periodStart), PositionTime(s, ps.periodEnd), ps.periodLevel[0],
             ps.periodLevel[1]);
  }
  return 0;
}

}  // namespace

int32_t ComputePositiveWidth(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return PositiveWidthOfPulse(KernelOf(i), status, value, 0);
  return EveryPulse(i, status, value, newData, kSlopeRising);
}

int32_t ComputeNegativeWidth(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return NegativeWidthOfPulse(KernelOf(i), status, value, 0);
  return EveryPulse(i, status, value, newData, kSlopeFalling);
}

int32_t DutyCycleOfCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DutyOf(i, status, value, newData, false);
}

int32_t DigitalDutyCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DutyOf(i, status, value, newData, true);
}

int32_t ComputeDutyCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  // Missing parameters also take the single-cycle path, where DutyOf reports the failure.
  if (!InJitterMode(i) || i->params == nullptr) return DutyCycleOfCycle(i, status, value, newData);
  sMeasParams& p = *i->params;
  const sMeasParams saved = p;
  p.time = kNoTimeKey;
  SetFromReference(p, false);
  const int32_t slope =
      p.edgeDirection == kSlopeBoth ? g_MeasPassState.firstEdgeSlope : p.edgeDirection;
  // With both directions left in place, DutyOf would read u as a count over both slopes; fixing
  // one slope keeps u in step with the edges array.
  p.edgeDirection = slope;
  const sEdgeList* list = ActiveEdgeList();
  const cScopeSignal* s = MeasSignal(i->source);
  const sEdgeCrossings* edges = nullptr;
  int32_t count = 0;
  if (list != nullptr && (slope == kSlopeRising || slope == kSlopeFalling)) {
    edges = slope == kSlopeRising ? list->rising : list->falling;
    count = slope == kSlopeRising ? list->risingCount : list->fallingCount;
  }
  auto step = [&](uint32_t u, sEdgeWalkStep* out) {
    p.edgeNumber = static_cast<int32_t>(u);
    int32_t st = kNoEdgeStatus;
    double v = 0.0;
    DutyCycleOfCycle(i, &st, &v, newData);
    if (st == kMeasStatusEdgeUnusable) return false;
    out->status = st;
    out->value = st >= kMeasStatusFailed ? 0.0 : v;
    // Cycle u runs from edge u to edge u + 1 of one slope, held at indexes u - 1 and u.
    const double a = edges[u - 1].middlePos, b = edges[u].middlePos;
    out->centre = PositionTime(s, (a + b) / 2.0);
    out->span = 2.0 * (PositionTime(s, b) - PositionTime(s, a));
    out->position = static_cast<int32_t>(a);
    out->lastPosition = static_cast<int32_t>(b);
    out->onScreen = EdgeOnScreen(i->source, slope, u, slope, u + 1);
    return true;
  };
  // Five edges enclose four cycles. The test keeps an empty list from wrapping round as unsigned,
  // and gives an empty walk when edges is null.
  const uint32_t last = count > 1 ? static_cast<uint32_t>(count - 1) : 0u;
  const sEdgeWalkResult r = WalkEdgesWith(i, newData, 1, last, step);
  p = saved;
  FinishWalk(i, r, status, value);
  return 0;
}
