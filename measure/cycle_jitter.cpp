/*
 * Measures how much a quantity changes from one cycle to the next: the period, the length of a
 * group of N cycles, the duty cycle, and the positive or negative pulse width. Each computation
 * starts with BeginJitterMeasurement, finds a first usable value as the baseline, then walks the
 * remaining edges and adds each difference to a cJitterRun. Finish or Fail on that run delivers
 * the status and value, and the functions themselves return 0. Unusable edges are skipped while
 * looking for the start; in the later walk they end the run with what it has, except for widths,
 * where just that pulse is skipped.
 */
#include "measure/cycle_jitter.h"

#include <cstdint>

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_run.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/pulse_widths.h"
#include "measure/settings_echo.h"
#include "measure/top_base.h"

namespace {

constexpr int32_t kNWord = 2;      // N, the cycles of a group
constexpr int32_t kStartWord = 3;  // S, the first cycle
constexpr double kPercent = 100.0;
constexpr double kCycleJitterSpanFactor = 2.0;

// Returns 0 so that a caller can set the status and leave in one statement; the value is not
// touched.
int32_t CycleJitterStatus(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

// The first usable edge a (status 37 skips) from `from` on, while a + 1 stays below the count of
// the slope; false with the status to report.
bool FirstUsable(sMeasInstance* i, uint32_t newData, int32_t slope, bool refine, uint32_t from,
                 int64_t count, uint32_t* a, sJitterEdge* edge, int32_t* status) {
  for (uint32_t k = from;; ++k) {
    // An accepted edge k satisfies k + 2 <= count, so two further edges exist to complete two
    // periods. With a count of 3 only edge 1 can be the start.
    if (static_cast<int64_t>(k) + 1 >= count) {
      *status = kMeasStatusNoEdge;
      return false;
    }
    *edge = JitterCrossing(i, newData, k, slope, refine);
    if (edge->status == kMeasStatusEdgeUnusable) continue;
    if (edge->status >= kMeasStatusFailed) {
      *status = edge->status;
      return false;
    }
    *a = k;
    return true;
  }
}

// The edge after a found start: 37 leaves no value (5), 4 or more is passed on, a crossing at
// the start's position gives 4.
bool NextAfterStart(sMeasInstance* i, uint32_t newData, uint32_t number, int32_t slope, bool refine,
                    const sJitterEdge& start, sJitterEdge* edge, int32_t* status) {
  *edge = JitterCrossing(i, newData, number, slope, refine);
  // The search does not move on to another start here: an unusable second edge ends the
  // measurement.
  if (edge->status == kMeasStatusEdgeUnusable) {
    *status = kMeasStatusNoEdge;
    return false;
  }
  if (edge->status >= kMeasStatusFailed) {
    *status = edge->status;
    return false;
  }
  // Two edges at one position would give a zero period, by which the duty computation divides.
  if (edge->position == start.position) {
    *status = kMeasStatusFailed;
    return false;
  }
  return true;
}

int32_t CycleJitterWhole(double position) { return static_cast<int32_t>(position); }
// Position 12.6 gives 13 here but 12 from CycleJitterWhole. Adding 0.5 before truncating rounds
// correctly for positions from zero up.
int32_t CycleJitterRounded(double position) { return static_cast<int32_t>(position + 0.5); }

// A walk step's fetch: 37 ends the walk (false, no failure), 4 or more ends the run.
bool Step(sMeasInstance* i, uint32_t newData, uint32_t number, int32_t slope, bool refine,
          sJitterEdge* edge, int32_t* failure) {
  *edge = JitterCrossing(i, newData, number, slope, refine);
  // False has two meanings, told apart by *failure: still zero means a normal end of the walk.
  // Step does not clear it, so the caller must set it to zero first.
  if (edge->status == kMeasStatusEdgeUnusable) return false;
  if (edge->status >= kMeasStatusFailed) {
    *failure = edge->status;
    return false;
  }
  return true;
}

// The positive (rising first) or negative width of pulse k through the width routines, with the
// instance's edge settings pointed at that pulse and no markers of their own.
struct sWidthPulses {
  sMeasInstance* i;
  int32_t lead;
  int32_t Width(uint32_t k, double* width) const {
    // Overwrites the instance's shared edge number, which is why CycleWidth saves the parameters
    // and puts them back on every way out.
    i->params->edgeNumber = static_cast<int32_t>(k);
    sMeasKernelInstance in;
    in.source = i->source;
    in.owner = i;
    int32_t status = kMeasStatusNoEdge;
    if (lead == kSlopeRising)
      PositiveWidthOfPulse(in, &status, width, 0);
    else
      NegativeWidthOfPulse(in, &status, width, 0);
    return status;
  }
};

int32_t CycleWidth(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                   int32_t lead) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const sEdgeList* list = ActiveEdgeList();
  if (list == nullptr) return CycleJitterStatus(status, kMeasStatusNoEdge);
  sMeasParams& p = *i->params;
  // From here on each return must restore this copy, or the instance would keep the edge number of
  // the last pulse measured.
  const sMeasParams saved = p;
  // The pulses are selected by number, so a requested time, which would select an edge by itself,
  // is cleared first.
  p.time = kNoTimeKey;
  SetFromReference(p, false);
  const bool rising = lead == kSlopeRising;
  const sEdgeCrossings* leads = rising ? list->rising : list->falling;
  const sEdgeCrossings* closes = rising ? list->falling : list->rising;
  const int64_t leadCount = rising ? list->risingCount : list->fallingCount;
  const int64_t closeCount = rising ? list->fallingCount : list->risingCount;
  // The edge closing pulse k: index k - 1 when the record starts with the leading slope, else k.
  const int64_t offset = g_MeasPassState.firstEdgeSlope == lead ? 0 : 1;
  // Both edges of pulse k must exist. With offset 1 and three closing edges, k = 2 uses index 2
  // and is accepted, while k = 3 would need index 3.
  const auto inside = [&](uint32_t k) { return k <= leadCount && k - 1 + offset < closeCount; };
  const sWidthPulses pulses{i, lead};
  const sJitterTimebase tb = JitterTimebase(i->source);
  uint32_t k = 1;
  double previous = 0.0;
  int32_t st = kMeasStatusNoEdge;
  // Finds the first pulse with a usable width as the baseline. No run exists yet, so errors go
  // straight to the status.
  for (;; ++k) {
    if (!inside(k)) {
      p = saved;
      return CycleJitterStatus(status, kMeasStatusNoEdge);
    }
    st = pulses.Width(k, &previous);
    if (st == kMeasStatusEdgeUnusable) continue;
    if (st >= kMeasStatusFailed) {
      p = saved;
      return CycleJitterStatus(status, st);
    }
    break;
  }
  cJitterRun run(i, newData);
  const double middle = JitterLevel(tb, g_MeasPassState.middleLevel);
  for (++k; inside(k); ++k) {
    double w = 0.0;
    st = pulses.Width(k, &w);
    // previous keeps the last usable width, so the next difference spans the gap left by the
    // skipped pulse.
    if (st == kMeasStatusEdgeUnusable) continue;
    if (st >= kMeasStatusFailed) {
      p = saved;
      run.Fail(st, status, value);
      return 0;
    }
    const double v = w - previous;
    previous = w;
    // The tables are indexed from 0 and pulses are counted from 1, hence k - 1.
    const double tr = leads[k - 1].middlePos;
    const double tf = closes[k - 1 + offset].middlePos;
    // The value is placed at the middle of the pulse and given a span of twice its width.
    run.Add(v, st, 1, tb.Time((tr + tf) / 2.0), kCycleJitterSpanFactor * (tf - tr) * tb.interval,
            CycleJitterWhole(tr));
    run.SetLastPosition(CycleJitterWhole(tf));
    // Only the first pulse with both edges on screen is chosen. EdgeOnScreen takes edge numbers
    // counted from 1, so the closing edge is k + offset, one more than its table index.
    if (!run.Chosen() &&
        EdgeOnScreen(i->source, lead, k, OppositeSlope(lead), static_cast<uint32_t>(k + offset)))
      run.Choose(v, st, tb.Time(tr), tb.Time(tf), middle);
  }
  // The settings are restored before Finish, so the run is closed with the instance's own
  // parameters in place.
  p = saved;
  run.Finish(status, value);
  return 0;
}

}  // namespace

int32_t ComputeCycleJitter(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const int32_t d = ResolveJitterSlope(i->params->edgeDirection);
  g_SettingsEcho.slope = d;
  // An unresolved slope counts as no edges and so falls into the status below.
  const int64_t n = IsSingleSlope(d) ? JitterEdgeCount(d) : 0;
  // One difference needs two periods, and two periods need three edges.
  if (n < 3) return CycleJitterStatus(status, kMeasStatusNoEdge);
  const bool refine = UseCrossingRefinement(i);
  const sJitterTimebase tb = JitterTimebase(i->source);
  uint32_t a = 0;
  sJitterEdge previous, next;
  if (!FirstUsable(i, newData, d, refine, 1, n, &a, &previous, status)) return 0;
  if (!NextAfterStart(i, newData, a + 1, d, refine, previous, &next, status)) return 0;
  // The first period is only the baseline and adds no value. Edges at 100, 200 and 302 with an
  // interval of 1 ns give periods of 100 and 102 ns, and one value of 2 ns.
  double lastPeriod = (next.position - previous.position) * tb.interval;
  previous = next;
  cJitterRun run(i, newData);
  // Edges a and a + 1 made up the baseline, so the walk starts with the edge that closes the
  // second period.
  for (int64_t k = a + 2; k <= n; ++k) {
    const auto number = static_cast<uint32_t>(k);
    int32_t failure = 0;
    sJitterEdge e;
    if (!Step(i, newData, number, d, refine, &e, &failure)) {
      if (failure != 0) {
        run.Fail(failure, status, value);
        return 0;
      }
      // An unusable edge stops the walk, and the differences gathered so far are still reported
      // through Finish.
      break;
    }
    if (e.position == previous.position) {
      run.Fail(kMeasStatusFailed, status, value);
      return 0;
    }
    const double period = (e.position - previous.position) * tb.interval;
    const double v = period - lastPeriod;
    // The value is placed in the middle of the later of the two periods compared.
    run.Add(v, 0, 1, tb.Time((e.position + previous.position) / 2.0),
            kCycleJitterSpanFactor * period, CycleJitterRounded(previous.position));
    run.SetLastPosition(CycleJitterWhole(e.position));
    if (!run.Chosen() && EdgeOnScreen(i->source, d, number - 1, d, number))
      run.Choose(v, 0, tb.Time(previous.position), tb.Time(e.position), JitterLevel(tb, e.raw));
    // Both must move on together and after their last use above, since the next pass needs this
    // period and its closing edge.
    lastPeriod = period;
    previous = e;
  }
  run.Finish(status, value);
  return 0;
}

int32_t ComputeNCycleJitter(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const sMeasParams& p = *i->params;
  const int64_t cycles = p.words[kNWord];
  int64_t start = p.words[kStartWord];
  if (cycles < 1) return CycleJitterStatus(status, kMeasStatusFailed);
  // A start of zero or less means the first edge.
  if (start <= 0) start = 1;
  const int32_t d = ResolveJitterSlope(p.edgeDirection);
  g_SettingsEcho.slope = d;
  const int64_t n = IsSingleSlope(d) ? JitterEdgeCount(d) : 0;
  // Two groups of N cycles share their middle edge. N = 3 from edge 1 uses edges 1, 4 and 7, so at
  // least 7 edges are needed. The sum is taken in 64 bits so that a large N does not overflow.
  if (start + 2 * cycles > n) return CycleJitterStatus(status, kMeasStatusNoEdge);
  const bool refine = UseCrossingRefinement(i);
  const sJitterTimebase tb = JitterTimebase(i->source);
  int64_t f = start;
  sJitterEdge first;
  // The start may move past the last edge that leaves room for two groups; the loop below then
  // adds nothing and Finish closes an empty run.
  for (;; ++f) {
    if (f > n) return CycleJitterStatus(status, kMeasStatusNoEdge);
    first = JitterCrossing(i, newData, static_cast<uint32_t>(f), d, refine);
    if (first.status == kMeasStatusEdgeUnusable) continue;
    if (first.status >= kMeasStatusFailed) return CycleJitterStatus(status, first.status);
    break;
  }
  cJitterRun run(i, newData);
  // f moves on by one edge, not by N, so successive groups overlap: 1, 4, 7 and then 2, 5, 8.
  // fetched spares the first pass from reading its start edge again.
  for (bool fetched = true; f + 2 * cycles <= n; ++f, fetched = false) {
    int32_t failure = 0;
    sJitterEdge middle, last;
    // The fetches stop at the first one that does not succeed, so failure belongs to that edge.
    const bool ok =
        (fetched || Step(i, newData, static_cast<uint32_t>(f), d, refine, &first, &failure)) &&
        Step(i, newData, static_cast<uint32_t>(f + cycles), d, refine, &middle, &failure) &&
        Step(i, newData, static_cast<uint32_t>(f + 2 * cycles), d, refine, &last, &failure);
    if (!ok) {
      if (failure != 0) {
        run.Fail(failure, status, value);
        return 0;
      }
      break;
    }
    if (middle.position == first.position) {
      run.Fail(kMeasStatusFailed, status, value);
      return 0;
    }
    const double n1 = (middle.position - first.position) * tb.interval;
    const double n2 = (last.position - middle.position) * tb.interval;
    // Later group minus earlier group, so a lengthening clock gives positive values.
    const double v = n2 - n1;
    run.Add(v, 0, 1, tb.Time((last.position + middle.position) / 2.0), kNCycleSpanShare * n2,
            CycleJitterRounded(middle.position));
    run.SetLastPosition(CycleJitterWhole(last.position));
    // The later group is the one tested and marked, matching the position given to Add.
    if (!run.Chosen() && EdgeOnScreen(i->source, d, static_cast<uint32_t>(f + cycles), d,
                                      static_cast<uint32_t>(f + 2 * cycles)))
      run.Choose(v, 0, tb.Time(middle.position), tb.Time(last.position), JitterLevel(tb, last.raw));
  }
  run.Finish(status, value);
  return 0;
}

int32_t ComputeCycleDuty(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const int32_t d = ResolveJitterSlope(i->params->edgeDirection);
  g_SettingsEcho.slope = d;
  const int64_t n = IsSingleSlope(d) ? JitterEdgeCount(d) : 0;
  if (n <= 2) return CycleJitterStatus(status, kMeasStatusNoEdge);
  const int32_t o = OppositeSlope(d);
  const int64_t opposites = JitterEdgeCount(o);
  // The opposite edge inside the period that starts at edge a of slope d.
  const int64_t offset = d == g_MeasPassState.firstEdgeSlope ? 0 : 1;
  const bool refine = UseCrossingRefinement(i);
  const sJitterTimebase tb = JitterTimebase(i->source);
  // Computes the high share of the period in percent. Rising at 100, falling at 130, rising at 200
  // gives 30; with a falling start the high part is the second one, so the same positions give 70.
  // The two outer positions must differ, which the callers check first.
  const auto duty = [d](const sJitterEdge& s, const sJitterEdge& m, const sJitterEdge& e) {
    const double high = d == kSlopeRising ? m.position - s.position : e.position - m.position;
    return high / (e.position - s.position) * kPercent;
  };
  uint32_t a = 0;
  sJitterEdge start, opposite, end;
  if (!FirstUsable(i, newData, d, refine, 1, n, &a, &start, status)) return 0;
  // The opposite edge inside the first period may be missing at the end of the record.
  if (a + offset > opposites) return CycleJitterStatus(status, kMeasStatusNoEdge);
  opposite = JitterCrossing(i, newData, static_cast<uint32_t>(a + offset), o, refine);
  if (opposite.status == kMeasStatusEdgeUnusable)
    return CycleJitterStatus(status, kMeasStatusNoEdge);
  if (opposite.status >= kMeasStatusFailed) return CycleJitterStatus(status, opposite.status);
  if (!NextAfterStart(i, newData, a + 1, d, refine, start, &end, status)) return 0;
  double lastDuty = duty(start, opposite, end);
  // The closing edge of one period opens the next.
  start = end;
  cJitterRun run(i, newData);
  // k is the closing edge, so the opposite edge belongs to the period opened by k - 1. With offset
  // 1, the period from edge 2 to edge 3 contains opposite edge 3.
  for (int64_t k = a + 2; k <= n && k - 1 + offset <= opposites; ++k) {
    const auto number = static_cast<uint32_t>(k);
    int32_t failure = 0;
    const bool ok =
        Step(i, newData, static_cast<uint32_t>(k - 1 + offset), o, refine, &opposite, &failure) &&
        Step(i, newData, number, d, refine, &end, &failure);
    if (!ok) {
      if (failure != 0) {
        run.Fail(failure, status, value);
        return 0;
      }
      break;
    }
    // Has to come before duty, which divides by this distance.
    if (end.position == start.position) {
      run.Fail(kMeasStatusFailed, status, value);
      return 0;
    }
    const double now = duty(start, opposite, end);
    // The difference is in percentage points: a duty of 30 followed by 32 adds 2.
    const double v = now - lastDuty;
    lastDuty = now;
    run.Add(v, 0, 1, tb.Time((end.position + start.position) / 2.0),
            kCycleJitterSpanFactor * (end.position - start.position) * tb.interval,
            CycleJitterRounded(start.position));
    run.SetLastPosition(CycleJitterWhole(end.position));
    if (!run.Chosen() && EdgeOnScreen(i->source, d, number - 1, d, number))
      run.Choose(v, 0, tb.Time(start.position), tb.Time(end.position), JitterLevel(tb, end.raw));
    start = end;
  }
  run.Finish(status, value);
  return 0;
}

// A positive pulse is led by its rising edge and closed by the falling one; the negative width
// below swaps the two roles.
int32_t ComputeCyclePositiveWidth(sMeasInstance* i, int32_t* status, double* value,
                                  uint32_t newData) {
  return CycleWidth(i, status, value, newData, kSlopeRising);
}

int32_t ComputeCycleNegativeWidth(sMeasInstance* i, int32_t* status, double* value,
                                  uint32_t newData) {
  return CycleWidth(i, status, value, newData, kSlopeFalling);
}
