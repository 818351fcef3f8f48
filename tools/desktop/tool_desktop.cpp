/*
 * Shows the tools' drawn user interface in an X11 window when a display is available, and
 * otherwise runs without one. Start opens the window and hands it to a thread that alternates
 * between handling events and presenting frames; the destructor stops and joins that thread. The
 * free functions below give tools a message box and a message loop.
 */
#include "tools/desktop/tool_desktop.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/ui/dialog.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_presenter.h"

namespace tooldesk {
namespace {
// The desktop window shows a new frame this often.
constexpr auto kFramePeriod = std::chrono::milliseconds(33);
}  // namespace

struct cDesktop::sImpl {
  std::unique_ptr<ui::X11Presenter> window;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

std::unique_ptr<cDesktop> cDesktop::Start(std::function<void()> onClose) {
  std::unique_ptr<cDesktop> desktop(new cDesktop());
  desktop->impl_ = std::make_unique<sImpl>();
  const std::string setting = ui::PresenterSetting();
  const char* display = std::getenv("DISPLAY");
  std::string why;
  std::unique_ptr<ui::X11Presenter> window;
  // An unset or empty DISPLAY, or the "headless" setting, leaves the pointer null, and
  // ChoosePresenter is told so.
  if (setting != "headless" && display && *display) window = ui::X11Presenter::Open(display, &why);
  // The caller still gets an object, without window or thread; Shown tells the two cases apart.
  if (ui::ChoosePresenter(setting, window != nullptr, nullptr) != ui::PresenterKind::kX11) return desktop;
  window->SetCloseHandler(std::move(onClose));
  ui::SetDrawnMessageBoxes(true);
  // The thread captures the heap address, which stays the same when the owning pointer is moved
  // and lives until the destructor has joined.
  sImpl* impl = desktop->impl_.get();
  impl->window = std::move(window);
  impl->thread = std::thread([impl] {
    std::unique_lock<std::mutex> hold(impl->mutex);
    while (!impl->stop) {
      // The lock is released while events and drawing run, so the destructor can set `stop`
      // without waiting for a frame.
      hold.unlock();
      impl->window->HandleEvents();
      impl->window->PresentFrame();
      hold.lock();
      impl->wake.wait_for(hold, kFramePeriod, [impl] { return impl->stop; });
    }
  });
  return desktop;
}

cDesktop::~cDesktop() {
  // No thread was started without a window, so there is nothing to undo. Otherwise the destructor
  // must run on a different thread, as a thread cannot join itself.
  if (!impl_->thread.joinable()) return;
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
    // and its wait.
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
  ui::SetDrawnMessageBoxes(false);
}

bool cDesktop::Shown() const { return impl_->window != nullptr; }

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  std::printf("%s\n%s\n", caption.c_str(), text.c_str());
  // Flushed before the box opens, so the text is already out while the box waits for an answer.
  std::fflush(stdout);
  return ui::MessageBox(owner, text.c_str(), caption.c_str(), type);
}

int RunMessageLoop(HWND dialog) {
  MSG msg;
  while (ui::GetMessage(&msg, HWND(), 0, 0)) {
    // The dialog may be destroyed while the loop still runs, so it is checked each time. Messages
    // it consumes, such as Tab moves, must not be dispatched again.
    if (ui::IsWindow(dialog) && ui::IsDialogMessage(dialog, &msg)) continue;
    ui::TranslateMessage(&msg);
    ui::DispatchMessage(&msg);
  }
  // GetMessage returns zero on WM_QUIT, whose wParam carries the exit code.
  return static_cast<int>(msg.wParam);
}

}  // namespace tooldesk
