/*
 * Tests how ActiveObject starts and stops its thread, and how cAlwaysOnTop finds windows and
 * raises them. Worker logs the steps of its thread so that their order can be compared, and
 * WindowThread owns the test windows and keeps answering their messages. Where timing matters, a
 * test first waits until the expected number of threads is blocked, then acts or advances the
 * virtual clock.
 */
#include "core/active_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"

namespace {

using plat::clock::VirtualClock;

// ---- ActiveObject

class Worker : public ActiveObject {
 public:
  explicit Worker(bool resume = true) {
    if (resume) Resume();
  }
  // Stops here because WakeForStop and event_ belong to this class: once the base destructor runs,
  // the override is no longer called and the event is gone.
  ~Worker() override { Stop(); }

  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_;
  }
  int wakes = 0;  // written by the stopping thread only
  // Written by the worker's own thread and read by the test after Stop, when that thread has
  // ended.
  uint64_t ranOn = 0;

 protected:
  void InitThread() override { Add("init"); }
  void Run() override {
    ranOn = plat::CurrentThreadId();
    Add("run");
    // Sleeps until told to stop.
    while (stopCounter_.load() == 0) event_->Wait(kWaitForever);
    Add("end");
  }
  // Run sleeps without a time limit, so it notices the stop counter only when this event wakes it.
  void WakeForStop() override {
    ++wakes;
    event_->Set();
  }

 private:
  void Add(const char* what) {
    std::lock_guard<std::mutex> hold(mutex_);
    log_.push_back(what);
  }
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::unique_ptr<cScopeEvent> event_ = std::make_unique<cScopeEvent>(false);
};

TEST(ActiveObjectTest, RunsBothStepsOnItsThreadAndStopsWhenWoken) {
  Worker w;
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // asleep in its body
  EXPECT_FALSE(w.HasEnded());
  w.Stop();
  EXPECT_TRUE(w.HasEnded());
  EXPECT_EQ(w.Log(), (std::vector<std::string>{"init", "run", "end"}));
  EXPECT_NE(w.ranOn, plat::CurrentThreadId());
}

// The destructor calls Stop a third time, after the wakes have been checked.
TEST(ActiveObjectTest, StoppingTwiceWakesAndWaitsOnce) {
  Worker w;
  w.Stop();
  w.Stop();
  EXPECT_EQ(w.wakes, 1);
  EXPECT_TRUE(w.IsStopping());
}

TEST(ActiveObjectTest, NeverResumedThreadEndsWithoutRunningItsSteps) {
  Worker w(false);
  w.Stop();  // would wait for ever on a thread that never starts
  EXPECT_TRUE(w.HasEnded());
  EXPECT_TRUE(w.Log().empty());
}

// ---- cAlwaysOnTop

// A UI thread that makes top-level windows when asked, and keeps handling their messages.
class WindowThread : public ui::UiThread {
 public:
  WindowThread() : ui::UiThread("windows") {
    Start();
    plat::WaitFor(ready_, INFINITE);  // Start returns before InitInstance has run
  }
  ~WindowThread() override { Stop(); }

  // The window is created inside the message handler, so it belongs to this thread, whose loop
  // then serves it. The send waits for the answer, which keeps the title pointer valid while it is
  // used.
  HWND Make(const char* title) {
    return HWND{static_cast<uint32_t>(ui::SendMessage(MainWindow(), kMake,
                                                      reinterpret_cast<WPARAM>(title), 0))};
  }

 protected:
  bool InitInstance() override {
    WNDCLASS probe;
    // Several tests make a WindowThread in the same process, so the class may be registered
    // already.
    if (!ui::GetClassInfo("TestFactory", &probe)) {
      WNDCLASS wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "TestFactory";
      ui::RegisterClass(wc);
    }
    // The main window has to exist before ready_ is set, because Make sends to it as soon as the
    // constructor returns.
    SetMainWindow(ui::CreateWindowEx(0, "TestFactory", "factory", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, nullptr, nullptr));
    ready_->Set();
    return true;
  }

 private:
  static constexpr UINT kMake = WM_USER + 100;
  std::shared_ptr<plat::Event> ready_ = plat::Event::Create(true, false);
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMake) {
      HWND w = ui::CreateWindowEx(0, "TestFactory", reinterpret_cast<const char*>(wParam),
                                  WS_POPUP | WS_VISIBLE, 10, 10, 100, 50, nullptr, nullptr,
                                  nullptr, nullptr);
      // The handle's value travels back to Make as the result of the message.
      return static_cast<LRESULT>(w.value);
    }
    return ui::DefWindowProc(h, msg, wParam, lParam);
  }
};

bool IsTopmost(HWND h) { return (ui::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(AlwaysOnTopTest, RaisesOneWatchedDialogPerWatch) {
  VirtualClock vc;
  WindowThread windows;
  // Contains the watched title in full, so a search for a part of the title would raise this
  // window as well.
  const HWND other = windows.Make("Map Network Drive...");  // not exactly the title
  const HWND map = windows.Make("Map Network Drive");
  cAlwaysOnTop keeper;
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));  // the keeper and the window thread idle
  EXPECT_EQ(keeper.Scans(), 0u);               // asleep until the first trigger

  // Set before the trigger, so the scan that the trigger starts already finds the watch on.
  keeper.SetWatch(true);
  keeper.Trigger();
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  EXPECT_GE(keeper.Scans(), 1u);
  EXPECT_TRUE(IsTopmost(map));
  EXPECT_FALSE(IsTopmost(other));
  // Raising a window uses up the watch, which is why the next dialog stays untouched until
  // SetWatch is called again.
  EXPECT_FALSE(keeper.IsWatching());

  // The user closes it. A second network-drive dialog is left alone until the watch is set
  // again.
  ui::SendMessage(map, WM_CLOSE, 0, 0);
  ASSERT_FALSE(ui::IsWindow(map));
  const HWND disconnect = windows.Make("Disconnect Network Drive");
  keeper.Trigger();
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  EXPECT_FALSE(IsTopmost(disconnect));
  keeper.SetWatch(true);
  // Awake for good now: the next interval finds it without a trigger.
  const uint32_t scans = keeper.Scans();
  vc.Advance(cAlwaysOnTop::kScanIntervalMs);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  EXPECT_GT(keeper.Scans(), scans);
  EXPECT_TRUE(IsTopmost(disconnect));
  keeper.Stop();
  EXPECT_TRUE(keeper.HasEnded());
}

TEST(AlwaysOnTopTest, MakeTopmostFindsATitleContainingTheText) {
  WindowThread windows;
  const HWND sharing = windows.Make("(C:) Properties");
  // The text is just the start of the window's title, yet it matches; the watch above needs the
  // whole title.
  EXPECT_EQ(cAlwaysOnTop::MakeTopmost(nullptr, "(C:)", false), 1);
  EXPECT_TRUE(IsTopmost(sharing));
  EXPECT_EQ(cAlwaysOnTop::MakeTopmost(ui::GetDesktopWindow(), "portmap", false), 0);
  // A null text gives 0 even with the retry flag set.
  EXPECT_EQ(cAlwaysOnTop::MakeTopmost(nullptr, nullptr, true), 0);
}

TEST(AlwaysOnTopTest, MakeTopmostWithRetryWaitsForTheWindowButNotForEver) {
  VirtualClock vc;
  WindowThread windows;
  // Starts at -1, a value that neither expected outcome gives, so the check shows that the call
  // has returned.
  std::atomic<int> found{-1};
  auto t = plat::Thread::Create([&] {
    found = cAlwaysOnTop::MakeTopmost(nullptr, "LAN Server", true);
    return DWORD{0};
  });
  // The two are the window thread and the searching thread, asleep between polls. The window is
  // made after that, so the first search must have missed it and the retry has to find it.
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  const HWND server = windows.Make("LAN Server 1.2");
  vc.Advance(cAlwaysOnTop::kTopmostPollMs);
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(found.load(), 1);
  EXPECT_TRUE(IsTopmost(server));

  auto never = plat::Thread::Create([&] {
    found = cAlwaysOnTop::MakeTopmost(nullptr, "never there", true);
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  // Uses up the whole retry time in one step, after which the call must give up. The variable
  // still holds 1 from the first search, so the 0 below comes from this one.
  vc.Advance(cAlwaysOnTop::kTopmostRetryMs);
  ASSERT_TRUE(never->Join());
  EXPECT_EQ(found.load(), 0);
}

}  // namespace
