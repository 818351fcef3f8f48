// A control's hold on its window: the window's procedure is replaced by one that offers every
// message to the control first and hands what the control leaves to the window's own procedure
// (its default handling). The hold ends when the window goes or the control lets go.
#pragma once
#include <functional>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class cCtrlHook {
 public:
  // Answers true when it took the message (the answer in *result).
  using Handler = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

  cCtrlHook() = default;
  ~cCtrlHook() { Release(); }
  cCtrlHook(const cCtrlHook&) = delete;
  cCtrlHook& operator=(const cCtrlHook&) = delete;

  // Takes hold of the window (a hold on another window is let go first; another control's hold
  // on this window ends). False for no window.
  bool Hook(HWND window, Handler handler);
  // Gives the window its own procedure back.
  void Release();
  bool IsHooked() const { return static_cast<bool>(window_); }
  HWND Window() const { return window_; }
  // The window's own handling of a message.
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_;
  WNDPROC previous_ = nullptr;
  Handler handler_;
};
