/*
 * Exercises the route from a filter's mode and interpolation setting to a reconstructed record.
 * SetMode turns the pair into a key and picks a strategy; the strategy's Filter then takes the raw
 * geometry from the stored context and leaves the result in the current one. The rules for keys,
 * scaling, factors and windows are also checked alone, from tables of inputs. The fixture tests
 * share global state (filter table entry 0, the main reconstruction filter, the installed
 * neighbours, the window and record words of channel 0), so whatever a test changes there has to
 * be put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "derived_fixture.h"
#include "math/filter_neighbours.h"
#include "math/filter_strategy.h"
#include "math/filters.h"
#include "math/interp_strategy.h"
#include "math/recon_filter.h"
#include "signals/acq_record_words.h"
#include "signals/filter_override.h"

namespace filter_framework_test {

constexpr sContext kCur = kContextCurrent;

// Replaces the filters' surroundings with counters and switches. The installer takes ownership of
// this object, so the counts live in a struct of the caller, which must outlive it and stays
// readable from the test.
class cCountingNeighbours : public cFilterNeighbours {
 public:
  struct sCounts {
    int32_t bypasses = 0, shown = 0, hidden = 0;
    int32_t rate = 3;
    bool roll = false;
    // While this is false, UpdateWindowX does nothing and the sample ranges a test writes into X()
    // by hand stay as written.
    bool updateWindow = false;
  };
  explicit cCountingNeighbours(sCounts* c) : c_(c) {}
  int32_t SampleRateClass(const cScopeSignal*) override { return c_->rate; }
  void BypassReconstruction(const cScopeSignal*) override { ++c_->bypasses; }
  void ShowBandwidthAnnotation(float, float) override { ++c_->shown; }
  void HideBandwidthAnnotation() override { ++c_->hidden; }
  bool IsRollMode() override { return c_->roll; }
  void UpdateWindowX(cScopeSignal* s) override {
    if (c_->updateWindow) s->GetWindowSig(kContextWindow1)->UpdateX();
  }

 private:
  sCounts* c_;
};

// Owns the filters that the global tables point to as plain pointers, so they live as long as the
// fixture and the globals must let go of them in TearDown.
class FilterFramework : public cDerivedTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp: a signal built earlier would get whatever filter the
    // table held, and tests that reach channel0_ through signal 0 would fail.
    FilterTableEntry(0) = &channel0_;  // signal 0 is built with it
    cDerivedTest::SetUp();
    InstallFilterNeighbours(std::make_unique<cCountingNeighbours>(&counts_));
    recon_ = std::make_unique<cReconFilter>(1, 0, &plain_, 0);
    SetMainReconFilter(recon_.get());
  }
  void TearDown() override {
    // The globals drop their pointers here, while recon_ and counts_ still exist. Entry 0 goes
    // back to the null filter last, after the base class has taken its part down.
    SetMainReconFilter(nullptr);
    InstallFilterNeighbours(nullptr);
    cDerivedTest::TearDown();
    FilterTableEntry(0) = &g_NullFilter;
  }
  // Channel `id` with a raw record of `points` samples (pad points included) as a new real-time
  // record; context 2 carries the raw geometry.
  cScopeSignal* Raw(int32_t id, const std::vector<int16_t>& codes, int32_t pad = 0) {
    cScopeSignal* s = Record(id, codes);
    const int32_t points = static_cast<int32_t>(codes.size());
    s->SetSampleInterval(1e-6, kContextStored);
    s->SetSampleOrigin(0.0, kContextStored);
    // Last indices are inclusive: 100 samples give 99. Pad points count as samples here, so `pad`
    // of them lie at each end of `codes`.
    s->SetLastIndex(points - 1, kContextStored);
    s->SetPadCount(pad, kContextStored);
    s->SetVerticalIncrement(1e-3, kContextStored);
    // Without this flag the strategies leave the current record alone, so a test that filters a
    // further record sets it again.
    s->SetSignalFlags(kSigFlagNewRawRecord, kCur);
    s->SetBandwidthLimits(sFloatPair{1e9f, 0.0f}, kCur);
    sXWindow& x = s->GetWindowSig(0)->X();
    // The visible range starts out as the whole record, which makes the span used for the
    // automatic factor equal to the number of points.
    x.current.first = 0;
    x.current.last = points - 1;
    return s;
  }
  cCountingNeighbours::sCounts counts_;
  cHwFilter channel0_{0, true};
  cCorrectionFilter plain_;
  std::unique_ptr<cReconFilter> recon_;
};

// In these rows interpolation settings 1 to 6 give the mode itself as key, as (8, 6) gives 8,
// while 0 and 7 give key 0. The exception is mode 6 with setting 0 and correction on, which gives
// 3.
TEST(FilterKeys, ModeAndInterpolationSelectTheKey) {
  struct Row {
    int32_t mode, interp;
    bool correction;
    int32_t key;
  } rows[] = {
      {6, 0, true, 3},  {6, 0, false, 0}, {3, 0, true, 0}, {6, 7, true, 0}, {2, 7, false, 0},
      {6, 1, false, 6}, {3, 4, true, 3},  {0, 2, false, 0}, {8, 6, true, 8},
  };
  for (const Row& r : rows)
    EXPECT_EQ(cHwFilter::KeyFor(r.mode, r.interp, r.correction), r.key) << r.mode << " " << r.interp;
}

TEST_F(FilterFramework, ANewFilterChangesOnItsFirstMode) {
  cHwFilter f(0, true);
  EXPECT_EQ(f.GetMode(), kFilterModeNew);
  EXPECT_EQ(f.GetInterpSetting(), kInterpNew);
  EXPECT_EQ(f.IsModeChange(9, 7), 0);
  f.SetMode(6, 0);
  EXPECT_EQ(f.GetMode(), 6);
  // The strategies follow the keys: (6, 0) has key 3 with correction and gets Unity, (6, 1) has
  // key 6 and gets Full. The filter built with false gets the plain shift for (6, 0), in line with
  // key 0.
  EXPECT_EQ(f.CurrentStrategy(), &cHwInterpStrategy::Unity());
  f.SetMode(6, 1);
  EXPECT_EQ(f.CurrentStrategy(), &cHwInterpStrategy::Full());
  cHwFilter kandor(1, false);
  kandor.SetMode(6, 0);
  EXPECT_EQ(kandor.CurrentStrategy(), &cHwShiftStrategy::Shared());
}

TEST_F(FilterFramework, TheSameModeAgainOnlyBypassesTheHardware) {
  cScopeSignal* s = Raw(0, std::vector<int16_t>(100, 5));
  cHwFilter f(0, true);
  f.SetMode(3, 1);
  EXPECT_EQ(counts_.bypasses, 1);
  s->SetSignalFlagBits(kSigFlagReconstructed, kCur);
  // Wipes the bits left by the first SetMode, so a filter change seen below can come from the
  // repeated call alone.
  s->SetHorizontalChangeBits(0, kContextIncoming1);
  f.SetMode(3, 1);
  EXPECT_EQ(counts_.bypasses, 2);
  EXPECT_TRUE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
  EXPECT_EQ(s->GetHorizontalChangeBits(kContextIncoming1) & kChangeFilter, 0u);
  // Same mode, new interpolation setting: this counts as a change, so the old reconstruction is
  // disowned and the filter change is announced.
  f.SetMode(3, 2);
  EXPECT_FALSE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
  EXPECT_NE(s->GetHorizontalChangeBits(kContextIncoming1) & kChangeFilter, 0u);
  // Only the analog channels have hardware to bypass.
  cHwFilter other(44, true);
  other.SetMode(3, 1);
  // All three bypasses come from the calls on channel 0; channel 44 adds none.
  EXPECT_EQ(counts_.bypasses, 3);
}

TEST_F(FilterFramework, KeyZeroShowsTheRawGeometryAtOnce) {
  cScopeSignal* s = Raw(0, std::vector<int16_t>(100, 5));
  s->SetSampleInterval(2e-6, kContextStored);
  s->SetSampleOrigin(-7e-6, kContextStored);
  s->SetLastIndex(80, kContextStored);
  // A current interval unlike the stored one proves that SetMode itself copied the geometry, as
  // Filter is not called here.
  s->SetSampleInterval(1e-7, kCur);
  cHwFilter f(0, false);
  f.SetMode(0, 0);
  for (sContext c : {sContext(kCur), sContext(kContextAveraging)}) {
    EXPECT_DOUBLE_EQ(s->GetSampleInterval(c), 2e-6);
    EXPECT_DOUBLE_EQ(s->GetSampleOrigin(c), -7e-6);
    EXPECT_EQ(s->GetLastIndex(c), 80);
  }
}

TEST_F(FilterFramework, OtherSignalsPassThrough) {
  EXPECT_EQ(FilterTableEntry(44)->Apply(0), 1);
  // An index beyond the table yields the null filter, so callers need no range check of their own.
  EXPECT_EQ(FilterTableEntry(kFilterTableSize + 5), &g_NullFilter);
  cScopeSignal* s = Raw(1, std::vector<int16_t>(50, 5));
  const double before = s->GetSampleInterval(kCur);
  EXPECT_EQ(g_NullFilter.Apply(1), 1);
  EXPECT_DOUBLE_EQ(s->GetSampleInterval(kCur), before);
}

// Each code equals its index, so the first output code names the raw sample that moved to the
// front. With pad 3 the origin moves from 2e-6 to 5e-6, the last index drops from 99 to 93 and the
// first code is 3.
TEST_F(FilterFramework, TheShiftStripsTheGuardPoints) {
  for (int32_t pad : {0, 3}) {
    SCOPED_TRACE(pad);
    std::vector<int16_t> codes(100);
    for (int32_t i = 0; i < 100; ++i) codes[i] = static_cast<int16_t>(i);
    cScopeSignal* s = Raw(0, codes, pad);
    s->SetSampleOrigin(2e-6, kContextStored);
    // The last argument comes back unchanged as the result; 42 is just a recognisable value.
    EXPECT_EQ(cHwShiftStrategy::Shared().Filter(s, 0, 0, 42), 42);
    EXPECT_DOUBLE_EQ(s->GetSampleOrigin(kCur), 2e-6 + pad * 1e-6);
    EXPECT_EQ(s->GetLastIndex(kCur), 99 - 2 * pad);
    EXPECT_EQ(s->GetPadCount(kCur), 0);
    const auto* main = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    EXPECT_EQ(main[0], pad);
  }
}

TEST_F(FilterFramework, WithoutANewRawRecordNothingChanges) {
  cScopeSignal* s = Raw(0, std::vector<int16_t>(100, 5), 4);
  s->SetSignalFlags(0, kCur);
  // 77 matches neither the raw last index 99 nor the 91 left after stripping 4 points at each end,
  // so any recalculation would show.
  s->SetLastIndex(77, kCur);
  cHwReconNoFiltStrategy none;
  for (cFilterStrategy* st : {static_cast<cFilterStrategy*>(&cHwShiftStrategy::Shared()),
                              static_cast<cFilterStrategy*>(&cHwInterpStrategy::Full())}) {
    EXPECT_EQ(st->Filter(s, 0, 1, 42), 42);
    EXPECT_EQ(s->GetLastIndex(kCur), 77);
  }
}

// Ordinary samples are multiplied by 8 and held to -32736 ... 30720: 5000 would be 40000 and
// becomes 30720, while 3840 lands exactly on the limit. 0x7A00 and 0x7C00 pass through unscaled.
// Holes follow every sample, the last included, so 7 samples with 3 holes make 28 values.
TEST(ScalingStage, WritesEightfoldSamplesAndHoles) {
  const int16_t in[] = {1, -2, 0x7A00, 0x7C00, 5000, -5000, 3840};
  const int16_t E = kEmptyCode;
  struct Row {
    int32_t holes;
    std::vector<int16_t> out;
  } rows[] = {
      {0, {8, -16, 0x7A00, 0x7C00, 30720, -32736, 30720}},
      {3, {8, E, E, E, -16, E, E, E, 0x7A00, E, E, E, 0x7C00, E, E, E, 30720, E, E, E, -32736, E, E, E,
           30720, E, E, E}},
  };
  for (const Row& r : rows) {
    // Two extra elements with a known pattern reveal a write past the given capacity.
    std::vector<int16_t> out(r.out.size() + 2, 0x1111);
    EXPECT_EQ(ScaleWithHoles(in, 7, r.holes, out.data(), static_cast<int64_t>(r.out.size())),
              static_cast<int64_t>(r.out.size()));
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + r.out.size()), r.out);
    EXPECT_EQ(out[r.out.size()], 0x1111);
  }
  int16_t two[2] = {};
  EXPECT_EQ(ScaleWithHoles(in, 7, 3, two, 2), 2);  // never past the buffer
}

// Settings 2 to 6 ask for 1, 2, 4, 8 and 16. Setting 1 picks the factor from the span, and its
// uncorrected rows fit a bound of 32768 output points: 8 x 4001 = 32008 is accepted, 4 x 8193 =
// 32772 is not. With correction limits 16 x 8193 = 131088 is too much and 8 is taken, yet a span
// of 40000 still gets 4.
TEST(InterpolationFactor, TheRuleOfSettingsSpansAndMemory) {
  struct Row {
    int32_t status, interp;
    int64_t record, span;
    bool roll, whole, corrected;
    // 0 means no interpolation, which differs from 1, a factor in its own right.
    int32_t want;
  } rows[] = {
      {1, 0, 1000, 1000, false, false, false, 16},   // nothing inside: 16
      {0, 0, 100000, 2001, false, false, false, 0},  // off
      {0, 1, 100000, 2001, false, false, false, 16},
      {0, 1, 100000, 4001, false, false, false, 8},
      {0, 1, 100000, 8000, false, false, false, 4},
      {0, 1, 100000, 8193, false, false, false, 0},
      {0, 1, 100000, 8000, false, false, true, 16},   // correction limits: 16 x 8000 <= 131072
      {0, 1, 100000, 8193, false, false, true, 8},
      {0, 1, 100000, 40000, false, false, true, 4},
      {0, 1, 1000, 8193, false, false, false, 16},    // the span is clipped to the record
      {0, 1, 1000, 8193, true, false, false, 0},      // not in roll mode
      {0, 2, 100000, 50000, false, false, false, 1},
      {0, 3, 100000, 50000, false, false, false, 2},
      {0, 4, 100000, 50000, false, false, false, 4},
      {0, 5, 100000, 50000, false, false, false, 8},
      {0, 6, 100000, 50000, false, false, false, 16},
      {0, 6, 4000000, 4000000, false, false, false, 8},   // 16 x 4M exceeds the memory
      {0, 6, 30000000, 100, false, true, false, 1},       // whole record of 30M points
      {0, 4, 33554433, 100, false, true, false, 0},
  };
  for (const Row& r : rows) {
    sFactorInputs in;
    in.status = r.status;
    in.interp = r.interp;
    in.recordPoints = r.record;
    in.spanPoints = r.span;
    in.roll = r.roll;
    in.wholeRecord = r.whole;
    in.correctionLimits = r.corrected;
    // A fixed setting is lowered until the output fits: 4000000 points allow 8 (32000000) but not
    // 16. With wholeRecord the record length counts instead of the span, so 30000000 points allow
    // just 1, and a record that does not fit even once gives 0.
    in.memoryLimit = kMemoryDepthLimit;
    EXPECT_EQ(ChooseSwFactor(in), r.want) << r.interp << " " << r.record << " " << r.span;
  }
}

TEST(ReconWindow, ANarrowWindowWidensOnOneSide) {
  sReconWindowInputs in;
  in.pad = 8;
  in.lastRaw = 1015;
  // Each side is widened by length / 2 + 1 points: 4 for length 6, hence 500 - 4 to 500 + 4, and 7
  // for length 12.
  in.length = 6;
  in.firstVisible = 500;
  in.lastVisible = 500;
  // Visible 500 only: 496 ... 504 (9 points) is wide enough.
  sReconWindow w = ComputeReconWindow(in);
  EXPECT_EQ(w.first, 496);
  EXPECT_EQ(w.last, 504);
  in.length = 12;  // h 6: 493 ... 507
  w = ComputeReconWindow(in);
  EXPECT_EQ(w.count, 15);
  // Fewer points than the span: one more on the left only.
  in.length = 6;
  // Widening gives 500 - 4 = 496 to 496 + 4 = 500, only 5 points for a length of 6, so the left
  // end moves on to 495.
  in.firstVisible = 500;
  in.lastVisible = 496;
  w = ComputeReconWindow(in);
  EXPECT_EQ(w.first, 495);
  EXPECT_EQ(w.last, 500);
  // At the record's start the point goes to the right.
  in.pad = 3;
  // 3 - 4 lies before the record and is held at 0, and 0 + 4 ends at 4. That is one point short
  // with no room on the left, so the end becomes 5.
  in.firstVisible = 3;
  in.lastVisible = 0;
  w = ComputeReconWindow(in);
  EXPECT_EQ(w.first, 0);
  EXPECT_EQ(w.last, 5);
  // The whole record, never outside it.
  in.wholeRecord = true;
  in.pad = 0;
  // The visible range is still 3 and 0 from the case above, and wholeRecord overrides it.
  w = ComputeReconWindow(in);
  EXPECT_EQ(w.first, 0);
  EXPECT_EQ(w.last, 1015);
}

// The data strategy reads a reconstructed record from the first raw sample of the window the
// strategy reconstructed: the channel's record words carry it, whatever they held before.
TEST_F(FilterFramework, TheReconstructedWindowsFirstSampleLeadsTheRead) {
  std::vector<int16_t> codes(2000);
  for (int32_t i = 0; i < 2000; ++i) codes[i] = static_cast<int16_t>(i % 300);
  cScopeSignal* s = Raw(0, codes);
  // A stale value that the filter must overwrite.
  AcqRecordWords(0).filterLead = 77;
  cHwInterpStrategy::Full().Filter(s, 0, 1, 0);
  ASSERT_TRUE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
  EXPECT_EQ(AcqRecordWords(0).filterLead, ReconstructionWindow(0).first);
  // The record words are global, so they are reset for the tests that follow.
  AcqRecordWords(0) = sAcqRecordWords{};
}

TEST_F(FilterFramework, AutomaticInterpolationReconstructsTheWindow) {
  std::vector<int16_t> codes(2000);
  for (int32_t i = 0; i < 2000; ++i) codes[i] = static_cast<int16_t>(i % 300);
  cScopeSignal* s = Raw(0, codes);
  cHwInterpStrategy& full = cHwInterpStrategy::Full();
  full.Filter(s, 0, 1, 0);
  // Automatic setting with 2000 visible points: 16 x 2000 = 32000 stays within the bound, so the
  // largest factor is used.
  EXPECT_EQ(full.LastKey(), 16);
  const int32_t n = recon_->TapsPerPhase();
  // An output needs a full set of n raw samples, which fits at 2000 - n + 1 positions; each
  // contributes 16 points, and one closing point is added.
  EXPECT_EQ(s->GetLastIndex(kCur) + 1, 16 * (2000 - n + 1) + 1);
  EXPECT_DOUBLE_EQ(s->GetSampleInterval(kCur), 1e-6 / 16);
  EXPECT_TRUE(s->TestSignalFlags(kSigFlagReconstructed | kSigFlagFiltered, kCur));
  EXPECT_NE(s->GetFilterFlags(kCur) & 16u, 0u);
  // The bandwidth follows from the raw interval of 1e-6, not from the 16 times finer interval of
  // the result.
  EXPECT_FLOAT_EQ(s->GetRecordBandwidth().maximum, static_cast<float>(1.0 / (recon_->BandwidthDivisor() * 1e-6)));
  EXPECT_EQ(ReconstructionWindow(0).first, 0);
  EXPECT_EQ(ReconstructionWindow(0).last, 1999);
  EXPECT_EQ(counts_.shown, 1);
  // Off: no reconstruction.
  s->SetSignalFlags(kSigFlagNewRawRecord, kCur);
  full.Filter(s, 0, 0, 0);
  EXPECT_EQ(full.LastKey(), 0);
  EXPECT_FALSE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
  EXPECT_EQ(s->GetLastIndex(kCur), 1999);
  // Outside the data: factor 1 while the span fits the memory.
  s->GetWindowSig(0)->X().status = kWindowDataBeyondHigh;
  full.Filter(s, 0, 1, 0);
  EXPECT_EQ(full.LastKey(), 1);
}

// A measurement on a stopped instrument reads the record the filter left without updating the
// window again: the window's measured range must already be the reconstructed record's, not the
// raw record's on which the factor was chosen (it once covered a quarter of a 4x record).
TEST_F(FilterFramework, TheWindowMeasuresTheWholeReconstructedRecord) {
  constexpr int32_t kPoints = 2000;
  constexpr double kInterval = 1e-6;
  std::vector<int16_t> codes(kPoints);
  for (int32_t i = 0; i < kPoints; ++i) codes[i] = static_cast<int16_t>(i % 300);
  cScopeSignal* s = Raw(0, codes);
  s->SetHorizontalSpan(kPoints * kInterval, kContextWindow1);
  s->SetHorizontalStart(0.0, kContextWindow1);
  // Lets the strategy's request for a window update reach the real UpdateX, which works from the
  // span and start set above; otherwise the measured range would not be refreshed.
  counts_.updateWindow = true;
  cHwInterpStrategy::Full().Filter(s, 0, 1, 0);
  ASSERT_TRUE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
  // Makes sure the record really grew, since a range left over from the raw record could otherwise
  // pass the check below.
  ASSERT_GT(s->GetLastIndex(kCur), kPoints);
  const sXWindow& x = s->GetWindowSig(0)->X();
  EXPECT_EQ(x.measureFirst, 0);
  EXPECT_EQ(x.measureLast, s->GetLastIndex(kCur));
}

// A record whose window leaves too few points to reconstruct (the visible part at the record's
// first sample) never becomes a 1-point record: it keeps the reconstruction made of the same raw
// geometry before, and shows the raw record when there is none or the raw interval changed.
TEST_F(FilterFramework, TooFewPointsKeepThePreviousReconstructionOrShowTheRawRecord) {
  constexpr int32_t kPoints = 2000;
  struct sCase {
    const char* name;
    bool reconstructedBefore;
    double nextInterval;  // of the next raw record
    bool kept;
  } cases[] = {{"no reconstruction before", false, 1e-6, false},
               {"same raw interval", true, 1e-6, true},
               {"new raw interval", true, 2e-6, false}};
  cHwInterpStrategy& full = cHwInterpStrategy::Full();
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the window of the previous case, so the first case truly has no reconstruction to
    // fall back on.
    ReconstructionWindow(0) = sRawWindow{};
    std::vector<int16_t> codes(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) codes[i] = static_cast<int16_t>(i % 300);
    cScopeSignal* s = Raw(0, codes);
    s->SetFilterFlags(0, kContextAveraging);
    s->GetWindowSig(0)->X().status = kWindowValid;
    int32_t lastBefore = -1;
    sRawWindow windowBefore;
    if (c.reconstructedBefore) {
      full.Filter(s, 0, 1, 0);
      ASSERT_EQ(full.LastKey(), 16);
      lastBefore = s->GetLastIndex(kCur);
      windowBefore = ReconstructionWindow(0);
    }
    // The next record: only its first sample is visible.
    s->SetSampleInterval(c.nextInterval, kContextStored);
    s->SetSignalFlags(kSigFlagNewRawRecord, kCur);
    s->GetWindowSig(0)->X().current.first = 0;
    s->GetWindowSig(0)->X().current.last = 0;
    full.Filter(s, 0, 1, 0);
    // The key is 16 in all three cases, even when the raw record ends up being shown, so LastKey
    // does not tell whether a reconstruction took place. The geometry and the flag do.
    ASSERT_EQ(full.LastKey(), 16);
    if (c.kept) {
      EXPECT_EQ(s->GetLastIndex(kCur), lastBefore);
      EXPECT_DOUBLE_EQ(s->GetSampleInterval(kCur), c.nextInterval / 16);
      EXPECT_TRUE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
      EXPECT_EQ(ReconstructionWindow(0).first, windowBefore.first);
      EXPECT_EQ(ReconstructionWindow(0).last, windowBefore.last);
      // The lead must go with the kept window; otherwise the data strategy would read the old
      // reconstruction from the wrong raw sample.
      EXPECT_EQ(AcqRecordWords(0).filterLead, windowBefore.first);
    } else {
      EXPECT_EQ(s->GetLastIndex(kCur), kPoints - 1);
      EXPECT_DOUBLE_EQ(s->GetSampleInterval(kCur), c.nextInterval);
      EXPECT_FALSE(s->TestSignalFlags(kSigFlagReconstructed, kCur));
    }
  }
  // Both globals outlive the fixture's signals, so they are cleared by hand.
  AcqRecordWords(0) = sAcqRecordWords{};
  ReconstructionWindow(0) = sRawWindow{};
}

TEST_F(FilterFramework, AveragedRecordsAreInterpolatedAtOnce) {
  std::vector<int16_t> codes(600);
  for (int32_t i = 0; i < 600; ++i) codes[i] = static_cast<int16_t>(4000 * std::sin(i * 0.3));
  cScopeSignal* s = Raw(2, codes);
  ASSERT_TRUE(s->GetBufferMgr()->AllocTypedBuffer(4, 2 * 16 * 600));
  s->SetAveragingCount(4, kContextAveraging);
  cHwInterpStrategy& full = cHwInterpStrategy::Full();
  full.Filter(s, 1, 6, 0);
  // Averaging is marked by an offset on the key, with the factor still readable beneath it; with
  // interpolation off the offset stands alone.
  EXPECT_EQ(full.LastKey(), 16 + kAveragedKey);
  const int32_t n = recon_->TapsPerPhase();
  const int32_t points = s->GetLastIndex(kCur) + 1;
  ASSERT_EQ(points, 16 * (600 - n + 1) + 1);
  std::vector<int16_t> want(points);
  // The reference comes straight from the reconstruction filter on the same raw codes, so the
  // record has to match it value for value.
  ASSERT_EQ(recon_->InterpolateToRecord(600, codes.data(), want.data(), 16, points), points);
  const auto* got = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  EXPECT_EQ(std::vector<int16_t>(got, got + points), want);
  // Interpolation off with averaging: the averaged no-filter key.
  s->SetSignalFlags(kSigFlagNewRawRecord, kCur);
  full.Filter(s, 0, 0, 0);
  EXPECT_EQ(full.LastKey(), kAveragedKey);
}

TEST_F(FilterFramework, AnOverrideIsPutBack) {
  cScopeSignal* s = Raw(0, std::vector<int16_t>(3000, 7));
  ASSERT_EQ(s->GetFilter(), &channel0_);
  channel0_.SetMode(3, 4);
  // Known values for everything the override may touch. A mode change normally raises the filter
  // change bit, so unchanged bits show that the override hides its own switch.
  s->SetFilterArgument(0);
  s->SetHorizontalChangeBits(0x40, kCur);
  s->SetVerticalChangeBits(0x0, kCur);
  s->SetHorizontalChangeBits(0x2, kContextIncoming1);
  {
    // Setting 5 also moves the mode from 3 to 6 and the filter argument to 1, for as long as the
    // object lives. Its destructor restores all three, hence the inner scope.
    cFilterOverride o(*s, 5);
    EXPECT_EQ(channel0_.GetMode(), 6);
    EXPECT_EQ(channel0_.GetInterpSetting(), 5);
    EXPECT_EQ(s->GetFilterArgument(), 1);
    EXPECT_EQ(s->GetHorizontalChangeBits(kCur), 0x40u);
    EXPECT_EQ(s->GetVerticalChangeBits(kCur), 0x0u);
    EXPECT_EQ(s->GetHorizontalChangeBits(kContextIncoming1), 0x2u);
  }
  EXPECT_EQ(channel0_.GetMode(), 3);
  EXPECT_EQ(channel0_.GetInterpSetting(), 4);
  EXPECT_EQ(s->GetFilterArgument(), 0);
  EXPECT_EQ(s->GetHorizontalChangeBits(kCur), 0x40u);
  EXPECT_EQ(s->GetHorizontalChangeBits(kContextIncoming1), 0x2u);
  {
    // Setting 0 selects mode 0 rather than 6, which asks for the raw record.
    cFilterOverride raw(*s, 0);
    EXPECT_EQ(channel0_.GetMode(), 0);
    EXPECT_EQ(channel0_.GetInterpSetting(), 0);
  }
  EXPECT_EQ(channel0_.GetMode(), 3);
}

}  // namespace filter_framework_test
