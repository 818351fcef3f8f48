#include "app/presenter_host.h"

#include <chrono>
#include <cstdlib>

#include "app/app_signals.h"
#include "app/system_threads.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/message.h"
#include "platform/ui/winuser.h"
#include "platform/ui/x11_presenter.h"
#include "sim/scope_device.h"

namespace {
// The desktop window shows a new frame this often (about 30 per second).
constexpr auto kFramePeriod = std::chrono::milliseconds(33);
}  // namespace

ui::input::InstrumentSink MakeInstrumentSink(std::weak_ptr<sim::ScopeDevice> board) {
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
    if (wantsDesktop && !why.empty()) choiceNote += " (" + why + ")";
    if (note) *note = choiceNote;
    return host;
  }
  if (note) note->clear();
  desktop->SetCloseHandler(MakeCloseHandler(std::move(options.mainWindow)));
  ui::input::SetInstrumentSink(MakeInstrumentSink(std::move(options.board)));
  ui::SetDrawnMessageBoxes(true);
  host->presenter_ = std::move(desktop);
  host->thread_ = std::make_unique<std::thread>([raw = host.get()] { raw->RunDesktop(); });
  return host;
}

void cPresenterHost::RunDesktop() {
  auto& desktop = static_cast<ui::X11Presenter&>(*presenter_);
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    hold.unlock();
    desktop.HandleEvents();
    desktop.PresentFrame();
    hold.lock();
    wake_.wait_for(hold, kFramePeriod, [this] { return stop_; });
  }
}

cPresenterHost::~cPresenterHost() {
  if (thread_) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_->join();
    ui::input::SetInstrumentSink(nullptr);
    ui::SetDrawnMessageBoxes(false);
  }
}
