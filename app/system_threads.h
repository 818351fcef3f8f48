// The system threads beside the GUI thread: the timer thread (which owns the scope device and the
// hidden "Timer server" window), the hardware-event thread, the analyzer and acquisition threads
// and the always-on-top keeper; the thread-control table through which they are told to end;
// and the shutdown that stops them in order.
//
// The timer thread opens the scope device, hands the timer and key events to the driver and starts
// the hardware-event thread, which carries the board's timer words to the software timer table
// and its front-panel words to the view. When the device cannot be opened or brought up, the
// program runs as without hardware on heap blocks that stand in for the board window and the
// shared page.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/thread_control.h"
#include "drivers/scope_device.h"
#include "gui/cancel_dialogs.h"
#include "platform/device/device.h"
#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"
#include "settings/panel_repeat.h"

namespace plat {
class Event;
}

// The timer thread's hidden window.
constexpr const char* kTimerWindowClass = "Timer Manager";
constexpr const char* kTimerWindowName = "Timer server";
// Its window timers; the handler is chosen by the low byte of the id (6 and above: the minute
// tick). Timer 1 (kPanelTimerId, settings/panel_repeat.h) and 2 are armed by the view's front-panel
// code; (slot << 8) | 3 is the display timer of a message slot.
constexpr UINT_PTR kViewTimerId = 2;
constexpr UINT_PTR kTimeStampTimerId = 4;  // 100 ms: the time-stamp cache
constexpr UINT_PTR kMinuteTimerId = 5;
// Actions posted to the view.
constexpr int32_t kTimer2Action = 420;
constexpr int32_t kMinuteTickAction = 425;
// Messages the timer window takes from other threads: show the "Operation In Progress ..." box
// (dialog 269) at the screen position (wParam, lParam), -1 meaning 450 and 300; close it.
constexpr UINT WM_SHOW_OPERATION_BOX = WM_SHOW_CANCEL_BOX;
constexpr UINT WM_CLOSE_OPERATION_BOX = WM_HIDE_CANCEL_BOX;
constexpr int32_t kOperationBoxDialog = kCancelDialogId;

// Start-up of the thread control: the run flags and exit events of every entry, the startup
// event made (once) and reset, the performance-counter frequency read, no front-panel word seen
// yet.
void InitSystemThreads();

// Starts the timer thread. False when no thread could be made.
bool StartTimerThread();
// Starts the hardware-event thread (the timer thread does this while it opens the device).
bool StartHwEventThread();
// Start the analyzer thread (the analyzer must exist) and the acquisition thread.
bool StartAnalyzerThread();
bool StartAcquisitionThread();
// Starts the always-on-top keeper.
void StartAlwaysOnTop();
// Opens "\\.\Scope0" and brings it up: 1 when the device is open and runs, else 0 with the
// device error code set.
int32_t OpenScopeDevice();
// Closes the scope device and forgets its windows, its shared page and its slot addresses (they
// are unmapped with it), so that nothing takes it for a working board: a failed bring-up, and the
// end of the program.
void CloseScopeDevice();
// The shutdown of the system threads, in order: acquisition, software timers, hardware-event
// thread, timer thread, always-on-top keeper, analyzer. Each wait is bounded; a thread that did
// not end is left behind (SystemThreadsLeftRunning), and an analyzer whose thread did not end is
// kept.
void StopSystemThreads();


// One front-panel word: to the family's handler, else to the view (WM_USER, the word in wParam,
// the microseconds since the previous word in lParam) once forwarding is on.
void DispatchKeyWord(uint32_t word);

// The timer window's procedure, and the handler of its minute tick (posts action 425 to the view;
// every 500 ms until the minute has changed once, then every 60 s).
LRESULT TimerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void OnMinuteTimer();

// Frees the heap blocks that stand in for the board window and the driver's shared page when
// there is no hardware (a device's own memory is left alone).
void FreeDeviceStandIns();

// Signalled by the timer thread once the device is open (or its stand-ins exist) and its window
// runs; the start-up waits for it.
extern std::shared_ptr<plat::Event> g_StartupEvent;
// Where the "Operation In Progress ..." box is shown.
extern std::atomic<int32_t> g_OperationBoxX;
extern std::atomic<int32_t> g_OperationBoxY;
// The performance-counter frequency (ticks per second).
extern int64_t g_PerfFrequency;
// Front-panel words are forwarded to the view once the start-up enables it.
extern std::atomic<int32_t> g_PanelForwarding;
