// The hand-over of steps between an after-acquisition hook (acquisition thread) and a live test
// (GUI thread): one side sets the next step, the other waits for it. Every wait is bounded by a
// watchdog, which only ends a test that went wrong; an abandoned gate (the test ended early)
// lets the hook wait no more. The hook's own counts live under the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantor::testing {

template <typename Step>
struct cHookStepGate {
  static constexpr std::chrono::seconds kWatchdog{240};

  explicit cHookStepGate(Step first) : step(first) {}

  // Waits, `hold` taken on `lock`, for `wanted`; false when the watchdog ran out or the gate was
  // abandoned.
  bool WaitFor(std::unique_lock<std::mutex>& hold, Step wanted) {
    return changed.wait_for(hold, kWatchdog, [&] { return step == wanted || abandoned; }) &&
           !abandoned;
  }
  bool WaitFor(Step wanted) {
    std::unique_lock<std::mutex> hold(lock);
    return WaitFor(hold, wanted);
  }
  void Set(Step next) {
    {
      std::lock_guard<std::mutex> hold(lock);
      step = next;
    }
    changed.notify_all();
  }
  Step Current() {
    std::lock_guard<std::mutex> hold(lock);
    return step;
  }
  void Abandon() {
    {
      std::lock_guard<std::mutex> hold(lock);
      abandoned = true;
    }
    changed.notify_all();
  }

  std::mutex lock;
  std::condition_variable changed;
  Step step;
  bool abandoned = false;
};

}  // namespace vantor::testing
