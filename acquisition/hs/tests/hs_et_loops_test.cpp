#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_et_loops.h"
#include "acquisition/hs/hs_interp.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/trigger_search.h"
#include "acquisition/window_template.h"
#include "settings/display_switches.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace hs_et_loops_test {

// ---- the scatter steps over plain arrays

// Guard cells around a record of `kBins` bins: a write outside the record shows in them.
constexpr int32_t kBins = 16, kGuard = 8;
struct sGuarded {
  std::array<int16_t, kBins + 2 * kGuard> high{};
  std::array<uint16_t, kBins + 2 * kGuard> low{}, tags{};
  sGuarded() {
    ClearETRecord(high.data(), low.data(), tags.data(), static_cast<int32_t>(high.size()));
  }
  int16_t* H() { return high.data() + kGuard; }
  uint16_t* L() { return low.data() + kGuard; }
  uint16_t* T() { return tags.data() + kGuard; }
  bool GuardsUntouched() const {
    for (int32_t i = 0; i < kGuard; ++i)
      for (const int32_t j : {i, kBins + kGuard + i})
        if (high[j] != kETEmptyBin || low[j] != 0 || tags[j] != 0) return false;
    return true;
  }
  std::vector<int32_t> Written() const {
    std::vector<int32_t> bins;
    for (int32_t p = 0; p < kBins; ++p)
      if (tags[p + kGuard] != 0) bins.push_back(p);
    return bins;
  }
};

sETPlacement At(int32_t position, uint16_t phase, int32_t step, uint16_t fraction) {
  sETPlacement at;
  at.position = position;
  at.phase = phase;
  at.step = step;
  at.stepFraction = fraction;
  return at;
}

TEST(ETScatter, ThePhaseCarriesIntoTheWholeBins) {
  const int16_t samples[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  const struct {
    int32_t position, step;
    uint16_t phase, fraction;
    std::vector<int32_t> bins;
  } cases[] = {
      // 2.5 bins a sample: the phase carries every second sample.
      {1, 2, 0, 0x8000, {1, 3, 6, 8, 11, 13}},
      // A phase already past half carries at the first step.
      {0, 2, 0xC000, 0x8000, {0, 3, 5, 8, 10, 13, 15}},
      // Whole steps: every fourth bin.
      {2, 4, 0, 0, {2, 6, 10, 14}},
  };
  for (const auto& c : cases) {
    sGuarded r;
    const sETPlacement at = At(c.position, c.phase, c.step, c.fraction);
    ScatterETNormal(at, samples, 8, r.H(), r.T(), kBins);
    EXPECT_EQ(r.Written(), c.bins) << c.position << " step " << c.step;
    EXPECT_TRUE(r.GuardsUntouched());
  }
}

TEST(ETScatter, TheNormalTagHoldsThePhaseWithBitZeroSet) {
  const int16_t samples[2] = {-5, 7};
  sGuarded r;
  ScatterETNormal(At(0, 0x4000, 1, 0x8000), samples, 2, r.H(), r.T(), kBins);
  EXPECT_EQ(r.H()[0], -5);
  EXPECT_EQ(r.T()[0], 0x4001);
  EXPECT_EQ(r.H()[1], 7);
  EXPECT_EQ(r.T()[1], 0xC001);
}

// A negative first position moves the read start by whole samples until the first bin is 0 or
// more; a record the acquisition misses places nothing.
TEST(ETPlacement, AFirstPositionBeforeTheRecordSkipsWholeSamples) {
  const struct {
    double first;  // first sample's time, in bins from the origin (interval 1)
    int32_t step;
    uint16_t fraction;
    bool placed;
    int32_t skipped, position;
    uint16_t phase;
  } cases[] = {
      {-3.0, 2, 0x8000, true, 2, 2, 0},   // -3 + 2 x 2.5 = 2
      {-5.0, 2, 0x8000, true, 2, 0, 0},   // lands on bin 0
      {-0.25, 2, 0x8000, true, 1, 2, 0x4000},
      {3.5, 4, 0, true, 0, 3, 0x8000},
      {-100.0, 4, 0, false, 0, 0, 0},     // past the record's end once moved in
      {kBins + 1.0, 4, 0, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    sETPlacement at;
    EXPECT_EQ(PlaceETAcquisition(c.first, 0.0, 1.0, c.step, c.fraction, kBins, &at), c.placed)
        << c.first;
    if (!c.placed) continue;
    EXPECT_EQ(at.skipped, c.skipped) << c.first;
    EXPECT_EQ(at.position, c.position) << c.first;
    EXPECT_NEAR(at.phase, c.phase, 1) << c.first;
    // Enough samples to reach the record's end.
    EXPECT_GE(at.position + (at.readCount - 1) * at.stepExact, kBins - 1) << c.first;
  }
}

// No step, fraction or first position writes outside the record and tag buffers.
TEST(ETScatter, NoPlacementWritesOutsideTheRecord) {
  std::vector<int16_t> samples(200, 3);
  const double firsts[] = {-1e9, -17.3, -0.5, 0, 7.9, 15.99, 16, 1e9, NAN, INFINITY};
  const std::pair<int32_t, uint16_t> steps[] = {{0, 0}, {0, 1}, {1, 0xFFFF}, {3, 0x1234}, {40, 0}};
  for (const double first : firsts)
    for (const auto& [step, fraction] : steps)
      for (const bool average : {false, true}) {
        sGuarded r;
        sETPlacement at;
        if (!PlaceETAcquisition(first, 0.0, 1.0, step, fraction, kBins, &at)) continue;
        const int32_t n = std::min<int32_t>(at.readCount, static_cast<int32_t>(samples.size()));
        if (average)
          ScatterETAverage(at, samples.data(), n, r.H(), r.L(), r.T(), kBins, 4, true);
        else
          ScatterETNormal(at, samples.data(), n, r.H(), r.T(), kBins);
        EXPECT_TRUE(r.GuardsUntouched()) << first << " step " << step << "+" << fraction;
      }
  // A placement made elsewhere, far outside, writes nothing either.
  for (const int32_t position : {-1000, -1, kBins, 1 << 30}) {
    sGuarded r;
    ScatterETNormal(At(position, 0, 1, 0), samples.data(), 20, r.H(), r.T(), kBins);
    EXPECT_TRUE(r.GuardsUntouched()) << position;
  }
}

TEST(ETScatter, AFullBinOfAPerBinSumDropsTheSample) {
  sGuarded r;
  constexpr int32_t kAverages = 4;
  const sETPlacement at = At(5, 0, kBins, 0);  // one sample a record: bin 5
  for (const int16_t sample : {10, 20, 30, 40, 1000}) {
    ScatterETAverage(at, &sample, 1, r.H(), r.L(), r.T(), kBins, kAverages, true);
  }
  EXPECT_EQ(r.T()[5], kAverages);
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(r.H()[5])) << 16 | r.L()[5]);
  EXPECT_EQ(sum, 100) << "the fifth sample is dropped";
  NormaliseETBins(r.H(), r.L(), r.T(), kBins);
  EXPECT_EQ(r.H()[5], 25);
  EXPECT_EQ(r.L()[5], 0);
}

TEST(ETScatter, TheRunningAverageMovesByTheHitsUpToTheAverageCount) {
  sGuarded r;
  const sETPlacement at = At(0, 0, kBins, 0);
  const struct {
    int16_t sample;
    int16_t high;  // the bin's average after it
    uint16_t hits;
  } steps[] = {{100, 100, 1}, {200, 150, 2}, {0, 100, 3}, {-400, -67, 3}};
  for (const auto& s : steps) {
    ScatterETAverage(at, &s.sample, 1, r.H(), r.L(), r.T(), kBins, 3, false);
    EXPECT_NEAR(r.H()[0], s.high, 1) << s.sample;
    EXPECT_EQ(r.T()[0], s.hits) << s.sample;
  }
}

TEST(ETScatter, TheNormaliserLeavesUnwrittenBinsAlone) {
  sGuarded r;
  r.T()[3] = 2;  // a count without a sample
  r.H()[4] = 0;
  r.L()[4] = 7;
  r.T()[4] = 2;  // 7 codes summed over two hits
  NormaliseETBins(r.H(), r.L(), r.T(), kBins);
  EXPECT_EQ(r.H()[3], kETEmptyBin);
  EXPECT_EQ(r.L()[3], 0);
  EXPECT_EQ(r.H()[4], 3);
  EXPECT_EQ(r.L()[4], 0x8000) << "3.5 in 16.16";
}

// ---- the loops over a scripted board

// A status that answers a script of words, one a read (the last repeats): 0x80 complete,
// 0x4000 the time-out, 0x8 forced. The stop request comes with the read `stopAtRead` (0: never).
class ScriptStatus : public cAcqStatus {
 public:
  uint32_t ReadStatus() override {
    ++reads;
    if (stopAtRead > 0 && reads >= stopAtRead) stopRequest_.store(1);
    const uint32_t s = words.empty() ? 0 : words[std::min(next, words.size() - 1)];
    ++next;
    timeoutFlag_.store((s & kTimeout) ? 1 : 0);
    return s;
  }
  bool IsTrigArmed(uint32_t) override { return false; }
  bool IsAcqDone(uint32_t s) override { return (s & kDone) != 0; }
  bool IsTriggeredNormally(uint32_t s) override { return (s & kForced) == 0; }
  bool IsAutoTriggered(uint32_t s) override { return (s & kForced) != 0; }
  bool IsAcqDoneImplicit(uint32_t s) override {
    return (s & (kDone | kTimeout | kForced)) == kDone;
  }
  bool IsAcqEventPending(uint32_t s) override {
    return (s & (kTimeout | kForced)) != 0 || stopRequest_.load() != 0;
  }
  bool IsTriggerSeen() override { return true; }
  bool IsBusy() override { return false; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on); }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }
  void Abort() override { ++aborts; }
  void Arm(int32_t) override { ++arms; }
  void ForceTrigger() override { ++forces; }
  // A fresh script.
  void Reset(std::vector<uint32_t> script, int32_t stopAt = 0) {
    words = std::move(script);
    stopAtRead = stopAt;
    next = 0;
    reads = aborts = arms = forces = 0;
    stopRequest_.store(0);
    timeoutFlag_.store(0);
  }
  static constexpr uint32_t kDone = 0x80, kTimeout = 0x4000, kForced = 0x8;
  std::vector<uint32_t> words;
  size_t next = 0;
  int32_t reads = 0, stopAtRead = 0, aborts = 0, arms = 0, forces = 0;
};

// An interpolator whose reading moves on by `stepSeconds` at each acquisition: the trigger
// falls at a new phase of the sample clock every time.
struct sSteppingInterp : cHSInterp {
  double ReadTriggerTime() override {
    const double t = time;
    time += stepSeconds;
    return t;
  }
  double time = 0, stepSeconds = 0;
};

// A window of equivalent time: 1 ns hardware samples, 4 bins a sample (250 ps), 16 bins from
// the trigger on, channel 1's signal with the average count 4.
struct ETLoops : ::testing::Test {
  static constexpr double kHw = 1e-9;
  void SetUp() override {
    g_HSLoopBoard = sHSLoopBoard{};
    g_HSLoopBoard.chips = &chips;
    g_HSLoopBoard.interp = &interp;
    g_pAcqStatus = &status;
    g_CmdSwitches.noHorzDither = 1;
    g_FirstTriggerSeen.store(1);
    for (int32_t s = 0; s < kWindowSources; ++s) {
      window.hwInterval[s] = kHw;
      window.etStep[s] = 4;
      window.etStepFraction[s] = 0;
      window.outputInterval[s] = kHw / 4;
      window.recordLength[s] = kBins;
      window.coarsePeriod[s] = 5e-10;
    }
    window.loopKind = 0;
    window.recordTime = kBins * kHw / 4;
    record.windowRecord = &window;
    record.sources.Clear();
    record.sources.Add(0);
    chips.Get(0)->trigger = 5000;
    chips.Get(0)->coarse = 1;
    EnsureSignalMgr(sSignalMgrConfig());
    signal = g_pSignalMgr->Signal(0);
    signal->SetAcquisitionCount(0);
    signal->SetAveragingCount(4, kContextCurrent);
    AcqRecordWords(0) = sAcqRecordWords{};
  }
  void TearDown() override {
    DeleteSignalMgr();
    g_pAcqStatus = nullptr;
    g_HSLoopBoard = sHSLoopBoard{};
    g_CmdSwitches.noHorzDither = 0;
  }
  const uint16_t* Tags() const {
    return reinterpret_cast<const uint16_t*>(signal->GetBufferMgr()->GetTypedBuffer(5));
  }
  int32_t FilledBins() const {
    int32_t n = 0;
    for (int32_t p = 0; p < kBins; ++p) n += Tags()[p] != 0;
    return n;
  }

  hsdouble::Chips chips;
  ScriptStatus status;
  sSteppingInterp interp;
  sWindowRecord window;
  sAcqRecord record;
  cScopeSignal* signal = nullptr;
};

// Four acquisitions at the four quarter-sample phases fill every bin of the record; then the
// time-out finishes the record, marks the signal acquired as a software record and aborts.
TEST_F(ETLoops, AcquisitionsAtNewPhasesFillTheRecordAndTheTimeOutFinishesIt) {
  interp.stepSeconds = kHw / 4;
  status.words = {0x80, 0x80, 0x80, 0x80, ScriptStatus::kTimeout};
  cHSExplNormAcqLoop loop;
  loop.Prepare(&record);
  g_AcqAborted.store(0);
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Acquisitions(), 4);
  EXPECT_EQ(FilledBins(), kBins);
  EXPECT_EQ(g_AcqAborted.load(), 1) << "the time-out aborts the acquisition";
  const uint32_t w = AcqRecordWords(0).statusWord;
  EXPECT_NE(w & 0x20, 0u) << "acquired";
  EXPECT_EQ(w & 0x400, 0u) << "read from the signal's buffers, not the board";
  EXPECT_EQ(signal->GetAcquisitionCount(), 1);
  EXPECT_DOUBLE_EQ(signal->GetSampleInterval(kContextCurrent), kHw / 4);
  EXPECT_EQ(signal->GetLastIndex(kContextCurrent), kBins - 1);
  // Each bin holds a sample of the chip's record (the double's samples count up by address).
  for (int32_t p = 1; p < kBins; ++p)
    EXPECT_GE(reinterpret_cast<const int16_t*>(signal->GetBufferMgr()->GetTypedBuffer(10))[p],
              hsdouble::Sample(0, 0)) << p;
}

TEST_F(ETLoops, AStopEndsTheRecordWithOrWithoutAcquisitions) {
  const struct {
    std::vector<uint32_t> words;
    int32_t stopAtRead;
    int32_t result;
    bool marked;
  } cases[] = {
      {{0x0}, 1, kAcqStopped, false},
      {{0x80, 0x0}, 2, kAcqStopWhileWaiting, true},
  };
  for (const auto& c : cases) {
    status.Reset(c.words, c.stopAtRead);
    AcqRecordWords(0) = sAcqRecordWords{};
    signal->SetAcquisitionCount(0);
    cHSExplNormAcqLoop loop;
    loop.Prepare(&record);
    EXPECT_EQ(loop.Run(&record), c.result);
    EXPECT_EQ((AcqRecordWords(0).statusWord & 0x20) != 0, c.marked);
    EXPECT_EQ(signal->GetAcquisitionCount(), c.marked ? 1 : 0);
  }
}

TEST_F(ETLoops, ATimeOutWithoutAcquisitionsKeepsPolling) {
  status.words = {ScriptStatus::kTimeout, ScriptStatus::kTimeout, 0x0};
  status.stopAtRead = 3;
  cHSExplNormAcqLoop loop;
  loop.Prepare(&record);
  EXPECT_EQ(loop.Run(&record), kAcqStopped);
  EXPECT_GE(status.reads, 3);
}

// A fresh record of few bins a sample sums each bin and normalises at the end; from a step of
// 11 bins, or once the signal has records, it averages as it goes.
TEST_F(ETLoops, AFreshRecordSumsPerBinBelowElevenBinsASample) {
  const struct {
    int32_t step, acquisitions;
    bool perBinSum;
  } cases[] = {{10, 0, true}, {11, 0, false}, {10, 3, false}};
  for (const auto& c : cases) {
    window.etStep[0] = c.step;
    window.outputInterval[0] = kHw / c.step;
    signal->SetAcquisitionCount(c.acquisitions);
    status.Reset({0x80, 0x80, ScriptStatus::kTimeout});
    cHSExplAvgAcqLoop loop;
    loop.Prepare(&record);
    loop.StartPass(&record);
    EXPECT_EQ(loop.PerBinSum(0), c.perBinSum) << c.step << ", " << c.acquisitions;
  }
}

// Two acquisitions of the same samples at the same place: per-bin sums normalised at the end
// give the samples back.
TEST_F(ETLoops, TheAveragingLoopsRecordIsTheAverageOfItsAcquisitions) {
  status.words = {0x80, 0x80, ScriptStatus::kTimeout};
  record.averaging = 1;
  cHSExplAvgAcqLoop loop;
  loop.Prepare(&record);
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Acquisitions(), 2);
  const auto* high = reinterpret_cast<const int16_t*>(signal->GetBufferMgr()->GetTypedBuffer(10));
  const int32_t first = loop.Placement().position;
  ASSERT_GE(first, 0);
  EXPECT_EQ(Tags()[first], 2);
  EXPECT_NE(high[first], kETEmptyBin);
  EXPECT_NE(AcqRecordWords(0).statusWord & kRecordAveraged, 0u);
  EXPECT_FALSE(loop.PerBinSum(0)) << "normalised: the next record averages as it goes";
}

// The qualified loop takes an acquisition only when its pattern is found, or when the
// qualification's time-out forces it.
struct Qualifying : cHSNeighbours {
  bool CommTriggerActive() override { return true; }
  bool FindQualifierPattern(const int16_t*, int32_t, double, double) override {
    ++searches;
    return found;
  }
  bool found = false;
  int32_t searches = 0;
};

TEST_F(ETLoops, TheQualifiedLoopAcceptsOnlyAFoundOrForcedPattern) {
  const struct {
    bool found, forced;
    int32_t acceptAfter;  // the loop returns after this many searches (0: it is stopped)
  } cases[] = {{true, false, 1}, {false, true, 1}, {false, false, 0}};
  for (const auto& c : cases) {
    auto q = std::make_unique<Qualifying>();
    Qualifying* qualifying = q.get();
    qualifying->found = c.found;
    InstallHSNeighbours(std::move(q));
    status.Reset({0x80, 0x80, 0x80, 0x0}, 4);
    cHSExplTrigQualAcqLoop loop;
    loop.Prepare(&record);
    loop.StartPass(&record);
    g_QualForcedAccept = c.forced ? 1 : 0;
    // Run's own pass start clears the forced flag: a forced accept is asked for afterwards.
    const int32_t result = c.forced ? loop.AcquireOne() : loop.Run(&record);
    if (c.acceptAfter) {
      EXPECT_EQ(result, kAcqGoOn) << c.found << c.forced;
      EXPECT_TRUE(loop.Accepted());
    } else {
      EXPECT_NE(result, kAcqGoOn);
      EXPECT_FALSE(loop.Accepted());
      EXPECT_EQ(qualifying->searches, 3) << "every acquisition searched, none taken";
    }
    EXPECT_EQ(status.forces, c.forced ? 1 : 0);
    InstallHSNeighbours(nullptr);
    g_QualForcedAccept = 0;
  }
}

TEST_F(ETLoops, InstallingTheLayersLoopsFillsTheExplicitSlots) {
  InstallHSLoops();
  EXPECT_NE(dynamic_cast<cHSExplNormAcqLoop*>(GetFamilyLoop(kLoopExplNorm)), nullptr);
  EXPECT_NE(dynamic_cast<cHSExplAvgAcqLoop*>(GetFamilyLoop(kLoopExplAvg)), nullptr);
  EXPECT_NE(dynamic_cast<cHSExplTrigQualAcqLoop*>(GetFamilyLoop(kLoopExplTrigQual)), nullptr);
}

}  // namespace hs_et_loops_test
