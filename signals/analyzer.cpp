#include "signals/analyzer.h"

#include <chrono>

#include "core/analysis_requests.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/thread_control.h"
#include "signals/acquisition_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

cAnalyzer* g_pAnalyzer = nullptr;
std::atomic<int32_t> g_LongAnalysisActive{0};
std::atomic<int32_t> g_CancelBoxCloseRequests{0};

namespace {
constexpr int32_t kIds = 128;

cScopeSignal* SignalOf(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }
}  // namespace

cAnalyzer::cAnalyzer() {
  TraceStartupCall("cAnalyzer::cAnalyzer");
  for (int32_t& r : results_) r = -1;
}

cAnalyzer::~cAnalyzer() = default;

bool cAnalyzer::WorkPendingLocked() const {
  // New-data and second-flag marks alone are no work, nor is a full analysis with no records to
  // replay.
  return (fullAnalysis_ && HasQueuedRecords()) || !analyse_.IsEmpty() || !measure_.IsEmpty() || !redisplayLater_.IsEmpty() ||
         !redisplay_.IsEmpty();
}

DWORD cAnalyzer::ThreadProc() {
  std::unique_lock<std::mutex> hold(lock_);
  while (GetThreadRunFlag(kThreadAnalyzer) && !stopping_) {
    if (!requested_) {
      busy_ = false;
      changed_.notify_all();
      changed_.wait(hold);
      continue;
    }
    requested_ = false;
    busy_ = true;
    if (!GetThreadRunFlag(kThreadAnalyzer) || stopping_) break;
    while (WorkPendingLocked() && !stopping_) {
      hold.unlock();
      RunPass();
      hold.lock();
    }
    ++passes_;
  }
  busy_ = false;
  changed_.notify_all();
  hold.unlock();
  TraceStartupCall("cAnalyzer::ThreadProc: end");
  SignalThreadExit(kThreadAnalyzer);
  return 0;
}

void cAnalyzer::RunPass() {
  // An analysis asked of a signal that the replay draws is a full analysis.
  const sSignalSet replayDrawn = ReplayDrawnSignals();
  bool replay = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    sSignalSet asked = analyse_;
    asked.IntersectWith(replayDrawn);
    replay = fullAnalysis_ || !asked.IsEmpty();
  }
  if (replay) {
    ReplayQueuedRecords();
    std::lock_guard<std::mutex> hold(lock_);
    fullAnalysis_ = false;
  }
  // While there are records to replay, a signal the replay draws that was asked for after it
  // waits for the next pass's replay: analysed here, outside the replay's frame, it would not
  // be seen.
  sSignalSet analysed(kIds, kIds);
  if (HasQueuedRecords())
    for (int32_t id = 0; id < kIds; ++id)
      if (replayDrawn.Test(id)) analysed.Remove(id);
  AnalyzeRequested(analysed);
  for (int32_t id = 0; id < kIds; ++id) {
    int32_t newData = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!measure_.Test(id)) continue;
      newData = newData_.Test(id);
    }
    MeasureSignal(id, newData);
    std::lock_guard<std::mutex> hold(lock_);
    measure_.Remove(id);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    redisplay_.UnionWith(redisplayLater_);
    redisplayLater_.Clear();
  }
  for (int32_t id = 0; id < kIds; ++id) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!redisplay_.Test(id)) continue;
    }
    RedisplaySignal(id);
    std::lock_guard<std::mutex> hold(lock_);
    redisplay_.Remove(id);
  }
}

bool cAnalyzer::AnalyzeRequested(const sSignalSet& among) {
  bool any = false;
  // Analysis, ascending ids; a signal analysed here is not measured or redrawn again this pass.
  for (int32_t id = 0; id < kIds; ++id) {
    if (!among.Test(id)) continue;
    int32_t newData = 0, second = 0, minimum = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!analyse_.Test(id)) continue;
      newData = newData_.Test(id);
      second = second_.Test(id);
      minimum = minAcqCount_;
    }
    const int32_t result = AnalyzeSignal(id, newData, second, &minimum);
    any = true;
    std::lock_guard<std::mutex> hold(lock_);
    if (id < 56) results_[id] = result;
    minAcqCount_ = minimum;
    analyse_.Remove(id);
    measure_.Remove(id);
    redisplay_.Remove(id);
    newData_.Remove(id);
    second_.Remove(id);
  }
  return any;
}

int32_t cAnalyzer::AnalyzeSignal(int32_t id, int32_t newData, int32_t second, int32_t* minimum) {
  cScopeSignal* s = SignalOf(id);
  return s ? s->Analyze(newData, second, minimum) : -1;
}

void cAnalyzer::MeasureSignal(int32_t id, int32_t newData) {
  if (cScopeSignal* s = SignalOf(id)) s->Measure(newData);
}

void cAnalyzer::RedisplaySignal(int32_t id) {
  if (cScopeSignal* s = SignalOf(id)) s->Redisplay();
}

void cAnalyzer::Run() {
  std::lock_guard<std::mutex> hold(lock_);
  // An idle worker with nothing to do would wake only to count an empty pass (every settings
  // commit on a stopped instrument asks for one, and the next pause would wait for the worker's
  // round trip): the pass is counted here instead.
  if (!busy_ && !requested_ && !WorkPendingLocked()) {
    ++passes_;
    return;
  }
  requested_ = true;
  busy_ = true;
  changed_.notify_all();
}

bool cAnalyzer::WakeIdleWorkerLocked() {
  if (busy_ || requested_ || !WorkPendingLocked()) return false;
  requested_ = true;
  busy_ = true;
  changed_.notify_all();
  return true;
}

DWORD cAnalyzer::WaitIdle() {
  WaitIdleUnless(nullptr);
  return 0;
}

namespace {
// One waiter counted while it waits (under the analyzer's lock).
struct sWaiterCount {
  explicit sWaiterCount(int32_t& n) : count(n) { ++count; }
  ~sWaiterCount() { --count; }
  sWaiterCount(const sWaiterCount&) = delete;
  sWaiterCount& operator=(const sWaiterCount&) = delete;
  int32_t& count;
};
}  // namespace

bool cAnalyzer::WaitIdleUnless(const std::function<bool()>& giveUp) {
  std::unique_lock<std::mutex> hold(lock_);
  const sWaiterCount waiting(waiters_);
  // Work may be added without a wake at any time, also while this waits (by another thread, the
  // moment the worker's last pass ends): each time the wait looks, an idle worker with work
  // pending is woken for it, or both would wait for ever. With giveUp the wait also wakes now and
  // then to ask it, since it may depend on a change nobody tells the analyzer of (a close begun,
  // the clock).
  while (!stopping_) {
    WakeIdleWorkerLocked();
    if (!requested_ && !busy_) break;
    if (!giveUp) {
      changed_.wait(hold);
      continue;
    }
    if (giveUp()) return false;
    changed_.wait_for(hold, std::chrono::milliseconds(kGiveUpLookMs));
  }
  return true;
}

bool cAnalyzer::WaitRequestedWork(DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  const sWaiterCount waiting(waiters_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [this] { return stopping_ || (!requested_ && !busy_); });
}

bool cAnalyzer::Stop() {
  TraceStartupCall("cAnalyzer::Stop");
  SetThreadRunFlag(kThreadAnalyzer, 0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  return WaitThreadExit(kThreadAnalyzer) == WAIT_OBJECT_0;
}

uint32_t cAnalyzer::PassCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return passes_;
}

int32_t cAnalyzer::Waiters() const {
  std::lock_guard<std::mutex> hold(lock_);
  return waiters_;
}

bool cAnalyzer::IsBusy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

#define VANTOR_REQUEST(name, set)                   \
  void cAnalyzer::name(const sSignalSet& s) {       \
    std::lock_guard<std::mutex> hold(lock_);        \
    set.UnionWith(s);                               \
  }
VANTOR_REQUEST(RequestAnalysis, analyse_)
VANTOR_REQUEST(RequestMeasure, measure_)
VANTOR_REQUEST(RequestRedisplay, redisplay_)
VANTOR_REQUEST(RequestRedisplayLater, redisplayLater_)
VANTOR_REQUEST(MarkNewData, newData_)
#undef VANTOR_REQUEST

void cAnalyzer::SetSecondFlagSet(const sSignalSet& s) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = 0; i < 4; ++i) second_.words[i] = s.words[i];
}

void cAnalyzer::RequestFullAnalysis() {
  std::lock_guard<std::mutex> hold(lock_);
  fullAnalysis_ = true;
}

void cAnalyzer::SetMinAcqCount(int32_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  minAcqCount_ = count;
}

int32_t cAnalyzer::GetMinAcqCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return minAcqCount_;
}

int32_t cAnalyzer::GetResult(int32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return id >= 0 && id < 56 ? results_[id] : -1;
}

// ---- long analyses ----

sLongAnalysisGuard::sLongAnalysisGuard(float threshold_, const char* source_, const char* operation_,
                                       int32_t cancelAction_)
    : threshold(threshold_), source(source_), operation(operation_), cancelAction(cancelAction_) {
  g_LongAnalysisActive = 1;
  // A settings pause may cancel a guarded analysis: the pause raises the hold while this is set.
  if (g_pAnalyzer != nullptr) g_pAnalyzer->SetRunFlag();
}

sLongAnalysisGuard::~sLongAnalysisGuard() {
  if (g_pAnalyzer != nullptr) g_pAnalyzer->ClearRunFlag();
  if (announced) {
    ++g_CancelBoxCloseRequests;
    PostSystemAction(kActionCloseCancelBox);
  }
  g_LongAnalysisActive = 0;
}

int32_t sLongAnalysisGuard::Check(int32_t signalId, double elapsedSeconds, int32_t progress) {
  if (!started && elapsedSeconds > threshold) {
    started = 1;
    // The box is opened by the view; until it shows, the announcement stands for it.
    if (!announced) {
      PostSystemAction(kActionOpenCancelBox);
      announced = 1;
    }
  }
  if (!announced) return 0;
  const bool giveUp = (g_pAnalyzer != nullptr && g_pAnalyzer->IsHoldRaised()) ||
                      (g_GivenUpFlag.load() && g_GiveUpAllowed.load()) ||
                      (g_CmdSwitches.kill && progress >= 1);
  if (!giveUp) return 0;
  AcquisitionNeighbours().RequestStop();
  g_AnalysisRequests.givenUp.Add(signalId);
  ++g_CancelBoxCloseRequests;
  PostSystemAction(kActionCloseCancelBox);
  if (!g_GivenUpFlag.exchange(1)) PostSystemAction(kActionAnalysisGivenUp);
  announced = 0;
  return 1;
}
