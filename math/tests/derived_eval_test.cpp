#include "math/derived_eval.h"
#include "signals/buffer_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "math/operator_kinds.h"
#include "signals/signal_analysis_record.h"

namespace derived_eval_test {

using DerivedEval = cDerivedTest;

constexpr int32_t kF1 = 4, kF2 = 5;
constexpr int32_t kF1Signal = 48, kF2Signal = 49;

// Function code of a sum (ch1 + ch2 at 1 mV a code lands at 2 mV a code).
int16_t SumCode(int32_t a, int32_t b) { return static_cast<int16_t>((a + b) / 2); }

TEST_F(DerivedEval, TwoLiveChannelsComputeOnceBothReported) {
  Record(0, {100, 200, -300, 400});
  Record(1, {10, 20, 30, 40});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  cScopeSignal* f = Sig(kF1Signal);
  EXPECT_EQ(RunDependents(0, 1, 0, 0), 2);
  EXPECT_EQ(f->GetAcquiredDataCount(), 0);  // waiting for channel 2
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 1);
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{SumCode(100, 10), SumCode(200, 20),
                                                    SumCode(-300, 30), SumCode(400, 40)}));
  EXPECT_NEAR(f->RawToY(Codes(kF1Signal)[1], kContextCurrent), 0.220, 2e-3);
  // The next record: channel 1 alone does not recompute.
  RunDependents(0, 1, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 1);
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 2);
}

// A channel's record analysed again without a new record (a stopped instrument's scale change)
// evaluates the function at once on the records the channels hold, and is no arrival: the next
// pair of new records is evaluated once both came, from both. Reported while the partner's new
// record waits, it evaluates nothing. (It counted as arrived: the function waited for a partner a
// stopped instrument never reports, and the next records were paired one apart.)
TEST_F(DerivedEval, ARecordAnalysedAgainEvaluatesAtOnceAndKeepsTheRecordsPaired) {
  Record(0, {100, 200});
  Record(1, {10, 20});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  cScopeSignal* f = Sig(kF1Signal);
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  ASSERT_EQ(f->GetAcquiredDataCount(), 1);
  RunDependents(1, 0, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 2) << "the record analysed again";
  Record(0, {300, 400});
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 0, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 2) << "channel 1's new record waits for channel 2's";
  Record(1, {30, 40});
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(f->GetAcquiredDataCount(), 3);
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{SumCode(300, 30), SumCode(400, 40)}));
}

// The same for a function of more than two sources (a bus of three digital channels, which takes
// the record of its leading channel, the highest): a channel analysed again evaluates it at once
// and is no arrival; the next set of new records is evaluated once all came.
TEST_F(DerivedEval, ARecordAnalysedAgainEvaluatesAFunctionOfManySourcesAtOnce) {
  constexpr int32_t kBus = 11;
  const int32_t channels[3] = {4, 5, 6};
  auto acquire = [&](int32_t count) {
    for (int32_t c : channels) Record(c, {1, 0, 1}, kKindDigital)->SetAcquisitionCount(count);
  };
  acquire(1);
  sDerivedRequest r;
  r.sources = channels;
  r.sourceCount = 3;
  ASSERT_NE(DefineDerived(kBus, kKindBus, kModeNSignals, r), 0);
  cScopeSignal* bus = Sig(DerivedSignalId(kBus));
  // Whether the bus was evaluated by a report: it takes its leading channel's record.
  auto evaluatedBy = [&](int32_t channel, int32_t newData) {
    bus->SetAcquiredDataCount(0);
    RunDependents(channel, newData, 0, 0);
    return bus->GetAcquiredDataCount() != 0;
  };
  EXPECT_FALSE(evaluatedBy(4, 1));
  EXPECT_FALSE(evaluatedBy(5, 1));
  EXPECT_TRUE(evaluatedBy(6, 1));
  for (int32_t c : channels) EXPECT_TRUE(evaluatedBy(c, 0)) << "channel " << c << " again";
  acquire(2);
  EXPECT_FALSE(evaluatedBy(4, 1));
  EXPECT_FALSE(evaluatedBy(6, 0)) << "channel 5's new record waits for channel 6's";
  EXPECT_FALSE(evaluatedBy(5, 1));
  EXPECT_TRUE(evaluatedBy(6, 1));
  EXPECT_EQ(bus->GetAcquisitionCount(), 2);
}

// A stored waveform's record pairs with any record, so it is no new record that waits: a channel
// analysed again beside one evaluates the function at once, before the other channel reported.
TEST_F(DerivedEval, ARecordAnalysedAgainBesideAStoredWaveformEvaluatesAtOnce) {
  constexpr int32_t kBus = 11;
  const int32_t sources[3] = {4, 5, 40};
  const int32_t statics[3] = {0, 0, 1};
  for (int32_t s : sources) Record(s, {1, 0, 1}, kKindDigital);
  sDerivedRequest r;
  r.sources = sources;
  r.sourceCount = 3;
  r.staticFlags = statics;
  ASSERT_NE(DefineDerived(kBus, kKindBus, kModeNSignals, r), 0);
  RunDependents(4, 0, 0, 0);
  EXPECT_NE(Sig(DerivedSignalId(kBus))->GetAcquiredDataCount(), 0);
}

TEST_F(DerivedEval, AMemoryAsSecondSourceComputesEveryRecord) {
  Record(0, {100, 200});
  Record(40, {2, 4});
  const int32_t statics[2] = {0, 1};
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 40, statics), 0);
  // The memory stands as always arrived once it reported.
  FindDerived(kF1)->arrival[40] = kAlwaysArrived;
  for (int32_t record = 1; record <= 3; ++record) {
    RunDependents(0, 1, 0, 0);
    EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), record);
  }
}

TEST_F(DerivedEval, AFunctionOfAFunctionFollowsInTheSameRecord) {
  Record(0, {1000, 2000, 3000});
  Record(1, {100, 200, 300});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  ASSERT_NE(DefineTwo(kF2, kKindAdd, kF1Signal, 0), 0);
  // Function 1 is shown, so its analysis evaluates what rests on it.
  SignalAnalysisRecord(kF1Signal)->windowMask = 1;
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  // Function 1's analysis ran its own dependents: function 2 = 2 ch1 + ch2, once.
  cScopeSignal* f2 = Sig(kF2Signal);
  ASSERT_EQ(f2->GetAcquiredDataCount(), 1);
  const std::vector<int16_t> codes = Codes(kF2Signal);
  ASSERT_EQ(codes.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    const double expected = 2 * (1000 * (i + 1)) * 1e-3 + 100 * (i + 1) * 1e-3;
    EXPECT_NEAR(f2->RawToY(codes[i], kContextCurrent), expected, 0.01) << i;
  }
}

TEST_F(DerivedEval, RollModeEmptiesSpectraButComputesSums) {
  Record(0, {1, 2});
  Record(1, {3, 4});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  const int32_t one[1] = {0};
  sDerivedRequest r;
  r.sources = one;
  r.sourceCount = 1;
  ASSERT_NE(DefineDerived(kF2, kKindFftMagnitude, 4, r), 0);
  const int32_t sum[1] = {kF1Signal};
  r.sources = sum;
  ASSERT_NE(DefineDerived(6, kKindFftMagnitude, 4, r), 0);
  eval_.roll = true;
  EXPECT_TRUE(IsRollModeSkipped(nullptr));
  EXPECT_TRUE(IsRollModeSkipped(FindDerived(kF2)));
  EXPECT_TRUE(IsRollModeSkipped(FindDerived(6)));
  EXPECT_FALSE(IsRollModeSkipped(FindDerived(kF1)));
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 1);
  EXPECT_EQ(Sig(kF2Signal)->GetAcquiredDataCount(), 0);
  eval_.roll = false;
  EXPECT_FALSE(IsRollModeSkipped(nullptr));
}

TEST_F(DerivedEval, ARefusedValidationKeepsTheContents) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  const std::vector<int16_t> before = Codes(kF1Signal);
  ASSERT_FALSE(before.empty());
  // No function record may be had: the reservation fails.
  const int32_t depth = g_BufferMgrSettings.maxFunctionDepth.exchange(0);
  EXPECT_EQ(ApplyOperator(*FindDerived(kF1), 1, 0), kEvalRefused);
  g_BufferMgrSettings.maxFunctionDepth = depth;
  EXPECT_EQ(Codes(kF1Signal), before);
}

TEST_F(DerivedEval, AnUpdateIntervalThrottlesTheAnalysis) {
  Record(0, {10, 20});
  Record(40, {1, 2});
  const int32_t statics[2] = {0, 1};
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 40, statics), 0);
  sDerivedDef& d = *FindDerived(kF1);
  SetDerivedUpdateInterval(kF1, 2);
  std::vector<int32_t> results;
  for (int32_t step = 0; step < 5; ++step) {
    results.push_back(CheckRunLimits(d, 1, 0, 0));
    ++eval_.now;
  }
  // Analysed at most once in any two seconds: every other call is throttled.
  int32_t analysed = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] != kEvalThrottled) {
      ++analysed;
      if (i > 0) {
        EXPECT_EQ(results[i - 1], kEvalThrottled) << i;
      }
    }
  }
  EXPECT_GE(analysed, 2);
  EXPECT_LE(analysed, 3);
}

TEST_F(DerivedEval, AWaveformLimitStopsTheRun) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  sRunLimits limits;
  limits.waveforms = 1000;
  SetDerivedRunLimits(kF1, kRunLimitWaveforms, limits);
  sDerivedDef& d = *FindDerived(kF1);
  struct sCase {
    bool digitize;
    int32_t counter;
    bool stopped;
  };
  const sCase cases[] = {{false, 999, false}, {false, 1000, true}, {true, 1000, true}};
  for (const sCase& c : cases) {
    g_DerivedEval = sDerivedEvalState();
    eval_ = cScriptedEval::sState();
    eval_.digitize = c.digitize;
    d.runCounters[0] = c.counter;
    CheckRunLimits(d, 1, 0, 0);
    EXPECT_EQ(g_DerivedEval.runLimitStop, c.stopped ? 1 : 0) << c.counter;
    if (!c.stopped) continue;
    if (c.digitize) {
      EXPECT_EQ(eval_.stops, 1);
      EXPECT_EQ(eval_.messages,
                (std::vector<std::string>{"The Histogram Run Until criteria was achieved. "
                                          "Acquisition has been stopped."}));
    } else {
      EXPECT_EQ(eval_.actions, (std::vector<int32_t>{kActionRunLimitReached}));
      RunLimitReached();
      EXPECT_EQ(eval_.messages.size(), 1u);
    }
  }
}

// The histogram's after-acquisition hook ends the cycle once for each stop a run limit flagged.
TEST_F(DerivedEval, TheStopHookEndsOneCycleAStop) {
  g_DerivedEval = sDerivedEvalState();
  EXPECT_EQ(RunLimitStopHook(), 2);
  g_DerivedEval.runLimitStop = 1;
  EXPECT_EQ(RunLimitStopHook(), 9);
  EXPECT_EQ(RunLimitStopHook(), 2);
}

TEST_F(DerivedEval, RescalesPostOneActionUntilTheReportsAreTaken) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  ASSERT_NE(DefineTwo(kF2, kKindSubtract, 0, 1), 0);
  CheckRunLimits(*FindDerived(kF1), 0, 0, 1);
  CheckRunLimits(*FindDerived(kF2), 0, 0, 1);
  CheckRunLimits(*FindDerived(kF1), 0, 0, 1);
  EXPECT_EQ(eval_.actions, (std::vector<int32_t>{kActionApplyAutoScales}));
  EXPECT_TRUE(g_DerivedEval.autoScaleReports.Contains(kF1));
  EXPECT_TRUE(g_DerivedEval.autoScaleReports.Contains(kF2));
  g_DerivedEval.autoScaleReports = sSignalSet(16);  // the GUI thread took them
  CheckRunLimits(*FindDerived(kF1), 0, 0, 1);
  EXPECT_EQ(eval_.actions.size(), 2u);
}

TEST_F(DerivedEval, RemovingEmptiesTheFunction) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  ASSERT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 1);
  RemoveDerivedDefinition(kF1);
  EXPECT_FALSE(IsDerivedDefined(kF1));
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 0);
  EXPECT_EQ(RunDependents(0, 1, 0, 0), 2);
}


TEST_F(DerivedEval, TheStatusLineShowsTheFirstCountedLimit) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  sDerivedDef& d = *FindDerived(kF1);
  d.runCounters[0] = 12345;  // waveforms
  d.runCounters[1] = 3;    // second failures
  d.runCounters[2] = 7;    // failures
  d.runCounters[3] = 500;  // samples
  d.runCounters[4] = 9;    // hits
  d.runCounters[5] = static_cast<int32_t>(eval_.now - 3725);  // started 1 h 2 min 5 s ago
  const std::string blanks(10, ' ');
  struct sCase {
    uint32_t flags;
    bool suppressed;
    const char* text;  // null: no line
  };
  const sCase cases[] = {
      {kRunLimitWaveforms, false, "Mask: 12.345 k wfm"},
      {kRunLimitSamples, false, "Mask: 500 Sa"},
      {kRunLimitHits, false, "Mask: 9 hits"},
      {kRunLimitFailures, false, "Mask: 7 Fail"},
      {kRunLimitSecondFailures, false, "Mask: 3 Fail"},
      {kRunLimitTime, false, "Mask: 01:02:05"},
      {kRunLimitFailures | kRunLimitWaveforms, false, "Mask: 12.345 k wfm"},  // waveforms first
      {kRunLimitTime | kRunLimitHits, false, "Mask: 9 hits"},
      {kRunLimitAccumulateOnly, false, nullptr},
      {kRunLimitWaveforms, true, nullptr},
  };
  for (const sCase& c : cases) {
    eval_.statusLines.clear();
    eval_.statusSuppressed = c.suppressed;
    d.runLimitFlags = c.flags;
    CheckRunLimits(d, 0, 0, 0);
    if (c.text == nullptr) {
      EXPECT_TRUE(eval_.statusLines.empty()) << c.flags;
    } else {
      EXPECT_EQ(eval_.statusLines, (std::vector<std::string>{c.text + blanks})) << c.flags;
    }
  }
}

TEST_F(DerivedEval, TheColourGradeDecaysOncePerPeriod) {
  Record(0, {10, 20});
  Record(1, {1, 2});
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  sDerivedDef& d = *FindDerived(kF1);
  SetDerivedUpdateInterval(kF1, 5);
  eval_.decayOn = true;
  // Only a database decays; every evaluation is analysed while the decay is on.
  for (int64_t ms : {0, 400, 1200}) {
    eval_.nowMs = ms;
    EXPECT_NE(CheckRunLimits(d, 1, 0, 0), kEvalThrottled);
  }
  EXPECT_TRUE(eval_.decays.empty());
  Sig(kF1Signal)->SetOperatorKind(kKindDatabase, kContextCurrent);
  g_DerivedEval.decayTick = -1;
  struct sStep {
    int64_t ms;
    size_t decays;
  };
  const sStep steps[] = {{5000, 0}, {5600, 0}, {6000, 0}, {6001, 1}, {6900, 1}, {7002, 2}};
  for (const sStep& st : steps) {
    eval_.nowMs = st.ms;
    EXPECT_NE(CheckRunLimits(d, 1, 0, 0), kEvalThrottled) << st.ms;
    EXPECT_EQ(eval_.decays.size(), st.decays) << st.ms;
  }
  EXPECT_DOUBLE_EQ(eval_.decays.front(), 0.75);
  // A percentage of 0 never decays.
  eval_.decayPercent = 0;
  eval_.nowMs = 20000;
  CheckRunLimits(d, 1, 0, 0);
  EXPECT_EQ(eval_.decays.size(), 2u);
}

}  // namespace derived_eval_test
