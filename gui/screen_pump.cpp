#include "gui/screen_pump.h"

#include <atomic>
#include <cstdint>

#include "core/system_action.h"
#include "core/time_stamp.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// Bounds each kind's round, so that a thread that keeps posting cannot hold the run.
constexpr size_t kMaxPerKind = 1000;
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kNoMinute = -1;

// The minute of the day the pump last showed on the menu bar's clock.
std::atomic<int32_t> g_shownMinute{kNoMinute};

// The clock's minute tick waits in the queue behind whatever came before it: the clock is set
// here instead, when the minute has turned.
size_t RefreshClock() {
  sTimeStamp now{};
  GetTimeStamp(now);
  const int32_t minute = now.hours * kMinutesPerHour + now.minutes;
  if (g_shownMinute.exchange(minute) == minute) return 0;
  CMainFrame* frame = g_pMainFrame;
  if (!frame) return 0;
  frame->UpdateClockItem();
  return 1;
}

// The paints due on the thread's windows; PM_QS_PAINT looks at nothing else (not even messages
// other threads send).
size_t RunPaints() {
  size_t n = 0;
  MSG msg;
  while (n < kMaxPerKind &&
         ui::PeekMessage(&msg, HWND(), WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT)) {
    ui::DispatchMessage(&msg);
    ++n;
  }
  return n;
}

// The view's expired message slots. A quit request passes every filter of posted messages: it
// is put back, and the round ends.
size_t RunExpiries(HWND view) {
  size_t n = 0;
  MSG msg;
  while (n < kMaxPerKind && ui::PeekMessage(&msg, view, WM_MESSAGE_EXPIRED, WM_MESSAGE_EXPIRED,
                                            PM_REMOVE | PM_QS_POSTMESSAGE)) {
    if (msg.message == WM_QUIT) {
      ui::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ui::DispatchMessage(&msg);
    ++n;
  }
  return n;
}

}  // namespace

size_t PumpScreenMessages() {
  const HWND view = GetSystemActionWindow();
  if (!view || ui::GetWindowThreadId(view) != plat::CurrentThreadId()) return 0;
  size_t handled = RefreshClock();
  handled += RunExpiries(view);
  // Last: the clock and the message line have just drawn what the paints show.
  handled += RunPaints();
  return handled;
}
