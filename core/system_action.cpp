/*
 * Delivers numbered actions to one window as messages, either posted without waiting or sent with
 * the caller held until the answer arrives. The window handle and the count of sends are atomics,
 * as several threads use them.
 */
#include "core/system_action.h"

#include <atomic>

#include "platform/ui/message.h"
#include "platform/ui/winuser.h"

// Stops the build if the header's literal drifts from WM_USER.
static_assert(kSystemActionMessage == WM_USER + 1);

namespace {
std::atomic<uint32_t> g_view{0};
std::atomic<int32_t> g_sending{0};
}  // namespace

void SetSystemActionWindow(HWND view) { g_view.store(view.value); }

HWND GetSystemActionWindow() { return HWND{g_view.load()}; }

BOOL PostSystemAction(int32_t code) {
  const HWND view = GetSystemActionWindow();
  if (!view) return FALSE;
  return ui::PostMessage(view, kSystemActionMessage, static_cast<WPARAM>(code), 0);
}

int32_t SendSystemAction(int32_t code) {
  const HWND view = GetSystemActionWindow();
  if (!view) return 0;
  // A count, not a flag: sends from two threads overlap.
  g_sending.fetch_add(1);
  const LRESULT answer = ui::SendMessage(view, kSystemActionMessage, static_cast<WPARAM>(code), 0);
  g_sending.fetch_sub(1);
  return static_cast<int32_t>(answer);
}

bool IsSendingSystemAction() { return g_sending.load() != 0; }
