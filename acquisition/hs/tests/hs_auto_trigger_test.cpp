// The inner loops' own auto-trigger timer (timer 8) and the record time offset, on the board's
// down-counter driven by a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/scope_timer.h"
#include "acquisition/tests/acq_test_family.h"
#include "acquisition/timer_if.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "signals/record_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "trigger/trig_driver.h"

namespace hs_auto_trigger_test {

// A completed, normally triggered acquisition on every read; counts the force-trigger calls.
class CountingStatus : public cAcqStatus {
 public:
  // Reports 0x80 on every poll, the bit IsAcqDone tests, so a loop that polls the status finds a
  // finished acquisition at its first read and no test has to wait.
  uint32_t ReadStatus() override { return 0x80; }
  bool IsTrigArmed(uint32_t) override { return true; }
  bool IsAcqDone(uint32_t s) override { return (s & 0x80) != 0; }
  bool IsTriggeredNormally(uint32_t) override { return normal; }
  bool IsAutoTriggered(uint32_t) override { return false; }
  bool IsAcqDoneImplicit(uint32_t s) override { return IsAcqDone(s); }
  bool IsAcqEventPending(uint32_t) override { return true; }
  bool IsTriggerSeen() override { return triggered; }
  bool IsBusy() override { return false; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on); }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }
  // The force, clear and arm calls are only counted. The tests compare the counts to see whether a
  // timer callback or a finished pass reached the status object.
  void ForceTrigger() override { ++forces; }
  void ClearForceTrigger() override { ++clears; }
  void Arm(int32_t) override { ++arms; }
  bool triggered = false;
  bool normal = true;  // the acquisition had a real trigger
  int forces = 0, clears = 0, arms = 0;
};

// The two switches are independent, so a test can choose a serial search, a communication trigger
// or neither. Both start off.
struct SerialSearch : cHSNeighbours {
  bool SerialSearchActive() override { return active; }
  bool CommTriggerActive() override { return comm; }
  bool active = false;
  bool comm = false;
};

// Points the global timer, status and board pointers at this fixture's own members. Those members
// die with each test, so TearDown has to clear the globals again before the next test runs.
struct LoopTimers : ::testing::Test {
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    g_pAcqStatus = &status;
    g_HSLoopBoard = sHSLoopBoard{};
    g_HSLoopBoard.chips = &chips;
    g_CmdSwitches.noHorzDither = 1;
    // Every source gets the same geometry: 100 points at 1 ns, which is 100 ns of samples.
    for (int32_t s = 0; s < kWindowSources; ++s) {
      window.hwInterval[s] = window.outputInterval[s] = 1e-9;
      window.recordLength[s] = 100;
    }
    window.rollLimit = 1.0;
    // This 1 ms is set independently of the 100 ns that the points cover. It is the span that goes
    // into the auto-trigger period.
    window.recordTime = 1e-3;
    record.windowRecord = &window;
    record.sources.Add(0);
    // The chip double returns 0 at the first read and 4096 at each later one, so the write address
    // seems to move on once and then stand still.
    chips.Get(0)->writeAddresses = {0, 4096};
    AutoTriggerOverrideState() = {0, 0};
    cHSAcqInnerLoop::SetRecordTimeOffset(0);
  }
  void TearDown() override {
    // The timer table is global and outlives the fixture. Timers are stopped while the counter is
    // still installed, so none that a test left running carries over into the next.
    g_ScopeTimerTable.StopSet(sSignalSet(cScopeTimerTable::kTimerCount, 0, 39));
    InstallHSNeighbours(nullptr);
    AutoTriggerOverrideState() = {0, 0};
    cHSAcqInnerLoop::SetRecordTimeOffset(0);
    g_CmdSwitches.noHorzDither = 0;
    g_HSLoopBoard = sHSLoopBoard{};
    g_pAcqStatus = nullptr;
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
  }
  // On is stored as 2 and off as 0, and the extra time in seconds is stored either way. With the
  // fixture's 1 ms span and timer resolution 0, the default gives 16 ns + 1 ms + 20 ms = 21.000016
  // ms.
  void AutoTrigger(bool on, double extra = 0.02) {
    AutoTriggerOverrideState() = {on ? 2 : 0, extra};
  }
  bool TimerRuns() const { return g_ScopeTimerTable.IsEnabled(kTimerAutoTrigger); }

  testfamily::Counter counter;
  CountingStatus status;
  hsdouble::Chips chips;
  sWindowRecord window;
  sAcqRecord record;
};

TEST_F(LoopTimers, ARestartedPassWaitsTheMasterChipsTimeOutTheSpanAndTheExtraTime) {
  struct Case {
    int32_t resolution;
    double span, extra;
  };
  // The chip's share of the period is 16 ns times 2 to the resolution: 16 ns at 0, about 16.4 us
  // at 10, 16.8 ms at 20 and 34.4 s at 31. The second case thus expects about 37.8 ms in all.
  for (const Case c :
       {Case{0, 1e-3, 0.02}, Case{20, 1e-3, 0.02}, Case{10, 0.0, 0.5}, Case{31, 0.0, 0.0}}) {
    SCOPED_TRACE(c.resolution);
    chips.Get(0)->timerResolution = c.resolution;
    window.recordTime = c.span;
    AutoTrigger(true, c.extra);
    cHSImplNormAcqLoop loop;
    loop.Prepare(&record);
    // Cleared after Prepare, so that the counts below come only from the restarted pass and its
    // timer.
    status.forces = 0;
    loop.FinishPass(true);
    ASSERT_TRUE(TimerRuns());
    EXPECT_TRUE(loop.AutoTrigPending());
    const double period = std::ldexp(1.6e-8, c.resolution) + c.span + c.extra;
    // The clock stops 0.1 ms short of the period and then goes 0.1 ms past it. The chip's share at
    // resolutions 0 and 10 is smaller than that tolerance, so it is the cases at 20 and 31 that
    // pin down the scaling.
    counter.Advance(period - 1e-4);
    EXPECT_EQ(status.forces, 0) << "not before its period";
    counter.Advance(2e-4);
    EXPECT_EQ(status.forces, 1) << "the auto-trigger callback forces the trigger";
    // The timer fires once: after its callback it no longer runs, and only another restart would
    // start it again.
    EXPECT_FALSE(TimerRuns());
  }
}

TEST_F(LoopTimers, FinishingAPassStopsOnlyTheLoopsOwnTimerOrOneItRestarts) {
  struct Case {
    const char* name;
    bool autoOn, pending, restart;
    bool runsAfter;
    int clears;
  };
  // The second and third cases differ only in who started the timer. A pass finished without a
  // restart stops the loop's own timer and clears the forced trigger, but leaves a timer started
  // elsewhere running.
  for (const Case c : {
           Case{"auto off: never started", false, false, true, false, 0},
           Case{"the acquisition start's timer is left alone", true, false, false, true, 0},
           Case{"the loop's own timer is stopped", true, true, false, false, 1},
           Case{"a restart starts it afresh", true, true, true, true, 1},
       }) {
    SCOPED_TRACE(c.name);
    AutoTrigger(c.autoOn);
    cHSImplNormAcqLoop loop;
    loop.Prepare(&record);
    // A first FinishPass(true) makes the timer the loop's own. Starting it directly in the table
    // imitates the acquisition start, which the loop has no pending mark for.
    if (c.pending)
      loop.FinishPass(true);
    else if (c.autoOn)
      g_ScopeTimerTable.Start(kTimerAutoTrigger, 100.0, AutoTrigTimerProc);
    // The set-up pass may already have cleared and armed, so the clear count restarts here and the
    // arm count is compared with a snapshot.
    status.clears = 0;
    const int arms = status.arms;
    loop.FinishPass(c.restart);
    EXPECT_EQ(TimerRuns(), c.runsAfter);
    EXPECT_EQ(status.clears, c.clears);
    EXPECT_EQ(status.arms, arms + 1) << "the status is armed again";
    EXPECT_EQ(loop.AutoTrigPending(), c.autoOn && c.restart);
    // The second and fourth cases end with the timer running. It is stopped here so that the next
    // case starts from a stopped one.
    g_ScopeTimerTable.Stop(kTimerAutoTrigger);
  }
}

// The trigger search's notices and the cycles' counting read the kind of the last pass from the
// status object: a pass writes it there, 1 for a real trigger, 2 for a forced one.
TEST_F(LoopTimers, APassWritesItsTriggerKindToTheStatusObject) {
  struct Case {
    bool normal;
    int32_t kind;
  };
  for (const Case c :
       {Case{true, cAcqStatus::kTriggerNormal}, Case{false, cAcqStatus::kTriggerForced}}) {
    SCOPED_TRACE(c.normal ? "triggered" : "forced");
    status.normal = c.normal;
    // Neither trigger kind has the value -1, so a pass that wrote nothing could not match by way
    // of a value left from the case before.
    status.SetTriggerKind(-1);
    cHSImplNormAcqLoop loop;
    loop.Prepare(&record);
    // A forced trigger does not end the run: both kinds must return kAcqGoOn.
    EXPECT_EQ(loop.Run(&record), kAcqGoOn);
    EXPECT_EQ(status.GetTriggerKind(), c.kind);
    EXPECT_EQ(loop.TriggerKind(), c.kind);
  }
}

TEST_F(LoopTimers, AnAcquisitionInHandStopsTheAutoTriggerTimer) {
  cHSImplNormAcqLoop norm;
  cHSImplAvgAcqLoop avg;
  cHSImplRollAcqLoop roll;
  cHSImplTrigQualAcqLoop qual;
  struct Case {
    const char* name;
    std::function<void()> step;
  };
  // The roll loop is checked on Prepare and the other three on Acquire, which is why only those
  // three are prepared beforehand.
  const Case cases[] = {
      {"plain acquisition", [&] { norm.Acquire(); }},
      {"averaging acquisition", [&] { avg.Acquire(); }},
      {"roll set-up", [&] { roll.Prepare(&record); }},
      {"qualifying search", [&] { qual.Acquire(); }},
  };
  norm.Prepare(&record);
  avg.Prepare(&record);
  qual.Prepare(&record);
  for (bool autoOn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (autoOn ? ", auto on" : ", auto off"));
      AutoTrigger(autoOn);
      // The timer is started directly, not by a loop, so with auto trigger on these steps must
      // stop even a timer the loop did not start, unlike FinishPass(false). The clock never
      // advances, so a stopped timer cannot be one that ran out.
      g_ScopeTimerTable.Start(kTimerAutoTrigger, 1.0, AutoTrigTimerProc);
      c.step();
      // With auto trigger off the timer is nobody's: the loops leave it alone.
      EXPECT_EQ(TimerRuns(), !autoOn);
      g_ScopeTimerTable.Stop(kTimerAutoTrigger);
    }
  }
}

TEST_F(LoopTimers, TheRecordTimeOffsetMovesTheXOriginAndOnlyASerialSearchKeepsIt) {
  auto n = std::make_unique<SerialSearch>();
  // Ownership goes to InstallHSNeighbours below. The plain pointer is kept so that the search can
  // be switched on and off while the double is installed.
  SerialSearch* search = n.get();
  InstallHSNeighbours(std::move(n));
  // The averaging loop's record is the average it takes into channel 1's buffers.
  EnsureSignalMgr(sSignalMgrConfig());
  cSignalBufferMgr* buffers = g_pSignalMgr->Signal(0)->GetBufferMgr();
  // The sizes follow the record length: 200 for type 2 and 400 for type 3 with the fixture's 100
  // points.
  ASSERT_TRUE(buffers->AllocTypedBuffer(2, 2 * window.recordLength[0]));
  ASSERT_TRUE(buffers->AllocTypedBuffer(3, 4 * window.recordLength[0]));
  cHSImplNormAcqLoop norm;
  cHSImplAvgAcqLoop avg;
  struct Case {
    const char* name;
    cHSImplAcqLoop* loop;
  };
  for (const Case c : {Case{"plain", &norm}, Case{"averaging", &avg}}) {
    SCOPED_TRACE(c.name);
    search->active = false;
    c.loop->Prepare(&record);
    c.loop->Acquire();
    // Copied by value, because the next Acquire writes the same geometry entry again. It is the
    // reference for both comparisons below.
    const double origin = g_RecordGeometry[0][0].firstSampleTime;

    // Outside a serial search the set-up clears it.
    cHSAcqInnerLoop::SetRecordTimeOffset(2.5e-6);
    c.loop->Prepare(&record);
    EXPECT_EQ(cHSAcqInnerLoop::RecordTimeOffset(), 0.0);
    c.loop->Acquire();
    EXPECT_DOUBLE_EQ(g_RecordGeometry[0][0].firstSampleTime, origin);

    // A serial-search run keeps the offset its decoding found, and every record carries it.
    search->active = true;
    cHSAcqInnerLoop::SetRecordTimeOffset(2.5e-6);
    c.loop->Prepare(&record);
    EXPECT_EQ(cHSAcqInnerLoop::RecordTimeOffset(), 2.5e-6);
    c.loop->Acquire();
    // The offset is added to the origin, so a positive one moves the first sample later, here by
    // 2.5 us.
    EXPECT_DOUBLE_EQ(g_RecordGeometry[0][0].firstSampleTime, origin + 2.5e-6);
  }
  DeleteSignalMgr();
}

// With a serial search active Prepare keeps the offset, as in the other loops. It is the
// qualifying loop's Acquire that sets it back to 0.
TEST_F(LoopTimers, TheQualifyingRecordClearsTheRecordTimeOffset) {
  auto n = std::make_unique<SerialSearch>();
  n->active = true;
  InstallHSNeighbours(std::move(n));
  cHSImplTrigQualAcqLoop qual;
  cHSAcqInnerLoop::SetRecordTimeOffset(2.5e-6);
  qual.Prepare(&record);
  EXPECT_EQ(cHSAcqInnerLoop::RecordTimeOffset(), 2.5e-6);
  qual.Acquire();
  EXPECT_EQ(cHSAcqInnerLoop::RecordTimeOffset(), 0.0);
}

// A qualified pass restarts the one-second qualification timer; when it runs out without a
// matching record, auto trigger makes the next record acceptable as it is, otherwise the search's
// message is shown once; stopping the timer takes the message away.
TEST_F(LoopTimers, TheQualificationTimeOutForcesAcceptanceOrShowsTheSearchMessageOnce) {
  InitUserMessages();
  struct Case {
    const char* name;
    bool autoOn, comm;
    int32_t message;  // 0: none shown
  };
  // The first case also has a serial search active, since active is the opposite of comm. Only
  // auto trigger separates it from the second, so it shows that acceptance takes the place of the
  // message.
  for (const Case c : {Case{"auto trigger accepts the next record", true, false, 0},
                       Case{"serial search", false, false, kMsgSearchingSerialPattern},
                       Case{"communication trigger", false, true, kMsgSearchingCommTrigger}}) {
    SCOPED_TRACE(c.name);
    ShowUserMessage(0);
    // A case that showed a message leaves its negated number here, so each case starts again from
    // 0.
    g_QualMessage = 0;
    auto n = std::make_unique<SerialSearch>();
    n->active = !c.comm;
    n->comm = c.comm;
    InstallHSNeighbours(std::move(n));
    AutoTrigger(c.autoOn);
    cHSImplTrigQualAcqLoop qual;
    qual.Prepare(&record);
    qual.StartPass(&record);
    EXPECT_TRUE(g_ScopeTimerTable.IsEnabled(kTimerQualification));
    // The first case leaves this flag at 1 and the test does not reset it between cases, so the
    // code under test must have cleared it by this point.
    EXPECT_EQ(g_QualForcedAccept, 0);
    counter.Advance(kQualificationPeriod - 1e-3);
    EXPECT_EQ(g_QualForcedAccept, 0) << "not before its second";
    counter.Advance(2e-3);
    EXPECT_EQ(g_QualForcedAccept, c.autoOn ? 1 : 0);
    // Counts entries instead of testing for presence, so a message shown twice would give 2 and
    // fail.
    auto shown = [](int32_t m) {
      const std::vector<int32_t> active = ActiveUserMessages();
      return std::count(active.begin(), active.end(), m);
    };
    if (c.message != 0) {
      EXPECT_EQ(g_QualMessage, c.message);
      EXPECT_EQ(shown(c.message), 1);
      // Calls the callback directly, as a second expiry would, without running the clock for
      // another period.
      QualTimerProc();
      EXPECT_EQ(shown(c.message), 1) << "shown once";
    }
    StopQualificationTimer();
    EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(kTimerQualification));
    if (c.message != 0) {
      EXPECT_EQ(shown(c.message), 0);
      // Stopping keeps the message number but turns its sign, so a positive value means the
      // message is on show and a negative one that it was taken away.
      EXPECT_EQ(g_QualMessage, -c.message);
    }
  }
  // TearDown does not touch these two globals, so the test puts them back itself.
  g_QualMessage = 0;
  g_QualForcedAccept = 0;
}

}  // namespace
