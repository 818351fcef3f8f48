/*
 * Measures a bit length from the spacings of successive crossings and, in a separate walk, fits a
 * straight line through the crossings numbered by bits. Both walks start from the first edge slope
 * in g_MeasPassState and read the edge lists, so the thresholds and the edge search must have run
 * on the same signal before. A crossing that is skipped as unusable leaves the previous position
 * alone, so the next spacing spans it and simply counts as more bits.
 */
#include "measure/unit_interval.h"

#include "calibration/numeric/xy_data.h"
#include "measure/jitter_run.h"
#include "measure/meas_instances.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {

// The first usable edge of the record's first slope; false with the status to report.
bool FirstUsableEdge(const sMeasInstance* i, uint32_t newData, bool refine, int32_t first,
                     uint32_t* number, sJitterEdge* edge, int32_t* status) {
  const int32_t count = JitterEdgeCount(first);
  for (int32_t k = 1; k <= count; ++k) {
    *edge = JitterCrossing(i, newData, static_cast<uint32_t>(k), first, refine);
    // Tested before the failure limit because the status of an unusable edge lies above that limit
    // too.
    if (edge->status == kMeasStatusEdgeUnusable) continue;
    if (edge->status >= kMeasStatusFailed) {
      *status = edge->status;
      return false;
    }
    *number = static_cast<uint32_t>(k);
    return true;
  }
  *status = kMeasStatusNoEdge;
  return false;
}

// The whole bits of a span of `bits` unit intervals, rounded, held far inside the 64-bit range.
int64_t WholeBits(double bits) {
  constexpr double kMostBits = 1e15;
  // The negated comparison also catches NaN, which would pass a plain "greater than" test and make
  // the cast undefined.
  if (!(bits < kMostBits)) return static_cast<int64_t>(kMostBits);
  if (!(bits > -kMostBits)) return -static_cast<int64_t>(kMostBits);
  return static_cast<int64_t>(bits + 0.5);
}

double FirstShownSample(int32_t source) {
  const cScopeSignal* s = MeasSignal(source);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  return ws != nullptr ? ws->FirstShown() : 0.0;
}

}  // namespace

bool cUnitIntervalEstimator::Add(double m) {
  if (m < 0.0) return false;
  if (m == 0.0) return true;  // coincident edges say nothing of the bit length
  // Intervals 10, 11 and 32 give 10, then (10 + 11) / 2 = 10.5, then 32 / 10.5 rounded to 3 bits
  // and (10.67 + 2 * 10.5) / 3 = 10.56. A following 7 is below 0.8 * 10.56 and becomes the new
  // estimate.
  if (estimate_ == 0.0 || m < kRestartShare * estimate_) {
    estimate_ = m;
    count_ = 1.0;
  } else if (m < kAverageShare * estimate_) {
    estimate_ = (estimate_ * count_ + m) / (count_ + 1.0);
    count_ += 1.0;
  } else {
    // The ratio is at least 1.2 here, so the rounded count is at least 1 and the division is
    // defined.
    const auto bits = static_cast<double>(WholeBits(m / estimate_));
    estimate_ = (m / bits + estimate_ * count_) / (count_ + 1.0);
    count_ += 1.0;
  }
  return true;
}

int32_t EstimateUnitInterval(const sMeasInstance* i, uint32_t newData, bool refine,
                             double* samples) {
  *samples = 0.0;
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  if (!IsSingleSlope(first)) return kMeasStatusNoEdge;
  uint32_t number = 0;
  sJitterEdge previous;
  int32_t status = kMeasStatusNoEdge;
  if (!FirstUsableEdge(i, newData, refine, first, &number, &previous, &status)) return status;
  cEdgesInTimeOrder edges(first);
  edges.StartAt(number);
  int32_t slope = 0;
  uint32_t n = 0;
  edges.Next(&slope, &n);  // the first edge itself
  cUnitIntervalEstimator estimator;
  while (edges.Next(&slope, &n)) {
    const sJitterEdge e = JitterCrossing(i, newData, n, slope, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) return e.status;
    if (!estimator.Add(e.position - previous.position)) return kMeasStatusNoEdge;
    previous = e;
  }
  *samples = estimator.Estimate();
  // The estimate is still 0 when only one edge was usable or all the edges coincide.
  return *samples > 0.0 ? 0 : kMeasStatusNoEdge;
}

int32_t FitBitGrid(const sMeasInstance* i, uint32_t newData, bool refine, double unitInterval,
                   sBitGrid* grid) {
  if (JitterEdgeCount(kSlopeBoth) < 2) return kMeasStatusNoEdge;
  if (!(unitInterval > 0.0)) return kMeasStatusNoEdge;
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  if (!IsSingleSlope(first)) return kMeasStatusNoEdge;
  // The first edge is numbered by its distance from the window start. With a unit interval of 10
  // and a start at 0, edges at 12, 21 and 42 get the bits 1, 2 and 4.
  double previous = FirstShownSample(i->source);
  cEdgesInTimeOrder edges(first);
  sLineFitSums fit;
  int64_t bit = 0;
  int32_t slope = 0;
  uint32_t n = 0;
  while (edges.Next(&slope, &n)) {
    const sJitterEdge e = JitterCrossing(i, newData, n, slope, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) return e.status;
    // Rounding each step from the previous edge keeps a small error in the unit interval from
    // adding up over a long record.
    bit += WholeBits((e.position - previous) / unitInterval);
    fit.Add(static_cast<double>(bit), e.position);
    previous = e.position;
  }
  // The list can hold two edges or more and still have none that is usable.
  if (fit.count == 0) return kMeasStatusNoEdge;
  double line[2] = {0.0, 0.0};
  if (!fit.Solve(line)) return kMeasStatusFailed;
  grid->origin = line[0];
  grid->unitInterval = line[1];
  return 0;
}
