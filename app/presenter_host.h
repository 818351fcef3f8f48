// The screen's presenter for the running program. platform.conf's "ui.presenter" chooses it
// (auto: the desktop window when an X display is reachable, else headless); the desktop window's
// frames and events run on a thread of their own. Front-panel words from the window go to the
// simulated board's key queue when one is there, else to the view; closing the window asks the
// main frame to close.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/input.h"
#include "platform/ui/presenter.h"
#include "platform/ui/windef.h"

namespace sim {
class ScopeDevice;
}
namespace ui {
class IconifyFollower;
class X11Presenter;
}  // namespace ui

// Front-panel words: onto the simulated board's key queue while the board lives, else to the view
// the way the board's own words reach it.
ui::input::InstrumentSink MakeInstrumentSink(std::weak_ptr<sim::ScopeDevice> board);

// Posts WM_CLOSE to the window `mainWindow` names when it is called (nothing while there is none).
std::function<void()> MakeCloseHandler(std::function<HWND()> mainWindow);

class cPresenterHost {
 public:
  struct sOptions {
    std::string setting = "auto";   // auto | headless | x11
    const char* display = nullptr;  // null: $DISPLAY
    std::weak_ptr<sim::ScopeDevice> board;
    std::function<HWND()> mainWindow;
  };

  // Chooses and starts the presenter. When the choice falls back to headless for a reason (no
  // display, an unknown setting) `note` says why, for the program to print.
  static std::unique_ptr<cPresenterHost> Start(sOptions options, std::string* note);
  // Stops the desktop window's thread and takes the input sink and drawn message boxes away.
  ~cPresenterHost();
  cPresenterHost(const cPresenterHost&) = delete;
  cPresenterHost& operator=(const cPresenterHost&) = delete;

  ui::PresenterKind Kind() const { return kind_; }

 private:
  cPresenterHost() = default;
  void RunDesktop();
  // The desktop window follows the main frame's minimise as the desktop allows.
  void FollowMinimise(ui::X11Presenter& desktop, ui::IconifyFollower& follower);

  ui::PresenterKind kind_ = ui::PresenterKind::kHeadless;
  std::unique_ptr<ui::Presenter> presenter_;
  std::function<HWND()> mainWindow_;
  bool frameWasZoomed_ = false;  // the main frame was maximised when last seen not minimised
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::unique_ptr<std::thread> thread_;
};
