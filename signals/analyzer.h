// The analyzer: one object with its own thread ("AnalyzerThread") that analyses, measures and
// redraws the signals after each acquisition. Other threads put signal ids into its request sets
// and wake it (Run); the worker drains the sets, calling each signal's Analyze, Measure and
// Redisplay, and goes idle when nothing is left. The acquisition thread waits for it (WaitIdle)
// before acquiring again; the settings bracket waits for it before a setting changes; the
// shutdown stops it (its thread ends and signals the analyzer entry's exit).
//
// The request sets and flags are shared by the acquisition, GUI, remote and analyzer threads and
// are kept under one lock; the signals are called outside it, so they may add requests.
//
// sLongAnalysisGuard is what long analyses (edge search, mask folding) use to announce themselves
// with the cancel box and to give up when a settings pause, a cancel or the "kill" option asks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/signal_set.h"
#include "platform/os/wintypes.h"

class cAnalyzer {
 public:
  cAnalyzer();
  virtual ~cAnalyzer();
  cAnalyzer(const cAnalyzer&) = delete;
  cAnalyzer& operator=(const cAnalyzer&) = delete;

  // The analyzer thread's body (started by StartAnalyzerThread): drains the requests after each
  // wake until its run flag is cleared.
  DWORD ThreadProc();
  // Wakes the worker for a pass over the requests added so far (an idle worker with nothing
  // pending is left asleep: its pass is counted at once).
  void Run();
  // Returns when the worker is idle and no work is pending (or the analyzer stops); wakes the
  // worker for work pending whenever it finds it idle. Returns 0.
  DWORD WaitIdle();
  // As WaitIdle, but gives up (false) as soon as giveUp() answers true (null: never). giveUp is asked before
  // each look and at least every kGiveUpLookMs while the wait lasts, with the analyzer's lock
  // held (it must not call the analyzer). True when the worker is idle or the analyzer stops.
  bool WaitIdleUnless(const std::function<bool()>& giveUp);
  static constexpr DWORD kGiveUpLookMs = 100;
  // Returns when the work already asked for (by a Run or a pass under way) is done, the analyzer
  // stops, or `timeoutMs` has passed; work added without a wake is not waited for. False on
  // timeout. A screen capture uses it so that it shows a redraw that was requested before it.
  bool WaitRequestedWork(DWORD timeoutMs);
  // Ends the thread after its current pass and waits for it (within the thread control's bound).
  // False when the thread did not end: it is left behind, still using this object.
  bool Stop();
  // Passes run so far.
  uint32_t PassCount() const;
  // Threads inside WaitIdle, WaitIdleUnless or WaitRequestedWork now.
  int32_t Waiters() const;
  bool IsBusy() const;

  // Requests: the set's members are added (a set given to itself adds nothing).
  void RequestAnalysis(const sSignalSet& set);
  void RequestMeasure(const sSignalSet& set);
  void RequestRedisplay(const sSignalSet& set);
  // Merged into the redisplay set at the end of each pass (so a request made during a pass is
  // still drawn in it).
  void RequestRedisplayLater(const sSignalSet& set);
  // Signals whose data is new: the flag handed to Analyze and Measure.
  void MarkNewData(const sSignalSet& set);
  // Replaces the set whose members Analyze gets the second flag for.
  void SetSecondFlagSet(const sSignalSet& set);
  // The next pass first replays the queued records.
  void RequestFullAnalysis();
  void SetMinAcqCount(int32_t count);
  int32_t GetMinAcqCount() const;
  // The last Analyze result of a signal (-1 before its first); ids 0-55.
  int32_t GetResult(int32_t id) const;

  // Set around analyses that a settings pause may cancel; the pause raises the hold while it waits.
  void SetRunFlag() { run_ = 1; }
  void ClearRunFlag() { run_ = 0; }
  int32_t GetRunFlag() const { return run_; }
  void RaiseHold() { hold_ = 1; }
  void LowerHold() { hold_ = 0; }
  int32_t IsHoldRaised() const { return hold_; }

 protected:
  // What a pass does with a signal id (the signal manager's signals; an id without a signal is
  // skipped).
  virtual int32_t AnalyzeSignal(int32_t id, int32_t newData, int32_t second, int32_t* minimum);
  virtual void MeasureSignal(int32_t id, int32_t newData);
  virtual void RedisplaySignal(int32_t id);
  // The full analysis: the acquisition's queued records analysed again. A full analysis is work
  // only when there are records to replay (none here).
  virtual void ReplayQueuedRecords() {}
  virtual bool HasQueuedRecords() const { return false; }
  // The signals the full analysis analyses and draws itself while there are records to replay
  // (none here): a request to analyse one asks for a full analysis.
  virtual sSignalSet ReplayDrawnSignals() const { return sSignalSet(); }
  // Analyses the members of `among` that are asked for, as the pass does (their requests are
  // used up: the pass neither analyses, measures nor redraws them again). A replay takes the
  // signals it draws in its own frame this way. True when one was analysed.
  bool AnalyzeRequested(const sSignalSet& among);

 private:
  bool WorkPendingLocked() const;
  // Wakes an idle worker when work is pending; true when it did.
  bool WakeIdleWorkerLocked();
  void RunPass();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  uint32_t passes_ = 0;
  int32_t waiters_ = 0;

  sSignalSet analyse_{128};
  sSignalSet measure_{128};
  sSignalSet redisplay_{128};
  sSignalSet redisplayLater_{128};
  sSignalSet newData_{128};
  sSignalSet second_{128};
  bool fullAnalysis_ = false;
  int32_t minAcqCount_ = 0;
  int32_t results_[56];
  std::atomic<int32_t> run_{0};
  std::atomic<int32_t> hold_{0};
};

extern cAnalyzer* g_pAnalyzer;

// System actions of the long-analysis cancel box.
constexpr int32_t kActionAnalysisGivenUp = 447;
constexpr int32_t kActionOpenCancelBox = 448;
constexpr int32_t kActionCloseCancelBox = 449;
constexpr int32_t kActionCancelBoxSource = 450;
constexpr int32_t kActionCancelBoxProgress = 451;

// 1 while a long analysis guard exists.
extern std::atomic<int32_t> g_LongAnalysisActive;
// Close requests of the cancel box not yet used up by the view.
extern std::atomic<int32_t> g_CancelBoxCloseRequests;

struct sLongAnalysisGuard {
  // threshold: seconds after which the analysis announces itself; cancelAction: posted when the
  // user cancels.
  sLongAnalysisGuard(float threshold, const char* source, const char* operation, int32_t cancelAction);
  ~sLongAnalysisGuard();
  sLongAnalysisGuard(const sLongAnalysisGuard&) = delete;
  sLongAnalysisGuard& operator=(const sLongAnalysisGuard&) = delete;

  // Called by the analysis with its elapsed time and progress: 1 when it must give up.
  int32_t Check(int32_t signalId, double elapsedSeconds, int32_t progress);

  float threshold;
  int32_t started = 0;
  int32_t announced = 0;
  const char* source;
  const char* operation;
  int32_t cancelAction;
};
