#include "core/active_object.h"

#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/crt.h"
#include "platform/ui/window.h"

cAlwaysOnTop* g_pAlwaysOnTop = nullptr;

// ---- ActiveObject -------------------------------------------------------------------------------

ActiveObject::ActiveObject() {
  plat::ThreadOptions options;
  options.suspended = true;
  thread_ = plat::Thread::Create([this] { return Main(); }, options);
}

ActiveObject::~ActiveObject() {
  // The owner stops the thread first; should it not have, it ends here, before the object goes.
  Stop();
}

DWORD ActiveObject::Main() {
  if (stopCounter_.load() == 0) {
    InitThread();
    Run();
  }
  return 0;
}

void ActiveObject::Resume() {
  if (thread_ && !resumed_.exchange(true)) thread_->Resume();
}

void ActiveObject::SetPriority(int priority) {
  if (thread_) thread_->SetPriority(priority);
}

bool ActiveObject::HasEnded() const { return !thread_ || thread_->HasEnded(); }

void ActiveObject::Stop() {
  if (stopCounter_.fetch_add(1) != 0) return;
  if (!thread_) return;
  WakeForStop();
  Resume();
  thread_->Join();  // false (and no wait) when the thread stops itself
}

// ---- cAlwaysOnTop -------------------------------------------------------------------------------

namespace {

bool IsWatchedDialog(HWND h) {
  const std::string title = ui::GetWindowTextString(h);
  return title == "Map Network Drive" || title == "Disconnect Network Drive";
}

void RaiseToTop(HWND h) {
  ui::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

cAlwaysOnTop::cAlwaysOnTop() { Resume(); }

cAlwaysOnTop::~cAlwaysOnTop() { Stop(); }

void cAlwaysOnTop::Trigger() {
  cCritSecLock hold(lock_);
  event_.Set();
}

void cAlwaysOnTop::WakeForStop() { event_.Set(); }

void cAlwaysOnTop::Run() {
  SetThreadName(kCurrentThreadId, "AlwaysOnTopThread");
  plat::crt::ApplyFloatEnvironment();
  for (;;) {
    // Asleep until the first trigger; then awake for good, looking again at each trigger and
    // at every interval, so a watched dialog is raised as soon as it is there.
    event_.Wait(woken_.load() ? kWaitTimed : kWaitForever, kScanIntervalMs);
    woken_.store(true);
    if (stopCounter_.load() != 0) return;
    Scan();
  }
}

void cAlwaysOnTop::Scan() {
  if (watch_.load()) {
    for (HWND h : ui::TopLevelWindows()) {
      if (!watch_.load()) break;
      if (IsWatchedDialog(h)) {
        RaiseToTop(h);
        watch_.store(false);
      }
    }
  }
  scans_.fetch_add(1);
}

int cAlwaysOnTop::MakeTopmost(HWND parent, const char* text, bool retry) {
  if (!text) return 0;
  if (!parent) parent = ui::GetDesktopWindow();
  const uint64_t deadline = plat::clock::Now() + kTopmostRetryMs;
  for (;;) {
    for (HWND h = ui::GetTopWindow(parent); h; h = ui::GetWindow(h, GW_HWNDNEXT)) {
      char title[257] = {};
      ui::GetWindowText(h, title, sizeof title);
      if (std::strstr(title, text)) {
        RaiseToTop(h);
        return 1;
      }
    }
    if (!retry || plat::clock::Now() >= deadline) return 0;
    plat::Sleep(kTopmostPollMs);
  }
}
