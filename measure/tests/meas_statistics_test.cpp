// Running statistics, the limit test and the run-until check, observed through the readouts and
// result cells they post.
#include "measure/meas_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/result_units.h"
#include "measure/tests/readout_recorder.h"

namespace meas_statistics_test {

// Add runs one result at a time into the same block, so the figures build up within a test. Shown
// then reads what the latest Add posted at owner.key plus the offset of a figure.
class MeasStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = InstallReadoutRecorder();
    owner.type = 34;
    owner.changed = 1;
    owner.outputs = 1;
    owner.key = 2;
  }
  void TearDown() override { InstallMeasReadoutNeighbours(nullptr); }
  void Add(double x, int32_t status = 0) {
    // Clearing first leaves just the postings of this result, so a figure that was not posted
    // again cannot pass with its previous value.
    recorder->last.clear();
    UpdateMeasurementStatistics(block, owner, x, status);
  }
  // at() throws when the figure was not posted by the latest Add, so use Posted to test for
  // absence.
  double Shown(int32_t offset) { return recorder->last.at(owner.key + offset).value; }

  cReadoutRecorder* recorder = nullptr;
  sMeasStatisticsBlock block;
  sMeasStatisticsOwner owner;
};

// One value has no spread: the deviation is posted as 0 instead of being divided by count - 1 = 0.
TEST_F(MeasStatistics, TheFirstResultPostsEveryFigure) {
  Add(5.0);
  EXPECT_EQ(block.count, 1u);
  EXPECT_EQ(Shown(kReadoutMean), 5.0);
  EXPECT_EQ(Shown(kReadoutMinimum), 5.0);
  EXPECT_EQ(Shown(kReadoutMaximum), 5.0);
  EXPECT_EQ(Shown(kReadoutRange), 0.0);
  EXPECT_EQ(Shown(kReadoutDeviation), 0.0);
  EXPECT_EQ(Shown(kReadoutCount), 1.0);
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutCount).type, kMeasTypeStatCount);
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutMean).status, 0);
  // The same extremes again are not posted again.
  Add(5.0);
  EXPECT_FALSE(recorder->Posted(owner.key + kReadoutMinimum));
  EXPECT_FALSE(recorder->Posted(owner.key + kReadoutRange));
  EXPECT_TRUE(recorder->Posted(owner.key + kReadoutMean));
}

// The sums are 6 and 14 (squares), so the sample deviation is sqrt((14 - 36 / 3) / 2) = 1;
// dividing by the count instead would give about 0.816. ComputeEdgeStatistics must get the same
// figures from the block alone.
TEST_F(MeasStatistics, MeanAndSampleDeviation) {
  for (double x : {1.0, 2.0, 3.0}) Add(x);
  EXPECT_DOUBLE_EQ(Shown(kReadoutMean), 2.0);
  EXPECT_DOUBLE_EQ(Shown(kReadoutDeviation), 1.0);
  EXPECT_EQ(Shown(kReadoutMaximum), 3.0);
  EXPECT_EQ(Shown(kReadoutRange), 2.0);
  double mean = 0, deviation = 0;
  ComputeEdgeStatistics(&block, &mean, &deviation);
  EXPECT_DOUBLE_EQ(mean, 2.0);
  EXPECT_DOUBLE_EQ(deviation, 1.0);
}

// The figures of the second key lie one apart, where those of a slot lie five apart: mean (1 + 3)
// / 2 = 2 at offset 1, range 3 - 1 = 2 at offset 4 and count 2 at offset 6.
TEST_F(MeasStatistics, TheSecondKeyGetsTheSameFigures) {
  owner.key2 = kReadoutSelectedBase;
  for (double x : {1.0, 3.0}) Add(x);
  EXPECT_DOUBLE_EQ(recorder->last.at(kReadoutSelectedBase + 1).value, 2.0);
  EXPECT_DOUBLE_EQ(recorder->last.at(kReadoutSelectedBase + 4).value, 2.0);
  EXPECT_DOUBLE_EQ(recorder->last.at(kReadoutSelectedBase + 6).value, 2.0);
}

// A digits value of -1 stands for one more decimal place than 0. The steps at 10 and 1000 results
// lie a factor of 100 apart, in keeping with the error of a mean, which falls tenfold over 100
// times the results.
TEST_F(MeasStatistics, MoreResultsShowMoreDigitsOfTheMeanAndDeviation) {
  struct sCase {
    int32_t results;
    int32_t digits;
  } cases[] = {{9, 0}, {10, -1}, {999, -1}, {1000, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.results);
    // A fresh block per case makes the count equal c.results; otherwise the results of the earlier
    // cases would add to it.
    block = sMeasStatisticsBlock();
    for (int32_t i = 0; i < c.results; ++i) Add(i);
    EXPECT_EQ(recorder->last.at(owner.key + kReadoutMean).digits, c.digits);
    EXPECT_EQ(recorder->last.at(owner.key + kReadoutDeviation).digits, c.digits);
  }
  // After 0 .. 999 the minimum is still 0, and an unchanged extreme is not posted, so a lower
  // value is needed to see the two readouts below.
  Add(-1);  // a new minimum: range, minimum and maximum keep the type's digits
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutRange).digits, 0);
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutMinimum).digits, 0);
}

TEST_F(MeasStatistics, StatusesOfTheResults) {
  // A warning keeps its value and marks the statistics for good.
  Add(1.0);
  // Status 2 is a warning and is counted, while status 7 below carries no value and is dropped.
  Add(2.0, 2);
  Add(3.0);
  EXPECT_EQ(block.count, 3u);
  EXPECT_EQ(block.status, 1);
  EXPECT_DOUBLE_EQ(Shown(kReadoutMean), 2.0);
  // A result without a value is not added.
  Add(100.0, 7);
  EXPECT_EQ(block.count, 3u);
  EXPECT_DOUBLE_EQ(Shown(kReadoutMean), 2.0);
  // Nor is a result of an instance without new data.
  owner.changed = 0;
  Add(50.0);
  EXPECT_EQ(block.count, 3u);
  // A restart whose first result has no value clears everything and posts status 4.
  owner.changed = 1;
  block.restart = 1;
  Add(0.0, 21);
  EXPECT_EQ(block.count, 0u);
  // The restart stays pending because no value has arrived yet; the next result with a value
  // completes it.
  EXPECT_EQ(block.restart, 1);
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutMean).status, 4);
  EXPECT_EQ(recorder->last.at(owner.key + kReadoutCount).value, 0.0);
  // The next value starts afresh.
  Add(8.0);
  EXPECT_EQ(block.count, 1u);
  // The restart also removes the mark left by the warning, which otherwise outlasts later good
  // results.
  EXPECT_EQ(block.status, 0);
  EXPECT_EQ(Shown(kReadoutMinimum), 8.0);
}

// The restart flag must be 0 here, or the next value would start afresh and discard the seeded
// sums. Sum and square sum are set to fit the count (2 and 4 per result), so the mean is 2 with no
// deviation.
TEST_F(MeasStatistics, TheCountNeverWraps) {
  // A block just below the overflow point holding the value 2.
  block.restart = 0;
  block.status = 0;
  block.count = kStatCountOverflowAt - 1;
  block.sum = 2.0 * block.count;
  block.sumSquares = 4.0 * block.count;
  block.minimum = block.maximum = 2.0;
  Add(2.0);
  EXPECT_EQ(block.count, kStatCountOverflowAt);
  EXPECT_EQ(block.overflow, 1);
  // The step after the overflow point takes the count to its limit, 4294967295, where further
  // results leave it. The mean must stay at 2, which it would not if the sums went on growing
  // against a fixed count.
  for (int32_t i = 0; i < 3; ++i) {
    Add(2.0);
    EXPECT_EQ(block.count, kStatCountLimit);
    EXPECT_EQ(block.overflow, 2);
    EXPECT_NEAR(Shown(kReadoutMean), 2.0, 1e-6);
    EXPECT_EQ(Shown(kReadoutCount), 4294967295.0);
  }
  // Results still have effect at the limit. As one result in 4294967295, a 4 moves the mean by
  // only about 5e-10, so the test asks for an increase and not for a value.
  const double before = Shown(kReadoutMean);
  Add(4.0);
  EXPECT_EQ(Shown(kReadoutMaximum), 4.0);
  EXPECT_GT(Shown(kReadoutMean), before);
}

// These output bits send the figures to the cells of the owner and nothing to the readouts. Add
// does not clear recorder->posted, so the check covers all three results.
TEST_F(MeasStatistics, OwnerCells) {
  sMeasResultCell cells[kResultCellCount];
  owner.outputs = kStatsMeanToCells | kStatsMinMaxToCells;
  owner.cells = cells;
  for (double x : {1.0, 2.0, 3.0}) Add(x);
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_EQ(cells[kCellMinimum].value, 1.0);
  EXPECT_EQ(cells[kCellMaximum].value, 3.0);
  EXPECT_DOUBLE_EQ(cells[kCellMean].value, 2.0);
  EXPECT_DOUBLE_EQ(cells[kCellDeviation].value, 1.0);
  EXPECT_EQ(cells[kCellCount].value, 3.0);
  EXPECT_TRUE(UnitsEqual(cells[kCellCount].units, kCountUnits));
}

// ---- limit test ----

class LimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = InstallReadoutRecorder();
    InstallMeasTypeTraitsLookup(TestTraits);
    g_LimitTestSettings = sLimitTestSettings();
    g_LimitTestSettings.running = 1;
    limits.restart = 0;
    limits.lower = 1.0;
    limits.upper = 2.0;
  }
  // The lookup, the neighbours and the settings are global, so they are put back for the tests
  // that follow.
  void TearDown() override {
    InstallMeasReadoutNeighbours(nullptr);
    InstallMeasTypeTraitsLookup(nullptr);
    g_LimitTestSettings = sLimitTestSettings();
  }
  // Runs one value through the limit test with key 1, which is why the readouts are looked up at 1
  // plus an offset. The counters in limits carry over from call to call.
  int32_t Test(double x, int32_t status = 0, uint32_t outputs = 1, int32_t type = 60) {
    UpdateLimitTest(&limits, type, 0, 0, outputs, 1, cells, x, status, 1);
    return limits.result;
  }
  cReadoutRecorder* recorder = nullptr;
  sMeasLimitBlock limits;
  sMeasResultCell cells[kResultCellCount];
};

// The limits are 1 and 2, and a value exactly on a limit passes both in the outside and in the
// inside mode.
TEST_F(LimitTest, FailModes) {
  struct sCase {
    int32_t mode;
    double x;
    int32_t result;
  } cases[] = {
      {kFailOutside, 1.0, kLimitPass},      {kFailOutside, 2.0, kLimitPass},
      {kFailOutside, 0.5, kLimitFailBelow}, {kFailOutside, 2.5, kLimitFailAbove},
      {kFailInside, 1.5, kLimitFailInside}, {kFailInside, 1.0, kLimitPass},
      {kFailInside, 2.5, kLimitPass},       {kFailNever, 9.0, kLimitPass},
      {kFailAlways, 1.5, kLimitFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.x);
    limits.failMode = c.mode;
    EXPECT_EQ(Test(c.x), c.result);
    EXPECT_EQ(limits.updated, 1);
  }
  // Failures above count apart from the others.
  EXPECT_EQ(limits.failuresB, 1);
  // The three are 0.5 below, 1.5 inside and 1.5 in the mode that always fails. The block is not
  // reset between cases, so all nine count as tested, the mode that never fails included.
  EXPECT_EQ(limits.failuresA, 3);
  EXPECT_EQ(limits.tested, 9);
}

TEST_F(LimitTest, ValuesAreRoundedToTheirReadoutFirst) {
  // "V p-p" on a source without resolution shows whole units: 2.4 is shown as 2 and passes.
  limits.failMode = kFailOutside;
  EXPECT_EQ(Test(2.4, 0, 1, 34), kLimitPass);
  EXPECT_EQ(Test(2.6, 0, 1, 34), kLimitFailAbove);
  // Type 60, the default of Test, is rounded much more finely: an excess of 1e-7 disappears, one
  // of 1e-6 remains and fails.
  EXPECT_EQ(Test(2.0000001), kLimitPass);
  EXPECT_EQ(Test(2.000001), kLimitFailAbove);
}

// The outputs bit also selects the policy. Three good values and two missing ones give a total of
// 5 where missing values count and 3 where they are ignored.
TEST_F(LimitTest, MissingValuesByPolicy) {
  struct sCase {
    uint32_t outputs;
    int32_t failureTotal, total;
  } cases[] = {
      {0x01, 2, 5},  // policy 1: missing values fail and count
      {0x02, 0, 3},  // policy 2: ignored
      {0x04, 0, 5},  // policy 3: counted, not failed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs);
    limits = sMeasLimitBlock();
    limits.restart = 0;
    limits.lower = 1.0;
    limits.upper = 2.0;
    limits.failMode = kFailOutside;
    for (double x : {1.5, 1.2, 1.8}) Test(x, 0, c.outputs);
    Test(0, 7, c.outputs);
    Test(0, 7, c.outputs);
    EXPECT_EQ(limits.failureTotal, c.failureTotal);
    EXPECT_EQ(limits.total, c.total);
    EXPECT_EQ(limits.result, c.outputs == 0x01 ? kLimitFailed : kLimitPass);
    EXPECT_EQ(recorder->last.at(1 + kReadoutLimitFailures).value, c.failureTotal);
    EXPECT_EQ(recorder->last.at(1 + kReadoutLimitTotal).value, c.total);
  }
}

// While the restart is pending the total reads 1 after each missing value, not 1, 2, 3. The first
// real value then replaces that count, so the total is 1 again, and restarted is set for that one
// pass.
TEST_F(LimitTest, APendingRestartWithoutValuesCountsOneMissingValueAtMost) {
  limits.restart = 1;
  limits.failMode = kFailOutside;
  for (int32_t i = 0; i < 3; ++i) {
    Test(0, 4);
    EXPECT_EQ(limits.restart, 1);
    EXPECT_EQ(limits.total, 1);
    EXPECT_EQ(recorder->last.at(1 + kReadoutLimitTotal).status, 4);
  }
  Test(1.5);
  EXPECT_EQ(limits.restart, 0);
  EXPECT_EQ(limits.restarted, 1);
  EXPECT_EQ(limits.total, 1);
  EXPECT_EQ(limits.missing, 0);
  EXPECT_EQ(recorder->last.at(1 + kReadoutLimitTotal).status, 0);
  Test(1.6);
  EXPECT_EQ(limits.restarted, 0);
  EXPECT_EQ(limits.total, 2);
}

TEST_F(LimitTest, NothingIsCountedWhileTheTestIsOffOrTheResultIsNotReady) {
  limits.failMode = kFailAlways;
  g_LimitTestSettings.running = 0;
  Test(1.5);
  EXPECT_EQ(limits.tested, 0);
  EXPECT_EQ(limits.updated, 0);
  g_LimitTestSettings.running = 1;
  // Status 17 means not ready: unlike status 7 it is not even counted as missing.
  Test(1.5, 17);
  EXPECT_EQ(limits.tested, 0);
  EXPECT_EQ(limits.missing, 0);
}

TEST_F(LimitTest, TheOtherOwnerGetsItsCells) {
  limits.failMode = kFailOutside;
  // 0.5 is below and counts in A; 2.5 and 3.5 are above and count in B. The state cell holds the
  // result of the last value.
  for (double x : {0.5, 2.5, 3.5}) Test(x, 0, 0x08);
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_EQ(cells[kCellFailuresA].value, 1);
  EXPECT_EQ(cells[kCellFailuresB].value, 2);
  EXPECT_EQ(cells[kCellFailureTotal].value, 3);
  EXPECT_EQ(cells[kCellTotal].value, 3);
  EXPECT_EQ(cells[kCellLimitState].value, kLimitFailAbove);
  EXPECT_EQ(cells[kCellLimitState].format, 1);
  // The state of a test that never fails is posted without a value.
  limits.failMode = kFailNever;
  Test(1.5, 0, 0x01);
  ASSERT_FALSE(recorder->states.empty());
  EXPECT_EQ(recorder->states.back().id, 1 + kReadoutLimitState);
  EXPECT_EQ(recorder->states.back().status, 4);
}

// ---- run until ----

class cRunUntilFake : public cRunUntilNeighbours {
 public:
  // Null stands for a slot without a limit test, and also for a slot past the end of the list. The
  // slot must not be negative.
  sMeasLimitBlock* SlotLimitBlock(int32_t slot) override {
    return slot < static_cast<int32_t>(slots.size()) ? slots[slot] : nullptr;
  }
  bool IsDigitizeCycle() override { return digitize; }
  void StopDigitize() override { ++stops; }
  void PostStopAction() override { ++posts; }
  void ShowRunUntilCount(const char* text) override { shown = text; }
  std::vector<sMeasLimitBlock*> slots;
  bool digitize = false;
  int32_t stops = 0, posts = 0;
  std::string shown;
};

class RunUntil : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = std::make_unique<cRunUntilFake>();
    fake = f.get();
    // Ownership moves to the installed neighbours, so fake may be used only until TearDown
    // replaces them.
    InstallRunUntilNeighbours(std::move(f));
    g_LimitTestSettings = sLimitTestSettings();
    g_LimitTestSettings.running = 1;
    g_LimitTestSettings.runUntilFlags = kRunUntilWaveforms;
    g_LimitTestSettings.waveformTarget = 100;
    g_RunUntilState = sRunUntilState();
    for (auto& b : blocks) b.restart = 0;
    // Slot 1 is left empty between two used ones, so the check has to step over a null block.
    fake->slots = {&blocks[0], nullptr, &blocks[1]};
  }
  void TearDown() override {
    InstallRunUntilNeighbours(nullptr);
    g_LimitTestSettings = sLimitTestSettings();
    g_RunUntilState = sRunUntilState();
  }
  void Pass(int32_t total0, int32_t total1) {
    blocks[0].total = total0;
    blocks[1].total = total1;
    // CheckRunUntil clears the updated flags, so each simulated pass has to set them again.
    blocks[0].updated = blocks[1].updated = 1;
  }
  cRunUntilFake* fake = nullptr;
  sMeasLimitBlock blocks[2];
};

// The largest total of a slot is compared with the target, not the sum: 99 + 97 is well over 100,
// yet the run goes on.
TEST_F(RunUntil, StopsOnThePassWhereASlotReachesTheWaveformTarget) {
  Pass(99, 97);
  EXPECT_EQ(CheckRunUntil(), kRunUntilGoOn);
  Pass(100, 98);
  g_RunUntilState.showCounts = 1;
  EXPECT_EQ(CheckRunUntil(), kRunUntilStop);
  EXPECT_EQ(fake->posts, 1);
  EXPECT_EQ(fake->shown, "100 wfm          ");
  EXPECT_EQ(g_RunUntilState.largestTotal, 100);
}

TEST_F(RunUntil, ADigitizeIsStoppedInPlace) {
  fake->digitize = true;
  Pass(100, 0);
  EXPECT_EQ(CheckRunUntil(), kRunUntilStop);
  EXPECT_EQ(fake->stops, 1);
  EXPECT_EQ(fake->posts, 0);
  g_RunUntilState = sRunUntilState();
  g_LimitTestSettings.running = 0;
  Pass(100, 0);
  // With the limit test off the digitize is still stopped, but the caller is told to go on.
  EXPECT_EQ(CheckRunUntil(), kRunUntilGoOn);
  EXPECT_EQ(fake->stops, 2);
}

// Failures, unlike waveforms, are added over the slots: 2 + 2 = 4 stays under the target of 5.
TEST_F(RunUntil, FailureTargetAndPendingRestarts) {
  g_LimitTestSettings.runUntilFlags = kRunUntilFailures;
  g_LimitTestSettings.failureTarget = 5;
  g_RunUntilState.showCounts = 1;
  blocks[0].failureTotal = 2;
  blocks[1].failureTotal = 2;
  blocks[0].updated = 1;
  EXPECT_EQ(CheckRunUntil(), kRunUntilGoOn);
  EXPECT_EQ(fake->shown, "4 Fail          ");
  EXPECT_EQ(blocks[0].updated, 0);
  // A slot whose restart is pending is skipped.
  blocks[1].failureTotal = 3;
  blocks[1].restart = 1;
  EXPECT_EQ(CheckRunUntil(), kRunUntilGoOn);
  blocks[1].restart = 0;
  blocks[1].updated = 1;
  // 2 + 3 reaches 5. The 2 failures of the first slot count although its updated flag was cleared
  // by an earlier check.
  EXPECT_EQ(CheckRunUntil(), kRunUntilStop);
}

TEST_F(RunUntil, WithoutSlotsNothingStops) {
  fake->slots.clear();
  EXPECT_EQ(CheckRunUntil(), kRunUntilGoOn);
  EXPECT_EQ(fake->posts, 0);
}

}  // namespace
