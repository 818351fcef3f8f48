// The stopped instrument's replay: which signals of the record it holds are analysed and drawn
// again after a settings change, and which leave the screen.
#include "acquisition/record_replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/run_state.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace record_replay_test {

// The replay with its analyses noted instead of run.
class NotingReplay : public cRecordReplayAnalyzer {
 public:
  bool HasRecords() const { return HasQueuedRecords(); }
  void Replay() { ReplayQueuedRecords(); }
  std::vector<int32_t> analysed;

 protected:
  int32_t AnalyzeSignal(int32_t id, int32_t, int32_t, int32_t*) override {
    analysed.push_back(id);
    return 0;
  }
};

class RecordReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    SetRunState(0);
  }
  void TearDown() override {
    for (int32_t id = 0; id < kAcquiredSignalCount; ++id) DisplaySignalOff(id, 0);
    DrawnSignals().Clear();
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    SetRunState(0);
  }
  // Channel `id` holds an acquired record, shown (or not) and drawn (or not).
  static cScopeSignal* Channel(int32_t id, bool shown, bool drawn) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    s->SetValidFlag(1);
    s->SetAcquiredDataCount(1);
    s->SetVerticalChangeBits(0, kContextIncomingCurrent);
    for (const int32_t w : {kContextIncoming1, kContextIncoming2}) s->SetHorizontalChangeBits(0, w);
    if (shown)
      DisplaySignalOn(id);
    else
      DisplaySignalOff(id, 0);
    if (drawn) DrawnSignals().Add(id);
    return s;
  }
};

TEST_F(RecordReplayTest, TheChangedAndTheNewlyShownAreDrawnAgainTheSwitchedOffLeave) {
  struct Case {
    const char* name;
    int32_t runState;
    bool shown, drawn;
    uint32_t vertical, horizontal;  // channel 1's incoming change bits
    double start;                   // window 1's incoming start (it starts at -1 ms)
    bool noData;
    std::vector<int32_t> analysed;
    bool erased;  // channel 1 taken out of the drawn signals
  };
  const Case cases[] = {
      {"a new scale", 0, true, true, 0x21, 0, -1e-3, false, {0}, false},
      {"a moved window", 0, true, true, 0, 0x01, -8e-4, false, {0}, false},
      {"switched on again", 0, true, false, 0, 0, -1e-3, false, {0}, false},
      {"switched off", 0, false, true, 0x21, 0, -1e-3, false, {}, true},
      {"nothing changed", 0, true, true, 0, 0, -1e-3, false, {}, false},
      {"new data marked, the window where it was", 0, true, true, 0, 0x01, -1e-3, false, {}, false},
      {"a record with no data", 0, true, true, 0x21, 0, -1e-3, true, {}, false},
      {"running: the next record brings the change", 1, true, true, 0x21, 0, -1e-3, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnSignals().Clear();
    SetRunState(c.runState);
    // Channel 2 stays as it was drawn: shown, drawn, nothing pending.
    Channel(1, true, true);
    cScopeSignal* s = Channel(0, c.shown, c.drawn);
    s->SetVerticalChangeBits(c.vertical, kContextIncomingCurrent);
    s->SetHorizontalChangeBits(c.horizontal, kContextIncoming1);
    s->SetHorizontalStart(-1e-3, kContextWindow1);
    g_pSignalMgr->SetTimeStart(c.start, 0);
    if (c.noData) s->SetAcquiredDataCount(0);
    NotingReplay replay;
    EXPECT_EQ(replay.HasRecords(), c.runState == 0);
    replay.Replay();
    EXPECT_EQ(replay.analysed, c.analysed);
    EXPECT_EQ(DrawnSignals().Test(0), c.drawn && !c.erased);
    EXPECT_TRUE(DrawnSignals().Test(1));
  }
}

// No record redraws a waveform memory on a stopped instrument: one asked for is analysed by the
// replay, with the record's channels, and only then; the other signals' requests stay for the pass.
TEST_F(RecordReplayTest, AMemoryAskedForIsAnalysedByTheReplayWhileStopped) {
  struct Case {
    const char* name;
    int32_t runState;
    std::vector<int32_t> analysed;
  };
  const Case cases[] = {
      {"stopped", 0, {0, kFirstMemory + 2}},
      {"running: the pass analyses it", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRunState(c.runState);
    cScopeSignal* s = Channel(0, true, true);
    s->SetVerticalChangeBits(0x21, kContextIncomingCurrent);
    NotingReplay replay;
    sSignalSet asked(kSignalCount, kFirstMemory + 2);
    asked.Add(kFirstFunction);
    replay.RequestAnalysis(asked);
    replay.Replay();
    EXPECT_EQ(replay.analysed, c.analysed);
  }
}

}  // namespace record_replay_test
