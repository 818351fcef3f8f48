// The progress clock of a calibration: the phase the steps announce (its length in seconds), the
// seconds excluded from it (steps that wait for the user), the percentage done, and the cancel
// flag that the user's confirmed Cancel or a remote device clear sets. One per process, used by
// the progress and cancel callback the calibration runs poll.
#pragma once
#include <atomic>
#include <cstdint>

class cCalProgressClock {
 public:
  // The callback's argument that fills the bar.
  static constexpr int32_t kFillBar = -32000;
  enum class eBar { kNone, kShowAndReset, kStep, kFill, kHide };

  // What CalProgress(n) does at `nowSeconds`: n > 0 starts a phase of n seconds, n < 0 (but
  // kFillBar) moves its start |n| seconds on, 0 counts the elapsed seconds against the phase
  // (at least 1 s) into `percent` (0-100). `bar` says what the progress bar does. 3 once the
  // cancel flag is set (on a 0 only), else 0.
  int32_t Step(int32_t n, int64_t nowSeconds, int32_t* percent, eBar* bar);
  // Seconds of a step that do not count.
  void AddExclusion(int32_t seconds) { exclusion_ += seconds; }
  void ResetExclusion() { exclusion_ = 0; }

  // Any thread may set or read the cancel flag.
  void Cancel() { cancel_.store(1); }
  void ClearCancel() { cancel_.store(0); }
  bool Cancelled() const { return cancel_.load() != 0; }

  int32_t Total() const { return total_; }
  int64_t Start() const { return start_; }

 private:
  int32_t total_ = 0;
  int64_t start_ = 0;
  int64_t elapsed_ = 0;
  int32_t exclusion_ = 0;
  std::atomic<int32_t> cancel_{0};
};

// The process's clock.
cCalProgressClock& CalProgressClock();
