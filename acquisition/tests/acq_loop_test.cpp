// The run loop's shared state: the hook lists, roll mode's hook over the ring, the
// ring's restart, the status tests, the abort and the muxing configuration.
#include "acquisition/acq_loop.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"
#include "core/instrument_info.h"
#include "platform/ui/message_box.h"
#include "testing/acq_status_fake.h"

namespace acq_loop_test {

// Calls the run loop's shared parts directly, without running the loop: hook lists, record ring,
// one-shot requests, status tests, abort, muxing and window set-up. Much of this state is global,
// so tests that add hooks or point g_pAcqStatus at a local fake undo it before they return. The
// status fakes override a few calls of an in-memory status to count what an abort does or to keep
// it from ending. The counters here are globals because the hooks are lambdas without captures.
int g_runsA = 0, g_runsB = 0;
// Holds the hook's own handle where a lambda without captures can reach it.
void* g_self = nullptr;

TEST(AcqHooks, AddDispatchAndRemove) {
  EXPECT_EQ(AddAcqHook(nullptr), nullptr);
  EXPECT_FALSE(IsAcqHookDispatchOn());
  EXPECT_EQ(DispatchAcqHooks(), 0);

  // Each hook returns its run count, so the dispatch below answering 0 shows that ordinary return
  // values are not passed on. A runs once before its removal; B runs in two dispatches, giving the
  // final counts 1 and 2.
  void* a = AddAcqHook([] { return ++g_runsA; });
  void* b = AddAcqHook([] { return ++g_runsB; });
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(IsAcqHookDispatchOn());
  EXPECT_FALSE(IsCycleHookDispatchOn()) << "the two lists are separate";
  EXPECT_EQ(DispatchAcqHooks(), 0);
  // The answer is the number of hooks still on the list: 1 with B left, then 0 once B goes too.
  EXPECT_EQ(RemoveAcqHook(a), 1);
  EXPECT_EQ(RemoveAcqHook(a), 1) << "an unknown handle changes nothing";
  EXPECT_EQ(DispatchAcqHooks(), 0);
  EXPECT_EQ(RemoveAcqHook(b), 0);
  EXPECT_FALSE(IsAcqHookDispatchOn());
  EXPECT_EQ(DispatchAcqHooks(), 0);
  EXPECT_EQ(g_runsA, 1);
  EXPECT_EQ(g_runsB, 2);

  // A hook may take itself off the list while the loop dispatches.
  g_self = AddCycleHook([] { return RemoveCycleHook(g_self); });
  EXPECT_EQ(DispatchCycleHooks(), 0);
  EXPECT_FALSE(IsCycleHookDispatchOn());
}

TEST(AcqHooks, NineFromAnyHookEndsTheCycleAndASixthIsRefused) {
  void* handles[kAcqHookListSize];
  for (int32_t i = 0; i < kAcqHookListSize; ++i) {
    // The unary plus turns each lambda into a plain function pointer; without it the two branches
    // would have unrelated types and the conditional would not compile.
    handles[i] = AddCycleHook(i == 2 ? +[] { return kAcqHookEnd; } : +[] { return 1; });
    ASSERT_NE(handles[i], nullptr);
  }
  EXPECT_EQ(AddCycleHook([] { return 0; }), nullptr) << "the list holds five";
  EXPECT_EQ(DispatchCycleHooks(), kAcqHookEnd);
  EXPECT_EQ(RemoveCycleHook(handles[2]), kAcqHookListSize - 1);
  EXPECT_EQ(DispatchCycleHooks(), 0);
  // The list outlives the test, so the four remaining hooks are taken off; entry 2 went earlier.
  for (int32_t i = 0; i < kAcqHookListSize; ++i)
    if (i != 2) RemoveCycleHook(handles[i]);
  EXPECT_FALSE(IsCycleHookDispatchOn());
}

struct OtherLoop : cAcqInnerLoop {
  int32_t Run(sAcqRecord*) override { return 0; }
};

TEST(AcqRing, RollHookAndResetSendEveryRecordToTheFirstTriggerSearch) {
  InitAcqRing();
  // The requested size is held between 1 and the capacity: five too many gives the capacity, and 0
  // gives one record.
  BuildAcqRing(kAcqRingCapacity + 5);
  EXPECT_EQ(AcqRingSize(), kAcqRingCapacity);
  BuildAcqRing(0);
  EXPECT_EQ(AcqRingSize(), 1);
  BuildAcqRing(4);
  EXPECT_EQ(g_pCurrentAcqRecord.load(), AcqRingRecord(0));
  EXPECT_EQ(AcqRingRecord(4), nullptr);
  EXPECT_EQ(AcqRingRecord(-1), nullptr);

  // A loop other than the first-trigger search, so the redirection shows. RollHook replaces the
  // pointer in all four records, so none still refers to this local when the test ends.
  OtherLoop other;
  for (int32_t i = 0; i < 4; ++i) {
    AcqRingRecord(i)->currentLoop = &other;
    AcqRingRecord(i)->restart = 0;
    AcqRingRecord(i)->pending = 0;
  }
  EXPECT_EQ(RollHook(), 1);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(AcqRingRecord(i)->currentLoop, &cFindFirstTrig::Instance());
    EXPECT_EQ(AcqRingRecord(i)->restart, 0) << "roll mode leaves the restart word";
  }
  // Unlike the roll hook, the reset also sets the restart and pending words; RestoreRingSources
  // then clears restart again.
  ResetRingLoops();
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(AcqRingRecord(i)->restart, 1);
    EXPECT_EQ(AcqRingRecord(i)->pending, 1);
  }
  RestoreRingSources();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(AcqRingRecord(i)->restart, 0);
}

TEST(AcqRequests, OneShotFirstTriggerAndAveraging) {
  // -1 means nothing was requested, which keeps it apart from 0, a real request.
  EXPECT_EQ(TakeFirstTrigAction(), -1);
  SetFirstTrigAction(1);
  SetFirstTrigAction(0);
  EXPECT_EQ(TakeFirstTrigAction(), 0) << "the last request holds";
  EXPECT_EQ(TakeFirstTrigAction(), -1) << "performed once";

  // Any nonzero value is stored as 1, so 2 reads back as 1. The change flag is separate and is
  // cleared by taking it.
  SetAveragingActive(2);
  EXPECT_EQ(IsAveragingActive(), 1);
  EXPECT_EQ(TakeAveragingChanged(), 1);
  EXPECT_EQ(TakeAveragingChanged(), 0);
}

TEST(AcqRequests, WindowTimeRangesAreTakenOncePerChange) {
  double start = -1, span = -1;
  EXPECT_FALSE(TakeWindowTimeRange(0, &start, &span));
  SetWindowTimeRange(1, -5e-7, 1e-6);
  SetWindowTimeRange(2, 1, 1);  // no such window
  // Changes are kept per window: setting window 1 leaves nothing to take for window 0.
  EXPECT_FALSE(TakeWindowTimeRange(0, &start, &span));
  EXPECT_TRUE(TakeWindowTimeRange(1, &start, &span));
  EXPECT_DOUBLE_EQ(start, -5e-7);
  EXPECT_DOUBLE_EQ(span, 1e-6);
  EXPECT_FALSE(TakeWindowTimeRange(1, &start, &span));
  EXPECT_FALSE(TakeWindowTimeRange(2, &start, &span));

  SetAcqWindowSelector(1);
  // A selector of 3 is ignored and the earlier 1 stays.
  SetAcqWindowSelector(3);
  EXPECT_EQ(GetAcqWindowSelector(), 1);
}

TEST(AcqStatus, DoneAndTriggeredTests) {
  fake::MemoryAcqStatus status;
  // Done needs bit 0x80, no stop request, and either bit 0x200 clear or the armed word set: 0x280
  // is done only when armed, and a stop request turns even that off. Triggered normally depends on
  // bit 0x8 alone, so 0x88 is done but not triggered normally.
  struct Case {
    uint32_t word;
    int32_t armed, latch, done, triggered;
  } cases[] = {
      {0x80, 0, 0, 1, 1},  {0x88, 0, 0, 1, 0}, {0x280, 0, 0, 0, 1}, {0x280, 1, 0, 1, 1},
      {0x200, 1, 0, 0, 1}, {0x80, 0, 1, 0, 1}, {0x280, 1, 1, 0, 1}, {0x00, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    status.SetArmedWord(c.armed);
    status.SetStopRequest(c.latch);
    EXPECT_EQ(status.IsAcqDone(c.word), c.done != 0)
        << std::hex << c.word << " " << c.armed << c.latch;
    EXPECT_EQ(status.IsTriggeredNormally(c.word), c.triggered != 0) << std::hex << c.word;
  }
}

struct CountingStatus : fake::MemoryAcqStatus {
  void Abort() override { ++aborts; }
  // Answers true twice and false on the third poll, so a wait that ends properly leaves polls at
  // 3.
  bool IsAbortPending() override { return ++polls < 3; }
  bool IsBusy() override { return true; }
  // Adds the wait argument, so a rearm is counted only when it is made with a nonzero wait.
  void Arm(int32_t wait) override { rearms += wait; }
  int aborts = 0, polls = 0, rearms = 0;
};

TEST(AcqAbort, AbortsOnlyWithTheHandshakeAndAlwaysRearms) {
  CountingStatus status;
  g_pAcqStatus = &status;
  // The first half needs the abort handshake still off, so it comes before EnableAbortHandshake.
  status.SetArmedWord(1);
  AbortAcquisition();
  EXPECT_EQ(status.aborts, 0) << "no abort handshake";
  EXPECT_EQ(status.rearms, 1);
  EXPECT_EQ(status.GetArmedWord(), 0);

  g_InstrumentInfo.EnableAbortHandshake();
  // The first abort cleared the armed word, so it is set again for the second one to have
  // something to clear.
  status.SetArmedWord(1);
  AbortAcquisition();
  EXPECT_EQ(status.aborts, 1);
  EXPECT_EQ(status.polls, 3) << "polled until it stopped";
  EXPECT_EQ(status.rearms, 2);
  EXPECT_EQ(status.GetArmedWord(), 0);
  g_pAcqStatus = nullptr;
}

// A board whose abort never takes effect.
struct StuckStatus : fake::MemoryAcqStatus {
  bool IsAbortPending() override { return true; }
  bool IsBusy() override { return true; }
  // A fixed status word makes the text of the error box predictable.
  uint32_t ReadStatus() override { return 0x1234; }
};

TEST(AcqAbort, AnAbortThatNeverEndsOpensTheCriticalErrorBoxAndLeavesItsWord) {
  std::vector<std::string> texts;
  ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&texts](const ui::MessageBoxRequest& r) {
        texts.push_back(r.text);
        return IDIGNORE;
      });
  StuckStatus status;
  g_pAcqStatus = &status;
  g_InstrumentInfo.EnableAbortHandshake();
  // Both words start at 0, so the values of 1 found later come from this abort.
  ClearAcqAbortWords();
  status.SetArmedWord(1);
  AbortAcquisition();
  EXPECT_EQ(texts,
            std::vector<std::string>{"Timeout attempting to abort acquisition, AcqStatus: 0x1234"});
  EXPECT_EQ(g_AcqAborted.load(), 1);
  EXPECT_EQ(g_AcqAbortTimedOut.load(), 1);
  EXPECT_EQ(status.GetArmedWord(), 0) << "the rest of the abort still ran";
  ClearAcqAbortWords();
  EXPECT_EQ(g_AcqAborted.load(), 0);
  EXPECT_EQ(g_AcqAbortTimedOut.load(), 0);
  // The status is a local, so the global must let go of it before the test returns.
  g_pAcqStatus = nullptr;
  ui::SetMessageBoxResponder(previous);
}

struct CountingMux : cMuxingConfig {
  void OnMuxingModeChange(int32_t mode) override { programmed.push_back(mode); }
  std::vector<int32_t> programmed;
};

TEST(MuxingConfig, NotifiesOnlyAChange) {
  CountingMux mux;
  EXPECT_EQ(mux.GetMode(), kMuxingModeNone);
  // The starting mode differs from 0, otherwise this first call would count as unchanged and
  // nothing would be programmed.
  EXPECT_EQ(mux.SetMuxingMode(0), 1) << "the first mode always takes effect";
  EXPECT_EQ(mux.SetMuxingMode(3), 1);
  EXPECT_EQ(mux.SetMuxingMode(3), 3) << "an unchanged mode is answered unchanged";
  EXPECT_EQ(mux.SetMuxingMode(0), 1);
  // Four calls leave three entries, because the repeated 3 never reaches OnMuxingModeChange.
  EXPECT_EQ(mux.programmed, (std::vector<int32_t>{0, 3, 0}));
  EXPECT_EQ(mux.GetMode(), 0);
}

TEST(WindowTemplate, WithoutTheAutomaticRateNothingChanges) {
  cWindowTemplate t;
  int32_t window = 0, depth = 4096, maxDepth = 0;
  float rate = 1e7f;
  sWindowRequest request{};
  request.samplingMode = 1;
  EXPECT_FALSE(t.Configure(window, request, &depth, &rate, &maxDepth, 0));
  EXPECT_EQ(depth, 4096);
  EXPECT_FLOAT_EQ(rate, 1e7f);
  // The depth limit is written even when Configure answers false: it goes from 0 to the largest
  // int32, which sets no practical bound.
  EXPECT_EQ(maxDepth, INT32_MAX);
}

}  // namespace acq_loop_test
