// The jitter-mode frame on its own: the per-edge statistics (status marks, restart on new data,
// the switch to running means at the count limit, batches), the worst-case tracker and the
// per-edge result arrays.
#include "measure/jitter_frame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_statistics.h"
#include "measure/tests/meas_record_fixture.h"

namespace jitter_frame_test {

// Feeds hand-made values into a statistics block, the worst-case tracker and the per-edge arrays,
// and checks what each one keeps. A block has to be restarted before values are added, then closed
// after the walk; this helper returns one just restarted, with -1 for both sources so that no
// signal is consulted. The tracker and the arrays are shared global state, so their tests reset or
// reopen them first. Their results become complete for readers only when the walk publishes or
// closes them.
sMeasStatisticsBlock Restarted() {
  sMeasStatisticsBlock b;
  b.restart = 1;
  RestartEdgeStatistics(b, -1, -1);
  return b;
}

TEST(JitterFrame, StatusesDecideWhatAValueChanges) {
  // Statuses 1 and 3 still count the value but move the block from state 4 to 1; statuses 4 and 37
  // leave count, sum and maximum alone and also move it to 1. The first value, 2, is always good,
  // so a counted 5 gives a sum of 7.
  struct sCase {
    int32_t status;
    bool counted;
    int32_t state;
  } cases[] = {{0, true, 4}, {1, true, 1}, {3, true, 1}, {4, false, 1}, {37, false, 1}};
  for (const sCase& c : cases) {
    sMeasStatisticsBlock b = Restarted();
    AddEdgeValue(b, 2.0, 1, true, 0);
    AddEdgeValue(b, 5.0, 1, true, c.status);
    EXPECT_EQ(b.count, c.counted ? 2u : 1u) << c.status;
    EXPECT_EQ(b.maximum, c.counted ? 5.0 : 2.0) << c.status;
    EXPECT_EQ(b.sum, c.counted ? 7.0 : 2.0) << c.status;
    EXPECT_EQ(b.status, c.state) << c.status;
  }
}

TEST(JitterFrame, NothingIsAddedWithoutNewDataUnlessRestarting) {
  sMeasStatisticsBlock b = Restarted();
  // The fourth argument tells whether there is new data. While `restart` is set the value is taken
  // without it; once closing has cleared `restart`, the 9.0 below is dropped and the count stays
  // at 2.
  AddEdgeValue(b, 1.0, 1, false, 0);  // restarting: taken
  EXPECT_EQ(b.count, 1u);
  AddEdgeValue(b, 1.0, 1, true, 0);
  CloseEdgeStatistics(b);
  EXPECT_EQ(b.restart, 1);  // still state 4: the engine's statistics take it from here
  // Closing clears `restart` only after the status has left 4.
  b.status = 0;
  CloseEdgeStatistics(b);
  EXPECT_EQ(b.restart, 0);
  AddEdgeValue(b, 9.0, 1, false, 0);
  EXPECT_EQ(b.count, 2u);
}

class JitterFrameOnSignals : public cMeasRecordTest {};

TEST_F(JitterFrameOnSignals, NewSourceDataRestartsTheStatistics) {
  cScopeSignal* s = Record(0, std::vector<int16_t>(16, 0));
  ASSERT_NE(s, nullptr);
  sMeasStatisticsBlock b = Restarted();
  AddEdgeValue(b, 3.0, 1, true, 0);
  // Cleared so that only new data on a source can empty the block in the calls below.
  b.restart = 0;
  RestartEdgeStatistics(b, 0, -1);  // no new data: kept
  EXPECT_EQ(b.count, 1u);
  SetFlags(s, 0x1);
  RestartEdgeStatistics(b, 1, 0);  // the second source changed
  EXPECT_EQ(b.count, 0u);
  EXPECT_EQ(b.status, 4);
  // The extremes start at the far ends of the range so that the first value added replaces both.
  EXPECT_EQ(b.minimum, DBL_MAX);
  EXPECT_EQ(b.maximum, -DBL_MAX);
  EXPECT_EQ(b.lastStatus, -3);
}

TEST(JitterFrame, TheCountLimitSwitchesToRunningMeans) {
  // One below the largest 32-bit count, which is itself kept for the switched state.
  constexpr uint32_t kLimit = 4294967294u;
  struct sCase {
    uint32_t count;
    uint32_t weight;
  } cases[] = {{kLimit - 1, 1}, {kLimit - 3, 5}, {4294967295u, 1}, {10, 4294967290u}};
  // The cases approach the limit by one step, by a weight that jumps past it, from the full count,
  // and by a huge weight on a small count. 10 + 4294967290 would wrap to 4 in 32 bits, so the
  // check must not rely on the wrapped sum.
  for (const sCase& c : cases) {
    sMeasStatisticsBlock b = Restarted();
    b.count = c.count;
    b.sum = 2.0 * c.count;  // every value so far 2
    b.sumSquares = 4.0 * c.count;
    AddEdgeValue(b, 2.0, c.weight, true, 0);
    AddEdgeValue(b, 2.0, 1, true, 0);
    ASSERT_EQ(b.overflow, 2) << c.count;
    EXPECT_EQ(b.count, 4294967295u) << c.count;
    EXPECT_NEAR(EdgeStatisticsMean(b), 2.0, 1e-6) << c.count;
    // From now on a value moves the mean by (v - mean) / 4,294,967,295 per weight.
    const double before = EdgeStatisticsMean(b);
    AddEdgeValue(b, 2.0 + 4294967295.0, 1, true, 0);
    EXPECT_NEAR(EdgeStatisticsMean(b) - before, 1.0, 1e-6) << c.count;
    // The mean now stands 1 above `before` and this value lies 2 x 4294967295 above that mean.
    // With a weight of 2 it moves the mean by 4 more, 5 in all.
    AddEdgeValue(b, before + 1.0 + 2.0 * 4294967295.0, 2, true, 0);
    EXPECT_NEAR(EdgeStatisticsMean(b) - before, 1.0 + 2.0 * (2.0 * 4294967295.0) / 4294967295.0,
                1e-3)
        << c.count;
  }
}

TEST(JitterFrame, ABatchEqualsItsSingleValues) {
  const double values[] = {1.0, 4.0, 2.5, 3.5};
  sMeasStatisticsBlock singles = Restarted(), batch = Restarted();
  for (double v : values) AddEdgeValue(singles, v, 1, true, 0);
  // The arguments are minimum, maximum, mean and count. The sum is rebuilt as 2.75 x 4 = 11, the
  // same as 1 + 4 + 2.5 + 3.5.
  AddEdgeBatch(batch, 1.0, 4.0, 2.75, 4, true, 0);
  EXPECT_EQ(batch.count, singles.count);
  EXPECT_DOUBLE_EQ(batch.sum, singles.sum);
  EXPECT_EQ(batch.minimum, 1.0);
  EXPECT_EQ(batch.maximum, 4.0);
  EXPECT_DOUBLE_EQ(EdgeStatisticsMean(batch), EdgeStatisticsMean(singles));
}

TEST(JitterFrame, TheTrackerKeepsTheExtremesWithTimeAndSpan) {
  ResetWorstCase();
  struct sOffer {
    int32_t status;
    double value, time, span;
  } offers[] = {{0, 3.0, 1.0, 0.1},  {0, 7.0, 2.0, 0.2}, {5, 99.0, 3.0, 0.3},
                {2, -1.0, 4.0, 0.4}, {0, 5.0, 5.0, 0.5}, {40, -50.0, 6.0, 0.6}};
  // The offers with statuses 5 and 40 hold the most extreme values, 99 and -50, and must be
  // ignored; the one with status 2 still counts and becomes the smallest.
  for (const sOffer& o : offers) OfferWorstCase(o.status, o.value, o.time, o.span);
  const sWorstCase& w = WorstCase();
  EXPECT_EQ(w.largest, 7.0);
  EXPECT_EQ(w.largestTime, 2.0);
  EXPECT_FLOAT_EQ(w.largestSpan, 0.2f);
  EXPECT_EQ(w.smallest, -1.0);
  EXPECT_EQ(w.smallestTime, 4.0);
  EXPECT_FLOAT_EQ(w.smallestSpan, 0.4f);
  // The GUI thread reads a copy made when the walk ends.
  EXPECT_NE(WorstCaseSnapshot().largest, 7.0);
  PublishWorstCase();
  EXPECT_EQ(WorstCaseSnapshot().largest, 7.0);
  ResetWorstCase();
  EXPECT_EQ(WorstCase().largest, -DBL_MAX);
  // Resetting the tracker leaves the published copy alone, so a reader keeps the last finished
  // walk while the next one runs.
  EXPECT_EQ(WorstCaseSnapshot().smallest, -1.0);
}

TEST(JitterFrame, ArraysCountFromZeroAndStopAtTheCapacity) {
  // A marker value: a writer that is switched off must leave the count of an earlier walk
  // untouched, on Append as well as on Close.
  g_EdgeValueCount = 77;
  {
    cPerEdgeWriter off(false);
    off.Append(1.0, 0, 1);
    off.Close(3, 9);
    EXPECT_EQ(g_EdgeValueCount, 77);
  }
  cPerEdgeWriter w(true);
  EXPECT_EQ(g_EdgeValueCount, 0);
  // The ten values past the capacity are dropped, not wrapped round or written over the last slot,
  // which must still hold its own value.
  for (int32_t k = 0; k < kPerEdgeCapacity + 10; ++k) w.Append(k * 0.5, k % 3, k);
  EXPECT_EQ(g_EdgeValueCount, 0);  // the final count only at the end
  w.Close(2, 123);
  EXPECT_EQ(g_EdgeValueCount, kPerEdgeCapacity);
  const sPerEdgeResults& r = PerEdgeResults();
  EXPECT_EQ(r.source, 2);
  EXPECT_EQ(r.lastPosition, 123);
  EXPECT_FLOAT_EQ(r.value[kPerEdgeCapacity - 1], (kPerEdgeCapacity - 1) * 0.5f);
  EXPECT_EQ(r.status[4], 1);
  EXPECT_EQ(r.position[kPerEdgeCapacity - 1], kPerEdgeCapacity - 1);
}

}  // namespace
