// Test kit for code that runs on the window system: pump a thread's messages until it is idle,
// advance the virtual clock and pump, send and post from helper threads, look into queues, record
// what a window receives, and script the answers of message boxes.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui::testkit {

// Dispatches what the calling thread has now (sent and posted messages, due timers) until
// nothing is left. Returns the number dispatched; stops after `limit` (a message that keeps
// posting itself would never leave the queue idle) and at a quit request, which stays queued.
size_t PumpUntilIdle(size_t limit = 100000);

// As PumpUntilIdle, passing every message through a modeless dialog's keyboard navigation
// (IsDialogMessage) first, as a program's loop does for its modeless dialogs.
size_t PumpDialogUntilIdle(HWND dialog, size_t limit = 100000);

// Pumps the calling thread's messages until `done` holds; false when `watchdog` (host time) ran
// out first. Between looks the thread sleeps until its next message or timer, or for a short look
// interval, since `done` may turn true on another thread without a message: a thread that spun
// instead would take a core from the threads it waits for. Under a virtual clock, where a timed
// wait would wait for the test to advance it, the looks follow each other at once.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds watchdog);

// Moves the virtual clock forward by `ms` in one step, then pumps until idle.
size_t AdvanceAndPump(plat::clock::VirtualClock& clock, uint64_t ms);

// Dispatches the calling thread's messages until `h` is signalled. False on time-out (on the
// layer's clock).
bool PumpUntilSignalled(const plat::Handle& h, DWORD timeoutMs = INFINITE);

// How long a test waits for another thread: far beyond anything a loaded machine takes, well
// short of the test runner's time-out, so a wake that never comes fails the test instead of
// hanging it.
constexpr DWORD kWatchdogMs = 60'000;
// Waits, handling no message, until `h` is signalled; false once `watchdogMs` of host time have
// passed. Under a virtual clock, whose timed waits wait for the test to advance it, the wait
// looks again and again instead.
bool AwaitSignalled(const plat::Handle& h, DWORD watchdogMs = kWatchdogMs);

// Runs `fn` on a new thread and returns the thread (waitable; join it before the test ends).
std::shared_ptr<plat::Thread> RunOnHelper(std::function<void()> fn, std::string name = "ui-helper");

// Sends from a helper thread while the calling thread keeps pumping (so a window of the calling
// thread can answer); returns the answer once the helper has ended.
LRESULT SendFromHelper(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts from a helper thread and waits until it has ended.
BOOL PostFromHelper(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What waits in a thread's queue (0: the calling thread), oldest first.
std::vector<MSG> Queued(uint64_t threadId = 0);
std::vector<UINT> QueuedCodes(uint64_t threadId = 0);

// Records every message its windows receive, on whichever thread they run. Windows made with
// Create answer through the handler when it returns a value, else through DefWindowProc. The
// recorder must outlive its windows.
class Recorder {
 public:
  struct Entry {
    HWND hwnd;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint64_t thread = 0;
  };
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A window of the recording class, created on the calling thread. It lives as long as the
  // recorder at most: the recorder's end destroys it (on the thread that made it; a window of
  // another thread only stops recording), so that no test leaves a window to the next.
  HWND Create(const char* title = "", DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr,
              int id = 0, DWORD exStyle = 0);
  void SetHandler(Handler handler);

  std::vector<Entry> Entries() const;
  // The entries of one message, or of one window.
  std::vector<Entry> Of(UINT msg) const;
  std::vector<Entry> For(HWND hwnd) const;
  // The message numbers received, in order (a range filter: min..max).
  std::vector<UINT> Codes(UINT min = 0, UINT max = 0xFFFFFFFF) const;
  size_t Count(UINT msg, HWND hwnd = nullptr) const;
  void Clear();

  static const char* ClassName();

 private:
  static LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  Handler handler_;
  std::vector<HWND> windows_;  // made by Create
};

// Scripts the answers of message boxes while it lives (restoring the previous responder after):
// each box takes the next scripted answer, or its default button when none is left. Every box is
// recorded (text, caption, type).
class BoxScript {
 public:
  BoxScript();
  ~BoxScript();
  BoxScript(const BoxScript&) = delete;
  BoxScript& operator=(const BoxScript&) = delete;

  // The next box is answered with `code`.
  void Answer(int code);
  // The next box stays open; answer it later with ui::AnswerMessageBox.
  void LeaveOpen();
  std::vector<MessageBoxRequest> Shown() const;
  // Signalled (auto-reset) each time a box has been shown.
  plat::Handle ShownEvent() const { return shown_; }

 private:
  int Respond(const MessageBoxRequest& req);
  mutable std::mutex mutex_;
  std::deque<int> answers_;  // 0 = leave open
  std::vector<MessageBoxRequest> shown_list_;
  std::shared_ptr<plat::Event> shown_;
  MessageBoxResponder previous_;
};

// Scripts modal dialogs while it lives: each dialog run with DialogBox* takes the next step, in
// order, once it is shown. A step either ends the dialog with a code, or acts on it (clicks,
// keys, EndDialog) with what it posts handled by the dialog's loop. Dialogs beyond the script run
// unscripted. Every dialog is recorded by its caption.
class DialogScript {
 public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  void Answer(INT_PTR code);
  void Then(std::function<void(HWND dialog)> act);
  std::vector<std::string> Shown() const;

 private:
  void Respond(HWND dialog);
  mutable std::mutex mutex_;
  std::deque<std::function<void(HWND)>> steps_;
  std::vector<std::string> shown_;
};

}  // namespace ui::testkit
