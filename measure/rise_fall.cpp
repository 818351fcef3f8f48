/*
 * Measures how long an edge takes between the lower and upper thresholds, as the distance of two
 * crossings in samples times the sample interval. The compute routines pick one edge or, in jitter
 * mode, a walk over the edge list. The walk runs the single-edge routine for each step by
 * rewriting the edge request in the instance's parameters, and puts the request back afterwards.
 * Results travel through status and value; the return value is 0 on every path.
 */
#include "measure/rise_fall.h"

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/settings_echo.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"

namespace {

constexpr double kWorstCaseSpanFactor = 4.0;

// One transition: the first crossing in time, then the second; a fall starts at the upper level.
int32_t TransitionOfEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                         bool rising) {
  // On the failing paths *value is not written, so a caller that reads it regardless has to
  // initialise it.
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  const sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  const int32_t slope = rising ? kSlopeRising : kSlopeFalling;
  const int32_t firstLevel = rising ? kLevelLower : kLevelUpper;
  const int32_t secondLevel = rising ? kLevelUpper : kLevelLower;
  const bool refine = UseCrossingRefinement(i);
  double t1 = 0.0, y1 = 0.0, t2 = 0.0, y2 = 0.0;
  *status = InstanceCrossing(i, newData, p.edgeNumber, firstLevel, slope, p.time, FromReference(p),
                             refine, &t1, &y1);
  if (*status >= kMeasStatusFailed) return 0;
  const int32_t s2 = InstanceCrossing(i, newData, p.edgeNumber, secondLevel, slope, p.time,
                                      FromReference(p), refine, &t2, &y2);
  if (s2 >= kMeasStatusFailed) {
    *status = s2;
    return 0;
  }
  const double d = t2 - t1;
  // Positions are in samples: crossings at 100.2 and 102.7 are 2.5 apart, below 3, so the status
  // becomes resolution-limited, yet the value is still delivered. Otherwise a nonzero status of
  // the second crossing replaces that of the first.
  if (d < kShortestTransition && !refine)
    *status = t2 == t1 ? kMeasUncertain : kResolutionLimited;
  else if (s2 >= 1)
    *status = s2;
  *value = d * (s != nullptr ? s->GetSampleInterval(kContextCurrent) : 0.0);
  if (WantsMarkers(i))
    SetMarkerPair(PositionTime(s, t1), PositionTime(s, t2), RawLevel(s, y1, false),
                  RawLevel(s, y2, false));
  g_SettingsEcho.slope = slope;
  return 0;
}

// Every edge of the list; the first one on screen is the result.
int32_t TransitionEveryEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                            bool rising) {
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  sMeasParams& p = *i->params;
  // p refers to the instance's own parameters, so the walk needs this copy to restore the request.
  // Time key and reference flag are cleared so that each step asks by edge number alone.
  const sMeasParams saved = p;
  p.time = kNoTimeKey;
  SetFromReference(p, false);
  const cScopeSignal* s = MeasSignal(i->source);
  const sEdgeList* list = ActiveEdgeList();
  const int32_t slope = rising ? kSlopeRising : kSlopeFalling;
  // Without a list the count is 0 and the range 1 to 0 is empty; the step relies on this when it
  // reads the list.
  const int32_t count = list == nullptr ? 0 : (rising ? list->risingCount : list->fallingCount);
  auto step = [&](uint32_t j, sEdgeWalkStep* out) {
    p.edgeNumber = static_cast<int32_t>(j);
    int32_t st = kMeasStatusNoEdge;
    double v = 0.0;
    TransitionOfEdge(i, &st, &v, newData, rising);
    if (st == kMeasStatusEdgeUnusable) return false;
    // Edge numbers start at 1 and the arrays at 0, so edge 1 is element 0.
    const sEdgeCrossings& e = rising ? list->rising[j - 1] : list->falling[j - 1];
    out->status = st;
    // A failed edge counts as 0, and its span below becomes 0 with it.
    out->value = st >= kMeasStatusFailed ? 0.0 : v;
    out->centre = PositionTime(s, (e.lowerPos + e.upperPos) / 2.0);
    out->span = kWorstCaseSpanFactor * out->value;
    // First and last position are in time order: a fall passes the upper level first. The casts
    // drop the fraction.
    out->position = static_cast<int32_t>(rising ? e.lowerPos : e.upperPos);
    out->lastPosition = static_cast<int32_t>(rising ? e.upperPos : e.lowerPos);
    out->onScreen = EdgeOnScreen(i->source, slope, j, 0, 0);
    return true;
  };
  const sEdgeWalkResult r = WalkEdgesWith(i, newData, 1, static_cast<uint32_t>(count), step);
  // Set here as well, because a walk without edges or with failing steps only never reaches the
  // assignment in TransitionOfEdge.
  g_SettingsEcho.slope = slope;
  // The three fields the walk changed are restored before FinishWalk is given the instance.
  p.edgeNumber = saved.edgeNumber;
  p.time = saved.time;
  SetFromReference(p, FromReference(saved));
  FinishWalk(i, r, status, value);
  return 0;
}

}  // namespace

int32_t RiseTimeOfEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return TransitionOfEdge(i, status, value, newData, true);
}

int32_t FallTimeOfEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return TransitionOfEdge(i, status, value, newData, false);
}

int32_t ComputeRiseTime(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return RiseTimeOfEdge(i, status, value, newData);
  return TransitionEveryEdge(i, status, value, newData, true);
}

int32_t ComputeFallTime(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return FallTimeOfEdge(i, status, value, newData);
  return TransitionEveryEdge(i, status, value, newData, false);
}
