// A GUI thread for programs that run the remote interface without the application: a window,
// registered as the view, that runs the remote units handed to it, pumped until the object goes.
#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "core/system_action.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"

namespace remote_test {

constexpr UINT kQuitMessage = WM_USER + 99;
// Keeps the GUI thread busy: lParam a sHold, whose `held` it sets before it waits for `release`;
// while it waits it sets `unitWaiting` once a remote unit is posted to it.
constexpr UINT kHoldMessage = WM_USER + 98;
struct sHold {
  std::shared_ptr<plat::Event> held = plat::Event::Create(true, false);
  std::shared_ptr<plat::Event> release = plat::Event::Create(true, false);
  std::shared_ptr<plat::Event> unitWaiting = plat::Event::Create(true, false);
};
// Keeps the GUI thread busy for wParam microseconds, as a long piece of work of the view would.
constexpr UINT kBusyMessage = WM_USER + 97;
// A held GUI thread: `release` lets it go on, `unitWaiting` is set once a remote unit waits for it.
struct sHeld {
  std::shared_ptr<plat::Event> release, unitWaiting;
};

// The GUI thread: a window that takes the remote commands, registered as the view.
class GuiThread {
 public:
  GuiThread() {
    auto ready = plat::Event::Create(true, false);
    thread_ = std::thread([this, ready] {
      WNDCLASS wc;
      wc.lpszClassName = "RemoteTestView";
      wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kRemoteUnitMessage) return RunRemoteUnit(w, l);
        if (msg == kBusyMessage) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(w);
          while (std::chrono::steady_clock::now() < until) {
          }
          return 0;
        }
        if (msg == kHoldMessage) {
          std::unique_ptr<sHold> hold(reinterpret_cast<sHold*>(l));
          const auto lookForUnit = [&hold] {
            MSG unit;
            if (ui::PeekMessage(&unit, HWND(), kRemoteUnitMessage, kRemoteUnitMessage, PM_NOREMOVE))
              hold->unitWaiting->Set();
          };
          ui::GetQueueStatus(QS_POSTMESSAGE);  // only what is posted from now on is new
          hold->held->Set();
          // A unit posted before the hold began waits behind it too.
          lookForUnit();
          while (ui::MsgWaitForMultipleObjects({hold->release}, FALSE, INFINITE,
                                               QS_POSTMESSAGE) != WAIT_OBJECT_0)
            lookForUnit();
          return 0;
        }
        if (msg == kQuitMessage) {
          ui::DestroyWindow(hwnd);
          ui::PostQuitMessage(0);
          return 0;
        }
        return ui::DefWindowProc(hwnd, msg, w, l);
      };
      ui::RegisterClass(wc);
      hwnd_ = ui::CreateWindowEx(0, "RemoteTestView", "", 0, 0, 0, 10, 10, HWND(), nullptr,
                                 nullptr, nullptr);
      id_ = std::this_thread::get_id();
      SetSystemActionWindow(hwnd_);
      ready->Set();
      MSG msg;
      while (ui::GetMessage(&msg, HWND(), 0, 0) > 0) ui::DispatchMessage(&msg);
    });
    plat::WaitFor(ready, INFINITE);
  }
  ~GuiThread() {
    SetSystemActionWindow(HWND());
    ui::PostMessage(hwnd_, kQuitMessage, 0, 0);
    thread_.join();
  }
  std::thread::id id() const { return id_; }
  // Keeps the GUI thread from running anything (remote commands included) until the returned
  // event is set; returns once the thread is held.
  std::shared_ptr<plat::Event> Hold() { return HoldWatching().release; }
  // As Hold, and tells when a remote unit waits behind the hold.
  sHeld HoldWatching() {
    auto* hold = new sHold;
    sHeld out{hold->release, hold->unitWaiting};
    std::shared_ptr<plat::Event> held = hold->held;
    ui::PostMessage(hwnd_, kHoldMessage, 0, reinterpret_cast<LPARAM>(hold));
    plat::WaitFor(held, INFINITE);
    return out;
  }

 private:
  std::thread thread_;
  HWND hwnd_{};
  std::thread::id id_;
};

}  // namespace remote_test
