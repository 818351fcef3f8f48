/*
 * Measures edge crossings of a signal against an ideal, evenly spaced time grid and hands the
 * results to a jitter run, which ends in Finish or Fail. For clock signals a grid is first set up
 * in samples, from a given frequency plus a mean-offset pass or from a line fit, and a second pass
 * over the same edges reports each deviation. For data signals one walk estimates and fits a bit
 * length, then splits each distance between accepted edges into whole bits. Positions stay in
 * samples until they are multiplied by the sample interval, and every walk must step over unusable
 * edges without losing its place.
 */
#include "measure/clock_tie.h"

#include <algorithm>
#include <cmath>

#include "calibration/numeric/xy_data.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_run.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/settings_echo.h"
#include "measure/top_base.h"
#include "measure/unit_interval.h"

namespace {

// The span passed with each value is this many bit lengths, or grid spacings for TIE, always in
// seconds.
constexpr double kSpanFactor = 2.0;

// Stores the code and returns 0, so a caller can report and leave in one statement; the measured
// value is not touched.
int32_t Status(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

// Whole truncates and Rounded goes to the nearest index: 7.6 gives 7 and 8. Adding a half before
// truncation rounds correctly only for positions that are not negative.
int32_t Whole(double position) { return static_cast<int32_t>(position); }
int32_t Rounded(double position) { return static_cast<int32_t>(position + 0.5); }

// The clock edges a TIE pass walks: every edge of one slope by number, or both slopes in time
// order.
class cClockEdges {
 public:
  explicit cClockEdges(int32_t slope)
      : slope_(slope), count_(JitterEdgeCount(slope)), both_(g_MeasPassState.firstEdgeSlope) {}
  bool Next(int32_t* slope, uint32_t* number) {
    if (slope_ == kSlopeBoth) return both_.Next(slope, number);
    // Edge numbers start at 1, so the count itself is still a valid number and a count of 0 ends
    // the walk at once.
    if (next_ > static_cast<uint32_t>(count_)) return false;
    *slope = slope_;
    *number = next_++;
    return true;
  }

 private:
  int32_t slope_;
  int32_t count_;
  uint32_t next_ = 1;
  cEdgesInTimeOrder both_;
};

// The ideal grid: the edge slots in order, each at phase + k x spacing (samples).
struct sClockGrid {
  double phase = 0.0;
  double spacing = 0.0;
};

// The clock-edge fit: x counts every edge slot tried, y is the edge's position.
int32_t FitClockEdges(const sMeasInstance* i, uint32_t newData, bool refine, int32_t slope,
                      sClockGrid* grid) {
  cClockEdges edges(slope);
  sLineFitSums fit;
  double x = 0.0;
  int32_t s = 0;
  uint32_t n = 0;
  // x advances in the loop header, so an unusable edge still takes its slot. Edges at 10, 20,
  // unusable and 40 enter as x 0, 1 and 3 and give phase 10 and spacing 10; closing the gap would
  // stretch the spacing.
  for (; edges.Next(&s, &n); x += 1.0) {
    const sJitterEdge e = JitterCrossing(i, newData, n, s, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) return e.status;
    fit.Add(x, e.position);
  }
  if (fit.count == 0) return kMeasStatusNoEdge;
  double line[2] = {0.0, 0.0};
  if (!fit.Solve(line)) return kMeasStatusFailed;
  grid->phase = line[0];
  grid->spacing = line[1];
  return 0;
}

// One pass over the clock edges against the grid. Without a run it is the phase pass: *mean gets
// the mean TIE in seconds.
int32_t TiePass(sMeasInstance* i, uint32_t newData, bool refine, int32_t slope,
                const sClockGrid& grid, const sJitterTimebase& tb, int32_t units, cJitterRun* run,
                double* mean) {
  cClockEdges edges(slope);
  // The grid position of the next edge slot. Slots before the record start use up one edge each,
  // so edges and slots stay paired: with phase -3 and spacing 10 the first edge is passed over and
  // the second is compared with 7.
  double ideal = grid.phase;
  int32_t s = 0;
  uint32_t n = 0;
  while (ideal < 0.0 && edges.Next(&s, &n)) ideal += grid.spacing;
  double sum = 0.0;
  double count = 0.0;
  const double unit = grid.spacing * tb.interval;
  // The ideal position moves on in the loop header, also after a skipped edge; otherwise all later
  // edges would be off by a whole spacing.
  for (; edges.Next(&s, &n); ideal += grid.spacing) {
    const sJitterEdge e = JitterCrossing(i, newData, n, s, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) return e.status;
    double tie = (e.position - ideal) * tb.interval;
    // The phase pass only sums, and it does so before the unit conversion below, so the mean is in
    // seconds whatever units were asked for.
    if (run == nullptr) {
      sum += tie;
      count += 1.0;
      continue;
    }
    // One unit is the grid spacing in seconds: at 10 samples of 1 ns, a TIE of 2 ns becomes 0.2.
    // With both slopes that spacing is half a clock cycle.
    if (units == kTieUnitIntervals) tie /= unit;
    run->Add(tie, 0, 1, tb.Time((e.position + ideal) / 2.0), kSpanFactor * unit, Rounded(ideal));
    run->SetLastPosition(Whole(e.position));
    if (!run->Chosen() && EdgeOnScreen(i->source, s, n, 0, 0))
      run->Choose(tie, 0, tb.Time(e.position), tb.Time(ideal), JitterLevel(tb, e.raw));
  }
  // Without a usable edge the mean is 0, which leaves the caller's phase at 0.
  if (mean != nullptr) *mean = count > 0.0 ? sum / count : 0.0;
  return 0;
}

bool UsableInterval(double interval) { return std::isfinite(interval) && interval > 0.0; }

enum class eDataValue { kUnitInterval, kDataRate };

int32_t DataWalk(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                 eDataValue kind) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const sJitterTimebase tb = JitterTimebase(i->source);
  if (!UsableInterval(tb.interval)) return Status(status, kMeasStatusFailed);
  const bool refine = UseCrossingRefinement(i);
  double estimate = 0.0;
  int32_t st = EstimateUnitInterval(i, newData, refine, &estimate);
  if (st >= kMeasStatusFailed) return Status(status, st);
  // Written as a negated comparison so that NaN is refused along with zero and negative estimates.
  if (!(estimate > 0.0)) return Status(status, kMeasStatusNoEdge);
  sBitGrid grid;
  st = FitBitGrid(i, newData, refine, estimate, &grid);
  if (st >= kMeasStatusFailed) return Status(status, st);
  const double u = grid.unitInterval;
  if (!(u > 0.0) || !std::isfinite(u)) return Status(status, kMeasStatusNoEdge);
  g_SettingsEcho.slope = ResolveJitterSlope(i->params->edgeDirection);
  g_SettingsEcho.clockRate = 1.0 / (u * tb.interval);

  const int32_t first = g_MeasPassState.firstEdgeSlope;
  const int32_t firstCount = IsSingleSlope(first) ? JitterEdgeCount(first) : 0;
  sJitterEdge previous;
  uint32_t previousNumber = 0;
  // Looks for the first usable edge to measure from. Edge numbers start at 1, so 0 means that none
  // has been found.
  for (int32_t k = 1; k <= firstCount && previousNumber == 0; ++k) {
    previous = JitterCrossing(i, newData, static_cast<uint32_t>(k), first, refine);
    if (previous.status == kMeasStatusEdgeUnusable) continue;
    if (previous.status >= kMeasStatusFailed) return Status(status, previous.status);
    previousNumber = static_cast<uint32_t>(k);
  }
  if (previousNumber == 0) return Status(status, kMeasStatusNoEdge);
  int32_t previousSlope = first;
  cEdgesInTimeOrder edges(first);
  edges.StartAt(previousNumber);
  int32_t s = 0;
  uint32_t n = 0;
  // The walk restarts at the edge found above and would return it first; measuring it against
  // itself would give a distance of 0.
  edges.Next(&s, &n);  // the first edge itself
  cJitterRun run(i, newData);
  while (edges.Next(&s, &n)) {
    const sJitterEdge e = JitterCrossing(i, newData, n, s, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) {
      run.Fail(e.status, status, value);
      return 0;
    }
    const double d = e.position - previous.position;
    const sDataBits b = kind == eDataValue::kUnitInterval ? UnitIntervalBits(d, u, tb.interval)
                                                          : DataRateBits(d, u, tb.interval);
    // A distance under half a bit is dropped and the previous edge kept. With 10 samples per bit
    // and edges at 0, 4 and 20, the edge at 4 gives 0 bits and the one at 20 is measured from 0 as
    // 2 bits.
    if (b.bits <= 0) continue;
    const int64_t bits = b.bits;
    const double v = b.value;
    // The value is added once with the bit count as its weight, placed at the previous edge; the
    // loop below appends the other bits at their own starts. A distance of 30 from position 100
    // with 3 bits gives 100, 110 and 120, limited by the per-edge capacity.
    run.Add(v, 0, static_cast<uint32_t>(bits), tb.Time((e.position + previous.position) / 2.0),
            kSpanFactor * b.bitLength, Rounded(previous.position));
    const int64_t entries = std::min<int64_t>(bits, kPerEdgeCapacity);
    for (int64_t k = 1; k < entries; ++k)
      run.Append(
          v, 0,
          Rounded(previous.position + static_cast<double>(k) * d / static_cast<double>(bits)));
    run.SetLastPosition(Whole(e.position));
    // Only a single-bit interval can be chosen, because then the two edges enclose exactly the
    // reported bit.
    if (bits == 1 && !run.Chosen() && EdgeOnScreen(i->source, previousSlope, previousNumber, s, n))
      run.Choose(v, 0, tb.Time(previous.position), tb.Time(e.position), JitterLevel(tb, e.raw));
    previous = e;
    previousSlope = s;
    previousNumber = n;
  }
  run.Finish(status, value);
  return 0;
}

}  // namespace

namespace {

// Whole bits of an interval, held far inside the 32-bit weights of the statistics.
int64_t RoundedBits(double samples, double unitInterval) {
  constexpr double kMostBits = 1e9;
  // Adding a half rounds to the nearest count: at 10 samples per bit, 24 samples give 2 bits, 25
  // give 3 and 4 give none. The limit is applied before the cast.
  return static_cast<int64_t>(std::min(samples / unitInterval + 0.5, kMostBits));
}

}  // namespace

sDataBits UnitIntervalBits(double samples, double unitInterval, double dt) {
  sDataBits b;
  b.bits = RoundedBits(samples, unitInterval);
  // Leaves before the division below, which needs at least one bit.
  if (b.bits <= 0) return sDataBits{};
  b.bitLength = samples * dt / static_cast<double>(b.bits);
  b.value = b.bitLength;
  return b;
}

sDataBits DataRateBits(double samples, double unitInterval, double dt) {
  // The floor of one sample keeps the bit length above 0 for a positive sample interval, so the
  // reciprocal stays finite. 20 samples of 1 ns at 10 per bit are 2 bits of 10 ns, or 1e8 bits per
  // second.
  const double d = std::max(samples, 1.0);
  sDataBits b;
  b.bits = std::max<int64_t>(RoundedBits(d, unitInterval), 1);
  b.bitLength = d * dt / static_cast<double>(b.bits);
  b.value = 1.0 / b.bitLength;
  return b;
}

int32_t ComputeClockTie(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  const sMeasParams& p = *i->params;
  const int32_t slope = p.edgeDirection;
  if (slope != kSlopeBoth && !IsSingleSlope(slope)) return Status(status, kMeasStatusFailed);
  if (JitterEdgeCount(slope) < 2) return Status(status, kMeasStatusNoEdge);
  const double frequency = AuxValue1(p);
  if (!std::isfinite(frequency) || frequency < 0.0) return Status(status, kMeasStatusFailed);
  const sJitterTimebase tb = JitterTimebase(i->source);
  if (!UsableInterval(tb.interval)) return Status(status, kMeasStatusFailed);
  const bool refine = UseCrossingRefinement(i);
  const double edgesPerCycle = slope == kSlopeBoth ? 2.0 : 1.0;
  const int32_t units = JitterUnitsWord(p);
  sClockGrid grid;
  if (frequency > 0.0) {
    // Converts the frequency to samples per edge slot: 10 MHz at 1 ns gives 100 samples for one
    // slope and 50 for both.
    grid.spacing = 1.0 / (edgesPerCycle * frequency * tb.interval);
    if (!std::isfinite(grid.spacing) || !(grid.spacing > 0.0))
      return Status(status, kMeasStatusFailed);
    double mean = 0.0;
    const int32_t st = TiePass(i, newData, refine, slope, grid, tb, units, nullptr, &mean);
    if (st >= kMeasStatusFailed) return Status(status, st);
    // The first pass ran with phase 0, so its mean is the common offset of the edges. Edges at 3,
    // 13 and 23 on a spacing of 10 give phase 3, and the second pass then reports a TIE of 0 for
    // each.
    grid.phase = mean / tb.interval;
  } else {
    const int32_t st = FitClockEdges(i, newData, refine, slope, &grid);
    if (st >= kMeasStatusFailed) return Status(status, st);
    if (!std::isfinite(grid.spacing) || !(grid.spacing > 0.0) || !std::isfinite(grid.phase))
      return Status(status, kMeasStatusFailed);
  }
  g_SettingsEcho.slope = slope;
  // Undoes the edges-per-cycle factor, so the echoed rate is that of the clock and not of its
  // edges.
  g_SettingsEcho.clockRate = 1.0 / (grid.spacing * tb.interval * edgesPerCycle);
  cJitterRun run(i, newData);
  const int32_t st = TiePass(i, newData, refine, slope, grid, tb, units, &run, nullptr);
  if (st >= kMeasStatusFailed) {
    run.Fail(st, status, value);
    return 0;
  }
  run.Finish(status, value);
  return 0;
}

int32_t ComputeUnitInterval(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DataWalk(i, status, value, newData, eDataValue::kUnitInterval);
}

int32_t ComputeDataRate(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DataWalk(i, status, value, newData, eDataValue::kDataRate);
}
