#include "acquisition/hs/hs_window_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/hs_acq_cycle.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/muxing_config.h"
#include "hardware/chips/ostrel_access.h"
#include "core/number_format.h"
#include "core/options.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/sample_rate_ladder.h"

namespace hs_window_template_test {

struct Template : ::testing::Test {
  void SetUp() override {
    g_DoubleRateFlag = 0;
    g_CmdSwitches.noVertDither = 0;
    mux.SetMuxingMode(0);
  }
  void TearDown() override { g_CmdSwitches.noVertDither = 0; }

  sHSComputeArgs Args() {
    sHSComputeArgs a;
    a.recordLength = &length;
    a.rate = &rate;
    a.maxLength = &maxLength;
    return a;
  }

  cAcqHwVars vars;
  cHwMuxingConfig mux{&vars, 1, 1000000};
  hsdouble::Chips chips;
  cSourceTimingTable timing;
  cHSWindowTemplate t{&timing, &vars, &mux, &chips};
  uint32_t length = 1000;
  float rate = 1e9f;
  int32_t maxLength = 0;
};

TEST_F(Template, WindowIndexOneOnlyCommits) {
  timing.SetInterval(2, 0, 3e-9);
  sHSComputeArgs a = Args();
  a.windowIndex = 1;
  length = 1234;
  EXPECT_EQ(t.Compute(1, a), 0);
  EXPECT_EQ(length, 1234u) << "nothing recomputed";
  EXPECT_EQ(timing.Interval(2, 1), 3e-9) << "committed";
  EXPECT_EQ(chips.Get(0)->TriggerDelayCounter(), 0u);
}

TEST_F(Template, ATenPointRequestYieldsSixteen) {
  sHSComputeArgs a = Args();
  length = 10;
  t.Compute(1, a);
  EXPECT_EQ(length, 16u);
}

TEST_F(Template, ARateAboveTheMaximumTakesTheHighestAllowedCode) {
  sHSComputeArgs a = Args();
  rate = 1e12f;
  t.Compute(1, a);
  EXPECT_EQ(t.st.kind[0].code, t.st.kind[0].rate->MaxIndex());
  EXPECT_EQ(t.st.kind[0].code, 54);
}

// A muxed pair reaches the pair's rate (code 55, 40 GSa/s) and an unpaired window loses it
// again: the double-rate flag follows the muxing (before, nothing set it and the highest code
// stayed 54 on a pair).
TEST_F(Template, APairReachesTwiceTheRateAndLosesItUnpaired) {
  sHSComputeArgs a = Args();
  rate = 1e12f;
  mux.SetMuxingMode(1);
  ASSERT_TRUE(mux.IsPairedActive());
  t.Compute(1, a);
  EXPECT_EQ(g_DoubleRateFlag, 1);
  EXPECT_EQ(t.st.kind[0].code, 55);
  mux.SetMuxingMode(0);
  t.Compute(1, a);
  EXPECT_EQ(g_DoubleRateFlag, 0);
  EXPECT_EQ(t.st.kind[0].code, 54);
}

TEST_F(Template, AStartBeyondTheCounterTakesItsLargestValue) {
  const double unit = 16 / 125e6;
  EXPECT_EQ(cHSWindowTemplate::TriggerDelayCount(unit * 1.1e12, unit), 0xFFFFFFFFFFull);
  EXPECT_EQ(cHSWindowTemplate::TriggerDelayCount(-1.0, unit), 0u);
  EXPECT_EQ(cHSWindowTemplate::TriggerDelayCount(unit * 2.5, unit), 3u);
}

TEST_F(Template, AMemoryControllerWindowIsComputedForEverySource) {
  sHSComputeArgs a = Args();
  rate = 1e9f;
  length = 1000;
  EXPECT_EQ(t.Compute(1, a), 0);
  const sWindowRecord& w = *t.GetWindowRecord(0);
  EXPECT_EQ(w.windowMode, 0);
  EXPECT_EQ(w.loopKind, 1);
  EXPECT_EQ(t.st.kind[0].code, 47);
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_DOUBLE_EQ(w.outputInterval[s], 1e-9) << s;
    EXPECT_GE(w.recordLength[s], 16) << s;
    EXPECT_LE(w.delay[s], 0.0) << s;
  }
  EXPECT_GT(maxLength, 0);
}

// Automatic rate: the highest rate needs the converters' memory, the rate the window needs does
// not, so the record takes the memory-controller path; its chips write on to the window's end and
// the record lies about the trigger as the centred window asks (not wholly before it).
TEST_F(Template, AnAutomaticRateWindowIsCentredOnTheTriggerOnTheMemoryControllerPath) {
  sHSComputeArgs a = Args();
  a.autoRate = 1;
  length = 1000;
  t.Compute(1, a);
  const sWindowRecord& w = *t.GetWindowRecord(0);
  EXPECT_EQ(w.windowMode, 0) << "re-chosen from the picked rate";
  EXPECT_LE(t.st.kind[0].code, 48);
  const double unit = 16 / 125e6;
  for (int32_t s = 0; s < 4; ++s) {
    const double dt = w.outputInterval[s];
    EXPECT_GE(chips.Get(s)->TriggerDelayCounter() * unit, t.st.srcStop[s]) << s;
    EXPECT_NEAR(t.st.srcDelay[s], t.st.start, dt) << s;
    EXPECT_NEAR(t.st.srcEnd[s], t.st.end, dt) << s;
    EXPECT_LT(w.delay[s], 0.0) << s;
    EXPECT_GT(w.delay[s] + w.recordLength[s] * dt, 0.0) << s << ": the record reaches past the trigger";
  }
}

// A converter of the converters' path as the Ostrel chip behaves in mode 0 (no decimation): the
// trigger position is the read-out's start, the end time the stop (4 ns steps, the stop 4.05 ns
// short of the count), readoutStart the words from the start to the stop.
class Converter final : public cOstrelChipAccess {
 public:
  uint64_t GetTriggerCount() const override { return count_; }
  double GetTriggerTime() const override { return count_ * kUnit - kLag; }
  int32_t ReadField(int32_t n) const override { return n == 38 ? num_ : n == 39 ? start_ : 0; }
  void WriteField(int32_t n, int32_t v) override {
    if (n == 38) num_ = v;
    if (n == 39) start_ = v;
  }
  void SetTriggerPosition(double t) override {
    from_ = t;
    Start();
  }
  void SetEndTime(double t) override {
    count_ = static_cast<uint64_t>(std::max(0.0, std::ceil((t + kLag) / kUnit)));
    Start();
  }

 private:
  static constexpr double kUnit = 4e-9, kLag = 4.05e-9;
  void Start() { start_ = static_cast<int32_t>((GetTriggerTime() - from_) / kUnit + 0.0125); }
  uint64_t count_ = 0;
  int32_t num_ = 0, start_ = 0;
  double from_ = 0;
};

class Converters final : public cOstrelMgrAccess {
 public:
  cOstrelChipAccess* GetChip(int32_t source) override {
    return source >= 0 && source < 4 ? &chips[source] : nullptr;
  }
  Converter chips[4];
};

// At 20 GSa/s the record takes the converters' path: the memory controllers decimate by 8, each
// converter stops after the window and reads back to before it, and the window placed from what
// the converter was given is the one asked for (centred on the trigger).
TEST_F(Template, AConverterWindowIsTheOneAskedForAndItsReadOutCoversIt) {
  Converters converters;
  cHSWindowTemplate adc{&timing, &vars, &mux, &chips, &converters};
  sHSComputeArgs a = Args();
  rate = 20e9f;
  length = 20000;
  adc.Compute(1, a);
  const sWindowRecord& w = *adc.GetWindowRecord(0);
  ASSERT_NE(w.windowMode, 0);
  ASSERT_NEAR(adc.st.kind[0].interval, 5e-11, 1e-15);
  for (int32_t s = 0; s < 4; ++s) {
    const double dt = w.outputInterval[s];
    EXPECT_EQ(chips.Get(s)->decimationInterval, 8) << s;
    EXPECT_NEAR(adc.st.srcDelay[s], adc.st.start, dt) << s;
    EXPECT_NEAR(adc.st.srcEnd[s], adc.st.end, dt) << s;
    // The read-out in the trigger's time: it ends at the stop less the path delay, later by the
    // trigger's interval to the converter's sample clock (C - F: 8 ns up to one sample more on
    // the simulated board). Whatever that interval, the dump holds every sample the record
    // reads: the window and the margin points either side of it.
    const Converter& c = converters.chips[s];
    const double pd = adc.st.timing[s].pathDelay;
    const double margin = (adc.Cycle()->GetPreTriggerPointsHalf(0, 0) + 1) * dt;
    for (const double lag : {0.0, 8e-9 + dt}) {
      const double last = c.GetTriggerTime() - pd + lag;
      const double first = last - (c.ReadField(38) * 80 - 1) * dt;
      EXPECT_GE(last, adc.st.srcEnd[s] + margin) << s << " lag " << lag;
      EXPECT_LE(first, adc.st.srcDelay[s] - margin) << s << " lag " << lag;
    }
  }
}

// ---- the cycles

TEST_F(Template, RealTimeWithModeWordAHasASmallMemoryAndMinimum) {
  t.SelectCycle(1);
  t.st.args.modeA = 1;
  EXPECT_LE(t.Cycle()->GetMemoryLimit(), 0x10000);
  EXPECT_EQ(t.Cycle()->GetMinRecordLength(), 1000);
  t.st.args.modeA = 0;
  EXPECT_EQ(t.Cycle()->GetMinRecordLength(), 10000);
  EXPECT_EQ(t.Cycle()->GetMemoryLimit(), 40000000);
}

TEST_F(Template, EquivalentTimeHasItsOwnLimitAndExplicitLoops) {
  t.SelectCycle(0);
  EXPECT_EQ(t.Cycle()->GetMemoryLimit(), 0x8000);
  t.Cycle()->SetLoopKind();
  EXPECT_EQ(t.GetWindowRecord(0)->loopKind, 0);
  t.SelectCycle(1);
  t.Cycle()->SetLoopKind();
  EXPECT_EQ(t.GetWindowRecord(0)->loopKind, 1);
}

TEST_F(Template, PreTriggerPoints) {
  cHSAcqCycle& rt = t.RealTime();
  EXPECT_EQ(rt.GetPreTriggerPoints(0, 0, 0), 262);
  EXPECT_EQ(rt.GetPreTriggerPoints(0, 1, 1), 270);
  EXPECT_EQ(rt.GetPreTriggerPointsHalf(0, 1), 135);
  EXPECT_EQ(rt.GetPreTriggerPoints(1, 0, 0), 0);
  EXPECT_EQ(rt.GetPreTriggerPointsHalf(1, 1), 0);
  EXPECT_EQ(t.EquivalentTime().GetPreTriggerPoints(0, 1, 1), 0);
}

TEST_F(Template, EquivalentTimeStep) {
  t.SelectCycle(0);
  t.st.kind[0].interval = 4e-10;
  t.st.kind[0].length = 1000;
  t.st.span = 1e-7;
  t.st.args.autoLength = 0;
  t.Cycle()->StoreSampleInterval(0);
  EXPECT_EQ(t.st.kind[0].step, 4.0);
  EXPECT_EQ(t.st.kind[0].stepFraction, 0.0);
  EXPECT_NEAR(t.st.kind[0].outInterval, 1e-10, 1e-22);
  // An impossible span still keeps the bin at 0.5 ps or more.
  t.st.span = 0;
  t.Cycle()->StoreSampleInterval(0);
  EXPECT_GT(t.st.kind[0].outInterval, 0.0);
  EXPECT_LE(t.st.kind[0].step, 4e-10 / 5e-13 + 1);
}

// An automatic equivalent-time record holds the window at its output interval, not at the
// hardware's samples.
TEST_F(Template, AnAutomaticEquivalentTimeRecordSpansTheWindowAtItsOutputInterval) {
  t.SelectCycle(0);
  t.st.kind[0].interval = 5e-11;
  t.st.kind[0].outInterval = 5e-13;
  t.st.span = 1e-9;
  t.ComputeRecordLength(0);
  EXPECT_EQ(t.st.kind[0].length, 2001u);
}

TEST_F(Template, NoVerticalDitherClearsEveryChipsDitherAmount) {
  t.SelectCycle(1);
  t.Cycle()->ProgramChipDecimation();
  EXPECT_EQ(t.GetWindowRecord(0)->decimation[0].ditherAmount, 8);
  g_CmdSwitches.noVertDither = 1;
  for (int32_t sampling : {1, 0}) {
    t.SelectCycle(sampling);
    t.Cycle()->ProgramChipDecimation();
    for (int32_t slot = 0; slot < 4; ++slot)
      EXPECT_EQ(t.GetWindowRecord(0)->decimation[slot].ditherAmount, 0) << slot;
  }
}

// A short record leaves the memory in many small segments and the run moves its pointers through
// them; a long record then makes the segments larger and fewer. A pointer past the new last
// segment names memory the chip never writes or reads (the record read back would fail), so it
// starts again at the first segment; a pointer inside the new layout is kept.
TEST_F(Template, SegmentPointersStayInsideTheSegmentsOfANewSize) {
  struct Case {
    const char* what;
    int32_t writeAt, readAt;  // the pointers held, counted from the new segment count
    bool writeRestarts, readRestarts;
  };
  const Case cases[] = {
      {"both past the end", 54, 54, true, true},
      {"the write pointer past the end", 3, -1, true, false},
      {"the read pointer at the count", -1, 0, false, true},
      {"both on the last segment", -1, -1, false, false},
  };
  hsdouble::Chip& chip = *chips.Get(0);
  chip.memory = uint64_t{1} << 22;
  sHSComputeArgs a = Args();
  length = 500000;
  t.Compute(1, a);
  const int32_t segments = chip.segments;
  ASSERT_GE(segments, 1);
  for (const Case& c : cases) {
    chip.writeSegment = -1;
    chip.current = segments + c.writeAt;
    chip.readSegment = segments + c.readAt;
    t.Compute(1, a);
    ASSERT_EQ(chip.segments, segments) << c.what << ": the same layout again";
    EXPECT_EQ(chip.writeSegment, c.writeRestarts ? 0 : -1) << c.what;
    EXPECT_EQ(chip.readSegment, c.readRestarts ? 0 : segments + c.readAt) << c.what;
  }
}

TEST_F(Template, RequestedLengthsAreClampedIntoTheRecordRange) {
  const uint32_t cases[] = {0u, 1u, 0xFFFFFFFFu};
  for (uint32_t asked : cases) {
    sHSComputeArgs a = Args();
    length = asked;
    t.Compute(1, a);
    EXPECT_GE(length, 16u) << asked;
    EXPECT_LE(length, 1u << 28) << asked;
  }
}

}  // namespace

namespace hs_window_template_test {

// The window's signals through the signal manager: the reference window, the counts and the
// acquired signals' marks.
struct TemplateSignals : Template {
  void SetUp() override {
    Template::SetUp();
    EnsureSignalMgr(sSignalMgrConfig());
  }
  void TearDown() override {
    DeleteSignalMgr();
    for (int32_t id = 0; id < kWindowSources; ++id) AcqRecordWords(id) = sAcqRecordWords{};
    Template::TearDown();
  }
};

TEST_F(TemplateSignals, RealTimeMarksTheAcquiredSignalsAndWritesTheCounts) {
  g_pSignalMgr->SetTimeSpan(2e-6f, 0);
  g_pSignalMgr->SetTimeStart(-1e-6, 0);
  AcqRecordWords(0).statusWord = 0x8;
  t.SetAcqSources(0x1);
  sHSComputeArgs a = Args();
  a.autoRate = 1;
  t.Compute(1, a);
  EXPECT_EQ(AcqRecordWords(0).statusWord & 0xC18u, 0xC10u) << "0x400, 0x800, 0x10 set; 0x8 cleared";
  EXPECT_EQ(g_pSignalMgr->Signal(0)->GetKind(kContextIncomingCurrent), 0);
  // The decade of a thousandth of the output interval.
  const int32_t e = g_pSignalMgr->GetRefIntParam1(0);
  EXPECT_EQ(e, g_pSignalMgr->GetRefIntParam2(0));
  EXPECT_EQ(e, GetDecadeExponent(t.st.kind[0].outInterval * 0.001));
  // The requested window is the reference signal's, widened by half a point each side.
  EXPECT_NEAR(t.st.reqSpan, 2e-6 + 2e-6 / 999, 1e-12);
}

TEST_F(TemplateSignals, EquivalentTimeClearsTheMarks) {
  AcqRecordWords(0).statusWord = 0xC10;
  t.SetAcqSources(0x1);
  sHSComputeArgs a = Args();
  t.Compute(0, a);
  EXPECT_EQ(AcqRecordWords(0).statusWord & 0xC10u, 0u);
  EXPECT_EQ(g_pSignalMgr->Signal(0)->GetKind(kContextIncomingCurrent), 1) << "mode word A 0";
}

}  // namespace
