/*
 * Runs a message loop on a thread of its own and destroys that thread's windows when the loop
 * ends. Start blocks until Main has made the thread's queue; Main then goes through InitInstance,
 * Run and ExitInstance. Stop ends this path from outside: it posts WM_QUIT, which makes Run
 * return, and joins the thread.
 */
#include "platform/ui/ui_thread.h"

#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/wm_state.h"

namespace ui {

UiThread::UiThread(std::string name, int priority) : name_(std::move(name)), priority_(priority) {}

UiThread::~UiThread() { Stop(); }

bool UiThread::Start() {
  if (thread_) return false;
  started_ = plat::Event::Create(true, false);
  plat::ThreadOptions options;
  options.name = name_;
  options.priority = priority_;
  thread_ = plat::Thread::Create([this] { return Main(); }, options);
  if (!thread_) return false;
  plat::WaitFor(started_, INFINITE);
  return true;
}

DWORD UiThread::Main() {
  detail::EnsureCurrentQueue();
  started_->Set();
  const int runResult = InitInstance() ? Run() : 0;
  const int code = ExitInstance(runResult);
  // The thread's windows end with it, with their WM_DESTROY and WM_NCDESTROY handled here while
  // the thread can still handle them. Top-level windows first: their children go with them.
  for (int round = 0; round < 16; ++round) {
    // The list is taken afresh in each round because handlers run by DestroyWindow may create more
    // windows; the limit of 16 rounds keeps such handlers from holding the thread forever.
    const std::vector<HWND> left = inspect::WindowsOfThread(detail::Self());
    if (left.empty()) break;
    for (HWND h : left)
      if (IsWindow(h) && !(GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) DestroyWindow(h);
    for (HWND h : left)
      if (IsWindow(h)) DestroyWindow(h);
  }
  SetMainWindow(nullptr);
  return static_cast<DWORD>(code);
}

int UiThread::Run() {
  MSG msg;
  bool idle = true;
  long idleCount = 0;
  for (;;) {
    // OnIdle gets 0, 1, 2 and so on until it answers false or a message arrives. After a false
    // answer GetMessage below blocks, and the next message starts the count at 0 again.
    while (idle && !PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    do {
      if (!GetMessage(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
      if (!PreTranslateMessage(msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      idle = true;
      idleCount = 0;
    } while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}

bool UiThread::PostQuit(int exitCode) {
  if (!thread_) return false;
  return PostThreadMessage(thread_->Id(), WM_QUIT, static_cast<WPARAM>(exitCode), 0) != FALSE;
}

void UiThread::Stop() {
  if (!thread_ || thread_->HasEnded()) {
    // A thread that has ended by itself is still joined, but gets no WM_QUIT.
    if (thread_) Join();
    return;
  }
  PostQuit(0);
  Join();
}

bool UiThread::Join() {
  if (!thread_) return true;
  return thread_->Join();
}

bool UiThread::IsRunning() const { return thread_ && !thread_->HasEnded(); }

uint64_t UiThread::ThreadId() const { return thread_ ? thread_->Id() : 0; }

plat::Handle UiThread::Handle() const { return thread_; }

DWORD UiThread::ExitCode() const { return thread_ ? thread_->ExitCode() : STILL_ACTIVE; }

HWND UiThread::MainWindow() const { return HWND{mainWindow_.load()}; }

void UiThread::SetMainWindow(HWND hwnd) { mainWindow_.store(hwnd.value); }

}  // namespace ui
