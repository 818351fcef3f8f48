/*
 * Runs the timer thread and the hardware-event thread against a virtual clock and a fake scope
 * device, and checks what reaches a recording window that stands in for the view. A test sets the
 * globals it needs, calls Start to get past the bring-up, raises device words or lets time pass,
 * waits with Settle until the threads are idle, and then reads the recorded messages, the call
 * trace or the device's request log. Time moves when a test advances the clock, so the counts of
 * ticks and timers can be checked closely.
 */
#include "app/system_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/timer_if.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/scope_view.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "testing/scope_device_fake.h"
#include "testing/temp_root.h"

namespace system_threads_test {

using Fault = fake::ScopeDevice::Fault;

// 12:05:50 on the first day of 2004.
constexpr int64_t kStartWall = plat::clock::VirtualClock::kDefaultWallSeconds + 12 * 3600 + 5 * 60 + 50;

// Objects that a test declares in its body are gone before TearDown runs. A test whose threads use
// such an object through g_pAcqIF or g_pTimerIF therefore calls Stop itself at its end.
class SystemThreadsTest : public vantor::testing::TempRootTest {
 protected:
  // The globals belong to the process and may still hold an earlier test's values, so they are set
  // before InitSystemThreads. The default is a run without hardware; tests that want the device
  // set g_HwPresent to 1 before Start.
  void SetUp() override {
    view = recorder.Create("view");
    SetSystemActionWindow(view);
    g_HwPresent = 0;
    g_DeviceFailed = 0;
    g_DeviceErrorCode = 0;
    g_PanelForwarding = 0;
    g_PendingPanelWords = 0;
    g_PanelTimerFlag = 0;
    InitSystemThreads();
    // The sink can be called from the system threads while the test reads the trace, so both sides
    // take traceLock.
    SetStartupTraceSink([this](const char* call) {
      std::lock_guard<std::mutex> hold(traceLock);
      trace.emplace_back(call);
    });
  }
  // The threads stop first, while the sink, the view and the device they use still exist. The sink
  // captures this fixture and so has to be removed before the fixture is destroyed.
  void TearDown() override {
    if (started) StopSystemThreads();
    SetStartupTraceSink(nullptr);
    SetSystemActionWindow(HWND());
    FreeDeviceStandIns();
    // A device the test brought up goes with it (its windows with the fake board), and nothing is
    // marked present any more.
    CloseScopeDevice();
    g_InstrumentInfo.ClearHwPresent();
    // These two may still hold the address of an object local to the finished test body.
    g_pTimerIF = nullptr;
    g_pAcqIF = nullptr;
    g_HwPresent = 1;
  }

  // Starts the timer thread and lets time pass until it has signalled the start-up event.
  void Start() {
    // A fatal assertion leaves only this function, so started is set just after the thread exists
    // and TearDown knows whether there is something to stop.
    ASSERT_TRUE(StartTimerThread());
    started = true;
    // Each step waits until every system thread that exists is blocked (the timer thread in its
    // 200 ms sleeps of the bring-up), then lets the time pass.
    for (int i = 0; i < 200 && plat::WaitFor(g_StartupEvent, 0) != WAIT_OBJECT_0; ++i) {
      // The hardware-event thread may come into being during the bring-up, so the number of
      // threads to wait for is worked out again at each step.
      plat::clock::VirtualClock::AwaitBlocked(IsSystemThreadRunning(kThreadHwEvent) ? 2 : 1);
      // The event may have been signalled while the threads ran on to their next wait. Leaving
      // here avoids another 200 ms step, which would shift the times the tests count from.
      if (plat::WaitFor(g_StartupEvent, 0) == WAIT_OBJECT_0) break;
      clock.Advance(200);
    }
    ASSERT_EQ(plat::WaitFor(g_StartupEvent, 0), WAIT_OBJECT_0);
    blocked = IsSystemThreadRunning(kThreadHwEvent) ? 2 : 1;
    Settle();
  }
  void Stop() {
    StopSystemThreads();
    started = false;
  }
  // Waits until the system threads are idle again, then handles what reached the view.
  void Settle() {
    // Waiting comes before pumping: once the threads are blocked, their messages have been posted,
    // and pumping earlier could miss some.
    ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(blocked));
    ui::testkit::PumpUntilIdle();
  }
  // Lets `ms` pass in steps, the timer thread handling its timers at each.
  void Run(uint64_t ms, uint64_t step = 100) {
    // The time is rounded up to whole steps: 250 ms in steps of 100 lets 300 ms pass. A step
    // longer than a timer's period could hide separate expiries.
    for (uint64_t t = 0; t < ms; t += step) {
      clock.Advance(step);
      Settle();
    }
  }
  // Counts the system actions with this code that the view received; each comparison adds 0 or 1.
  size_t Actions(WPARAM code) {
    size_t n = 0;
    for (const auto& e : recorder.Of(WM_USER + 1)) n += e.wParam == code;
    return n;
  }
  std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> hold(traceLock);
    return trace;
  }
  // A call that was not recorded gives the trace's size, one past the last valid index.
  size_t TraceIndex(const std::string& call) {
    const auto t = Trace();
    return static_cast<size_t>(std::find(t.begin(), t.end(), call) - t.begin());
  }

  plat::clock::VirtualClock clock{plat::clock::VirtualClock::kDefaultStartMs,
                                  plat::clock::WallTime{kStartWall, 0}};
  ui::testkit::Recorder recorder;
  HWND view;
  bool started = false;
  size_t blocked = 1;
  std::mutex traceLock;
  std::vector<std::string> trace;
};

TEST_F(SystemThreadsTest, WithoutHardwareNoDeviceIsOpenedAndTheStandInsExist) {
  fake::RegisteredScope scope;  // there, but the instrument runs without hardware
  Start();
  EXPECT_EQ(scope.device->Log().size(), 0u);
  EXPECT_FALSE(g_hScopeDevice);
  ASSERT_NE(g_pBoardWindow, nullptr);
  ASSERT_NE(g_pSharedPage, nullptr);
  // Writing the last byte of a block reaches its far end, so the block must have its full size and
  // be writable.
  g_pBoardWindow[0x2000000 - 1] = 1;  // 32 MiB
  g_pSharedPage[0xFFF] = 1;           // 4 KiB
  // The acquisition board's slot windows: plain memory for slots 0 and 2-5.
  for (int32_t slot : {0, 2, 3, 4, 5}) {
    ASSERT_NE(g_pSlotWindows[slot], nullptr) << slot;
    g_pSlotWindows[slot][kSlotWindowStandInBytes - 1] = 1;
  }
  EXPECT_EQ(g_pSlotWindows[1], nullptr) << "slot 1 is the board window";
  EXPECT_EQ(g_DeviceFailed, 0);
  EXPECT_EQ(g_DeviceErrorCode, 0);
  const HWND timer = GetTimerWindow();
  ASSERT_TRUE(timer);
  EXPECT_EQ(ui::FindWindow("Timer Manager", "Timer server"), timer);
  EXPECT_FALSE(ui::IsWindowVisible(timer));
  EXPECT_NE(ui::GetWindowThreadId(timer), plat::CurrentThreadId());
  Stop();
  EXPECT_FALSE(ui::IsWindow(timer));
  EXPECT_FALSE(GetTimerWindow());
  EXPECT_LT(TraceIndex("StopSystemThreads"), TraceIndex("TimerThreadProc: end"));
}

TEST_F(SystemThreadsTest, MinuteTickEveryHalfSecondUntilAlignedThenEveryMinute) {
  Start();
  // The clock goes from 12:05:50 to about 12:06:01. Ten seconds of ticks 500 ms apart make 20, and
  // the range leaves room for one more at the edge.
  Run(11000);
  // 12:05:50 + 10 s: the minute changed; the ticks came every 500 ms until then.
  const size_t first = Actions(kMinuteTickAction);
  EXPECT_GE(first, 20u);
  EXPECT_LE(first, 21u);
  // To about 12:06:59 there is no new minute and so no tick. The next 2 s pass 12:07:00 and the 60
  // s after them pass 12:08:00, with one tick each.
  Run(58000, 500);
  EXPECT_EQ(Actions(kMinuteTickAction), first);
  Run(2000, 500);
  EXPECT_EQ(Actions(kMinuteTickAction), first + 1);
  Run(60000, 1000);
  EXPECT_EQ(Actions(kMinuteTickAction), first + 2);
}

// A run of the timer thread after another in the process (at 12:04:50, a minute earlier) aligns
// its minute tick afresh: the earlier run's minute is no change of minute for its first tick.
TEST_F(SystemThreadsTest, ALaterRunAlignsTheMinuteTickAfresh) {
  constexpr int64_t kMinute = 60;
  clock.SetWallTime(plat::clock::WallTime{kStartWall - kMinute, 0});
  Start();
  Run(2000, 500);
  // Without a tick in the first run there would be no earlier minute to carry over, and the rest
  // would prove nothing.
  ASSERT_GT(Actions(kMinuteTickAction), 0u);
  Stop();
  recorder.Clear();
  clock.SetWallTime(plat::clock::WallTime{kStartWall, 0});
  InitSystemThreads();
  Start();
  Run(11000);
  // If minute 4 were remembered from the first run, the first tick at minute 5 would look like a
  // change and the half-second ticks would end at once, far below 20.
  const size_t first = Actions(kMinuteTickAction);
  EXPECT_GE(first, 20u);
  EXPECT_LE(first, 21u);
}

// A cancel box standing in for dialog 269.
class CancelBoxDlg : public CScopeDlg {
 public:
  CancelBoxDlg() : CScopeDlg(kOperationBoxDialog, HWND()) {
    ui::DialogTemplate t;
    t.cx = 80;
    t.cy = 30;
    t.caption = "Operation In Progress ...";
    SetTemplate(t);
  }
};

TEST_F(SystemThreadsTest, TimerWindowTakesItsTimersAndMessages) {
  CreateDlgMgr();
  // A dialog already registered under this number is used as it is.
  if (!g_pDlgMgr->GetDialog(kOperationBoxDialog)) {
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<CancelBoxDlg>()));
  }
  Start();
  const HWND timer = GetTimerWindow();
  // With -1 for both coordinates the box takes its default place, 450 and 300; the later request
  // for 100 and 120 is used as given.
  ui::PostMessage(timer, WM_SHOW_OPERATION_BOX, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  Settle();
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kOperationBoxDialog));
  EXPECT_EQ(g_OperationBoxX, 450);
  EXPECT_EQ(g_OperationBoxY, 300);
  ui::PostMessage(timer, WM_CLOSE_OPERATION_BOX, 0, 0);
  Settle();
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kOperationBoxDialog));
  ui::PostMessage(timer, WM_SHOW_OPERATION_BOX, 100, 120);
  Settle();
  EXPECT_EQ(g_OperationBoxX, 100);
  EXPECT_EQ(g_OperationBoxY, 120);
  EXPECT_EQ(g_pDlgMgr->GetDialog(kOperationBoxDialog)->GetDialogRect().left, 100);
  ui::PostMessage(timer, WM_CLOSE_OPERATION_BOX, 0, 0);
  Settle();

  // One-shot timers armed by other subsystems on the timer window.
  recorder.Clear();
  ui::SetTimer(timer, kViewTimerId, 100, nullptr);
  // The message number sits above the low eight bits: (7 << 8) | 3 is 1795, and the view receives
  // 7.
  ui::SetTimer(timer, (7u << 8) | 3, 200, nullptr);
  ui::SetTimer(timer, kPanelTimerId, 300, nullptr);
  // One second is ten periods of the 100 ms timer, so a single action shows that the timer was
  // ended after its first expiry.
  Run(1000);
  EXPECT_EQ(Actions(kTimer2Action), 1u);
  const auto expired = recorder.Of(WM_USER + 12);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].wParam, 7u);
  EXPECT_EQ(g_PanelTimerFlag, 1);
}

TEST_F(SystemThreadsTest, TimedMessagesExpireThroughTheTimerWindow) {
  Start();
  InitUserMessages();
  ShowUserMessage(22);  // 12,288 ms
  // 12,200 ms is 88 ms short of the message's time, and the next 200 ms pass it. The number that
  // arrives is 21, one less than the 22 passed to ShowUserMessage.
  Run(12200);
  EXPECT_TRUE(recorder.Of(WM_USER + 12).empty());
  Run(200);
  const auto expired = recorder.Of(WM_USER + 12);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].wParam, 21u);
  // The view's handler, on the GUI thread.
  ExpireUserMessage(static_cast<int32_t>(expired[0].wParam));
  EXPECT_TRUE(ActiveUserMessages().empty());
  Run(20000);  // the display timer was a one-shot
  EXPECT_EQ(recorder.Of(WM_USER + 12).size(), 1u);
}

TEST_F(SystemThreadsTest, DeviceBringUpAndOrderedStop) {
  fake::RegisteredScope scope;
  g_HwPresent = 1;
  g_InstrumentInfo.SetHwPresent(6);
  Start();
  EXPECT_EQ(g_DeviceErrorCode, 0);
  EXPECT_EQ(g_DeviceFailed, 0);
  EXPECT_EQ(g_HwPresent, 1);
  ASSERT_TRUE(g_hScopeDevice);
  EXPECT_EQ(g_pBoardWindow, reinterpret_cast<uint8_t*>(scope.device->board->data()));
  EXPECT_EQ(g_pSharedPage, reinterpret_cast<uint8_t*>(scope.device->page->data()));
  EXPECT_EQ(scope.device->starts, 1);
  EXPECT_DOUBLE_EQ(g_HwStartSeconds, 6 * 5e-7);
  // The whole log is compared, so an extra or reordered request fails too. The events are handed
  // over before the start request, and the tick counter is read after it.
  const std::vector<DWORD> expected = {IOCTL_SCOPE_GET_SLOT_ADDRESSES, IOCTL_SCOPE_GET_DISPLAY_PAGE,
                                       IOCTL_ACQ_SET_EVENTS,           IOCTL_DISPLAY_SET_EVENTS,
                                       IOCTL_SCOPE_START_ALL,          IOCTL_DISPLAY_READ_TICKS,
                                       IOCTL_DISPLAY_READ_TICKS,       IOCTL_DISPLAY_READ_TICKS};
  EXPECT_EQ(scope.device->Log(), expected);
  Stop();
  // The hardware-event thread ends before the timer thread.
  EXPECT_LT(TraceIndex("HwEventThreadProc: end"), TraceIndex("TimerThreadProc: end"));
  // A missing entry would give the trace's size, so this shows that the timer thread's end was
  // really recorded.
  EXPECT_LT(TraceIndex("TimerThreadProc: end"), Trace().size());
}

TEST_F(SystemThreadsTest, EachFailingBringUpStepGivesItsErrorAndTheProgramGoesOn) {
  struct Case {
    DWORD code;
    Fault fault;
    int32_t error;
  } cases[] = {
      {IOCTL_SCOPE_GET_SLOT_ADDRESSES, Fault::kFail, 2},
      {IOCTL_SCOPE_GET_SLOT_ADDRESSES, Fault::kShort, 2},
      {IOCTL_SCOPE_GET_DISPLAY_PAGE, Fault::kFail, 3},
      {IOCTL_SCOPE_GET_DISPLAY_PAGE, Fault::kShort, 3},
      {IOCTL_ACQ_SET_EVENTS, Fault::kFail, 3},
      {IOCTL_DISPLAY_SET_EVENTS, Fault::kFail, 3},
      {IOCTL_DISPLAY_READ_TICKS, Fault::kFail, 1},
      {IOCTL_DISPLAY_READ_TICKS, Fault::kShort, 1},
      {0, Fault::kNone, 4},  // the tick counter stays at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " error " << c.error);
    fake::RegisteredScope scope;
    if (c.code) scope.device->SetFault(c.code, c.fault);
    if (c.error == 4) scope.device->tickStep = 0;
    // The case before left the hardware marked absent and the device failed, so both are set
    // afresh or the device would not be tried again.
    g_HwPresent = 1;
    g_DeviceFailed = 0;
    g_InstrumentInfo.SetHwPresent(6);
    g_InstrumentInfo.SetHwPresent(2);
    InitSystemThreads();
    Start();
    EXPECT_EQ(g_DeviceErrorCode, c.error);
    EXPECT_EQ(g_DeviceFailed, 1);
    EXPECT_EQ(g_HwPresent, 0);
    for (int n = 0; n <= 6; ++n) EXPECT_FALSE(g_InstrumentInfo.IsHwPresent(n)) << n;
    EXPECT_FALSE(g_hScopeDevice);
    ASSERT_NE(g_pBoardWindow, nullptr);
    EXPECT_NE(g_pBoardWindow, reinterpret_cast<uint8_t*>(scope.device->board->data()));
    EXPECT_TRUE(GetTimerWindow());
    if (c.error == 4) {
      const auto log = scope.device->Log();
      // A counter that stands still is read ten times before error 4 is given.
      EXPECT_EQ(std::count(log.begin(), log.end(), IOCTL_DISPLAY_READ_TICKS), 10);
    }
    Stop();
    FreeDeviceStandIns();
  }
}

TEST_F(SystemThreadsTest, FrontPanelWordsReachTheViewWithTheirMicroseconds) {
  fake::RegisteredScope scope;
  g_HwPresent = 1;
  g_PanelForwarding = 1;
  Start();
  scope.device->shortKeyReads = 2;  // answered short twice: read again
  ASSERT_TRUE(scope.device->RaiseKeys({0x12345}));
  Settle();
  clock.AdvanceNs(1'500'000);
  ASSERT_TRUE(scope.device->RaiseKeys({0xBEEF, 0x1CAFE}));
  Settle();
  const auto words = recorder.Of(WM_USER);
  ASSERT_EQ(words.size(), 3u);
  // A forwarded word keeps its low 16 bits: 0x12345 arrives as 0x2345.
  EXPECT_EQ(words[0].wParam, 0x2345u);
  EXPECT_EQ(words[1].wParam, 0xBEEFu);
  // lParam is the time since the word before: 1,500,000 ns are 1500 microseconds. The third word
  // was raised together with the second and so has 0.
  EXPECT_EQ(words[1].lParam, 1500);
  EXPECT_EQ(words[2].wParam, 0xCAFEu);
  EXPECT_EQ(words[2].lParam, 0);
  EXPECT_EQ(g_PendingPanelWords, 3);
  EXPECT_EQ(scope.device->QueuedKeys(), 0u);
}

TEST_F(SystemThreadsTest, PanelHandlerTakesTheWholeWordAndWithoutForwardingWordsAreDropped) {
  // The handler is a lambda without captures inside a local class, which cannot use the test's
  // automatic variables; a static one it can reach.
  static std::vector<uint32_t> handled;
  struct PanelAcq : cAcqIF {
    PanelEventHandler GetPanelEventHandler() override {
      return [](uint32_t word) { handled.push_back(word); };
    }
  } acq;
  fake::RegisteredScope scope;
  g_HwPresent = 1;
  Start();
  ASSERT_TRUE(scope.device->RaiseKeys({0x10001}));  // no handler, no forwarding: dropped
  Settle();
  g_pAcqIF = &acq;
  ASSERT_TRUE(scope.device->RaiseKeys({0x10002}));
  Settle();
  // The handler gets bit 16 as well, which forwarding cuts off. The earlier 0x10001 is not kept
  // for it.
  EXPECT_EQ(handled, std::vector<uint32_t>{0x10002});
  EXPECT_TRUE(recorder.Of(WM_USER).empty());
  EXPECT_EQ(scope.device->QueuedKeys(), 0u);
  Stop();  // before the acquisition interface goes
}

TEST_F(SystemThreadsTest, TimerWordsGoToTheSoftwareTimerTable) {
  struct Counter : cTimerIF {
    std::atomic<int> ticks{0};
    int32_t second = 0;
    int32_t NeedsRestart() override {
      ++ticks;
      return 1;
    }
    int32_t UsesSecondQueue() override { return second; }
  } counter;
  fake::RegisteredScope scope;
  g_HwPresent = 1;
  Start();
  ASSERT_TRUE(scope.device->RaiseTimer(1));  // no timer interface yet: left in the queue
  Settle();
  g_pTimerIF = &counter;
  ASSERT_TRUE(scope.device->RaiseTimer(2));
  Settle();
  // Two words were raised but one call is counted: the word from before g_pTimerIF was set brings
  // no call of its own.
  EXPECT_EQ(counter.ticks, 1);
  // This plain field is changed while the system threads are idle after Settle, and before the
  // next word wakes them.
  counter.second = 1;
  ASSERT_TRUE(scope.device->RaiseTimer(3, true));
  Settle();
  EXPECT_EQ(counter.ticks, 2);
  const auto log = scope.device->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), IOCTL_DISPLAY_READ_TIMER), log.end());
  Stop();  // before the timer interface goes
}

TEST_F(SystemThreadsTest, ThreadIdentity) {
  EXPECT_FALSE(IsTimerThread());
  EXPECT_FALSE(IsHwEventThread());
  Start();
  std::atomic<int> timerIdentity{-1};
  struct Probe {
    static LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return IsTimerThread() ? 1 : 0; }
  };
  // The timer window's procedure runs on the timer thread.
  const WNDPROC previous = ui::SubclassWindow(GetTimerWindow(), Probe::Proc);
  // SendMessage to another thread's window runs the procedure on that thread and waits for its
  // result, so the answer is the timer thread's own.
  timerIdentity = static_cast<int>(ui::SendMessage(GetTimerWindow(), WM_USER + 99, 0, 0));
  // Probe::Proc handles no message, so the window's own procedure has to be back before TearDown
  // stops the threads.
  ui::SubclassWindow(GetTimerWindow(), previous);
  EXPECT_EQ(timerIdentity, 1);
}

}  // namespace system_threads_test
