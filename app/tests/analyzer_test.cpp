#include "signals/analyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/system_threads.h"
#include "core/analysis_requests.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/thread_control.h"
#include "platform/os/clock.h"
#include "settings/settings_bracket.h"

namespace analyzer_test {

// An analyzer whose signals are a log: what a pass did, in order.
class LoggingAnalyzer : public cAnalyzer {
 public:
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(logLock_);
    return log_;
  }
  // Requests a later redisplay of `id` while analysing `trigger`.
  int32_t laterFrom = -1, laterId = -1;
  int32_t analyseResult = 2;

 protected:
  int32_t AnalyzeSignal(int32_t id, int32_t newData, int32_t second, int32_t* minimum) override {
    Add("A" + std::to_string(id) + (newData ? "n" : "") + (second ? "s" : ""));
    if (id == laterFrom) RequestRedisplayLater(sSignalSet(128, laterId));
    if (id < 4 && *minimum > 10 * (id + 1)) *minimum = 10 * (id + 1);
    return analyseResult;
  }
  void MeasureSignal(int32_t id, int32_t newData) override { Add("M" + std::to_string(id) + (newData ? "n" : "")); }
  void RedisplaySignal(int32_t id) override { Add("R" + std::to_string(id)); }
  void ReplayQueuedRecords() override { Add("replay"); }
  bool HasQueuedRecords() const override { return queued; }

 public:
  std::atomic<bool> queued{true};

 protected:
  void Add(std::string s) {
    std::lock_guard<std::mutex> hold(logLock_);
    log_.push_back(std::move(s));
  }

 private:
  std::mutex logLock_;
  std::vector<std::string> log_;
};

class AnalyzerTest : public testing::Test {
 protected:
  void SetUp() override {
    InitThreadControl();
    g_pAnalyzer = &analyzer_;
    ASSERT_TRUE(StartAnalyzerThread());
    analyzer_.WaitIdle();
  }
  void TearDown() override {
    analyzer_.Stop();
    g_pAnalyzer = nullptr;
  }
  static sSignalSet Set(std::initializer_list<int32_t> ids) {
    sSignalSet s(128);
    for (int32_t id : ids) s.Add(id);
    return s;
  }
  LoggingAnalyzer analyzer_;
};

TEST_F(AnalyzerTest, APassAnalysesMeasuresAndRedrawsOnce) {
  EXPECT_EQ(analyzer_.GetResult(1), -1);
  analyzer_.SetMinAcqCount(1000);
  analyzer_.RequestAnalysis(Set({3, 1}));
  analyzer_.MarkNewData(Set({1}));
  analyzer_.SetSecondFlagSet(Set({3}));
  analyzer_.RequestMeasure(Set({1, 7}));
  analyzer_.RequestRedisplay(Set({3, 9}));
  analyzer_.Run();
  analyzer_.WaitIdle();
  // Ascending ids; an analysed signal is not measured or redrawn again in the pass.
  EXPECT_EQ(analyzer_.Log(), (std::vector<std::string>{"A1n", "A3s", "M7", "R9"}));
  EXPECT_EQ(analyzer_.GetResult(1), 2);
  EXPECT_EQ(analyzer_.GetResult(3), 2);
  EXPECT_EQ(analyzer_.GetMinAcqCount(), 20);  // lowered by each analysed channel
  EXPECT_FALSE(analyzer_.IsBusy());
  EXPECT_GE(analyzer_.PassCount(), 1u);
  // The flags went with the analysis request.
  analyzer_.RequestAnalysis(Set({1, 3}));
  analyzer_.Run();
  analyzer_.WaitIdle();
  EXPECT_EQ(analyzer_.Log().back(), "A3");
}

TEST_F(AnalyzerTest, RedisplayLaterDuringAPassIsDrawnInIt) {
  analyzer_.laterFrom = 2;
  analyzer_.laterId = 40;
  analyzer_.RequestAnalysis(Set({2}));
  analyzer_.Run();
  analyzer_.WaitIdle();
  EXPECT_EQ(analyzer_.Log(), (std::vector<std::string>{"A2", "R40"}));
}

TEST_F(AnalyzerTest, FullAnalysisReplaysFirstAndTheSerialTriggerHasItsOwnResult) {
  analyzer_.RequestFullAnalysis();
  analyzer_.RequestAnalysis(Set({55, 54}));
  analyzer_.analyseResult = 7;
  analyzer_.Run();
  analyzer_.WaitIdle();
  EXPECT_EQ(analyzer_.Log(), (std::vector<std::string>{"replay", "A54", "A55"}));
  EXPECT_EQ(analyzer_.GetResult(54), 7);
  EXPECT_EQ(analyzer_.GetResult(55), 7);
  EXPECT_EQ(analyzer_.GetResult(56), -1);
  EXPECT_EQ(analyzer_.GetResult(-1), -1);
}

TEST_F(AnalyzerTest, MarksAloneAreNoWorkAndRequestsWithoutAWakeStillDrain) {
  analyzer_.MarkNewData(Set({1}));
  analyzer_.SetSecondFlagSet(Set({2}));
  analyzer_.WaitIdle();  // returns at once
  EXPECT_TRUE(analyzer_.Log().empty());
  // A request added without Run does not leave the waiter hanging.
  analyzer_.RequestMeasure(Set({5}));
  analyzer_.WaitIdle();
  EXPECT_EQ(analyzer_.Log(), (std::vector<std::string>{"M5"}));
}

TEST_F(AnalyzerTest, AWakeWithNothingToDoLeavesTheWorkerAsleep) {
  // What a settings commit on a stopped instrument asks for: a full analysis and a wake. Without
  // records to replay the pass is counted at once and nobody waits for the worker.
  const struct {
    const char* what;
    bool queued, fullAnalysis;
    bool busyAfterRun;
  } cases[] = {
      {"nothing requested", true, false, false},
      {"a full analysis with no records", false, true, false},
      {"a full analysis with records", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggingAnalyzer a;
    a.queued = c.queued;
    // Not started: a wake that reaches the worker leaves it busy until a worker runs the pass.
    const uint32_t before = a.PassCount();
    if (c.fullAnalysis) a.RequestFullAnalysis();
    a.Run();
    EXPECT_EQ(a.IsBusy(), c.busyAfterRun);
    EXPECT_EQ(a.PassCount(), c.busyAfterRun ? before : before + 1);
  }
  // The started worker: a request added after an empty wake is drained by the next one.
  analyzer_.queued = false;
  analyzer_.RequestFullAnalysis();
  analyzer_.Run();
  EXPECT_FALSE(analyzer_.IsBusy());
  analyzer_.RequestMeasure(Set({6}));
  analyzer_.Run();
  analyzer_.WaitIdle();
  EXPECT_EQ(analyzer_.Log(), (std::vector<std::string>{"replay", "M6"}));
}

// An analyzer whose replay draws signals 40-43 itself, in a frame of its own that the log shows.
class FrameReplayAnalyzer : public LoggingAnalyzer {
 public:
  // Analysing `asksFrom` asks for `asked` to be analysed.
  int32_t asksFrom = -1, asked = -1;

 protected:
  sSignalSet ReplayDrawnSignals() const override { return sSignalSet(128, 40, 43); }
  void ReplayQueuedRecords() override {
    if (!HasQueuedRecords()) return;
    Add("frame");
    AnalyzeRequested(ReplayDrawnSignals());
    Add("end");
  }
  int32_t AnalyzeSignal(int32_t id, int32_t newData, int32_t second, int32_t* minimum) override {
    const int32_t result = LoggingAnalyzer::AnalyzeSignal(id, newData, second, minimum);
    if (id == asksFrom) RequestAnalysis(sSignalSet(128, asked));
    return result;
  }
};

// A signal the replay draws is analysed in the replay's frame whenever there are records to
// replay, though no full analysis was asked for, and also when it is asked for during a pass
// (it waits for the next pass's replay); without records the pass analyses it as any other.
TEST(AnalyzerReplayDrawn, TheReplayAnalysesItInItsFrameWhileThereAreRecords) {
  const struct {
    const char* name;
    bool records;
    std::vector<int32_t> requested;
    int32_t asksFrom, asked;
    std::vector<std::string> log;
  } cases[] = {
      {"records: in the frame", true, {41, 2}, -1, -1, {"frame", "A41", "end", "A2"}},
      {"no records: in the pass", false, {41, 2}, -1, -1, {"A2", "A41"}},
      {"records, asked for during the pass", true, {2}, 2, 42, {"A2", "frame", "A42", "end"}},
      {"no records, asked for during the pass", false, {2}, 2, 42, {"A2", "A42"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitThreadControl();
    FrameReplayAnalyzer analyzer;
    analyzer.queued = c.records;
    analyzer.asksFrom = c.asksFrom;
    analyzer.asked = c.asked;
    g_pAnalyzer = &analyzer;
    ASSERT_TRUE(StartAnalyzerThread());
    sSignalSet requested(128);
    for (const int32_t id : c.requested) requested.Add(id);
    analyzer.RequestAnalysis(requested);
    analyzer.Run();
    analyzer.WaitIdle();
    EXPECT_EQ(analyzer.Log(), c.log);
    analyzer.Stop();
    g_pAnalyzer = nullptr;
  }
}

// An analyzer whose pass can be held: measuring `heldId` waits until the test lets it go.
class HeldAnalyzer : public cAnalyzer {
 public:
  static constexpr int32_t kHeldId = 1;
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
    released_ = true;
    changed_.notify_all();
  }
  void Rearm() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = false;
  }

 protected:
  void MeasureSignal(int32_t id, int32_t) override {
    if (id != kHeldId) return;
    std::unique_lock<std::mutex> hold(lock_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return released_; });
    ++finished;
  }
  void RedisplaySignal(int32_t) override {}

 public:
  std::atomic<int32_t> finished{0};

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// The acquisition waits for the worker while another thread adds work the moment the worker's
// last pass ends (a redraw asked for without a wake): the waiter must wake the idle worker for it
// instead of waiting with it for ever. The race is run many times, each wait under a watchdog.
TEST(AnalyzerWakeUp, WorkAddedAsTheLastPassEndsIsRunAndTheWaitReturns) {
  constexpr int kRounds = 100;
  constexpr auto kWatchdog = std::chrono::seconds(10);
  InitThreadControl();
  HeldAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  ASSERT_TRUE(StartAnalyzerThread());
  bool stopped = false;
  for (int round = 0; round < kRounds && !stopped; ++round) {
    analyzer.Rearm();
    analyzer.RequestMeasure(sSignalSet(128, HeldAnalyzer::kHeldId));
    analyzer.Run();
    analyzer.WaitUntilHeld();  // the worker is in its last pass
    std::promise<void> waiting;
    auto waiter = std::async(std::launch::async, [&] {
      waiting.set_value();
      analyzer.WaitIdle();
    });
    waiting.get_future().wait();
    // The other thread: as soon as the worker is idle, a redraw without a wake.
    auto adder = std::async(std::launch::async, [&] {
      while (analyzer.IsBusy()) std::this_thread::yield();
      analyzer.RequestRedisplay(sSignalSet(128, 40));
    });
    analyzer.Release();
    adder.get();
    if (waiter.wait_for(kWatchdog) != std::future_status::ready) {
      ADD_FAILURE() << "the wait for the analyzer never returned (round " << round << ")";
      analyzer.Stop();  // ends the wait
      stopped = true;
    }
  }
  if (!stopped) analyzer.Stop();
  g_pAnalyzer = nullptr;
}

// A screen capture waits for the redraw asked for before it, not for work queued without a wake,
// and gives up after its bound while the pass is still held.
TEST(AnalyzerCaptureWait, TheCaptureSeesTheRequestedPassDoneOrGivesUpAtItsBound) {
  constexpr DWORD kWatchdogMs = 10000, kShortMs = 20;
  const struct {
    const char* name;
    bool wake;      // Run after the request
    bool release;   // the held pass is let go while the capture waits
    DWORD bound;
    bool done;      // what the wait answers
    int32_t finishedAtReturn;
  } cases[] = {
      {"a requested pass, let go", true, true, kWatchdogMs, true, 1},
      {"a requested pass, held past the bound", true, false, kShortMs, false, 0},
      {"work queued without a wake", false, false, kWatchdogMs, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitThreadControl();
    HeldAnalyzer analyzer;
    g_pAnalyzer = &analyzer;
    ASSERT_TRUE(StartAnalyzerThread());
    analyzer.WaitIdle();
    analyzer.RequestMeasure(sSignalSet(128, HeldAnalyzer::kHeldId));
    if (c.wake) {
      analyzer.Run();
      analyzer.WaitUntilHeld();
    }
    std::promise<void> waiting;
    auto capture = std::async(std::launch::async, [&] {
      waiting.set_value();
      const bool done = analyzer.WaitRequestedWork(c.bound);
      return std::make_pair(done, analyzer.finished.load());
    });
    waiting.get_future().wait();
    if (c.release) analyzer.Release();
    ASSERT_EQ(capture.wait_for(std::chrono::milliseconds(kWatchdogMs)), std::future_status::ready);
    const auto [done, finished] = capture.get();
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(finished, c.finishedAtReturn);
    analyzer.Release();
    analyzer.Stop();
    g_pAnalyzer = nullptr;
  }
}

TEST(AnalyzerSignals, IdsWithoutASignalAreSkipped) {
  // No signal manager exists here: every id is one without a signal.
  InitThreadControl();
  cAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  ASSERT_TRUE(StartAnalyzerThread());
  analyzer.RequestAnalysis(sSignalSet(128, 0, 127));
  analyzer.RequestMeasure(sSignalSet(128, 0, 127));
  analyzer.RequestRedisplay(sSignalSet(128, 0, 127));
  analyzer.Run();
  analyzer.WaitIdle();
  EXPECT_EQ(analyzer.GetResult(0), -1);
  EXPECT_FALSE(analyzer.IsBusy());
  analyzer.Stop();
  g_pAnalyzer = nullptr;
}

TEST(AnalyzerStop, StopReturnsAfterTheThreadEnded) {
  InitThreadControl();
  cAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  ASSERT_TRUE(StartAnalyzerThread());
  analyzer.Run();
  analyzer.WaitIdle();
  analyzer.Stop();
  EXPECT_FALSE(IsSystemThreadRunning(kThreadAnalyzer));
  EXPECT_FALSE(analyzer.IsBusy());
  g_pAnalyzer = nullptr;
}

// Only ends a test whose stop never returns.
constexpr auto kStopWatchdog = std::chrono::seconds(60);
// The virtual clock goes on by this much each time the test looks at the stopping thread.
constexpr uint64_t kClockStepMs = 1000;
constexpr auto kLookPacing = std::chrono::milliseconds(5);

// Lets time pass on the virtual clock until `done` is ready; false when the watchdog ran out.
bool PassTimeUntil(plat::clock::VirtualClock& clock, std::future<DWORD>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kStopWatchdog;
  while (done.wait_for(kLookPacing) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    clock.Advance(kClockStepMs);
  }
  return true;
}

// A pause that waits for a held analysis gives up once the program closes, whether the close
// began before the pause or while it waited; before the close it keeps waiting.
TEST(AnalyzerStop, APauseForAHeldAnalysisGivesUpOnceTheProgramCloses) {
  for (bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst ? "closing before the pause" : "closing while it waits");
    plat::clock::VirtualClock clock;
    InitThreadControl();
    HeldAnalyzer analyzer;
    g_pAnalyzer = &analyzer;
    ASSERT_TRUE(StartAnalyzerThread());
    analyzer.RequestMeasure(sSignalSet(128, HeldAnalyzer::kHeldId));
    analyzer.Run();
    analyzer.WaitUntilHeld();
    g_AcqRunning = 0;
    g_AnalyzerRunning = 1;
    g_AppExiting = closeFirst ? 1 : 0;
    auto pause = std::async(std::launch::async, [] { return PauseAcquisition(); });
    if (!closeFirst) {
      // Several looks of the wait pass without a close: it still waits.
      clock.Advance(2 * kPauseWatchdogMs);
      EXPECT_EQ(pause.wait_for(std::chrono::milliseconds(3 * cAnalyzer::kGiveUpLookMs)),
                std::future_status::timeout);
      g_AppExiting = 1;
    }
    ASSERT_TRUE(PassTimeUntil(clock, pause));
    EXPECT_EQ(pause.get(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(analyzer.finished.load(), 0);  // it gave up on the held pass
    g_AppExiting = 0;
    analyzer.Release();
    analyzer.Stop();
    g_pAnalyzer = nullptr;
  }
}

// The shutdown while the analyzer is held in a long measure: every wait gives up at its bound, the
// analyzer, whose thread still uses it, is kept, and the thread counts as left running until it
// ends.
TEST(AnalyzerStop, AShutdownWhileAMeasureIsHeldEndsWithinItsBoundsAndKeepsTheAnalyzer) {
  plat::clock::VirtualClock clock;
  InitThreadControl();
  auto* analyzer = new HeldAnalyzer;
  g_pAnalyzer = analyzer;
  ASSERT_TRUE(StartAnalyzerThread());
  analyzer->RequestMeasure(sSignalSet(128, HeldAnalyzer::kHeldId));
  analyzer->Run();
  analyzer->WaitUntilHeld();
  g_AcqRunning = 0;
  g_AnalyzerRunning = 1;
  g_AppExiting = 1;
  auto stop = std::async(std::launch::async, [] {
    StopSystemThreads();
    return DWORD{0};
  });
  ASSERT_TRUE(PassTimeUntil(clock, stop));
  EXPECT_EQ(g_pAnalyzer, analyzer);
  EXPECT_TRUE(SystemThreadsLeftRunning());
  EXPECT_EQ(g_AnalyzerRunning.load(), 0);
  // Let go, the thread ends its pass and sees the stop.
  analyzer->Release();
  const auto deadline = std::chrono::steady_clock::now() + kStopWatchdog;
  while (SystemThreadsLeftRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_FALSE(SystemThreadsLeftRunning());
  EXPECT_EQ(analyzer->finished.load(), 1);
  g_AppExiting = 0;
  g_pAnalyzer = nullptr;
  delete analyzer;
}

TEST(LongAnalysisGuard, KillGivesUpAtTheFirstCheckOnceAnnounced) {
  g_CmdSwitches.kill = 1;
  g_GivenUpFlag = 0;
  g_AnalysisRequests.givenUp.Clear();
  {
    sLongAnalysisGuard guard(0.5f, "Ch1", "Edges", 999);
    EXPECT_EQ(g_LongAnalysisActive.load(), 1);
    EXPECT_EQ(guard.Check(0, 0.1, 3), 0);  // not announced yet
    EXPECT_EQ(guard.Check(0, 0.6, 0), 0);  // announced, no progress yet
    EXPECT_EQ(guard.announced, 1);
    EXPECT_EQ(guard.Check(0, 0.7, 1), 1);
    EXPECT_TRUE(g_AnalysisRequests.givenUp.Contains(0));
    EXPECT_EQ(g_GivenUpFlag.load(), 1);
    EXPECT_EQ(guard.announced, 0);
  }
  EXPECT_EQ(g_LongAnalysisActive.load(), 0);
  g_CmdSwitches.kill = 0;
  g_GivenUpFlag = 0;
}

TEST(LongAnalysisGuard, HoldAndEarlierGiveUp) {
  cAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  g_GivenUpFlag = 0;
  sLongAnalysisGuard guard(0.0f, "Ch2", "Mask", 999);
  EXPECT_EQ(guard.Check(1, 1.0, 0), 0);
  analyzer.RaiseHold();
  EXPECT_EQ(guard.Check(1, 1.1, 0), 1);  // the settings pause asks
  analyzer.LowerHold();
  // A given-up analysis makes the next one give up too, but not while the stopped display is
  // re-analysed (give-up not allowed).
  sLongAnalysisGuard next(0.0f, "Ch2", "Mask", 999);
  g_GiveUpAllowed = 0;
  EXPECT_EQ(next.Check(1, 1.0, 0), 0);
  g_GiveUpAllowed = 1;
  EXPECT_EQ(next.Check(1, 1.0, 0), 1);
  g_GivenUpFlag = 0;
  g_pAnalyzer = nullptr;
}

}  // namespace analyzer_test
