#include "app/app_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/options.h"
#include "platform/ui/message.h"
#include "remote/device_clear.h"
#include "remote/gui_execute.h"
#include "settings/acquisition_settings.h"

namespace {

// Written by the handler; read by the watcher. A 0 byte tells the watcher to end.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

std::mutex g_appSignalsLock;
std::thread g_watcher;
HWND g_target;
bool g_pending = false;
std::atomic<bool> g_requested{false};
// A close asked for from outside the GUI thread is under way.
std::atomic<bool> g_closing{false};

// A signal that came before the handlers below were installed (while the program's own
// initialisers ran): the close it asked for is delivered once they are.
volatile sig_atomic_t g_earlySignal = 0;

extern "C" void OnEarlySignal(int signo) { g_earlySignal = signo; }

// Runs before the program's other initialisers: from here on SIGINT and SIGTERM are kept for the
// orderly close instead of ending the process half set up.
__attribute__((constructor(101))) void CatchEarlySignals() {
  struct sigaction action = {};
  action.sa_handler = OnEarlySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : kSignals) ::sigaction(signo, &action, nullptr);
}

extern "C" void OnCloseSignal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  ssize_t ignored = ::write(g_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void Deliver() {
  // Called with g_appSignalsLock held.
  if (g_target) {
    ui::PostMessage(g_target, WM_CLOSE, 0, 0);
    g_pending = false;
  } else {
    g_pending = true;
  }
}

void Watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;
    g_requested = true;
    {
      std::lock_guard<std::mutex> hold(g_appSignalsLock);
      Deliver();
    }
    PrepareForClose();
  }
}

}  // namespace

bool InstallCloseOnSignal() {
  std::lock_guard<std::mutex> hold(g_appSignalsLock);
  if (g_pipe[0] >= 0) return true;
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  g_requested = false;
  g_closing = false;
  g_pending = false;
  g_target = HWND();
  g_watcher = std::thread(Watch);
  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
    // The early catcher is no handler to go back to: the signals' own action is.
    if (g_previous[i].sa_handler == OnEarlySignal) {
      g_previous[i] = {};
      g_previous[i].sa_handler = SIG_DFL;
    }
  }
  if (const int early = g_earlySignal) OnCloseSignal(early);
  return true;
}

void SetCloseOnSignalTarget(HWND hwnd) {
  std::lock_guard<std::mutex> hold(g_appSignalsLock);
  g_target = hwnd;
  if (g_pending) Deliver();
}

bool CloseRequestedBySignal() { return g_requested; }

void PrepareForClose() {
  g_closing = true;
  // The shutdown has begun: a pause under way gives up waiting for a stuck analysis.
  g_AppExiting = 1;
  RefuseRemoteUnits();
  // A long command the window's thread runs (a self test, a calibration, a service test) ends as
  // a device clear ends it, and so does a pass it is waiting in (a remote query's acquisition);
  // one begun later ends through RegisterEndedByClose.
  RunDeviceClearCallbacks();
  AbortAcquisitionPass();
}

void* RegisterEndedByClose(void (*callback)(void* context), void* context) {
  void* handle = RegisterDeviceClearCallback(callback, context);
  if (g_closing && callback) callback(context);
  return handle;
}

void RemoveCloseOnSignal() {
  g_closing = false;
  std::thread watcher;
  {
    std::lock_guard<std::mutex> hold(g_appSignalsLock);
    if (g_pipe[0] < 0) return;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    const unsigned char stop = 0;
    ssize_t ignored = ::write(g_pipe[1], &stop, 1);
    (void)ignored;
    watcher = std::move(g_watcher);
  }
  if (watcher.joinable()) watcher.join();
  std::lock_guard<std::mutex> hold(g_appSignalsLock);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_target = HWND();
  g_pending = false;
}
