#include "app/system_threads.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_events.h"
#include "acquisition/acq_thread.h"
#include "acquisition/board_clock.h"
#include "acquisition/board_timer.h"
#include "acquisition/scope_timer.h"
#include "acquisition/timer_if.h"
#include "core/active_object.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/os_wrappers.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/time_stamp.h"
#include "drivers/scope_ioctl.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "platform/device/region.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/os/zeroed_memory.h"
#include "platform/ui/compositor.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"
#include "signals/analyzer.h"

std::shared_ptr<plat::Event> g_StartupEvent;
int64_t g_PerfFrequency = 0;
std::atomic<int32_t> g_PanelForwarding{0};
std::atomic<int32_t> g_OperationBoxX{450};
std::atomic<int32_t> g_OperationBoxY{300};

namespace {

constexpr size_t kBoardWindowStandIn = 0x2000000;  // 32 MiB
constexpr size_t kSharedPageStandIn = 0x1000;      // 4 KiB



// The timer and key events handed to the driver. Made by the timer thread before it starts the
// hardware-event thread, dropped by the timer thread after that thread has ended.
std::shared_ptr<plat::Event> g_timerEvent;
std::shared_ptr<plat::Event> g_keyEvent;

// The heap blocks that stand in for the board window and the shared page (only these are ever
// freed here: a board window of a real device belongs to the device).
plat::ZeroedBytes g_boardWindowStandIn;
plat::ZeroedBytes g_sharedPageStandIn;
// The acquisition board's slot windows without hardware: slots 0 and 2-5.
constexpr int32_t kStandInSlots[] = {0, 2, 3, 4, 5};
// The time the board is left alone before each look at its tick counter.
constexpr uint32_t kTickCounterWaitMs = 200;
plat::ZeroedBytes g_slotWindowStandIns[kScopeSlotCount];

// The minute tick: aligned to the minute's change once, then once a minute.
std::atomic<int32_t> g_minuteAligning{0};
sTimeStamp g_previousMinuteStamp{};

// The device as the hardware-event thread uses it: its own reference, handed over before the
// thread starts, so that a failed bring-up can close the device under it.
plat::device::FileHandle g_hwEventDevice;

// The hardware-event thread's previous front-panel word time (performance counter).
int64_t g_previousKeyCounter = 0;

// Key words drained per key event before the thread looks at its run flag again.
constexpr int kMaxKeyWordsPerEvent = 1024;
// Short answers to one key-word read before the word is given up.
constexpr int kMaxShortKeyReads = 16;

constexpr UINT kMinutePeriodMs = 60000;
constexpr UINT kAlignPeriodMs = 500;
constexpr UINT kTimeStampPeriodMs = 100;


void AllocateDeviceStandIns() {
  if (!g_pBoardWindow) {
    g_boardWindowStandIn = plat::AllocateZeroed(kBoardWindowStandIn);
    g_pBoardWindow = g_boardWindowStandIn.get();
  }
  if (!g_pSharedPage) {
    g_sharedPageStandIn = plat::AllocateZeroed(kSharedPageStandIn);
    g_pSharedPage = g_sharedPageStandIn.get();
  }
  for (int32_t slot : kStandInSlots) {
    if (g_pSlotWindows[slot]) continue;
    g_slotWindowStandIns[slot] = plat::AllocateZeroed(kSlotWindowStandInBytes);
    g_pSlotWindows[slot] = g_slotWindowStandIns[slot].get();
  }
}


// A control request that must return exactly `outSize` bytes.
bool Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  DWORD returned = 0;
  if (!plat::device::Control(g_hScopeDevice, code, in, inSize, out, outSize, &returned))
    return false;
  return returned == outSize;
}

void ReadTimerWord() {
  cTimerIF* timer = g_pTimerIF;
  if (!timer) return;
  const DWORD code = timer->UsesSecondQueue() ? IOCTL_DISPLAY_READ_TIMER : IOCTL_ACQ_POP_TIMER;
  uint32_t word = 0;
  DWORD returned = 0;
  if (plat::device::Control(g_hwEventDevice, code, nullptr, 0, &word, 4, &returned) &&
      returned == 4)
    g_ScopeTimerTable.OnHardwareTick(word);
}

}  // namespace

void CloseScopeDevice() {
  RemoveBoardTimer();
  if (g_hScopeDevice) plat::device::Close(g_hScopeDevice);
  g_hScopeDevice.reset();
  g_pBoardWindow = nullptr;
  g_pSharedPage = nullptr;
  for (uint8_t*& window : g_pSlotWindows) window = nullptr;
  std::memset(g_ScopeAddressTable, 0, sizeof g_ScopeAddressTable);
}

// One front-panel word: to the family's handler, else to the view with the microseconds since
// the previous word.
void DispatchKeyWord(uint32_t word) {
  cAcqIF* acq = g_pAcqIF;
  if (cAcqIF::PanelEventHandler handler = acq ? acq->GetPanelEventHandler() : nullptr) {
    handler(word);
    return;
  }
  if (!g_PanelForwarding.load()) return;
  LONGLONG now = 0;
  plat::QueryPerformanceCounter(&now);
  const int64_t frequency = g_PerfFrequency > 0 ? g_PerfFrequency : 1000000000;
  // Whole seconds and the rest apart, so that a long gap (the first word after hours of
  // running) cannot overflow.
  const int64_t elapsed = now - g_previousKeyCounter;
  constexpr int64_t kMicrosPerSecond = 1000000;
  const int64_t micros = elapsed / frequency * kMicrosPerSecond +
                         elapsed % frequency * kMicrosPerSecond / frequency;
  g_previousKeyCounter = now;
  ++g_PendingPanelWords;
  ui::PostMessage(GetSystemActionWindow(), WM_USER, word & 0xFFFF, static_cast<LPARAM>(micros));
}

namespace {

// Drains the key queue until a read fails. Returns false when words are still waiting.
bool DrainKeyWords() {
  for (int n = 0; n < kMaxKeyWordsPerEvent; ++n) {
    uint32_t word = 0;
    DWORD returned = 0;
    int shortReads = 0;
    for (;;) {
      returned = 0;
      if (!plat::device::Control(g_hwEventDevice, IOCTL_ACQ_POP_KEY, nullptr, 0, &word, 4,
                                 &returned))
        return true;  // the queue is empty
      if (returned == 4) break;
      if (++shortReads >= kMaxShortKeyReads) return true;  // the device keeps answering short
    }
    DispatchKeyWord(word);
  }
  return false;
}

DWORD TimerThreadProc() {
  SetThreadName(kCurrentThreadId, "TimerThread");
  plat::SetCurrentThreadTag(kTimerThreadTag);

  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TimerWndProc;
  wc.lpszClassName = kTimerWindowClass;
  const bool registered = ui::RegisterClass(wc) != 0;
  HWND hwnd = ui::CreateWindowEx(0, kTimerWindowClass, kTimerWindowName, WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 HWND(), nullptr, nullptr, nullptr);
  g_hTimerWndValue.store(hwnd.value);
  g_DeviceErrorCode = 0;

  if (g_HwPresent && !OpenScopeDevice()) {
    // The whole program continues on simulated data, and no part of it may take the board for
    // present.
    g_DeviceFailed = 1;
    g_HwPresent = 0;
    g_InstrumentInfo.ClearHwPresent();
  }
  if (!g_HwPresent) AllocateDeviceStandIns();

  ui::SetTimer(hwnd, kTimeStampTimerId, kTimeStampPeriodMs, nullptr);
  ui::SetTimer(hwnd, kMinuteTimerId, kMinutePeriodMs, nullptr);
  if (g_StartupEvent) g_StartupEvent->Set();
  // Each run aligns afresh: the minute of an earlier run's last tick would make the first tick
  // of this one look like the minute's change.
  g_previousMinuteStamp = sTimeStamp{};
  g_minuteAligning = 1;
  ui::SetTimer(hwnd, kMinuteTimerId, kAlignPeriodMs, nullptr);

  MSG msg;
  while (GetThreadRunFlag(kThreadTimer) && ui::GetMessage(&msg, HWND(), 0, 0) > 0) {
    ui::TranslateMessage(&msg);
    ui::DispatchMessage(&msg);
  }

  g_hTimerWndValue.store(0);
  if (hwnd && ui::IsWindow(hwnd)) ui::DestroyWindow(hwnd);
  if (registered) ui::UnregisterClass(kTimerWindowClass);
  plat::SetCurrentThreadTag(0);
  TraceStartupCall("TimerThreadProc: end");
  SignalThreadExit(kThreadTimer);
  return 0;
}

DWORD HwEventThreadProc() {
  plat::SetCurrentThreadTag(kHwEventThreadTag);
  g_previousKeyCounter = 0;
  const std::shared_ptr<plat::Event> timerEvent = g_timerEvent;
  const std::shared_ptr<plat::Event> keyEvent = g_keyEvent;
  while (GetThreadRunFlag(kThreadHwEvent)) {
    if (!timerEvent || !keyEvent) {
      plat::Sleep(1000);
      continue;
    }
    // The time-out only lets the thread see its run flag.
    const DWORD r = plat::WaitForAny({timerEvent, keyEvent}, 1000);
    if (r == WAIT_OBJECT_0) {
      ReadTimerWord();
    } else if (r == WAIT_OBJECT_0 + 1) {
      // Words left over after a long burst are read at the next turn.
      if (!DrainKeyWords()) keyEvent->Set();
    }
  }
  plat::SetCurrentThreadTag(0);
  g_hwEventDevice.reset();
  TraceStartupCall("HwEventThreadProc: end");
  SignalThreadExit(kThreadHwEvent);
  return 0;
}

}  // namespace

LRESULT TimerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      ui::PostQuitMessage(0);
      return 0;
    case WM_TIMER: {
      const UINT_PTR id = wParam;
      switch (id & 0xFF) {
        case 0:
          break;
        case 1:
          ui::KillTimer(hwnd, id);
          g_PanelTimerFlag = 1;
          OnKnobHoldTimer();
          break;
        case 2:
          ui::KillTimer(hwnd, id);
          PostSystemAction(kTimer2Action);
          break;
        case 3:
          // A message slot's display time ran out: the view expires it on the GUI thread.
          ui::KillTimer(hwnd, id);
          ui::PostMessage(GetSystemActionWindow(), WM_USER + 12, (id >> 8) & 0xFF, 0);
          break;
        case 4:
          InvalidateTimeStampCache();
          break;
        default:
          OnMinuteTimer();
          break;
      }
      break;
    }
    case WM_SHOW_OPERATION_BOX:
      g_OperationBoxX = static_cast<int32_t>(wParam) == -1 ? 450 : static_cast<int32_t>(wParam);
      g_OperationBoxY = static_cast<int32_t>(lParam) == -1 ? 300 : static_cast<int32_t>(lParam);
      ShowCancelBoxHere(g_OperationBoxX, g_OperationBoxY);
      break;
    case WM_CLOSE_OPERATION_BOX:
      HideCancelBoxHere(HWND(static_cast<uint32_t>(lParam)));
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

void OnMinuteTimer() {
  if (g_minuteAligning.load()) {
    sTimeStamp now{};
    GetTimeStamp(now);
    const int previous = g_previousMinuteStamp.minutes;
    const bool advanced = now.minutes == previous + 1 || (now.minutes == 0 && previous == 59);
    if (advanced && previous != 0) {
      HWND hwnd = GetTimerWindow();
      ui::KillTimer(hwnd, kMinuteTimerId);
      ui::SetTimer(hwnd, kMinuteTimerId, kMinutePeriodMs, nullptr);
      g_minuteAligning = 0;
    }
    g_previousMinuteStamp = now;
  }
  PostSystemAction(kMinuteTickAction);
}


void InitSystemThreads() {
  LONGLONG frequency = 0;
  plat::QueryPerformanceFrequency(&frequency);
  g_PerfFrequency = frequency;
  g_previousKeyCounter = 0;
  InitThreadControl();
  if (!g_StartupEvent) g_StartupEvent = plat::Event::Create(true, false);
  g_StartupEvent->Reset();
}



bool StartTimerThread() {
  TraceStartupCall("StartTimerThread");
  return StartSystemThread(kThreadTimer, TimerThreadProc, "TimerThread",
                     THREAD_PRIORITY_TIME_CRITICAL);
}

bool StartHwEventThread() {
  return StartSystemThread(kThreadHwEvent, HwEventThreadProc, "HwEventThread",
                     THREAD_PRIORITY_ABOVE_NORMAL);
}

bool StartAnalyzerThread() {
  TraceStartupCall("StartAnalyzerThread");
  if (!g_pAnalyzer) return false;
  cAnalyzer* analyzer = g_pAnalyzer;
  return StartSystemThread(
      kThreadAnalyzer, [analyzer] { return analyzer->ThreadProc(); }, "AnalyzerThread",
      THREAD_PRIORITY_NORMAL);
}

bool StartAcquisitionThread() {
  TraceStartupCall("StartAcquisitionThread");
  g_AcqThreadStarting.store(1);
  const bool started = StartSystemThread(kThreadAcquisition, AcqThreadProc, "AcquisitionThread",
                                         THREAD_PRIORITY_BELOW_NORMAL);
  if (!started) g_AcqThreadStarting.store(0);
  return started;
}

void StartAlwaysOnTop() {
  TraceStartupCall("StartAlwaysOnTop");
  // The keeper starts its thread when it is made.
  if (!g_pAlwaysOnTop) g_pAlwaysOnTop = new cAlwaysOnTop;
}

int32_t OpenScopeDevice() {
  g_hScopeDevice = plat::device::Open(kScopeDeviceName);
  if (!g_hScopeDevice) return 0;
  auto fail = [](int32_t code) {
    g_DeviceErrorCode = code;
    CloseScopeDevice();
    return 0;
  };
  // The addresses of the seven board-slot mappings; the second is the board window.
  if (!Request(IOCTL_SCOPE_GET_SLOT_ADDRESSES, nullptr, 0, g_ScopeAddressTable,
               sizeof g_ScopeAddressTable))
    return fail(2);
  g_pBoardWindow = static_cast<uint8_t*>(plat::device::Resolve(g_ScopeAddressTable[1], 1));
  if (!g_pBoardWindow) return fail(2);
  for (int32_t slot : kStandInSlots)
    g_pSlotWindows[slot] =
        static_cast<uint8_t*>(plat::device::Resolve(g_ScopeAddressTable[slot], 1));
  uint32_t page = 0;
  if (!Request(IOCTL_SCOPE_GET_DISPLAY_PAGE, nullptr, 0, &page, 4)) return fail(3);
  g_pSharedPage = static_cast<uint8_t*>(plat::device::Resolve(page, kSharedPageStandIn));
  if (!g_pSharedPage) return fail(3);

  g_timerEvent = plat::Event::Create(false, false);
  g_keyEvent = plat::Event::Create(false, false);
  g_hwEventDevice = g_hScopeDevice;
  StartHwEventThread();
  const uint32_t handles[2] = {plat::device::EventHandleValue(g_timerEvent),
                               plat::device::EventHandleValue(g_keyEvent)};
  if (!Request(IOCTL_ACQ_SET_EVENTS, handles, sizeof handles, nullptr, 0)) return fail(3);
  if (!Request(IOCTL_DISPLAY_SET_EVENTS, handles, sizeof handles, nullptr, 0)) return fail(3);
  plat::device::Control(g_hScopeDevice, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, nullptr);

  // The display board's 500 ns tick counter must be running.
  for (int i = 0; i < 10; ++i) {
    BoardClockNeighbours().LeaveAlone(kTickCounterWaitMs);
    uint32_t ticks = 0;
    if (!Request(IOCTL_DISPLAY_READ_TICKS, nullptr, 0, &ticks, 4)) return fail(1);
    if (ticks > 5) {
      g_HwStartSeconds = ticks * 5e-7;
      // The software timers run on the acquisition board's counter.
      InstallBoardTimer(static_cast<uint8_t*>(
          plat::device::Resolve(g_ScopeAddressTable[0], cHSTimerIF::kRegStatus + 4)));
      return 1;
    }
  }
  return fail(4);
}

void StopSystemThreads() {
  TraceStartupCall("StopSystemThreads");
  // 1. Hold the acquisition loop and the analysis.
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
  // 2. The acquisition thread: it wakes from its idle wait, sees its run flag and ends.
  g_AcqEnabled = 0;
  SetThreadRunFlag(kThreadAcquisition, 0);
  if (g_AcqResumeEvent) g_AcqResumeEvent->Set();
  WaitThreadExit(kThreadAcquisition);
  // 3. The software timers of the acquisition and hardware layers (every timer of the table).
  g_ScopeTimerTable.StopSet(sSignalSet(cScopeTimerTable::kTimerCount, 0,
                                       cScopeTimerTable::kTimerCount - 1));
  // 4. The hardware-event thread: woken at once to see its run flag (its wait's time-out would
  // see it within a second).
  SetThreadRunFlag(kThreadHwEvent, 0);
  if (g_keyEvent) g_keyEvent->Set();
  WaitThreadExit(kThreadHwEvent);
  // 5. The timer thread ends its message loop on WM_DESTROY.
  SetThreadRunFlag(kThreadTimer, 0);
  if (HWND timer = GetTimerWindow()) {
    ui::PostMessage(timer, WM_DESTROY, 0, 0);
  } else if (uint64_t id = SystemThreadId(kThreadTimer)) {
    // Without its window the thread still waits in its loop: wake it to see the run flag.
    ui::PostThreadMessage(id, WM_NULL, 0, 0);
  }
  WaitThreadExit(kThreadTimer);
  g_timerEvent.reset();
  g_keyEvent.reset();
  // 6. The always-on-top keeper.
  if (g_pAlwaysOnTop) {
    TraceStartupCall("cAlwaysOnTop: stop");
    g_pAlwaysOnTop->Stop();
    delete g_pAlwaysOnTop;
    g_pAlwaysOnTop = nullptr;
  }
  // 7. The analyzer: its thread ends and signals its exit. A thread that did not end still uses
  // the analyzer: it stays (the shutdown then frees nothing such a thread may use).
  if (g_pAnalyzer) {
    ui::SetCaptureSettle(nullptr);
    if (g_pAnalyzer->Stop()) {
      delete g_pAnalyzer;
      g_pAnalyzer = nullptr;
    }
  }
}



void FreeDeviceStandIns() {
  if (g_boardWindowStandIn && g_pBoardWindow == g_boardWindowStandIn.get()) g_pBoardWindow = nullptr;
  if (g_sharedPageStandIn && g_pSharedPage == g_sharedPageStandIn.get()) g_pSharedPage = nullptr;
  g_boardWindowStandIn.reset();
  g_sharedPageStandIn.reset();
  for (int32_t slot : kStandInSlots) {
    if (g_slotWindowStandIns[slot] && g_pSlotWindows[slot] == g_slotWindowStandIns[slot].get())
      g_pSlotWindows[slot] = nullptr;
    g_slotWindowStandIns[slot].reset();
  }
}
