#include "signals/analyzer.h"

#include "core/startup_trace.h"
#include "core/system_threads.h"

cAnalyzer* g_pAnalyzer = nullptr;

cAnalyzer::cAnalyzer() { TraceStartupCall("cAnalyzer::cAnalyzer"); }

cAnalyzer::~cAnalyzer() = default;

DWORD cAnalyzer::ThreadProc() {
  std::unique_lock<std::mutex> hold(lock_);
  while (GetThreadRunFlag(kThreadAnalyzer) && !stopping_) {
    if (!requested_) {
      changed_.wait(hold);
      continue;
    }
    requested_ = false;
    busy_ = true;
    // The pass: nothing to analyse until the signals exist.
    ++passes_;
    busy_ = false;
    changed_.notify_all();
  }
  hold.unlock();
  TraceStartupCall("cAnalyzer::ThreadProc: end");
  SignalThreadExit(kThreadAnalyzer);
  return 0;
}

void cAnalyzer::Run() {
  std::lock_guard<std::mutex> hold(lock_);
  requested_ = true;
  changed_.notify_all();
}

DWORD cAnalyzer::WaitIdle() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return (!requested_ && !busy_) || stopping_; });
  return 0;
}

void cAnalyzer::Stop() {
  TraceStartupCall("cAnalyzer::Stop");
  SetThreadRunFlag(kThreadAnalyzer, 0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  WaitThreadExit(kThreadAnalyzer);
}

uint32_t cAnalyzer::PassCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return passes_;
}
