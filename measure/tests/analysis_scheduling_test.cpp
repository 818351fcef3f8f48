// The scheduling passes: functions whose partner source got new data are measured, pair halves
// waiting for a function partner schedule it, and the settling passes stop after eleven.
#include "measure/analysis_scheduling.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "measure/analysis_tables.h"
#include "measure/meas_instances.h"
#include "measure/measurement_settings.h"

namespace analysis_scheduling_test {

struct Links : cAnalysisSchedulingNeighbours {
  std::vector<sDerivedLinks> defs;
  sSignalSet acquired{56};
  bool memoriesOnly = false;
  std::vector<int32_t> measured;
  int32_t DerivedCount() override { return static_cast<int32_t>(defs.size()); }
  sDerivedLinks* Derived(int32_t i) override {
    return i >= 0 && i < DerivedCount() ? &defs[static_cast<size_t>(i)] : nullptr;
  }
  int32_t Dependants(int32_t signal, sDerivedLinks** out, int32_t capacity) override {
    int32_t n = 0;
    for (sDerivedLinks& d : defs)
      for (int32_t s = 0; s < d.sourceCount && n < capacity; ++s)
        if (d.sources[s] == signal) {
          out[n++] = &d;
          break;
        }
    return n;
  }
  sSignalSet AcquiredSet() override { return acquired; }
  bool RestsOnlyOnMemories(int32_t) override { return memoriesOnly; }
  void MeasureNow(int32_t signal) override { measured.push_back(signal); }
};

sDerivedLinks TwoSources(int32_t a, int32_t b, int32_t stateA, int32_t stateB) {
  sDerivedLinks d;
  d.operandMode = kOperandTwoSignals;
  d.sourceCount = 2;
  d.sources[0] = a;
  d.sources[1] = b;
  d.state[0] = stateA;
  d.state[1] = stateB;
  return d;
}

class AnalysisScheduling : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    InitAnalysis();
    auto l = std::make_unique<Links>();
    links = l.get();
    InstallAnalysisSchedulingNeighbours(std::move(l));
  }
  void TearDown() override { InstallAnalysisSchedulingNeighbours(nullptr); }
  Links* links = nullptr;
};

TEST_F(AnalysisScheduling, AFunctionOfAFreshAndAStaleSourceMeasuresTheStaleFunction) {
  links->defs.push_back(TwoSources(0, 45, 1, 0));  // f1 = ch1 + f2, only ch1 acquired
  links->defs.push_back(TwoSources(46, 1, 0, 1));  // f3 = f4 + ch2, only ch2 acquired
  links->defs.push_back(TwoSources(0, 47, 1, 1));  // both fresh: nothing to do
  links->defs.push_back(TwoSources(2, 48, 0, 0));  // neither fresh
  ScheduleAnalysis(true);
  EXPECT_EQ(links->measured, (std::vector<int32_t>{45, 46}));
}

TEST_F(AnalysisScheduling, NSourceDefinitionsScheduleTheirStaleFunctions) {
  sDerivedLinks d;
  d.operandMode = kOperandNSignals;
  d.sourceCount = 4;
  d.sources[0] = 55;  // none
  d.sources[1] = 0;   // the first live source, fresh
  d.sources[2] = 44;  // a stale function
  d.sources[3] = 45;  // a function resting only on memories
  d.state[1] = 1;
  d.held[3][0] = 1;
  links->defs.push_back(d);
  ScheduleAnalysis(true);
  EXPECT_EQ(links->measured, std::vector<int32_t>{44});
}

TEST_F(AnalysisScheduling, APairHalfWaitingForAFunctionSchedulesIt) {
  const int32_t sources[4] = {0, 44, 55, 55};
  AddMeasurement(sources, 0, 43, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, nullptr, nullptr,
                 nullptr);
  sMeasInstance* onChannel = FindInstanceOnSignal(0, 0, 135);
  ASSERT_NE(onChannel, nullptr);
  sMeasInstance* onFunction = onChannel->params->partner;
  ASSERT_NE(onFunction, nullptr);
  onChannel->params->status = 0;
  onFunction->params->status = kMeasWaitingForPartner;
  ScheduleAnalysis(true);
  EXPECT_EQ(links->measured, std::vector<int32_t>{44});
}

TEST_F(AnalysisScheduling, SettlingStopsAfterElevenPasses) {
  // A source that rests only on stored waveforms keeps its state: every pass finds work again.
  links->acquired.Add(0);
  links->defs.push_back(TwoSources(0, 1, 1, 0));
  links->memoriesOnly = true;
  EXPECT_EQ(SettleDependentMeasurements(), kSettlePassLimit);
  EXPECT_EQ(links->measured.size(), 2u * kSettlePassLimit);
  // An ordinary source is reset after the first pass, which ends the settling.
  links->measured.clear();
  links->memoriesOnly = false;
  EXPECT_EQ(SettleDependentMeasurements(), 1);
  EXPECT_EQ(links->measured, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(SettleDependentMeasurements(), 0);
}

TEST_F(AnalysisScheduling, RingRoutines) {
  const int32_t sources[4] = {0, 1, 55, 55};
  AddMeasurement(sources, 0, 43, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, nullptr, nullptr,
                 nullptr);
  sMeasInstance* a = FindInstanceOnSignal(0, 0, 135);
  sMeasInstance* b = a->params->partner;
  b->params->status = 0;
  EXPECT_TRUE(RingHasValidPartner(a));
  MarkRingStale(a);
  EXPECT_EQ(b->params->status, kMeasWaitingForPartner);
  EXPECT_FALSE(RingHasValidPartner(a));
  sSignalSet set(56);
  EXPECT_FALSE(RingHasSourceIn(set, a));
  AddRingSources(set, a);
  EXPECT_TRUE(set.Contains(0));
  EXPECT_TRUE(set.Contains(1));
  EXPECT_TRUE(RingHasSourceIn(set, a));
}

}  // namespace
