// One-shot measurements: a value from the current record, the statuses of an undisplayed
// source, a failed acquisition and a device clear, bad requests, and every slot measured once.
#include "measure/one_shot.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "measure/code_census.h"
#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "measure/tests/slot_fixture.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "testing/shown_record.h"

namespace one_shot_test {

constexpr int32_t kVpp = 34, kPhase = 142;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
constexpr int32_t kPoints = 1000;

// A triangle from -1000 to +1000 codes (1 mV a code): 2 V peak to peak.
int16_t Triangle(int32_t i) {
  const int32_t up = i < 500 ? i : 999 - i;
  return static_cast<int16_t>(-1000 + up * 2000 / 499);
}

class OneShot : public ::testing::Test {
 protected:
  void SetUp() override {
    OneShotResult = sOneShotResult{};
    // Measurements over the whole display, DC rms.
    g_MeasurementSettings.current.words[0] = 1;
    g_MeasurementSettings.current.words[1] = 1;
    world.fake->displayed.Add(kChannel1);
    cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
    ASSERT_NE(vantor::testing::ShowRecord(*s, kPoints, Triangle), nullptr);
    s->SetAcquisitionCount(1);
    // A complete record: every point acquired (no per-point counts) and as long as asked for.
    s->SetSignalFlagBits(kStateNoPointCounts, kContextCurrent);
    s->SetCompletionCount(kPoints, kContextCurrent);
    SignalAnalysisRecord(kChannel1)->windowMask = 1;
    s->RefreshWindows();
  }
  sOneShotOutcome Measure(int32_t type, int32_t source1, int32_t source2 = -1) {
    sMeasurementSlot request{};
    EXPECT_TRUE(MakeOneShotRequest(type, source1, source2 < 0 ? source1 : source2, &request));
    return MeasureOnce(request, kOneShotNoTimeout, 1);
  }
  const sMeasResultCell& Value() const { return OneShotResult.groups[0].records[kCellValue]; }
  cSlotWorld world;
};

TEST_F(OneShot, MeasureOnceReturnsTheValue) {
  const sOneShotOutcome o = Measure(kVpp, kChannel1);
  EXPECT_EQ(o.acquisition, 0);
  EXPECT_EQ(Value().status, 0);
  EXPECT_NEAR(Value().value, 2.0, 1e-3);
  EXPECT_EQ(OneShotResult.groups[0].final[kCellValue], 1);
  // The engine's one-shot mode word is back.
  EXPECT_EQ(g_MeasAnalysisFlags.oneShotRun, o.previousMode);
  // No lasting instance was left behind.
  EXPECT_EQ(FindInstanceOnSignal(kChannel1, 0, kVpp), nullptr);
}

// The request's edge settings choose the edge measured on the record there is: the time of the
// triangle's falling middle crossing lies half the record after that of its rising one; a request
// that gives no slope leaves it to the type.
TEST_F(OneShot, TheRequestsEdgeSettingsChooseTheEdge) {
  constexpr int32_t kTimeOfEdge = 42;
  constexpr int32_t kRising = 2, kFalling = 3, kMiddle = 3;
  // Thresholds at -0.8, 0 and 0.8 V.
  const sMeasurementSettings saved = g_MeasurementSettings;
  g_MeasurementSettings.absolute[kChannel1] = 1;
  g_MeasurementSettings.lower[kChannel1] = -0.8f;
  g_MeasurementSettings.middle[kChannel1] = 0.0f;
  g_MeasurementSettings.upper[kChannel1] = 0.8f;
  double at[2] = {};
  const int32_t slopes[2] = {kRising, kFalling};
  for (int32_t k = 0; k < 2; ++k) {
    sMeasurementSlot request{};
    ASSERT_TRUE(MakeOneShotRequest(kTimeOfEdge, kChannel1, kChannel1, &request));
    request.params1.edgeNumber = 1;
    request.params1.slope = slopes[k];
    request.params1.slopeMode = 1;
    request.params1.level = kMiddle;
    MeasureOnce(request, kOneShotNoTimeout, 1);
    ASSERT_EQ(Value().status, 0) << slopes[k];
    at[k] = Value().value;
  }
  const double interval = g_pSignalMgr->Signal(kChannel1)->GetSampleInterval(kContextCurrent);
  ASSERT_GT(interval, 0.0);
  EXPECT_NEAR(at[1] - at[0], kPoints / 2 * interval, 2 * interval);
  // Without a slope of its own the request leaves the slope to the type: the fall time measures
  // the falling edge (0.8 V to -0.8 V: 400 samples) though the slope setting says rising.
  constexpr int32_t kFallTime = 29;
  sMeasurementSlot request{};
  ASSERT_TRUE(MakeOneShotRequest(kFallTime, kChannel1, kChannel1, &request));
  request.params1.slope = kRising;
  request.params1.slopeMode = 0;
  MeasureOnce(request, kOneShotNoTimeout, 1);
  EXPECT_EQ(Value().status, 0);
  EXPECT_NEAR(Value().value, 400 * interval, 2 * interval);
  g_MeasurementSettings = saved;
}

TEST_F(OneShot, StatusesOfSourcesAndAcquisitions) {
  struct Case {
    const char* what;
    int32_t source;
    bool needsAcquisition, clear;
    int32_t passResult, status;
  } cases[] = {
      {"an undisplayed source", kChannel2, false, false, 0, kMeasStatusSourceOff},
      {"a fresh acquisition that succeeds", kChannel1, true, false, 0, 0},
      {"a failed acquisition", kChannel1, true, false, 1, kMeasStatusAcqFailed},
      {"a timed-out acquisition", kChannel1, true, false, 2, kMeasStatusAcqFailed},
      {"a device clear during the acquisition", kChannel1, true, true, 0, kMeasStatusDeviceClear},
  };
  for (const Case& c : cases) {
    world.fake->acquisitionEnabled = true;
    world.fake->needsAcquisition = c.needsAcquisition;
    world.fake->clearDuringPass = c.clear;
    world.fake->passResult = c.passResult;
    Measure(kVpp, c.source);
    EXPECT_EQ(Value().status, c.status) << c.what;
    EXPECT_EQ(OneShotResult.groups[0].final[kCellValue], 1) << c.what;
    // Nothing stays registered for device clears once the measurement is over.
    EXPECT_EQ(world.fake->clear, nullptr) << c.what;
  }
}

// The fresh acquisition is the measurement's own pass: the digitize pass counter is raised while
// it runs (so each acquired channel's analysis ends the pass's record) and lowered on every way
// out.
TEST_F(OneShot, TheFreshAcquisitionRunsWithTheDigitizePassCounterRaised) {
  world.fake->acquisitionEnabled = true;
  world.fake->needsAcquisition = true;
  for (const int32_t result : {0, 1, 2}) {
    world.fake->passResult = result;
    world.fake->passCounter = -1;
    Measure(kVpp, kChannel1);
    EXPECT_EQ(world.fake->passCounter, 1) << "pass result " << result;
    EXPECT_EQ(g_DigitizePassCounter.load(), 0) << "pass result " << result;
  }
}

TEST_F(OneShot, BadRequestsAreRefused) {
  sMeasurementSlot request{};
  struct Case {
    int32_t type, source1, source2;
  } cases[] = {{kVpp, -1, -1},
               {kVpp, 55, 55},
               {kVpp, 1000, 1000},
               {194, kChannel1, kChannel1},
               {-1, kChannel1, kChannel1},
               {kPhase, kChannel1, 55}};
  for (const Case& c : cases)
    EXPECT_FALSE(MakeOneShotRequest(c.type, c.source1, c.source2, &request)) << c.type;
  // A request filled by hand with a bad source is refused by the measurement itself.
  request.w.kind = kVpp;
  request.w.source1 = request.w.source2 = 77;
  MeasureOnce(request, kOneShotNoTimeout, 1);
  EXPECT_EQ(Value().status, kMeasStatusRefused);
  sMeasResultCell cell;
  EXPECT_EQ(MeasureTypeOnce(300, kChannel1, kChannel1, kOneShotNoTimeout, &cell),
            kMeasStatusRefused);
}

TEST_F(OneShot, EveryPlacedSlotIsMeasuredOnce) {
  world.Place(kVpp, kChannel2);
  world.Place(kVpp, kChannel1);
  EXPECT_EQ(MeasureAllSlotsOnce(), 2);
  EXPECT_EQ(OneShotGroupCount, 2);
  EXPECT_EQ(OneShotResult.groups[1].records[kCellValue].status, kMeasStatusSourceOff);
  EXPECT_EQ(g_MeasAnalysisFlags.oneShotRun, 0);
}

// A slot whose source's settings changed since its record is measured on a record taken afresh,
// never on the old samples with the new scales.
TEST_F(OneShot, PlacedSlotsAreMeasuredOnAFreshRecord) {
  world.Place(kVpp, kChannel1);
  world.fake->acquisitionEnabled = true;
  world.fake->needsAcquisition = true;
  world.fake->passResult = 1;
  world.fake->passes = 0;
  MeasureAllSlotsOnce();
  EXPECT_EQ(world.fake->passes, 1);
  EXPECT_EQ(OneShotResult.groups[0].records[kCellValue].status, kMeasStatusAcqFailed);
  world.fake->passResult = 0;
  MeasureAllSlotsOnce();
  EXPECT_EQ(OneShotResult.groups[0].records[kCellValue].status, 0);
  EXPECT_NEAR(OneShotResult.groups[0].records[kCellValue].value, 2.0, 1e-3);
}

// Beside its value a slot's result group holds the statistics its instance keeps and the limit
// test's figures.
TEST_F(OneShot, PlacedSlotsPostTheirStatistics) {
  world.Place(kVpp, kChannel1);
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_NE(i, nullptr);
  MeasureAllSlotsOnce();
  const sMeasResultCell* r = OneShotResult.groups[0].records;
  for (int32_t k = kCellMinimum; k <= kCellCount; ++k) EXPECT_GE(r[k].status, 4) << k;
  i->statistics.restart = 0;
  i->statistics.status = 0;
  i->statistics.count = 4;
  i->statistics.overflow = 0;
  i->statistics.minimum = 1.0;
  i->statistics.maximum = 3.0;
  i->statistics.sum = 8.0;
  i->statistics.sumSquares = 18.0;
  i->limit.failureTotal = 2;
  i->limit.total = 4;
  MeasureAllSlotsOnce();
  EXPECT_DOUBLE_EQ(r[kCellMinimum].value, 1.0);
  EXPECT_DOUBLE_EQ(r[kCellMaximum].value, 3.0);
  EXPECT_DOUBLE_EQ(r[kCellMean].value, 2.0);
  EXPECT_GT(r[kCellDeviation].value, 0.0);
  EXPECT_DOUBLE_EQ(r[kCellCount].value, 4.0);
  for (int32_t k = kCellMinimum; k <= kCellCount; ++k) EXPECT_EQ(r[k].status, 0) << k;
  EXPECT_DOUBLE_EQ(r[kCellFailureTotal].value, 2.0);
  EXPECT_DOUBLE_EQ(r[kCellTotal].value, 4.0);
}

// A two-source slot keeps its statistics in the part that runs second: the result group reads
// them there, not in the first part's empty block.
TEST_F(OneShot, APairSlotPostsTheStatisticsOfItsKeeper) {
  world.Place(kPhase, kChannel1, kChannel1);
  sMeasInstance* keeper = FindSlotKeeper(0);
  const sMeasInstance* first = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_NE(keeper, nullptr);
  ASSERT_NE(keeper, first);
  keeper->statistics.restart = 0;
  keeper->statistics.status = 0;
  keeper->statistics.count = 2;
  keeper->statistics.overflow = 0;
  keeper->statistics.minimum = 1.0;
  keeper->statistics.maximum = 3.0;
  keeper->statistics.sum = 4.0;
  keeper->statistics.sumSquares = 10.0;
  PostSlotStatistics(0, OneShotResult.groups[0].records);
  const sMeasResultCell* r = OneShotResult.groups[0].records;
  EXPECT_DOUBLE_EQ(r[kCellMinimum].value, 1.0);
  EXPECT_DOUBLE_EQ(r[kCellMaximum].value, 3.0);
  EXPECT_DOUBLE_EQ(r[kCellMean].value, 2.0);
  EXPECT_DOUBLE_EQ(r[kCellCount].value, 2.0);
  for (int32_t k = kCellMinimum; k <= kCellCount; ++k) EXPECT_EQ(r[k].status, 0) << k;
}

}  // namespace

namespace one_shot_test {

TEST_F(OneShot, TheCurrentSettingsOnTheOneShotPair) {
  SignalAnalysisRecord(kChannel1)->displayWord[0] = 1;
  struct Case {
    const char* what;
    int32_t source;
    int32_t status;
  } cases[] = {
      {"a source the type may use", kChannel1, 0},
      {"a source the type may not use: no value", 7, 4},
  };
  for (const Case& c : cases) {
    g_MeasurementSettings.current.kind = kVpp;
    g_MeasurementSettings.oneShotSources[0] = g_MeasurementSettings.oneShotSources[1] = c.source;
    MeasureSettingsOnce();
    EXPECT_EQ(Value().status, c.status) << c.what;
    EXPECT_EQ(g_MeasurementSettings.current.source1, c.source) << c.what;
    if (c.status == 0) {
      EXPECT_NEAR(Value().value, 2.0, 1e-3) << c.what;
    }
  }
}

}  // namespace

namespace one_shot_test {

// A stopped instrument whose sweep waits for a trigger may never get a record: a measurement
// measures the record there is, or answers at once that it has none, and starts no acquisition.
// When a record is sure to come (running, or an automatic sweep) a pending change still takes one.
TEST_F(OneShot, NoAcquisitionIsWaitedForWhenNoRecordIsSureToCome) {
  struct Case {
    const char* what;
    bool sureToCome, hasRecord;
    int32_t passes, status;
  } cases[] = {
      {"a record sure to come, a change pending", true, true, 1, 0},
      {"stopped waiting for a trigger, a change pending", false, true, 0, 0},
      {"a record sure to come, none yet", true, false, 1, kMeasStatusNoResultYet},
      {"stopped waiting for a trigger, none yet", false, false, 0, kMeasStatusNoResultYet},
  };
  cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
  for (const Case& c : cases) {
    world.fake->acquisitionEnabled = true;
    world.fake->needsAcquisition = c.hasRecord;
    world.fake->recordSureToCome = c.sureToCome;
    world.fake->passes = 0;
    s->SetAcquisitionCount(c.hasRecord ? 1 : 0);
    Measure(kVpp, kChannel1);
    EXPECT_EQ(world.fake->passes, c.passes) << c.what;
    EXPECT_EQ(Value().status, c.status) << c.what;
    if (c.status == 0) {
      EXPECT_NEAR(Value().value, 2.0, 1e-3) << c.what;
    }
    EXPECT_EQ(OneShotResult.groups[0].final[kCellValue], 1) << c.what;
  }
}

}  // namespace
