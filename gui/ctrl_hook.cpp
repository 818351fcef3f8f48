/*
 * Lets an object see a window's messages before the window's own procedure does. Hook swaps in the
 * shared static Proc, which finds the object through a map keyed by window handle and offers it
 * the message. What the handler declines goes on to the saved procedure, and Release puts that one
 * back.
 */
#include "gui/ctrl_hook.h"

#include <mutex>
#include <unordered_map>

#include "platform/ui/window.h"

namespace {

// Guards the map only and is not recursive. HookOf gives it up before returning, so Hook can call
// Release on the other holder.
std::mutex g_mutex;
std::unordered_map<uint32_t, cCtrlHook*> g_hooks;

cCtrlHook* HookOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_hooks.find(hwnd.value);
  return it == g_hooks.end() ? nullptr : it->second;
}

}  // namespace

bool cCtrlHook::Hook(HWND window, Handler handler) {
  // Runs before the window is checked, so a failed call leaves this object holding nothing.
  Release();
  if (!window || !ui::IsWindow(window)) return false;
  // One hold per window: a control taking a window another holds takes it over, so the
  // window's own procedure stays the one its messages end in.
  if (cCtrlHook* other = HookOf(window)) other->Release();
  window_ = window;
  handler_ = std::move(handler);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Entered before the procedure is swapped, so Proc finds the hook from the first message on.
    g_hooks[window.value] = this;
  }
  previous_ = ui::SubclassWindow(window, &cCtrlHook::Proc);
  return true;
}

void cCtrlHook::Release() {
  if (!window_) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hooks.erase(window_.value);
  }
  // The old procedure is restored only if Proc is still the current one, which keeps a procedure
  // installed later in place.
  if (ui::IsWindow(window_) &&
      ui::GetWindowLongPtr(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&cCtrlHook::Proc))
    ui::SubclassWindow(window_, previous_);
  window_ = HWND();
  previous_ = nullptr;
}

LRESULT cCtrlHook::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  return previous_ ? ui::CallWindowProc(previous_, window_, msg, wParam, lParam)
                   : ui::DefWindowProc(window_, msg, wParam, lParam);
}

LRESULT cCtrlHook::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  cCtrlHook* hook = HookOf(hwnd);
  if (!hook) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Saved first because Release clears it. The handler is not offered this message.
    const WNDPROC previous = hook->previous_;
    hook->Release();
    return previous ? ui::CallWindowProc(previous, hwnd, msg, wParam, lParam)
                    : ui::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  LRESULT result = 0;
  if (hook->handler_ && hook->handler_(msg, wParam, lParam, &result)) return result;
  // The handler may have let go (its window's control went).
  if (HookOf(hwnd) != hook) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  return hook->Default(msg, wParam, lParam);
}
