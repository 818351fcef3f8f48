/*
 * Opens an X window when the setting and the display allow it, and otherwise settles for a
 * headless presenter that needs no thread. For a window, the close handler, the input sink and the
 * drawn message boxes are put in place first, and the thread is launched last. That thread then
 * loops over window events, the main frame's minimised state and the next frame. Shutdown passes
 * through stop_, guarded by mutex_, and the thread is joined before the sink and message boxes are
 * withdrawn.
 */
#include "app/presenter_host.h"

#include <chrono>
#include <cstdlib>

#include "app/app_signals.h"
#include "app/system_threads.h"
#include "platform/os/thread.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/iconify_follower.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"
#include "platform/ui/x11_presenter.h"
#include "sim/scope_device.h"

namespace {
// The desktop window shows a new frame this often (about 30 per second).
constexpr auto kFramePeriod = std::chrono::milliseconds(33);
}  // namespace

ui::input::InstrumentSink MakeInstrumentSink(std::weak_ptr<sim::ScopeDevice> board) {
  // Decided once, when the sink is made: if the board goes away later, its words are dropped
  // rather than turned over to the view.
  const bool simulated = !board.expired();
  return [board = std::move(board), simulated](uint32_t word) {
    if (simulated) {
      if (const std::shared_ptr<sim::ScopeDevice> device = board.lock()) device->InjectKey(word);
      return;
    }
    DispatchKeyWord(word);
  };
}

std::function<void()> MakeCloseHandler(std::function<HWND()> mainWindow) {
  return [mainWindow = std::move(mainWindow)] {
    const HWND frame = mainWindow ? mainWindow() : HWND();
    if (frame == HWND()) return;
    // Posting only queues the message, so the caller does not wait for the frame to handle it.
    ui::PostMessage(frame, WM_CLOSE, 0, 0);
    PrepareForClose();
  };
}

std::unique_ptr<cPresenterHost> cPresenterHost::Start(sOptions options, std::string* note) {
  std::unique_ptr<cPresenterHost> host(new cPresenterHost());
  std::string why;
  std::unique_ptr<ui::X11Presenter> desktop;
  const bool wantsDesktop =
      options.setting == "auto" || options.setting == "x11" || options.setting.empty();
  if (wantsDesktop) {
    const char* display = options.display ? options.display : std::getenv("DISPLAY");
    if (display && *display) {
      desktop = ui::X11Presenter::Open(display, &why);
    } else {
      why = "DISPLAY is not set";
    }
  }
  std::string choiceNote;
  host->kind_ = ui::ChoosePresenter(options.setting, desktop != nullptr, &choiceNote);
  if (host->kind_ == ui::PresenterKind::kHeadless) {
    desktop.reset();
    host->presenter_ = std::make_unique<ui::HeadlessPresenter>();
    if (choiceNote.empty() && wantsDesktop) {
      choiceNote = "no X display is reachable: running headless";
    }
    // With "auto", no DISPLAY and no note from the choice, the result reads "no X display is
    // reachable: running headless (DISPLAY is not set)".
    if (wantsDesktop && !why.empty()) choiceNote += " (" + why + ")";
    if (note) *note = choiceNote;
    return host;
  }
  if (note) note->clear();
  // Copied, because options.mainWindow is still called below and then moved into the close
  // handler.
  host->mainWindow_ = options.mainWindow;
  if (const HWND frame = options.mainWindow ? options.mainWindow() : HWND(); frame != HWND())
    host->frameWasZoomed_ = ui::IsZoomed(frame) != FALSE;
  desktop->SetCloseHandler(MakeCloseHandler(std::move(options.mainWindow)));
  ui::input::SetInstrumentSink(MakeInstrumentSink(std::move(options.board)));
  ui::SetDrawnMessageBoxes(true);
  host->presenter_ = std::move(desktop);
  // Started last, since the loop reads presenter_ and mainWindow_ without a lock. The raw pointer
  // stays valid because the destructor joins the thread.
  host->thread_ = std::make_unique<std::thread>([raw = host.get()] { raw->RunDesktop(); });
  return host;
}

void cPresenterHost::FollowMinimise(ui::X11Presenter& desktop, ui::IconifyFollower& follower) {
  const HWND frame = mainWindow_ ? mainWindow_() : HWND();
  const bool minimised = frame != HWND() && ui::IsIconic(frame);
  // Minimising forgets a maximised placement: the frame comes back as it was before.
  if (frame != HWND() && !minimised) frameWasZoomed_ = ui::IsZoomed(frame) != FALSE;
  const uint64_t nowMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
  switch (follower.Step(minimised, desktop.IsMapped(), nowMs)) {
    case ui::IconifyFollower::Action::kIconify:
      desktop.Iconify();
      break;
    case ui::IconifyFollower::Action::kRestoreFrame:
      // A frame maximised before it was minimised still has the flag set, as the update above
      // skips minimised frames, so it returns maximised.
      ui::PostMessage(frame, WM_SYSCOMMAND, frameWasZoomed_ ? SC_MAXIMIZE : SC_RESTORE, 0);
      break;
    case ui::IconifyFollower::Action::kMapWindow:
      desktop.Map();
      break;
    case ui::IconifyFollower::Action::kNone:
      break;
  }
}

void cPresenterHost::RunDesktop() {
  plat::SetCurrentThreadName("DesktopWindow");
  auto& desktop = static_cast<ui::X11Presenter&>(*presenter_);
  ui::IconifyFollower follower;
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    // Events and drawing run unlocked, so the destructor can set stop_ meanwhile.
    hold.unlock();
    desktop.HandleEvents();
    FollowMinimise(desktop, follower);
    // An iconified window shows nothing; one the desktop is asked to iconify keeps its picture.
    if (desktop.IsMapped() && !follower.HoldsPicture()) desktop.PresentFrame();
    hold.lock();
    // The predicate is tested before sleeping, so a stop set during the work is not missed. The
    // wait follows the work: 10 ms of drawing makes about 43 ms between frames.
    wake_.wait_for(hold, kFramePeriod, [this] { return stop_; });
  }
}

cPresenterHost::~cPresenterHost() {
  if (thread_) {
    {
      // The lock must be released before the join, because the loop takes it again to see stop_.
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_->join();
    ui::input::SetInstrumentSink(nullptr);
    ui::SetDrawnMessageBoxes(false);
  }
}
