/*
 * Runs upgrade checks on a worker thread: Start claims running_, the worker clears it when the
 * check returns, and the next Start, Wait or the destructor joins the thread.
 */
#include "services/upgrade_check.h"

#include <utility>

#include "services/utility_neighbours.h"

// Destroying a thread that is still joinable would end the program.
cUpgradeCheck::~cUpgradeCheck() { Wait(); }

bool cUpgradeCheck::Start(int32_t selection) {
  if (selection < kCheckSoftware || selection > kCheckBoth) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (running_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the last worker has ended
  selection_ = selection;
  worker_ = std::thread([this, selection] {
    UtilityNeighbours().CheckForUpgrades(selection);
    // Cleared last, so the join in Start hardly waits.
    running_ = false;
  });
  return true;
}

void cUpgradeCheck::Wait() {
  std::lock_guard<std::mutex> hold(lock_);
  if (worker_.joinable()) worker_.join();
}

std::string cUpgradeCheck::LastHardwareDate() const {
  std::lock_guard<std::mutex> hold(dateLock_);
  return lastHardwareDate_;
}

void cUpgradeCheck::SetLastHardwareDate(std::string date) {
  std::lock_guard<std::mutex> hold(dateLock_);
  lastHardwareDate_ = std::move(date);
}

cUpgradeCheck& UpgradeCheck() {
  static cUpgradeCheck check;
  return check;
}
