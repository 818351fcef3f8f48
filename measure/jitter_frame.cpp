/*
 * Walks the edges of a record and collects what is measured at each one into running statistics,
 * per-edge arrays and a worst-case record. WalkEdges drives it: it restarts the statistics if
 * needed, calls the step function per edge, hands each result to the collectors, then closes them,
 * and FinishWalk turns the chosen edge into the final status and value. The worst case is built in
 * g_worst without a lock and copied under g_publishedLock, so other threads should read the
 * snapshot.
 */
#include "measure/jitter_frame.h"

#include <cfloat>
#include <mutex>

#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr uint32_t kNewDataFlags = 0x81;
constexpr uint32_t kNewVerticalBits = 3;
constexpr uint32_t kMarkersFollow = 1;
// One less than kMeansLimit: an old mean weighing 4294967294 and one new value together weigh
// 4294967295.
constexpr double kMeansDivisor = 4294967294.0;
constexpr double kMeansLimit = 4294967295.0;
constexpr uint64_t kCountRoom = 4294967295u;  // the largest count a block holds
constexpr int32_t kStateRestarted = 4;
constexpr int32_t kStateMarked = 1;
constexpr int32_t kModeSums = 0;
constexpr int32_t kModeFull = 1;
constexpr int32_t kModeMeans = 2;

sWorstCase g_worst{-DBL_MAX, DBL_MAX};
sWorstCase g_published{-DBL_MAX, DBL_MAX};
std::mutex g_publishedLock;

// One buffer shared by the writer and the readers, so each walk with arrays on overwrites the
// previous one.
sPerEdgeResults& Results() {
  static sPerEdgeResults results{};
  return results;
}

bool SourceHasNewData(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr != nullptr && id >= 0 ? g_pSignalMgr->Signal(id) : nullptr;
  if (s == nullptr) return false;
  return (s->GetSignalFlags(kContextCurrent) & kNewDataFlags) != 0 ||
         (s->GetVerticalChangeBits(kContextCurrent) & kNewVerticalBits) != 0;
}

// Sums become means: the count has reached its limit.
void SwitchToMeans(sMeasStatisticsBlock& b) {
  b.count = static_cast<uint32_t>(kCountRoom);
  b.overflow = kModeMeans;
  b.sum *= 1.0 / kMeansDivisor;
  b.sumSquares *= 1.0 / kMeansDivisor;
}

// Keeps plain sums while the count fits in 32 bits, then running means with the count pinned at
// its limit. For example, a count of 4294967290 with weight 10 would exceed 4294967295 and
// switches.
void JitterFrameAccumulate(sMeasStatisticsBlock& b, double x, uint32_t w) {
  if (b.overflow == kModeSums) {
    b.sum += w * x;
    b.sumSquares += w * x * x;
    // A count that would not fit in 32 bits switches to means (the 64-bit sum of the two).
    if (static_cast<uint64_t>(b.count) + w > kCountRoom) {
      // The new value is already in the sums, so it is converted with them and not added again.
      SwitchToMeans(b);
    } else {
      b.count += w;
      // This mode still holds sums; they become means on the next call. EdgeStatisticsMean
      // therefore goes on dividing by the count.
      if (b.count >= kStatCountOverflowAt) b.overflow = kModeFull;
    }
    return;
  }
  if (b.overflow == kModeFull) SwitchToMeans(b);
  if (w > 1) {
    // The old mean gets the weight left beside w: for w = 5 it is 4294967290, and the two add up
    // to the divisor.
    const double h = static_cast<double>(static_cast<uint32_t>(kCountRoom - w));
    b.sum = (h * b.sum + w * x) / kMeansLimit;
    b.sumSquares = (h * b.sumSquares + w * x * x) / kMeansLimit;
  } else {
    // The unsigned subtraction wraps on purpose: w = 1 gives 4294967295, the full weight, and w =
    // 0 gives 4294967294, which leaves the old mean in place.
    const double d = static_cast<double>(static_cast<uint32_t>(w - 2u));
    b.sum = (b.sum * kMeansDivisor + w * x) / d;
    b.sumSquares = (b.sumSquares * kMeansDivisor + w * x * x) / d;
  }
}

}  // namespace

bool InJitterMode(const sMeasInstance* i) { return i != nullptr && i->allEdgesMode != 0; }
bool WantsPerEdgeArrays(const sMeasInstance* i) { return i != nullptr && i->functionUsers != 0; }
// A marker linked to the instance, or the markers following it, take the positions it measured.
bool WantsMarkers(const sMeasInstance* i) {
  return i != nullptr && (i->markerLink != 0 || (i->markerTracking & kMarkersFollow) != 0);
}
// Narrower than WantsMarkers: a linked marker alone does not start worst-case tracking.
bool WantsWorstCase(const sMeasInstance* i) {
  return i != nullptr && (i->markerTracking & kMarkersFollow) != 0;
}

// New data on either source forces a restart, and a restart already pending is honoured too. A
// negative source2 means there is no second source. The extremes start at opposite ends so that
// the first value replaces both.
void RestartEdgeStatistics(sMeasStatisticsBlock& b, int32_t source1, int32_t source2) {
  if (SourceHasNewData(source1) || (source2 >= 0 && SourceHasNewData(source2))) b.restart = 1;
  if (!b.restart) return;
  b.minimum = DBL_MAX;
  b.maximum = -DBL_MAX;
  b.count = 0;
  b.overflow = kModeSums;
  b.sum = b.sumSquares = 0.0;
  b.lastMinimum = -DBL_MAX;
  b.lastMaximum = DBL_MAX;
  b.lastStatus = kMeasWaitingForPartner;
  b.status = kStateRestarted;
}

void AddEdgeBatch(sMeasStatisticsBlock& b, double minimum, double maximum, double mean, uint32_t n,
                  bool accumulate, int32_t status) {
  // Without new data the same edges would be counted twice, so they are taken only when a restart
  // has emptied the block.
  if (!accumulate && !b.restart) return;
  // A failed measurement marks the block but leaves its extremes, sums and count alone.
  if (status >= kMeasStatusFailed) {
    b.status = kStateMarked;
    return;
  }
  if (minimum < b.minimum) b.minimum = minimum;
  if (maximum > b.maximum) b.maximum = maximum;
  JitterFrameAccumulate(b, mean, n);
  if (status >= 1) b.status = kStateMarked;
}

void AddEdgeValue(sMeasStatisticsBlock& b, double value, uint32_t weight, bool accumulate,
                  int32_t status) {
  AddEdgeBatch(b, value, value, value, weight, accumulate, status);
}

double EdgeStatisticsMean(const sMeasStatisticsBlock& b) {
  if (b.overflow == kModeMeans) return b.sum;
  return b.count == 0 ? 0.0 : b.sum / b.count;
}

void CloseEdgeStatistics(sMeasStatisticsBlock& b) {
  // While the status is still the one written by the restart, the flag stays set and the next
  // RestartEdgeStatistics empties the block again.
  if (b.status != kStateRestarted) b.restart = 0;
}

const sPerEdgeResults& PerEdgeResults() { return Results(); }

cPerEdgeWriter::cPerEdgeWriter(bool on) : on_(on) {
  // The count is zero during the walk and set again by Close, so half-filled arrays are not
  // announced. A writer that is off leaves earlier results alone.
  if (on_) g_EdgeValueCount = 0;
}

void cPerEdgeWriter::Append(double value, int32_t status, int32_t position) {
  // Edges beyond the capacity are dropped from the arrays without a failure; the statistics still
  // receive them.
  if (!on_ || count_ >= kPerEdgeCapacity) return;
  sPerEdgeResults& r = Results();
  r.value[count_] = static_cast<float>(value);
  r.status[count_] = static_cast<uint8_t>(status);
  r.position[count_] = position;
  ++count_;
}

void cPerEdgeWriter::Close(int32_t source, int32_t lastPosition) {
  if (!on_) return;
  sPerEdgeResults& r = Results();
  g_EdgeValueCount = count_;
  if (count_ > 0) r.lastPosition = lastPosition;
  r.source = source;
}

void ResetWorstCase() { g_worst = sWorstCase{-DBL_MAX, DBL_MAX}; }

// The two tests are independent, so the first valid value after a reset becomes both largest and
// smallest. Strict comparison keeps the earliest of equal values.
void OfferWorstCase(int32_t status, double value, double time, double span) {
  if (status >= kMeasStatusFailed) return;
  if (value > g_worst.largest) {
    g_worst.largest = value;
    g_worst.largestTime = time;
    g_worst.largestSpan = static_cast<float>(span);
  }
  if (value < g_worst.smallest) {
    g_worst.smallest = value;
    g_worst.smallestTime = time;
    g_worst.smallestSpan = static_cast<float>(span);
  }
}

const sWorstCase& WorstCase() { return g_worst; }

void PublishWorstCase() {
  std::lock_guard<std::mutex> hold(g_publishedLock);
  g_published = g_worst;
}

// Returns a copy, so the caller holds a consistent set after the lock is released.
sWorstCase WorstCaseSnapshot() {
  std::lock_guard<std::mutex> hold(g_publishedLock);
  return g_published;
}

sEdgeWalkResult WalkEdges(sMeasInstance* i, uint32_t newData, uint32_t first, uint32_t last,
                          tEdgeStepFn step, void* context) {
  sEdgeWalkResult r;
  sMeasStatisticsBlock& stats = i->statistics;
  RestartEdgeStatistics(stats, i->source, -1);
  const bool tracking = WantsWorstCase(i);
  if (tracking) ResetWorstCase();
  cPerEdgeWriter arrays(WantsPerEdgeArrays(i));
  const int32_t markerLink = i->markerLink;
  const uint32_t markerTracking = i->markerTracking;
  int32_t lastPosition = 0;
  // Edge numbers start at 1; a first of 0 walks nothing.
  for (uint32_t j = first; j <= last && j != 0; ++j) {
    sEdgeWalkStep s;
    if (!step(context, j, &s)) continue;
    r.computed = true;
    AddEdgeValue(stats, s.value, 1, newData != 0, s.status);
    if (tracking) OfferWorstCase(s.status, s.value, s.centre, s.span);
    if (arrays.on()) {
      arrays.Append(s.value, s.status, s.position);
      lastPosition = s.lastPosition;
    }
    // The result shown is the first on-screen edge that did not fail. Later edges still feed the
    // statistics, arrays and worst case.
    if (!r.chosen && s.onScreen && s.status < kMeasStatusFailed) {
      r.chosen = true;
      r.status = s.status;
      r.value = s.value;
      // Only the chosen edge draws markers.
      i->markerLink = 0;
      i->markerTracking &= ~kMarkersFollow;
    }
    if (j == last) break;
  }
  // The walk changed the instance's own marker fields to silence later steps, so they must be
  // restored before it ends.
  i->markerLink = markerLink;
  i->markerTracking = markerTracking;
  CloseEdgeStatistics(stats);
  arrays.Close(i->source, lastPosition);
  if (tracking) PublishWorstCase();
  return r;
}

void FinishWalk(const sMeasInstance* i, const sEdgeWalkResult& r, int32_t* status, double* value) {
  if (r.chosen) {
    *status = r.status;
    *value = r.value;
    return;
  }
  // Without a chosen edge there is no position to mark, so a pending request is dropped. The
  // status then tells edges measured off screen or failed from no edge at all.
  if (WantsMarkers(i)) g_MarkerRequest.request = 0;
  *value = 0.0;
  *status = r.computed ? kMeasStatusNoneOnScreen : kMeasStatusNoEdge;
}
