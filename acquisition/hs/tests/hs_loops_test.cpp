#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_interp.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/trigger_search.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "core/time_stamp.h"
#include "settings/display_switches.h"
#include "signals/acq_record_words.h"
#include "signals/record_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace hs_loops_test {

// A status that reports a completed, normally triggered acquisition on every read.
class DoneStatus : public cAcqStatus {
 public:
  uint32_t ReadStatus() override { return forced ? 0x88 : 0x80; }
  bool IsTrigArmed(uint32_t) override { return false; }
  bool IsAcqDone(uint32_t s) override { return (s & 0x80) != 0; }
  bool IsTriggeredNormally(uint32_t s) override { return (s & 0x8) == 0; }
  bool IsAutoTriggered(uint32_t s) override { return (s & 0x8) != 0; }
  bool IsAcqDoneImplicit(uint32_t s) override { return implicit && IsAcqDone(s); }
  bool IsAcqEventPending(uint32_t) override { return true; }
  bool IsTriggerSeen() override { return true; }
  bool IsBusy() override { return false; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on); }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }
  bool forced = false;
  bool implicit = true;
};

struct Loops : ::testing::Test {
  void SetUp() override {
    g_HSLoopBoard = sHSLoopBoard{};
    g_HSLoopBoard.chips = &chips;
    g_pAcqStatus = &status;
    g_CmdSwitches.noHorzDither = 1;
    for (int32_t s = 0; s < kWindowSources; ++s) {
      window.hwInterval[s] = window.outputInterval[s] = 1e-9;
      window.recordLength[s] = 1000;
      window.coarsePeriod[s] = 5e-10;
    }
    window.rollLimit = 1.0;
    record.windowRecord = &window;
  }
  void TearDown() override {
    g_pAcqStatus = nullptr;
    g_HSLoopBoard = sHSLoopBoard{};
    g_CmdSwitches.noHorzDither = 0;
  }
  void Sources(std::initializer_list<int32_t> ids) {
    record.sources.Clear();
    for (int32_t id : ids) record.sources.Add(id);
  }

  hsdouble::Chips chips;
  DoneStatus status;
  sWindowRecord window;
  sAcqRecord record;
};

TEST_F(Loops, ThePassListHoldsTheRecordsAnalogSourcesInOrder) {
  cHSImplNormAcqLoop loop;
  Sources({2, 0});
  loop.Prepare(&record);
  EXPECT_EQ(loop.AnalogCount(), 1);
  EXPECT_EQ(loop.PassList()[0], 0);
  EXPECT_EQ(loop.PassList()[1], 2);
}

TEST_F(Loops, TheFirstSampleFallsOnTheChipsGranularity) {
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  chips.Get(0)->SetMode(6);  // four samples per memory unit
  chips.Get(0)->trigger = 1001;
  loop.SetCurrentSource(0);
  loop.SetTriggerTimes(0, 0);
  loop.ReadTriggerAddress();
  loop.PlaceFirstSample(0.075e-9, false);  // position 1001.3
  EXPECT_EQ(loop.StartAddress(), 1000);
  EXPECT_NEAR(loop.SubSampleOffset(), 0.3, 1e-9);
  EXPECT_DOUBLE_EQ(loop.FirstSampleTime(), -0.25e-9) << "exact without horizontal dither";
}

TEST_F(Loops, ConsecutiveAcquisitionsStepThroughTheFiveDitherOffsets) {
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  loop.Acquire();
  const double exact = g_RecordGeometry[0][0].firstSampleTime;
  g_CmdSwitches.noHorzDither = 0;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t index = cHSAcqInnerLoop::DitherIndex();
    loop.Acquire();
    EXPECT_DOUBLE_EQ(g_RecordGeometry[0][0].firstSampleTime, exact + kHorzDither[index]) << i;
    EXPECT_EQ(cHSAcqInnerLoop::DitherIndex(), (index + 1) % 5);
  }
}

TEST_F(Loops, TheAcquisitionCounterNeverWrapsToZero) {
  EXPECT_EQ(StepAcquisitionCounter(0), 1);
  EXPECT_EQ(StepAcquisitionCounter(static_cast<int32_t>(0xFFFFFFFF)), -1);
  EXPECT_EQ(StepAcquisitionCounter(41), 42);
}

TEST_F(Loops, PingPongReadsTheSegmentJustWrittenAndWritesTheNext) {
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  chips.Get(0)->segments = 4;
  chips.Get(0)->current = 3;
  loop.UpdateSegmentPointers(false);
  EXPECT_EQ(chips.Get(0)->readSegment, 3);
  EXPECT_EQ(chips.Get(0)->writeSegment, 0);
  EXPECT_EQ(chips.Get(1)->readSegment, -1) << "a single-segment chip is left alone";
}

TEST_F(Loops, APassStampsOneAcquisitionIdAndADataIdPerSource) {
  cHSImplNormAcqLoop loop;
  Sources({0, 1});
  loop.Prepare(&record);
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  const sAcqRecordWords& a = AcqRecordWords(0);
  const sAcqRecordWords& b = AcqRecordWords(1);
  EXPECT_NE(a.acquisitionId, 0u);
  EXPECT_EQ(a.acquisitionId, b.acquisitionId);
  EXPECT_EQ(a.acquisitionId, loop.LastAcquisitionId());
  EXPECT_NE(a.dataId, b.dataId);
  EXPECT_NE(a.statusWord & 0x20, 0u) << "marked acquired";
  EXPECT_EQ(g_RecordGeometry[1][0].lastIndex, 999);
}

TEST_F(Loops, SummingAddsAndTheNormaliserScalesByTheAcquisitions) {
  int16_t hi[1] = {0};
  uint16_t lo[1] = {0};
  const int16_t fresh[1] = {100};
  for (int i = 0; i < 4; ++i) cHSImplAvgAcqLoop::Accumulate(1, fresh, hi, lo, true, i + 1);
  EXPECT_EQ(hi[0], 0);
  EXPECT_EQ(lo[0], 400);
  cHSImplAvgAcqLoop::Normalise(1, hi, lo, 4, 8);  // x 16384
  EXPECT_EQ(hi[0], 100);
  EXPECT_EQ(lo[0], 0);
}

TEST_F(Loops, TheRunningAverageMovesHalfWayOnTheSecondAcquisition) {
  int16_t hi[2] = {0, 100};
  uint16_t lo[2] = {0, 0};
  const int16_t fresh[2] = {100, -100};
  cHSImplAvgAcqLoop::Accumulate(2, fresh, hi, lo, false, 2);
  EXPECT_EQ(hi[0], 50);
  EXPECT_EQ(hi[1], 0);
}

TEST_F(Loops, TheFilterPhaseFollowsTheSubSampleOffset) {
  cHSImplAvgAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  chips.Get(0)->trigger = 1001;
  loop.SetCurrentSource(0);
  loop.ReadTriggerAddress();
  loop.PlaceFirstSample(0.53e-9, false);
  EXPECT_EQ(loop.FilterPhase(false), -1) << "bypassed while the filter mode is 0";
  loop.ProgramFilterPhase();
  EXPECT_TRUE(chips.Get(0)->bypass);
  loop.SetFilterMode(0, 1);
  EXPECT_EQ(loop.FilterPhase(false), 8);
  loop.ProgramFilterPhase();
  EXPECT_FALSE(chips.Get(0)->bypass);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(chips.Get(0)->taps[i], cHSImplAvgAcqLoop::Coefficients()[8][i]) << i;
  // Every phase's taps add up to about unity gain.
  for (const auto& phase : cHSImplAvgAcqLoop::Coefficients()) {
    int32_t sum = 0;
    for (int16_t c : phase) sum += c;
    EXPECT_NEAR(sum, 32768, 16);
  }
}

TEST_F(Loops, BeforeTheWrapTheRollStartStaysAbove32) {
  cHSImplRollAcqLoop loop;
  Sources({0});
  hsdouble::Chip& chip = *chips.Get(0);
  chip.kind = 1;
  chip.portMode = 0;
  chip.writeAddresses = {0, 100};
  loop.Prepare(&record);
  loop.SetCurrentSource(0);
  ASSERT_TRUE(loop.ComputeRollWindow());
  EXPECT_EQ(loop.StartAddress(), 32);
  EXPECT_EQ(loop.ValidCount(), 67);
}

TEST_F(Loops, AStoppedRollClockEndsTheReadsInsteadOfHanging) {
  cHSImplRollAcqLoop loop;
  Sources({0});
  chips.Get(0)->writeAddresses = {500};
  loop.Prepare(&record);
  loop.SetCurrentSource(0);
  EXPECT_FALSE(loop.ComputeRollWindow());
  EXPECT_LE(chips.Get(0)->writeReads, cHSImplRollAcqLoop::kAddressReads + 1);
  // A stop request ends the wait at once.
  chips.Get(0)->writeReads = 0;
  status.SetStopRequest(1);
  EXPECT_FALSE(loop.ComputeRollWindow());
  EXPECT_EQ(chips.Get(0)->writeReads, 1);
  EXPECT_EQ(loop.Acquire(), 0);
}

TEST_F(Loops, ARollWindowBeyondItsLimitIsReadAgainButNotForever) {
  cHSImplRollAcqLoop loop;
  Sources({0});
  window.rollLimit = -1.0;  // every first-sample time lies beyond it
  std::vector<uint32_t> addresses;
  for (uint32_t a = 0; a < 3000; ++a) addresses.push_back(a * 10);
  chips.Get(0)->writeAddresses = addresses;
  loop.Prepare(&record);
  loop.SetCurrentSource(0);
  EXPECT_FALSE(loop.ComputeRollWindow());
}

// A Stop while the board acquires: the abort ends the record, unless the board completed it
// before the abort reached it; that record, in the acquisition memory now, is taken.
TEST_F(Loops, AStopTakesTheRecordTheBoardCompletedBeforeTheAbort) {
  // Runs until aborted; then done or not, as the case says. While the stop holds, the done tests
  // answer no, as the stop latch makes them.
  class StoppedStatus : public DoneStatus {
   public:
    uint32_t ReadStatus() override { return !aborted ? 0x20 : completes ? 0x80 : 0; }
    bool IsAcqDone(uint32_t s) override { return GetStopRequest() == 0 && DoneStatus::IsAcqDone(s); }
    bool IsRecordComplete(uint32_t s) override { return DoneStatus::IsAcqDone(s); }
    void Abort() override { aborted = true; }
    bool completes = false, aborted = false;
  };
  struct Case {
    const char* name;
    bool completes;
    int32_t code;
  };
  const Case cases[] = {{"aborted before its end", false, kAcqStopped},
                        {"completed before the abort", true, kAcqGoOn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoppedStatus stopped;
    stopped.completes = c.completes;
    stopped.SetStopRequest(1);
    g_pAcqStatus = &stopped;
    cHSImplNormAcqLoop loop;
    Sources({0});
    loop.Prepare(&record);
    EXPECT_EQ(loop.Run(&record), c.code);
    EXPECT_TRUE(stopped.aborted);
    g_pAcqStatus = &status;
  }
}

// A stop met while a roll pass waits for the board: a read's pause (its hold asked for) ends the
// pass, so that the cycle holds the rolling record; any other stop ends the cycle.
TEST_F(Loops, ARollPassMeetingAReadsPauseEndsThePassRatherThanTheCycle) {
  // The board rolls on: never done while the stop holds.
  class RollingStatus : public DoneStatus {
   public:
    uint32_t ReadStatus() override { return 0x20; }
  };
  const struct {
    int32_t hold;
    int32_t code;
  } cases[] = {{1, kAcqGoOn}, {0, kAcqStopped}};
  for (const auto& c : cases) {
    RollingStatus rolling;
    rolling.SetStopRequest(1);
    g_pAcqStatus = &rolling;
    g_RollHoldRequest.store(c.hold);
    cHSImplRollAcqLoop loop;
    Sources({0});
    loop.Prepare(&record);
    EXPECT_EQ(loop.Run(&record), c.code) << c.hold;
    g_RollHoldRequest.store(0);
    g_pAcqStatus = &status;
  }
}

TEST_F(Loops, AForcedAcquisitionEndsAQualifiedPassWithoutASearch) {
  cHSImplTrigQualAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  status.forced = true;
  status.implicit = false;
  g_QualMessage = 9;
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Searches(), 0);
  EXPECT_EQ(g_QualMessage, -9) << "the qualification message is removed";
  status.forced = false;
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Searches(), 1);
}

TEST_F(Loops, AnUnreadableChipDeliversNothing) {
  cHSImplNormAcqLoop loop;
  int16_t buffer[4] = {7, 7, 7, 7};
  chips.Get(1)->readable = false;
  EXPECT_FALSE(loop.ReadSourceSamples(1, 0, 4, buffer));
  EXPECT_EQ(buffer[0], 7);
  EXPECT_TRUE(loop.ReadSourceSamples(0, 10, 4, buffer));
  EXPECT_EQ(buffer[0], hsdouble::Sample(0, 10));
}

}  // namespace

namespace hs_loops_test {

struct Refining : cHSNeighbours {
  bool TriggerRefinementOn() override { return on; }
  double TriggerLevelCode() override { return level; }
  bool TriggerRising() override { return rising; }
  bool CommTriggerActive() override { return comm; }
  bool FindQualifierPattern(const int16_t* samples, int32_t count, double, double) override {
    ++searches;
    if (forceDuringSearch) g_QualForcedAccept = 1;  // the qualification timer fires meanwhile
    EXPECT_NE(samples, nullptr);
    EXPECT_GT(count, 0);
    if (found.empty()) return true;
    const bool f = found.front();
    found.erase(found.begin());
    return f;
  }
  bool on = true, rising = true, comm = false, forceDuringSearch = false;
  double level = -4999.5;
  std::vector<bool> found;
  int searches = 0;
};

TEST_F(Loops, TriggerRefinementInterpolatesTheCrossingAndStaysWithinANanosecond) {
  auto n = std::make_unique<Refining>();
  Refining* r = n.get();
  InstallHSNeighbours(std::move(n));
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  chips.Get(0)->trigger = 5000;
  loop.SetTriggerTimes(0, 0);
  window.recordLength[0] = 100000;
  EXPECT_EQ(loop.RefineTriggerTime(), 0.0) << "the window was not limited for refinement";
  window.preTriggerLimited = 1;
  EXPECT_NEAR(loop.RefineTriggerTime(), 0.5e-9, 1e-15);
  r->rising = false;  // no falling crossing on the ramp: the side of the centre decides
  EXPECT_EQ(loop.RefineTriggerTime(), -1e-9);
  r->rising = true;
  r->on = false;
  EXPECT_EQ(loop.RefineTriggerTime(), 0.0);
  InstallHSNeighbours(nullptr);
}

TEST_F(Loops, ARefinementWindowOutsideTheDataGivesNoCorrection) {
  auto n = std::make_unique<Refining>();
  InstallHSNeighbours(std::move(n));
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  window.preTriggerLimited = 1;
  loop.SetTriggerTimes(0, 0);
  chips.Get(0)->trigger = 10;  // the window would start before the record
  EXPECT_EQ(loop.RefineTriggerTime(), 0.0);
  chips.Get(0)->trigger = 5000;
  window.recordLength[0] = 10;  // and here end after it
  EXPECT_EQ(loop.RefineTriggerTime(), 0.0);
  EXPECT_EQ(chips.Get(0)->reads, 0);
  InstallHSNeighbours(nullptr);
}

TEST_F(Loops, AQualifiedPassKeepsPollingUntilThePatternIsFound) {
  auto n = std::make_unique<Refining>();
  Refining* r = n.get();
  r->on = false;
  r->comm = true;
  r->found = {false, false};  // two acquisitions without the pattern, then one with it
  InstallHSNeighbours(std::move(n));
  cHSImplTrigQualAcqLoop loop;
  Sources({0});
  status.implicit = false;
  loop.Prepare(&record);
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Searches(), 3);
  EXPECT_EQ(r->searches, 3);
  // Once auto-trigger forces acceptance the search's answer does not matter.
  r->found = {false};
  r->forceDuringSearch = true;
  EXPECT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(loop.Searches(), 4);
  g_QualForcedAccept = 0;
  InstallHSNeighbours(nullptr);
}

}  // namespace

namespace hs_loops_test {

TEST_F(Loops, TheAveragingLoopAveragesEachRecordIntoTheSignalsBuffers) {
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* signal = g_pSignalMgr->Signal(0);
  ASSERT_NE(signal, nullptr);
  cSignalBufferMgr* buffers = signal->GetBufferMgr();
  ASSERT_NE(buffers, nullptr);
  window.recordLength[0] = 8;
  ASSERT_TRUE(buffers->AllocTypedBuffer(2, 16));
  ASSERT_TRUE(buffers->AllocTypedBuffer(3, 32));
  buffers->FillTypedShorts(2, 8, 0);
  buffers->FillTypedWords(3, 8, 0);
  signal->SetAveragingCount(8, kContextCurrent);
  record.averaging = 1;
  Sources({0});
  cHSImplAvgAcqLoop loop;
  loop.Prepare(&record);
  chips.Get(0)->trigger = 5000;
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  const auto* hi = reinterpret_cast<const int16_t*>(buffers->GetTypedBuffer(2));
  const auto* lo = reinterpret_cast<const uint16_t*>(buffers->GetTypedBuffer(3));
  const int32_t start = AcqRecordWords(0).startAddress;
  // Two acquisitions of the same record: their average is the record itself, in the high words.
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(hi[i], hsdouble::Sample(0, static_cast<uint32_t>(start + i))) << i;
    EXPECT_EQ(lo[i], 0) << i;
  }
  EXPECT_EQ(signal->GetAcquisitionCount(), 2);
  EXPECT_NE(chips.Get(0)->ditherSeed, 0u) << "each record read reseeds the dither";
  DeleteSignalMgr();
}

TEST_F(Loops, AnAcquiredRecordCarriesTheTimeItWasAcquired) {
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* signal = g_pSignalMgr->Signal(0);
  ASSERT_NE(signal, nullptr);
  signal->SetRecordStamp(kInitialRecordStamp);
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  sTimeStamp now;
  GetTimeStamp(now);
  // Within the same minute as the clock (the stamp cache may be one tick older).
  EXPECT_LE(std::abs(TimeStampToSeconds(signal->GetRecordStamp()) - TimeStampToSeconds(now)), 60);
  EXPECT_NE(TimeStampToSeconds(signal->GetRecordStamp()),
            TimeStampToSeconds(kInitialRecordStamp));
  DeleteSignalMgr();
}

TEST_F(Loops, TheAveragingCounterStopsAtTheAverageCount) {
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* signal = g_pSignalMgr->Signal(0);
  signal->SetAveragingCount(4, kContextCurrent);
  cHSImplAvgAcqLoop loop;
  for (const auto& [before, after] : {std::pair{0, 1}, {3, 4}, {4, 4}, {9, 4}, {-1, 4}}) {
    signal->SetAcquisitionCount(before);
    loop.CountAcquisition(0);
    EXPECT_EQ(signal->GetAcquisitionCount(), after) << before;
  }
  DeleteSignalMgr();
}

}  // namespace

namespace hs_loops_test {

// The averaging loop's fixture: channel 1's signal with an 8-point record in its buffers, the
// average count and an averaging record on one source.
struct AveragingLoop : Loops {
  void SetUp() override {
    Loops::SetUp();
    EnsureSignalMgr(sSignalMgrConfig());
    signal = g_pSignalMgr->Signal(0);
    cSignalBufferMgr* buffers = signal->GetBufferMgr();
    window.recordLength[0] = 8;
    ASSERT_TRUE(buffers->AllocTypedBuffer(2, 16));
    ASSERT_TRUE(buffers->AllocTypedBuffer(3, 32));
    // Whatever the record held before (another acquisition's codes) must not count.
    buffers->FillTypedShorts(2, 8, 1234);
    buffers->FillTypedWords(3, 8, 0);
    hi = reinterpret_cast<const int16_t*>(buffers->GetTypedBuffer(2));
    signal->SetAcquisitionCount(0);
    signal->SetAveragingCount(2, kContextCurrent);
    record.averaging = 1;
    Sources({0});
    loop.Prepare(&record);
    chips.Get(0)->trigger = 5000;
  }
  void TearDown() override {
    record.averaging = 0;
    DeleteSignalMgr();
    Loops::TearDown();
  }
  // One acquisition of the input with `offset` added to every sample.
  void AcquireWith(int16_t offset) {
    chips.Get(0)->offset = offset;
    ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  }
  int32_t Expected(int32_t i, int32_t offset) const {
    return hsdouble::Sample(0, static_cast<uint32_t>(AcqRecordWords(0).startAddress + i)) + offset;
  }
  // An interpolator that reads the time the test sets.
  struct sFixedInterp : cHSInterp {
    double ReadTriggerTime() override { return time; }
    double time = 0;
  } fixedInterp;
  cScopeSignal* signal = nullptr;
  const int16_t* hi = nullptr;
  cHSImplAvgAcqLoop loop;
};

TEST_F(AveragingLoop, EveryRecordIsTheAverageOfTheAcquisitionsSoFarThenARunningAverage) {
  // Average count 2: the first record replaces what the buffer held, the second halves the
  // difference, and after the count the average runs on over two acquisitions.
  const struct {
    int16_t offset;
    int32_t count;
    int32_t average;  // the offset the record shows
  } steps[] = {{100, 1, 100}, {300, 2, 200}, {600, 2, 400}, {600, 2, 500}};
  for (const auto& step : steps) {
    AcquireWith(step.offset);
    EXPECT_EQ(signal->GetAcquisitionCount(), step.count) << step.offset;
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(hi[i], Expected(i, step.average)) << step.offset << " " << i;
    EXPECT_NE(AcqRecordWords(0).statusWord & 0x20, 0u) << "every acquisition shows its average";
    EXPECT_NE(AcqRecordWords(0).statusWord & kRecordAveraged, 0u);
  }
}

// A record longer than the signal's buffers hold, or a chip that cannot be read, averages
// nothing: the pass does not count it nor mark the source acquired (so no empty average passes
// for a fresh record), and the average the signal had stays.
TEST_F(AveragingLoop, ARecordThatCannotBeAveragedIsNotAcquired) {
  AcquireWith(100);
  const struct {
    const char* what;
    int32_t length;
    bool readable;
  } cases[] = {{"longer than the buffers", 9, true}, {"unreadable chip", 8, false}};
  for (const auto& c : cases) {
    window.recordLength[0] = c.length;
    chips.Get(0)->readable = c.readable;
    AcqRecordWords(0).statusWord = 0;
    AcquireWith(300);
    EXPECT_EQ(AcqRecordWords(0).statusWord & 0x20, 0u) << c.what;
    EXPECT_EQ(signal->GetAcquisitionCount(), 1) << c.what;
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(hi[i], Expected(i, 100)) << c.what << " " << i;
  }
  window.recordLength[0] = 8;
  chips.Get(0)->readable = true;
  AcquireWith(300);
  EXPECT_NE(AcqRecordWords(0).statusWord & 0x20, 0u);
  EXPECT_EQ(signal->GetAcquisitionCount(), 2);
  EXPECT_EQ(hi[0], Expected(0, 200));
}

TEST_F(AveragingLoop, AChangeOfTheSettingsStartsTheAverageAgain) {
  // Horizontal change bits of window 0 (timebase 1, averaging 2) and the vertical bit 1.
  const struct {
    const char* what;
    uint32_t horizontal, vertical;
    bool restarts;
    bool refills;  // the taken record is emptied: the next acquisition starts again too
  } cases[] = {{"timebase", 1, 0, true, false},
               {"average count", 2, 0, true, false},
               {"vertical scale", 0, 1, true, false},
               {"trigger only", 64, 0, false, false},
               {"new record geometry", 0x20, 0, true, true},
               {"vertical refill", 0, 0x80, true, true}};
  for (const auto& c : cases) {
    signal->SetAcquisitionCount(0);
    AcquireWith(0);
    AcquireWith(0);
    ASSERT_EQ(signal->GetAcquisitionCount(), 2) << c.what;
    signal->SetHorizontalChangeBits(c.horizontal, kContextIncoming1);
    signal->SetVerticalChangeBits(c.vertical, kContextIncomingCurrent);
    AcquireWith(1000);
    EXPECT_EQ(signal->GetAcquisitionCount(), c.restarts ? 1 : 2) << c.what;
    EXPECT_EQ(hi[0], Expected(0, c.restarts ? 1000 : 500)) << c.what;
    signal->SetHorizontalChangeBits(0, kContextIncoming1);
    signal->SetVerticalChangeBits(0, kContextIncomingCurrent);
    // The record taking empties the buffer of a refilled record.
    if (c.refills) signal->GetBufferMgr()->FillTypedShorts(2, 8, 0);
    AcquireWith(2000);
    EXPECT_EQ(hi[0], Expected(0, c.refills ? 2000 : c.restarts ? 1500 : 1250)) << c.what;
  }
}

TEST_F(AveragingLoop, TheRecordIsReadAsTheWindowStoresItWhateverADisplayReadOutLeft) {
  hsdouble::Chip& chip = *chips.Get(0);
  window.decimation[0].enabled = 1;
  window.decimation[0].mode = 0;
  window.decimation[0].interval = 1;
  // A display read-out between two acquisitions reduced by 3 for its screen points.
  chip.SetReducer(2, 3);
  chip.storedReadouts.clear();
  AcquireWith(0);
  EXPECT_EQ(chip.reducerMode, 0);
  EXPECT_EQ(chip.reducerInterval, 1);
  ASSERT_FALSE(chip.storedReadouts.empty());
  EXPECT_EQ(chip.storedReadouts.back(), 0) << "the chip's own input";
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(hi[i], Expected(i, 0)) << i;
}

// Without the fractional-delay filter each acquisition joins the average from its nearest whole
// address, its own fraction of a sample left in it: the averaged record lies where its start
// address lies on average over the acquisitions it holds, averaged as their samples are, not where
// the last acquisition alone put it. A lone acquisition lies exactly where it was taken.
TEST_F(AveragingLoop, TheAverageLiesAtTheMeanOfItsAcquisitionsPlaces) {
  double& fine = fixedInterp.time;
  g_HSLoopBoard.interp = &fixedInterp;
  // Where the start address's sample of each acquisition lies (ns), and where the record then
  // lies: average count 2, so from the second acquisition on each moves it half way.
  const struct {
    double startSampleNs;
    double recordNs;
  } steps[] = {{-0.3, -0.3}, {0.2, -0.05}, {0.4, 0.175}, {-0.1, 0.0375}};
  const double coarse = chips.Get(0)->coarse * chips.ClockPeriod();
  for (const auto& step : steps) {
    // The trigger sample 5000 lies at t = coarse - fine, and the record starts at the whole
    // address nearest the time 0: 5000 itself.
    fine = coarse - step.startSampleNs * 1e-9;
    AcquireWith(0);
    EXPECT_EQ(AcqRecordWords(0).startAddress, 5000) << step.startSampleNs;
    EXPECT_NEAR(loop.FirstSampleTime(), step.recordNs * 1e-9, 1e-15) << step.startSampleNs;
  }
}

// Each acquisition leaves the stored record, whose times a reconstruction reads its raw samples
// by, where it placed the record: a later acquisition of the same geometry (or of an average)
// moves it too.
TEST_F(AveragingLoop, TheStoredRecordLiesWhereEachAcquisitionPlacedIt) {
  double& fine = fixedInterp.time;
  g_HSLoopBoard.interp = &fixedInterp;
  const double coarse = chips.Get(0)->coarse * chips.ClockPeriod();
  for (const double startSampleNs : {-0.3, 0.2, 0.4}) {
    SCOPED_TRACE(startSampleNs);
    signal->SetAcquisitionCount(0);
    fine = coarse - startSampleNs * 1e-9;
    AcquireWith(0);
    EXPECT_NEAR(signal->GetSampleOrigin(kContextStored), startSampleNs * 1e-9, 1e-15);
    EXPECT_EQ(signal->GetSampleOrigin(kContextStored), signal->GetSampleOrigin(kContextCurrent));
  }
}

TEST_F(Loops, APlainRecordCarriesNoAveragedBit) {
  EnsureSignalMgr(sSignalMgrConfig());
  AcqRecordWords(0).statusWord = kRecordAveraged;
  cHSImplNormAcqLoop loop;
  Sources({0});
  loop.Prepare(&record);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(AcqRecordWords(0).statusWord & kRecordAveraged, 0u);
  DeleteSignalMgr();
}

TEST_F(Loops, AnAcceptedQualificationLeavesTheRecordToItsOwnLoop) {
  EnsureSignalMgr(sSignalMgrConfig());
  auto n = std::make_unique<Refining>();
  Refining* r = n.get();
  r->on = false;
  r->comm = true;
  InstallHSNeighbours(std::move(n));
  cScopeSignal* scratch = g_pSignalMgr->Signal(cHSImplTrigQualAcqLoop::kQualScratchSignal);
  ASSERT_NE(scratch, nullptr);
  scratch->SetLastIndex(7, kContextCurrent);
  AcqRecordWords(0) = sAcqRecordWords{};
  AcqRecordWords(cHSImplTrigQualAcqLoop::kQualScratchSignal) = sAcqRecordWords{};
  g_RecordGeometry[0][0] = sRecordGeometry{};
  hsdouble::Chip& chip = *chips.Get(0);
  chip.segments = 4;
  chip.current = 2;
  chip.readSegment = 1;
  chip.trigger = 5000;
  chip.channelEnable = 0;
  window.recordLength[0] = 100;
  Sources({0});
  status.implicit = false;
  cHSImplTrigQualAcqLoop loop;
  loop.Prepare(&record);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(r->searches, 1);
  EXPECT_EQ(chip.channelEnable, 0) << "the channel block as the pass found it";
  // The search read the segment just written, then the read segment went back.
  EXPECT_EQ(chip.readSegment, 1);
  EXPECT_EQ(chip.writeSegment, -1) << "a search never moves the write segment";
  // The qualifying record was the scratch signal's, only for the search.
  EXPECT_EQ(scratch->GetLastIndex(kContextCurrent), 7);
  EXPECT_EQ(AcqRecordWords(cHSImplTrigQualAcqLoop::kQualScratchSignal).startAddress,
            loop.StartAddress());
  // The record itself is not acquired here.
  EXPECT_EQ(AcqRecordWords(0).acquisitionId, 0u);
  EXPECT_EQ(g_RecordGeometry[0][0].lastIndex, sRecordGeometry{}.lastIndex);
  InstallHSNeighbours(nullptr);
  DeleteSignalMgr();
}

TEST_F(Loops, RecordStartsWrapWithinTheReadSegment) {
  cHSImplNormAcqLoop loop;
  const struct {
    int64_t segment, start;
    uint32_t want;
  } cases[] = {{4096, 100, 100}, {4096, -10, 4086}, {4096, 4100, 4}, {0, -10, 0}, {0, 70000, 70000}};
  for (const auto& c : cases) {
    chips.Get(0)->segmentWords = c.segment;
    EXPECT_EQ(loop.RecordStart(0, c.start), c.want) << c.segment << " " << c.start;
  }
}

TEST_F(Loops, OnlyTheRollLoopRaisesTheRollDisplayFlag) {
  Sources({0});
  chips.Get(0)->writeAddresses = {100, 5000};
  window.recordLength[0] = 1000;
  window.decimationFactor[0] = 1;
  SetRollDisplayFlag(1);
  cHSImplNormAcqLoop norm;
  norm.Prepare(&record);
  EXPECT_EQ(GetRollDisplayFlag(), 0);
  cHSImplRollAcqLoop roll;
  roll.Prepare(&record);
  EXPECT_EQ(GetRollRecordFlag(), 0);
  ASSERT_EQ(roll.Acquire(), 0);
  EXPECT_EQ(GetRollDisplayFlag(), 1);
  EXPECT_EQ(GetRollRecordFlag(), 1) << "5000 samples written: the record is filled";
  cHSImplTrigQualAcqLoop qual;
  qual.Prepare(&record);
  EXPECT_EQ(GetRollDisplayFlag(), 0);
  SetRollRecordFlag(0);
}

TEST_F(Loops, EveryLoopsSetUpAppliesTheWindow) {
  cHSMuxingConfig mux(nullptr, 1, 1, &chips);
  g_HSLoopBoard.muxing = &mux;
  Sources({0});
  window.paired[0] = 1;
  window.segmentWord[0] = 1;
  AcqRecordWords(0) = sAcqRecordWords{};
  cHSImplNormAcqLoop loop;
  loop.Prepare(&record);
  EXPECT_EQ(AcqRecordWords(0).pairedFlag, 1) << "the data strategy reads the record as paired";
  EXPECT_EQ(AcqRecordWords(0).segmentWord, 1);
  EXPECT_EQ(chips.Get(0)->timerRefreshes, 1);
  EXPECT_EQ(chips.Get(0)->divider, 0) << "a single segment";
  AcqRecordWords(0) = sAcqRecordWords{};
}

TEST_F(Loops, AQualifyingSearchBeforeTheFirstTriggerKeepsTheSignalsWords) {
  cHSMuxingConfig mux(nullptr, 1, 1, &chips);
  g_HSLoopBoard.muxing = &mux;
  const int32_t firstSeen = g_FirstTriggerSeen.load();
  Sources({0});
  window.segmentWord[0] = 77;
  AcqRecordWords(0).segmentWord = 5;
  for (int32_t seen : {0, 1}) {
    g_FirstTriggerSeen.store(seen);
    AcqRecordWords(0).segmentWord = 5;
    cHSImplTrigQualAcqLoop loop;
    loop.Prepare(&record);
    EXPECT_EQ(AcqRecordWords(0).segmentWord, 77) << "the window is applied for the search";
    EXPECT_EQ(loop.Run(&record), kAcqGoOn);
    EXPECT_EQ(AcqRecordWords(0).segmentWord, seen ? 77 : 5) << seen;
  }
  g_FirstTriggerSeen.store(firstSeen);
  AcqRecordWords(0) = sAcqRecordWords{};
}

TEST_F(Loops, AnAcquiredRecordKeepsTheSeedsItWasReadInWith) {
  cHSImplNormAcqLoop loop;
  Sources({0});
  chips.Get(0)->patternSeed = 0xBEEF;
  chips.Get(0)->secondSeeds[0] = 0x1234;
  chips.Get(0)->secondSeeds[1] = 0x5678;
  loop.Prepare(&record);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_EQ(AcqRecordWords(0).prbsSeed, 0xBEEFu);
  EXPECT_EQ(AcqRecordWords(0).secondSeed, 0x1234u);
  AcqRecordWords(0) = sAcqRecordWords{};
}

// A record taken without a decimation pattern still gets a reducer seed: a later read-out that
// walks the pattern (chosen by the reader) refuses a zero seed, and the read would be empty.
TEST_F(Loops, ARecordTakenWithoutAPatternGetsANonZeroReducerSeed) {
  cHSImplNormAcqLoop loop;
  Sources({0});
  chips.Get(0)->patternSeed = 0;
  loop.Prepare(&record);
  ASSERT_EQ(loop.Run(&record), kAcqGoOn);
  EXPECT_NE(AcqRecordWords(0).prbsSeed, 0u);
  AcqRecordWords(0) = sAcqRecordWords{};
}

}  // namespace
