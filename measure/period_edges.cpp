/*
 * Measures the time between two middle-level crossings, its reciprocal, the time of one selected
 * edge and the level at a given time. Periods go through one shared body that leaves the cycle's
 * ends, level, value and status in g_MeasPassState; the frequency and the cycle lookup read them
 * back from there. In jitter mode the same single-cycle code is run over successive edges by
 * temporarily rewriting the instance's parameters, which are restored before the walk is finished.
 */
#include "measure/period_edges.h"

#include <cmath>

#include "core/user_messages.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/meas_result_fields.h"
#include "measure/measurement_settings.h"
#include "measure/settings_echo.h"
#include "measure/statistic_kernels.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {

// Each cycle of a walk reports a span of twice its period.
constexpr double kPeriodSpanFactor = 2.0;
constexpr int32_t kNoEyePeriod = 30;

// Bracketing statuses of V time.
constexpr int32_t kBracketBeforeWindow = 2;
constexpr int32_t kBracketAfterWindow = 7;

enum class eCycleValue { kPeriod, kFrequency };

// The status goes to the pass state too, so that a frequency computed from it cannot reuse the
// period of an earlier pass.
void FailPeriod(int32_t* status, int32_t st) {
  *status = st;
  g_MeasPassState.periodStatus = st;
}

// The shared body of the analog and the digital period.
int32_t CycleOf(sMeasInstance* i, int32_t* status, double* value, uint32_t newData, bool digital) {
  // Cleared first, so the early returns below leave no point from an earlier measurement marked as
  // ready.
  g_MarkerBlockPoint.ready = 0;
  if (i->params == nullptr) {
    FailPeriod(status, kMeasStatusFailed);
    return 0;
  }
  const sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  if (!digital && s != nullptr && s->GetKind(kContextCurrent) == kDatabaseSourceKind &&
      g_MeasurementSettings.mode61 != 0) {
    FailPeriod(status, kNoEyePeriod);  // the eye period of a database is not available
    return 0;
  }
  const bool refine = !digital && UseCrossingRefinement(i);
  const int32_t slope = digital ? kSlopeBoth : p.edgeDirection;
  const bool fromReference = FromReference(p);
  double t1 = 0.0, y1 = 0.0;
  int32_t s1 = InstanceCrossing(i, newData, p.edgeNumber, kLevelMiddle, slope, p.time,
                                fromReference, refine, &t1, &y1);
  if (s1 >= kMeasStatusFailed) {
    FailPeriod(status, s1);
    return 0;
  }
  int32_t number = 0, slope2 = slope;
  if (p.time == kNoTimeKey) {
    // Edges counted over both slopes alternate, so the same slope returns two further on: edge 3
    // pairs with edge 5. With one slope the next number is already a full cycle away.
    number = p.edgeNumber + (digital ? kDigitalPeriodStep : slope == kSlopeBoth ? 2 : 1);
  } else {
    int32_t index = 0, found = kSlopeNone;
    const sEdgeEntry* e = FindEdgeByTime(digital ? kSlopeBoth : slope, p.time, &index, &found);
    if (e == nullptr) {
      *status = kMeasStatusNoEdge;
      return 0;
    }
    // The found edge's number counts its own slope only, so the next one is +1 and must be looked
    // up with that slope. That second lookup goes by number, without the time key.
    number = static_cast<int32_t>(e->number) + 1;
    slope2 = found;
    s1 = e->status;
  }
  double t2 = 0.0, y2 = 0.0;
  const int32_t s2 = InstanceCrossing(i, newData, number, kLevelMiddle, slope2, kNoTimeKey,
                                      fromReference, refine, &t2, &y2);
  g_SettingsEcho.slope = ResolvedSlope(static_cast<uint32_t>(number), slope2);
  if (s2 >= kMeasStatusFailed) {
    FailPeriod(status, s2);
    return 0;
  }
  // Coinciding crossings would give a zero period and an infinite frequency.
  if (t2 == t1) {
    FailPeriod(status, kMeasStatusFailed);
    return 0;
  }
  const double d = t2 - t1;
  // `d` is still in sample positions here. A very short cycle is flagged unless refined crossings
  // were used, which digital sources do not get.
  if (d < kShortestCycle && (digital || !refine))
    *status = kResolutionLimited;
  else
    *status = s2 >= 1 ? s2 : s1;
  *value = d * (s != nullptr ? s->GetSampleInterval(kContextCurrent) : 0.0);
  // The ends are stored as sample positions, not times; readers convert them with PositionTime.
  // Both ends carry the level of the second crossing, which keeps the markers horizontal.
  sMeasPassState& ps = g_MeasPassState;
  const double level = RawLevel(s, y2, true);
  ps.periodStart = t1;
  ps.periodEnd = t2;
  ps.periodLevel[0] = ps.periodLevel[1] = static_cast<float>(level);
  ps.periodValue = *value;
  ps.periodStatus = *status;
  if (WantsMarkers(i)) SetMarkerPair(PositionTime(s, t1), PositionTime(s, t2), level, level);
  // The point: the first crossing again.
  double tp = 0.0, yp = 0.0;
  // A failure here only leaves the point not ready; the period already stored stands.
  if (InstanceCrossing(i, newData, p.edgeNumber, kLevelMiddle, slope, p.time, fromReference, refine,
                       &tp, &yp) >= kMeasStatusFailed)
    return 0;
  g_MarkerBlockPoint.time = PositionTime(s, tp);
  g_MarkerBlockPoint.level = static_cast<float>(RawLevel(s, yp, true));
  g_MarkerBlockPoint.ready = 1;
  return 0;
}

// Calls the single-cycle functions rather than ComputePeriod or ComputeFrequency, which would
// enter the walk again in jitter mode.
int32_t OneValue(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                 eCycleValue kind) {
  if (kind == eCycleValue::kPeriod) return PeriodOfCycle(i, status, value, newData);
  return FrequencyOfCycle(i, status, value, newData);
}

// Every cycle between successive edges of one slope; the first cycle on screen is the result.
int32_t EveryCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                   eCycleValue kind) {
  if (i->params == nullptr) {
    FailPeriod(status, kMeasStatusFailed);
    return 0;
  }
  // A reference to the instance's own parameters: the walk edits them in place, so the changed
  // fields must be put back from `saved` on the way out.
  sMeasParams& p = *i->params;
  const sMeasParams saved = p;
  // A time key or reference counting would override the plain edge number that each step sets.
  p.time = kNoTimeKey;
  SetFromReference(p, false);
  // "Both" is narrowed to the first edge's slope, because a cycle runs between neighbouring edges
  // of one slope.
  const int32_t slope =
      p.edgeDirection == kSlopeBoth ? g_MeasPassState.firstEdgeSlope : p.edgeDirection;
  p.edgeDirection = slope;
  const cScopeSignal* s = MeasSignal(i->source);
  const sEdgeList* list = ActiveEdgeList();
  int32_t count = 0;
  const sEdgeCrossings* edges = nullptr;
  if (list != nullptr && slope == kSlopeRising) {
    count = list->risingCount;
    edges = list->rising;
  } else if (list != nullptr && slope == kSlopeFalling) {
    count = list->fallingCount;
    edges = list->falling;
  }
  // `u` starts at 1, so edges[u - 1] and edges[u] are the two ends of cycle u. False means the
  // edge was unusable and `out` was not filled.
  auto step = [&](uint32_t u, sEdgeWalkStep* out) {
    p.edgeNumber = static_cast<int32_t>(u);
    int32_t st = kMeasStatusNoEdge;
    double v = 0.0;
    OneValue(i, &st, &v, newData, kind);
    if (st == kMeasStatusEdgeUnusable) return false;
    out->status = st;
    out->value = st >= kMeasStatusFailed ? 0.0 : v;
    out->centre = PositionTime(s, (edges[u - 1].middlePos + edges[u].middlePos) / 2.0);
    // Both kinds describe the same width: a period of 1 ms and a frequency of 1 kHz each give 2
    // ms. A zero frequency, as after a failed step, gives 0 instead of a division by zero.
    out->span = kind == eCycleValue::kPeriod
                    ? kPeriodSpanFactor * out->value
                    : (out->value != 0.0 ? kPeriodSpanFactor / out->value : 0.0);
    out->position = static_cast<int32_t>(edges[u - 1].middlePos);
    out->lastPosition = static_cast<int32_t>(edges[u].middlePos);
    out->onScreen = EdgeOnScreen(i->source, slope, u, slope, u + 1);
    return true;
  };
  // Five edges make four cycles, so `u` stops at 4 and edges[u] stays inside the list. With fewer
  // than two edges the range is 1 to 0.
  const uint32_t last = count > 1 ? static_cast<uint32_t>(count - 1) : 0u;
  const sEdgeWalkResult r = WalkEdgesWith(i, newData, 1, last, step);
  p.edgeNumber = saved.edgeNumber;
  p.edgeDirection = saved.edgeDirection;
  p.time = saved.time;
  SetFromReference(p, FromReference(saved));
  FinishWalk(i, r, status, value);
  return 0;
}

}  // namespace

int32_t PeriodOfCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return CycleOf(i, status, value, newData, false);
}

int32_t DigitalPeriodOfCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return CycleOf(i, status, value, newData, true);
}

int32_t FrequencyOfCycle(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  const sMeasPassState& ps = g_MeasPassState;
  // With parameters the period is measured afresh; without them the one already in the pass state
  // is used.
  if (i->params != nullptr) {
    int32_t st = kMeasStatusFailed;
    double period = 0.0;
    if (IsDigitalSource(MeasSignal(i->source)))
      DigitalPeriodOfCycle(i, &st, &period, newData);
    else
      PeriodOfCycle(i, &st, &period, newData);
    if (st >= kMeasStatusFailed) {
      *status = st;
      return 0;
    }
  }
  *status = ps.periodStatus;
  if (*status >= kMeasStatusFailed) return 0;
  // Guards the reciprocal against a zero, infinite or NaN period.
  if (ps.periodValue == 0.0 || !std::isfinite(ps.periodValue)) {
    *status = kMeasStatusFailed;
    return 0;
  }
  *value = 1.0 / ps.periodValue;
  if (WantsMarkers(i)) {
    const cScopeSignal* s = MeasSignal(i->source);
    SetMarkerPair(PositionTime(s, ps.periodStart), PositionTime(s, ps.periodEnd), ps.periodLevel[0],
                  ps.periodLevel[1]);
  }
  return 0;
}

// Outside jitter mode one cycle is measured; in it, the whole series.
int32_t ComputePeriod(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return PeriodOfCycle(i, status, value, newData);
  return EveryCycle(i, status, value, newData, eCycleValue::kPeriod);
}

int32_t ComputeFrequency(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return FrequencyOfCycle(i, status, value, newData);
  return EveryCycle(i, status, value, newData, eCycleValue::kFrequency);
}

// Uses the level set in the parameters rather than the fixed middle level, and asks for no
// refinement. On failure the last edge time and the marker point keep their earlier contents.
int32_t TimeOfEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    ShowUserMessage(kMeasMissingRecordMessage);
    return 0;
  }
  const sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  double t = 0.0, y = 0.0;
  *status = InstanceCrossing(i, newData, p.edgeNumber, p.level, p.edgeDirection, p.time,
                             FromReference(p), false, &t, &y);
  if (*status >= kMeasStatusFailed) return 0;
  *value = PositionTime(s, t);
  g_LastEdgeTime = *value;
  const double level = RawLevel(s, y, true);
  if (WantsMarkers(i)) SetMarkerPair(*value, *value, level, level);
  g_MarkerBlockPoint = {*value, static_cast<float>(level), 1};
  return 0;
}

int32_t LevelAtTime(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    ShowUserMessage(kMeasMissingRecordMessage);
    return 0;
  }
  cScopeSignal* s = MeasSignal(i->source);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  if (ws == nullptr || ws->X().status != kWindowValid) {
    *status = kMeasStatusNoWindow;
    return 0;
  }
  const double t = AuxValue1(*i->params);
  const double low = ws->X().attribute.leftEdge, high = ws->X().attribute.rightEdge;
  if (!(t >= low && t <= high)) {  // NaN is outside too
    *status = kMeasStatusTimeOutside;
    return 0;
  }
  const int32_t last = s->GetLastIndex(kContextCurrent);
  const double interval = s->GetSampleInterval(kContextCurrent);
  if (last < 0 || !(interval > 0.0) || !std::isfinite(interval)) {
    *status = kMeasStatusNoWindow;
    return 0;
  }
  // The time as a fractional sample index: with origin 0 and an interval of 1 us, 2.5 us becomes
  // 2.5. The interval was checked above because it is the divisor.
  const double m = (t - s->GetSampleOrigin(kContextCurrent)) / interval;
  // Only samples 0 .. last are read: a time beyond the record takes the nearest end sample.
  double probe = m;
  int32_t clampedStatus = 0;
  if (m > last) {
    // The window may reach past the record, so a time can pass the edge test and still lie beyond
    // the samples; the result is then marked uncertain.
    probe = last;
    clampedStatus = kMeasUncertain;
  } else if (m < 0.0) {
    probe = 0.0;
    clampedStatus = kMeasUncertain;
  }
  // The bracketing pair around the probe: the probe's sample and the next one (the one before
  // for the last sample, so that a time on it interpolates to it).
  int32_t start = static_cast<int32_t>(probe);
  // With last = 999, a probe on 999 starts the pair at 998. A record of one sample cannot step
  // back and stays at 0.
  if (start == last && start > 0 && probe == start) --start;
  sBracket b;
  const auto* desc = static_cast<const sSignalDataDesc*>(i->params->dataDescriptor);
  // Asking for the crossing half a sample after `start` makes the search return the samples on
  // either side of it.
  const int32_t u = BracketCrossing(i->source, start + 0.5, 0, last, desc, &b);
  const sMeasCodes codes = MeasCodesOf(s);
  double raw = 0.0;
  int32_t st = kMeasUncertain;
  switch (u) {
    case 0:
      st = 0;
      // Linear interpolation back from the later sample: codes 40 at 10 and 60 at 11 with the
      // probe at 10.25 give 60 - 20 * 0.75 = 45. Equal positions would divide by zero, so the
      // earlier code is taken.
      raw = b.pAfter == b.pBefore
                ? b.cBefore
                : b.cAfter - (b.cAfter - b.cBefore) * (b.pAfter - probe) / (b.pAfter - b.pBefore);
      break;
    // With one neighbour unusable, the remaining one is taken as it is and the status stays
    // uncertain.
    case kBracketBeforeWindow: raw = b.cAfter; break;
    case kBracketAfterWindow: raw = b.cBefore; break;
    case 3:
    case 8:
    case 13: raw = codes.highestValid; break;  // clipped high
    case 4:
    case 9:
    case 14: raw = codes.lowestValid; break;  // clipped low
    default: *status = kMeasStatusNoWindow; return 0;
  }
  if (clampedStatus != 0) st = clampedStatus;
  *status = st;
  *value = s->RawToY(raw, kContextCurrent);
  // The marker stands at the requested time, even when the level came from the nearest end sample.
  if (WantsMarkers(i)) SetMarkerPair(t, t, *value, *value);
  return 0;
}

// Runs the period measurement for its side effects, so markers and pass state change too. After a
// failure the start and end may belong to an earlier cycle, so status must be tested first.
sOneCycle FindPeriodCycle(const sMeasKernelInstance& in) {
  sOneCycle c;
  auto* owner = static_cast<sMeasInstance*>(in.owner);
  if (owner == nullptr || owner->params == nullptr) {
    c.status = kMeasStatusFailed;
    return c;
  }
  double value = 0.0;
  int32_t status = kMeasStatusFailed;
  const bool digital = IsDigitalSource(MeasSignal(owner->source));
  CycleOf(owner, &status, &value, 0, digital);
  c.status = status;
  c.start = g_MeasPassState.periodStart;
  c.end = g_MeasPassState.periodEnd;
  // Same condition as the refinement in CycleOf, where a refined cycle is not flagged for being
  // short.
  c.acceptsShortCycle = !digital && UseCrossingRefinement(owner);
  return c;
}
