// Measurement evaluation over scripted records in the channels' buffers: the census first, the
// statuses of skipped and refused instances, two-source halves, one-shot owners and the census
// itself (clip flags, code shift, completion, averaged records).
#include "measure/meas_evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pool_list.h"
#include "core/user_messages.h"
#include "measure/analysis_tables.h"
#include "measure/code_census.h"
#include "measure/kept_census_fill.h"
#include "measure/meas_instances.h"
#include "measure/measurement_settings.h"
#include "measure/statistic_kernels.h"
#include "signals/acq_record_words.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "testing/shown_record.h"

namespace meas_evaluation_test {

constexpr int32_t kPoints = 1000;
constexpr int16_t kHighClip = 0x7E00;

class MeasEvaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasAnalysisFlags = sMeasAnalysisFlags{};
    InitUserMessages();
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    InitAnalysis();
  }
  void TearDown() override {
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  }
  // Channel `id` holding `sample(i)` in its main window.
  cScopeSignal* Record(int32_t id, int16_t (*sample)(int32_t)) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    EXPECT_NE(vantor::testing::ShowRecord(*s, kPoints, sample), nullptr);
    s->SetAcquisitionCount(1);
    SignalAnalysisRecord(id)->windowMask = 1;
    s->RefreshWindows();
    return s;
  }
  int32_t Measure(int32_t id) {
    int32_t list = -1;
    return MeasureSignal(id, 1, &list);
  }
};

int16_t Ramp(int32_t i) { return static_cast<int16_t>(i * 2 - 1000); }
int16_t ClippedTop(int32_t i) { return i % 10 == 0 ? kHighClip : static_cast<int16_t>(i); }

TEST_F(MeasEvaluation, WithoutDataEveryInstanceTakesTheCensusStatus) {
  sMeasInstance* vmax = AddMeasurementInstance(0, 0, 33, 1);
  sMeasInstance* rise = AddMeasurementInstance(0, 0, 28, 1);
  Measure(0);
  EXPECT_GE(g_MeasScratch.censusStatus, 4);
  EXPECT_EQ(vmax->lastStatus, g_MeasScratch.censusStatus);
  EXPECT_EQ(rise->lastStatus, g_MeasScratch.censusStatus);
  EXPECT_EQ(rise->lastValue, 0.0);
}

TEST_F(MeasEvaluation, KindsAndUnitsTheTypeDoesNotAllow) {
  Record(0, Ramp);
  struct Case {
    int32_t source, type;
  } cases[] = {
      {4, 33},  // V max on a digital channel
      {0, 64},  // an FFT peak on a time-domain channel
      {0, 96},  // an eye measurement on a channel
  };
  for (const Case& c : cases) {
    sMeasInstance* i = AddMeasurementInstance(c.source, 0, c.type, 1);
    ASSERT_NE(i, nullptr);
    Measure(c.source);
    EXPECT_EQ(i->lastStatus, kMeasStatusNotAllowed) << c.type << " on " << c.source;
  }
}

TEST_F(MeasEvaluation, AHalfWaitingForItsPartnerRestartsItsStatistics) {
  const int32_t sources[4] = {0, 1, 55, 55};
  AddMeasurement(sources, 0, 43, 1, kMeasOwnedBySlot, 1, 0, -1, 2, 2, 3, nullptr, nullptr, nullptr,
                 nullptr);
  sMeasInstance* first = FindInstanceOnSignal(0, 0, 135);
  ASSERT_NE(first, nullptr);
  first->statistics.restart = 0;
  first->limit.restart = 0;
  first->newData = 1;
  // Channel 1 brought new data, channel 2 did not.
  g_pSignalMgr->Signal(0)->SetSignalFlagBits(0x01, kContextCurrent);
  RecordMeasurementResult(first, 1, 1, kMeasWaitingForPartner, 0.0);
  EXPECT_EQ(first->lastStatus, kMeasWaitingForPartner);
  EXPECT_EQ(first->statistics.restart, 1);
  EXPECT_EQ(first->limit.restart, 1);
  EXPECT_EQ(first->newData, 0u);
  // Without new data on its own source nothing restarts.
  sMeasInstance* second = first->params->partner;
  second->statistics.restart = 0;
  RecordMeasurementResult(second, 0, 1, kMeasWaitingForPartner, 0.0);
  EXPECT_EQ(second->statistics.restart, 0);
}

TEST_F(MeasEvaluation, AOneShotOwnerGoesAfterItsFirstResult) {
  cScopeSignal* s = Record(0, Ramp);
  sMeasResultCell cells[11];
  const sMeasCallerParams block{};
  sMeasInstance* completion =
      AddOwnedInstance(0, 0, 0, 19, &block, kMeasOwnedByOther, 0, 5, -1, cells, nullptr);
  ASSERT_NE(completion, nullptr);
  // No acquisition yet: "no result yet" keeps the owner.
  s->SetAcquisitionCount(0);
  s->SetAcquiredDataCount(0);
  Measure(0);
  EXPECT_EQ(cells[0].status, 17);
  EXPECT_EQ(cells[0].ready, 0);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedByOther, 5, cells), completion);
  s->SetAcquisitionCount(1);
  Measure(0);
  EXPECT_EQ(cells[0].status, 0);
  EXPECT_EQ(cells[0].value, 100.0);
  EXPECT_EQ(cells[0].ready, 1);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedByOther, 5, cells), nullptr);
  // The permanent instance itself stays.
  EXPECT_TRUE(IsTypeOnSignal(0, 0, 19));
}

TEST_F(MeasEvaluation, TheCensusFindsTheClipCodes) {
  cScopeSignal* s = Record(0, ClippedTop);
  AddMeasurementInstance(0, 0, 34, 1);
  Measure(0);
  EXPECT_LT(g_MeasScratch.censusStatus, 4);
  EXPECT_EQ(g_CodeCensus.owner, 0);
  const uint32_t flags = s->GetSignalFlags(kContextCurrent);
  EXPECT_TRUE(flags & kSignalHighClipCodes);
  EXPECT_FALSE(flags & kSignalLowClipCodes);
  EXPECT_TRUE(flags & kSignalSpecialCodes);
  EXPECT_TRUE(flags & kSignalCensusDone);
  EXPECT_TRUE(flags & kSignalRecordComplete);
  // A clean record has none.
  cScopeSignal* clean = Record(1, Ramp);
  clean->SetSignalFlagBits(kSignalHighClipCodes | kSignalSpecialCodes, kContextCurrent);
  AddMeasurementInstance(1, 0, 34, 1);
  Measure(1);
  EXPECT_EQ(clean->GetSignalFlags(kContextCurrent) & (kSignalHighClipCodes | kSignalLowClipCodes |
                                                      kSignalSpecialCodes | kSignalCensusDone),
            kSignalCensusDone);
}

int16_t WideSweep(int32_t i) { return static_cast<int16_t>(i * 60 - 30000); }
int16_t NarrowNoise(int32_t i) { return static_cast<int16_t>(((i * 7919) % 13) - 400); }
int16_t Negative(int32_t i) { return static_cast<int16_t>(-3000 - (i % 50)); }
int16_t Level(int32_t) { return 1234; }
int16_t FewCodes(int32_t i) { return static_cast<int16_t>(i % 3 == 0 ? 5 : 9); }

// The census clears only the bins its last fill added to: whatever came before, each record's
// census is the one it gets in a census cleared wholly.
TEST_F(MeasEvaluation, EachCensusCountsItsOwnRecordOnly) {
  struct Case {
    const char* name;
    int16_t (*sample)(int32_t);
  } cases[] = {{"a sweep over most codes", WideSweep},
               {"a narrow band", NarrowNoise},
               {"clip codes", ClippedTop},
               {"negative codes", Negative},
               {"a ramp (code shift 1)", Ramp},
               {"two codes", FewCodes},
               {"the wide sweep again", WideSweep}};
  std::vector<int32_t> after(kCodeCensusSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record(0, c.sample);
    AddMeasurementInstance(0, 0, 34, 1);
    Measure(0);
    std::copy(std::begin(g_CodeCensus.counts), std::end(g_CodeCensus.counts), after.begin());
    std::fill(std::begin(g_CodeCensus.counts), std::end(g_CodeCensus.counts), 0);
    g_CodeCensus.filled = sBinSpan{};
    Measure(0);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), std::begin(g_CodeCensus.counts)));
  }
}

// "MeasMinMax" reads only the bins the census says its fills added to: after each record of a
// sequence, the statuses and screen edges it finds are those a read of the whole table finds.
TEST_F(MeasEvaluation, TheMinMaxJudgementReadsTheOccupiedBinsAlone) {
  struct Case {
    const char* name;
    int16_t (*sample)(int32_t);
    int32_t codeSpan;  // of the y window; 0: as the record leaves it
  } cases[] = {{"a sweep over most codes", WideSweep, 0},
               {"a narrow band", NarrowNoise, 0},
               {"a sweep beyond a narrow screen", WideSweep, 2000},
               {"clip codes", ClippedTop, 0},
               {"negative codes below a narrow screen", Negative, 400},
               {"a ramp", Ramp, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Record(0, c.sample);
    if (c.codeSpan != 0) {
      cWindowSig& ws = *s->GetWindowSig(0);
      ws.firstCode = -c.codeSpan / 2;
      ws.lastCode = c.codeSpan / 2;
    }
    AddMeasurementInstance(0, 0, 34, 1);
    Measure(0);
    ASSERT_EQ(g_MeasScratch.census, g_CodeCensus.counts);
    const auto judge = [&] {
      g_MeasScratch.vMin = g_MeasScratch.vMax = 0.0f;
      sMeasKernelInstance in;
      int32_t status = 0;
      double value = 0;
      ComputeMeasMinMax(in, &status, &value, 0);
      return std::vector<double>{double(g_MeasScratch.vMinStatus),
                                 double(g_MeasScratch.vMaxStatus), g_MeasScratch.vMin,
                                 g_MeasScratch.vMax};
    };
    const std::vector<double> bounded = judge();
    g_MeasScratch.censusBound = {};
    EXPECT_EQ(bounded, judge());
  }
}

// "V min" and "V max" take the extremes the census found in the same pass, never those of an
// earlier pass over another record of the same range.
TEST_F(MeasEvaluation, TheExtremesFollowTheRecordFromPassToPass) {
  struct Case {
    const char* name;
    int16_t (*sample)(int32_t);
    double vMin, vMax;  // volts at 1 mV a code
  } cases[] = {{"a ramp", Ramp, -1.0, 0.998},
               {"a narrow band", NarrowNoise, -0.4, -0.388},
               {"negative codes", Negative, -3.049, -3.0},
               {"the ramp again", Ramp, -1.0, 0.998}};
  sMeasInstance* vmin = AddMeasurementInstance(0, 0, 32, 1);
  sMeasInstance* vmax = AddMeasurementInstance(0, 0, 33, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record(0, c.sample);
    Measure(0);
    EXPECT_NEAR(vmin->lastValue, c.vMin, 1e-6);
    EXPECT_NEAR(vmax->lastValue, c.vMax, 1e-6);
    // Another record over the same range, with no census before it in the pass.
    Record(0, Level);
    ResetCensusPass();
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = 0;
    int32_t status = -1;
    double value = 0;
    sMeasKernelInstance in;
    ComputeVMax(in, &status, &value, 1);
    EXPECT_NEAR(value, 1.234, 1e-6);
  }
}

// A channel's filter marks the record it made: 0x100 a filtered record, 0x200 a reconstructed
// one. Such a record is measured like any other (an interpolated channel answers its
// measurements and keeps its data word).
int16_t RampWithOneCodeMoved(int32_t i) { return i == 500 ? int16_t{7} : Ramp(i); }

// One-shot measurements of a record left unchanged keep the census its first fill counted; any
// change of the codes, the code shift or the source counts anew. Whatever came before, each
// census and its extremes are those a wholly cleared census gets.
TEST_F(MeasEvaluation, OneShotCensusesOfAnUnchangedRecordAreKept) {
  struct Case {
    const char* name;
    int32_t id;
    int16_t (*sample)(int32_t);
    bool oneShot;
    int32_t codeSpan;  // of the y window; 0: as the record leaves it
  } cases[] = {{"a ramp", 0, Ramp, true, 0},
               {"the same ramp", 0, Ramp, true, 0},
               {"one code moved", 0, RampWithOneCodeMoved, true, 0},
               {"the ramp at another shift", 0, Ramp, true, 8000},
               {"the ramp back at its shift", 0, Ramp, true, 0},
               {"the same ramp on another channel", 1, Ramp, true, 0},
               {"the first channel again", 0, Ramp, true, 0},
               {"an analyzer pass between", 0, NarrowNoise, false, 0},
               {"a narrow band", 0, NarrowNoise, true, 0},
               {"clip codes", 0, ClippedTop, true, 0},
               {"the same clip codes", 0, ClippedTop, true, 0}};
  const auto census = [](const Case& c) {
    cScopeSignal* s = g_pSignalMgr->Signal(c.id);
    if (c.codeSpan != 0) {
      cWindowSig& ws = *s->GetWindowSig(0);
      ws.lastCode = ws.firstCode + c.codeSpan;
    }
    g_MeasAnalysisFlags.oneShotRun = c.oneShot ? 1 : 0;
    ResetCensusPass();
    CodeCensus16(c.id);
    g_MeasAnalysisFlags.oneShotRun = 0;
    return std::vector<int32_t>(std::begin(g_CodeCensus.counts), std::end(g_CodeCensus.counts));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record(c.id, c.sample);
    const std::vector<int32_t> counted = census(c);
    const int32_t lowest = g_MeasScratch.rawMinCode, highest = g_MeasScratch.rawMaxCode;
    std::fill(std::begin(g_CodeCensus.counts), std::end(g_CodeCensus.counts), 0);
    g_CodeCensus.filled = sBinSpan{};
    DropKeptCensusFill();
    Record(c.id, c.sample);
    EXPECT_TRUE(counted == census(c));
    EXPECT_EQ(lowest, g_MeasScratch.rawMinCode);
    EXPECT_EQ(highest, g_MeasScratch.rawMaxCode);
  }
  // The kept census is taken as it stands: a count added to it stays while the record is
  // unchanged, and goes when another record is counted.
  Record(0, Ramp);
  const std::vector<int32_t> ramp = census(cases[0]);
  const int32_t bin =
      kCodeCensusZero + (Ramp(10) >> g_pSignalMgr->Signal(0)->GetWindowSig(0)->X().codeShift);
  ++g_CodeCensus.counts[bin];
  EXPECT_EQ(census(cases[0])[bin], ramp[bin] + 1);
  Record(0, RampWithOneCodeMoved);
  EXPECT_EQ(census(cases[2])[bin], ramp[bin]);
}

TEST_F(MeasEvaluation, AFilteredOrReconstructedRecordIsMeasured) {
  constexpr uint32_t kFiltered = 0x100, kReconstructed = 0x200;
  const uint32_t cases[] = {0u, kFiltered, kReconstructed, kFiltered | kReconstructed};
  for (uint32_t marks : cases) {
    cScopeSignal* s = Record(0, Ramp);
    s->ClearSignalFlagBits(kFiltered | kReconstructed | kSignalCensusDone, kContextCurrent);
    s->SetSignalFlagBits(marks, kContextCurrent);
    s->SetAcquiredDataCount(0);
    AddMeasurementInstance(0, 0, 34, 1);
    Measure(0);
    EXPECT_LT(g_MeasScratch.censusStatus, 4) << marks;
    EXPECT_TRUE(s->TestSignalFlags(kSignalCensusDone, kContextCurrent)) << marks;
    EXPECT_EQ(s->GetAcquiredDataCount(), 1) << marks << ": the census gives the record back its data";
    RemoveMeasurementInstance(0, 0, 34);
  }
}

TEST_F(MeasEvaluation, AnEightBitRecordHasNoCensus) {
  cScopeSignal* s = Record(0, Ramp);
  s->SetVerticalFormat(kFormatSigned8);
  sMeasInstance* vmax = AddMeasurementInstance(0, 0, 33, 1);
  Measure(0);
  // No census routine for 8-bit codes: the status preset for the pass stays, nothing is measured.
  EXPECT_EQ(g_MeasScratch.censusStatus, 4);
  EXPECT_EQ(vmax->lastStatus, 4);
}

TEST_F(MeasEvaluation, CodeShift) {
  struct Case {
    int32_t span;
    uint8_t shift;
  } cases[] = {{31729, 7}, {31728, 6}, {15865, 6}, {15864, 5}, {7933, 5}, {3967, 4},
               {1984, 3},  {992, 2},   {496, 1},   {495, 0},   {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(CensusCodeShift(c.span), c.shift) << c.span;
}

TEST_F(MeasEvaluation, CompletionTest) {
  struct Case {
    int32_t required, points, complete, gap;
    bool passes;
  } cases[] = {
      {500, 1000, 997, 3, false},  // enough points, but a gap of 3 > trunc(1 / 0.5) = 1
      {500, 1000, 999, 1, true},   {500, 1000, 499, 0, false},  // too few points
      {100, 1000, 900, 9, true},                                // gaps up to trunc(1 / 0.1) = 9
      {100, 1000, 900, 10, false}, {10, 0, 0, 0, false},        // an empty record is never complete
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompletionTestPasses(c.required, c.points, c.complete, c.gap), c.passes)
        << c.required << "/" << c.points << " gap " << c.gap;
}

int16_t Gap3(int32_t i) { return i >= 500 && i < 503 ? 0x7A00 : static_cast<int16_t>(i); }

TEST_F(MeasEvaluation, GapsAndHolesOfAOneShotRecord) {
  cScopeSignal* s = Record(0, Gap3);
  sRunCensus r;
  GapCensus16(0, 0, kPoints, &r);
  EXPECT_EQ(r.complete, kPoints - 3);
  EXPECT_EQ(r.longestRun, 3);
  EXPECT_TRUE(HoleTest16(0, 0, kPoints));
  EXPECT_FALSE(HoleTest16(0, 0, 500));
  // A run open at the end of one call continues into the next.
  sRunCensus split;
  GapCensus16(0, 0, 502, &split);
  EXPECT_EQ(split.runState, 1);
  GapCensus16(0, 502, 498, &split);
  EXPECT_EQ(split.longestRun, 3);
  // A one-shot run is not complete with the gap: the percentage of filled points, no result yet.
  g_MeasAnalysisFlags.oneShotRun = 1;
  s->SetCompletionCount(kPoints, kContextCurrent);
  int32_t status = -1;
  double value = -1;
  ResetCensusPass();
  RecordCompletion(0, &status, &value);
  EXPECT_EQ(status, 17);
  EXPECT_DOUBLE_EQ(value, 99.7);
  EXPECT_FALSE(s->TestSignalFlags(kSignalRecordComplete, kContextCurrent));
  // Half the points are enough, but a gap of 3 is more than trunc(1 / 0.5) = 1 allows.
  s->SetCompletionCount(kPoints / 2, kContextCurrent);
  ResetCensusPass();
  RecordCompletion(0, &status, &value);
  EXPECT_EQ(status, 17);
  // Too few acquisitions: their share of the required ones.
  s->SetAveragingCount(4, kContextCurrent);
  ResetCensusPass();
  RecordCompletion(0, &status, &value);
  EXPECT_EQ(status, 17);
  EXPECT_DOUBLE_EQ(value, 25.0);
}

TEST_F(MeasEvaluation, CompletionWithoutDataInANormalRun) {
  cScopeSignal* s = g_pSignalMgr->Signal(1);
  s->SetAcquisitionCount(0);
  sMeasInstance temp;
  temp.type = 19;
  temp.source = 1;
  int32_t status = -1;
  double value = -1;
  ResetCensusPass();
  ComputeMeasCompl(&temp, &status, &value, 1);
  EXPECT_EQ(status, 17);
  EXPECT_EQ(value, 0.0);
}

TEST_F(MeasEvaluation, AveragedRecordsLowerTheResolution) {
  cScopeSignal* s = g_pSignalMgr->Signal(1);
  s->SetOperatorKind(0, kContextCurrent);  // "average"
  s->SetSignalFlagBits(0x400, kContextCurrent);
  s->SetAveragingCount(100000, kContextCurrent);
  s->SetVerticalExponent2(-3, kContextCurrent);
  s->SetSampleInterval(1e-6, kContextCurrent);
  struct Case {
    int32_t acquisitions, vertical, horizontal;
  } cases[] = {{9, -3, -6}, {10, -4, -7}, {999, -4, -7}, {1000, -5, -8}};
  for (const Case& c : cases) {
    s->SetAcquisitionCount(c.acquisitions);
    sMeasInstance temp;
    temp.type = 20;
    temp.source = 1;
    int32_t status = -1;
    double value = -1;
    ResetCensusPass();
    ComputeMeasEnsCnt(&temp, &status, &value, 1);
    EXPECT_EQ(value, c.acquisitions) << c.acquisitions;
    EXPECT_EQ(s->GetVerticalExponent1(kContextCurrent), c.vertical) << c.acquisitions;
    EXPECT_EQ(s->GetHorizontalExponent1(kContextCurrent), c.horizontal) << c.acquisitions;
  }
}

TEST_F(MeasEvaluation, AChannelRecordTheAcquisitionAveragedCountsItsAcquisitions) {
  cScopeSignal* s = g_pSignalMgr->Signal(1);
  s->SetOperatorKind(8, kContextCurrent);  // a channel's own kind
  s->SetAveragingCount(16, kContextCurrent);
  const struct {
    uint32_t flags;
    int32_t acquisitions;
    double count;
  } cases[] = {{0x400 | kRecordAveraged, 1, 1},  {0x400 | kRecordAveraged, 7, 7},
               {0x400 | kRecordAveraged, 16, 16}, {0x400 | kRecordAveraged, 40, 16},
               {0x400, 7, -1}};  // a plain record: 1 whole, 0 with holes, never its acquisitions
  for (const auto& c : cases) {
    s->ClearSignalFlagBits(0x400 | kRecordAveraged, kContextCurrent);
    s->SetSignalFlagBits(c.flags, kContextCurrent);
    s->SetAcquisitionCount(c.acquisitions);
    sMeasInstance temp;
    temp.type = 20;
    temp.source = 1;
    int32_t status = -1;
    double value = -1;
    ResetCensusPass();
    ComputeMeasEnsCnt(&temp, &status, &value, 1);
    if (c.count < 0) {
      EXPECT_LE(value, 1) << c.flags << " " << c.acquisitions;
    } else {
      EXPECT_EQ(value, c.count) << c.flags << " " << c.acquisitions;
    }
  }
}

TEST_F(MeasEvaluation, OneShotEvaluationRefusesChainsAndMissingSources) {
  sMeasResultCell cell;
  cell.status = 99;
  EvaluateMeasurement(0, 1, 0, 182, 2, 2, 3, &cell);  // a serial-decode chain
  EXPECT_EQ(cell.status, 99);
  EvaluateMeasurement(60, 60, 0, 34, 2, 2, 3, &cell);
  EXPECT_EQ(cell.status, kMeasStatusNotAllowed);
  EvaluateMeasurement(0, 0, 0, 194, 2, 2, 3, &cell);
  EXPECT_EQ(cell.status, kMeasStatusNotAllowed);
  cell.status = 99;
  EvaluateMeasurement(2, 2, 0, 34, 2, 2, 3, &cell);  // channel 3 is switched off
  EXPECT_EQ(cell.status, kMeasStatusNotAllowed);
  // A one-shot evaluation leaves no instance behind.
  const uint32_t before = GlobalInstanceList().Count();
  Record(0, Ramp);
  EvaluateMeasurement(0, 0, 0, 28, 2, 2, 3, &cell);
  EXPECT_EQ(GlobalInstanceList().Count(), before);
}

TEST_F(MeasEvaluation, CollectPrerequisitesInOrderOnce) {
  int32_t types[16] = {0};
  CollectPrerequisites(28, 0, 2, 2, 3, types, 16);
  const int32_t expected[] = {21, 22, 23, 25, 115, 0};
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(types[k], expected[k]) << k;
  int32_t vpp[8] = {0};
  CollectPrerequisites(34, 0, 2, 2, 3, vpp, 8);  // V min and V max share MeasMinMax
  const int32_t expectedVpp[] = {21, 22, 32, 33, 0};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(vpp[k], expectedVpp[k]) << k;
}

TEST(LevelCompare, TheDifferenceOfTheTwoLevelsAgainstTheLimits) {
  struct sCase {
    const char* what;
    float a, b;
    int32_t aStatus, bStatus;
    int32_t status;
    double value;
  } cases[] = {
      {"below the lower limit", 0.1f, 0.6f, 0, 0, 0, -0.25},
      {"above the upper limit", 0.9f, 0.1f, 0, 1, 0, 0.5},
      {"between the limits", 0.4f, 0.3f, 0, 0, kMeasStatusLevelCompare, 0.0},
      {"no first level", 0.1f, 0.6f, 17, 0, kMeasStatusLevelCompare, 0.0},
      {"no second level", 0.9f, 0.1f, 0, 4, kMeasStatusLevelCompare, 0.0},
  };
  sMeasInstance instance;
  instance.type = kMeasTypeLevelCompare;
  instance.limit.lower = -0.25;
  instance.limit.upper = 0.5;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_LevelCompareInputs = {c.a, c.b, c.aStatus, c.bStatus};
    int32_t status = -99;
    double value = 99.0;
    ComputeLevelCompare(&instance, &status, &value, 1);
    EXPECT_EQ(status, c.status);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
  g_LevelCompareInputs = sLevelCompareInputs{};
}

}  // namespace
