// The upgrade-availability check: a worker thread runs the check for a selection (1 software,
// 2 hardware, 3 both), at most one worker at a time. The check itself is the application's
// (cUtilityNeighbours::CheckForUpgrades).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

constexpr int32_t kCheckSoftware = 1;
constexpr int32_t kCheckHardware = 2;
constexpr int32_t kCheckBoth = 3;

class cUpgradeCheck {
 public:
  cUpgradeCheck() = default;
  ~cUpgradeCheck();
  cUpgradeCheck(const cUpgradeCheck&) = delete;
  cUpgradeCheck& operator=(const cUpgradeCheck&) = delete;

  // Starts the worker for the selection unless one runs; false (nothing started) while one runs
  // or for a selection outside 1-3.
  bool Start(int32_t selection);
  bool IsRunning() const { return running_.load(); }
  // Waits until the worker has ended.
  void Wait();
  // The selection of the last start.
  int32_t Selection() const { return selection_.load(); }

  // The date of the last hardware check ("LastHwDate"), kept for the check.
  std::string LastHardwareDate() const;
  void SetLastHardwareDate(std::string date);

 private:
  std::mutex lock_;  // the worker's start and end
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<int32_t> selection_{0};
  mutable std::mutex dateLock_;
  std::string lastHardwareDate_;
};

// The instrument's one check.
cUpgradeCheck& UpgradeCheck();
