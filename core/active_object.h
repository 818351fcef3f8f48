// Worker threads of the instrument's own: ActiveObject runs a first step and then its thread body
// on a thread of its own, and is stopped by its owner before it is destroyed; cAlwaysOnTop keeps
// the system dialogs the instrument opens (network drives, programs it starts) above its
// full-screen window.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/os_wrappers.h"
#include "platform/os/thread.h"
#include "platform/ui/windef.h"

class ActiveObject {
 public:
  virtual ~ActiveObject();
  ActiveObject(const ActiveObject&) = delete;
  ActiveObject& operator=(const ActiveObject&) = delete;

  // Starts the thread (made suspended by the constructor).
  void Resume();
  void SetPriority(int priority);
  // Asks the thread to end: raises the stop counter and, on the first call only, wakes the
  // thread (WakeForStop) and waits without time-out until it has ended. A thread that was never
  // resumed is started so that it can end; it then runs neither step.
  void Stop();
  bool IsStopping() const { return stopCounter_.load() != 0; }
  // The thread, waitable until it ends.
  plat::Handle ThreadHandle() const { return thread_; }
  bool HasEnded() const;

 protected:
  // Creates the thread suspended; the creator resumes it once the object is complete. A derived
  // class stops the thread in its own destructor, before the members its steps use go away.
  ActiveObject();

  // The steps, on the thread: the first step, then the body; WakeForStop runs on the stopping
  // thread and must make the body see the stop counter soon.
  virtual void InitThread() {}
  virtual void Run() {}
  virtual void WakeForStop() {}

  std::atomic<int32_t> stopCounter_{0};

 private:
  DWORD Main();

  std::atomic<bool> resumed_{false};
  std::shared_ptr<plat::Thread> thread_;
};

// Raises watched system dialogs above the instrument's window. After its first trigger the keeper
// looks at the top-level windows at every trigger and every kScanIntervalMs on the layer's clock:
// while the watch flag is set, the first window titled exactly "Map Network Drive" or
// "Disconnect Network Drive" is made topmost and the watch flag is cleared.
class cAlwaysOnTop : public ActiveObject {
 public:
  static constexpr DWORD kScanIntervalMs = 50;
  // How long MakeTopmost with retry waits for the window of a program it started.
  static constexpr DWORD kTopmostRetryMs = 10000;
  static constexpr DWORD kTopmostPollMs = 100;

  // Makes the keeper and starts its thread.
  cAlwaysOnTop();
  ~cAlwaysOnTop() override;

  // Wakes the keeper for a scan.
  void Trigger();
  void SetWatch(bool watch) { watch_.store(watch); }
  bool IsWatching() const { return watch_.load(); }
  // Scans done since the keeper started.
  uint32_t Scans() const { return scans_.load(); }

  // The first child of `parent` (top-level windows for the desktop or none), from the top of the
  // z-order, whose title (its first 256 characters) contains `text` is made topmost with its
  // position and size kept: 1. Else 0 at once, or with `retry` after looking again every
  // kTopmostPollMs for up to kTopmostRetryMs.
  static int MakeTopmost(HWND parent, const char* text, bool retry);

 protected:
  void Run() override;
  void WakeForStop() override;

 private:
  void Scan();

  std::atomic<bool> watch_{false};
  std::atomic<bool> woken_{false};
  std::atomic<uint32_t> scans_{0};
  cCritSec lock_;
  cScopeEvent event_{false};
};

// The keeper of the running instrument (made at the end of start-up, stopped at shutdown).
extern cAlwaysOnTop* g_pAlwaysOnTop;
