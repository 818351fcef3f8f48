// The analyzer: one object with its own thread that analyses, measures and redraws the signals
// after each acquisition. Other threads wake it (Run) and wait until it is idle (WaitIdle); the
// shutdown stops it (its thread ends and signals the analyzer entry's exit).
//
// This holds the thread's life and the wake and wait the acquisition and the settings bracket
// use; the analysis passes and request sets are added here.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/wintypes.h"

class cAnalyzer {
 public:
  cAnalyzer();
  ~cAnalyzer();
  cAnalyzer(const cAnalyzer&) = delete;
  cAnalyzer& operator=(const cAnalyzer&) = delete;

  // The analyzer thread's body (started by StartAnalyzerThread): runs one pass per wake until its
  // run flag is cleared.
  DWORD ThreadProc();
  // Wakes the thread for one pass.
  void Run();
  // Waits until no pass is requested or running. Returns 0.
  DWORD WaitIdle();
  // Ends the thread and waits for it (it signals the analyzer entry's exit event).
  void Stop();
  // Passes run so far.
  uint32_t PassCount() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  uint32_t passes_ = 0;
};

extern cAnalyzer* g_pAnalyzer;
