/*
 * Drives message queues from tests and intercepts what windows and boxes would do. The pumping
 * functions all build on PumpUntilIdle except PumpDialogUntilIdle, which needs its own loop to
 * offer messages to the dialog first. Recorder, BoxScript and DialogScript each guard their state
 * with a mutex, because their callbacks may run on another thread than the test, and the callbacks
 * they were given run with that mutex released.
 */
#include "platform/ui/testkit/ui_testkit.h"

#include <thread>

#include "platform/ui/dialog.h"

#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace ui::testkit {

size_t PumpUntilIdle(size_t limit) {
  size_t count = 0;
  MSG msg;
  while (count < limit) {
    // A quit request is not ours to take: it stays for the loop that owns it.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) || msg.message == WM_QUIT) break;
    // The queue may have changed since the look above, so this call can come back empty or with
    // another message.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    if (msg.message == WM_QUIT) {  // posted meanwhile by another thread
      // The quit request has already been taken out here, so it is posted again with the same exit
      // code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds watchdog) {
  // How long a look may wait for a message: short beside any watchdog, long beside a look.
  constexpr DWORD kLookMs = 2;
  // The watchdog runs on the host's clock, which moves on even while a virtual clock stands still.
  const auto deadline = std::chrono::steady_clock::now() + watchdog;
  for (;;) {
    PumpUntilIdle();
    // The condition is checked before the deadline, so even a watchdog of 0 gets one pump and one
    // look.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (plat::clock::IsVirtual())
      std::this_thread::yield();
    else
      MsgWaitForMultipleObjectsEx({}, kLookMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

size_t AdvanceAndPump(plat::clock::VirtualClock& clock, uint64_t ms) {
  // Timers that fall due within the step are handled by the pump afterwards, when the clock
  // already shows the end of the step.
  clock.Advance(ms);
  return PumpUntilIdle();
}

bool PumpUntilSignalled(const plat::Handle& h, DWORD timeoutMs) {
  // The deadline is fixed once, so handling messages doesn't extend the wait: with 50 ms from 1000
  // it is 1050, and a message handled at 1030 leaves 20.
  const uint64_t deadline = plat::clock::DeadlineAfter(timeoutMs);
  for (;;) {
    PumpUntilIdle();
    const uint64_t now = plat::clock::Now();
    // A last look without waiting catches a handle that was signalled while the final messages
    // were being handled.
    if (deadline != plat::clock::kNoDeadline && now >= deadline) return plat::WaitFor(h, 0) == WAIT_OBJECT_0;
    const DWORD left = deadline == plat::clock::kNoDeadline ? INFINITE : static_cast<DWORD>(deadline - now);
    // With one handle, WAIT_OBJECT_0 + 1 means that input has arrived; the loop then goes round to
    // dispatch it and works out the time left anew.
    const DWORD r = MsgWaitForMultipleObjectsEx({&h, 1}, left, QS_ALLINPUT, 0);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_TIMEOUT || r == WAIT_FAILED) return false;
  }
}

bool AwaitSignalled(const plat::Handle& h, DWORD watchdogMs) {
  // On a real clock one blocking wait is enough; the polling below is for the virtual clock alone.
  if (!plat::clock::IsVirtual()) return plat::WaitFor(h, watchdogMs) == WAIT_OBJECT_0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
  for (;;) {
    if (plat::WaitFor(h, 0) == WAIT_OBJECT_0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
}

std::shared_ptr<plat::Thread> RunOnHelper(std::function<void()> fn, std::string name) {
  plat::ThreadOptions options;
  options.name = std::move(name);
  return plat::Thread::Create(
      [fn = std::move(fn)]() -> DWORD {
        fn();
        return 0;
      },
      options);
}

LRESULT SendFromHelper(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The helper writes to a local of this function by reference, so it must have ended before the
  // return.
  auto helper = RunOnHelper([&] { result = SendMessage(hwnd, msg, wParam, lParam); });
  // Joining straight away would hang when the window belongs to this thread: the helper's
  // SendMessage waits for this thread to answer, and this thread would wait for the helper.
  PumpUntilSignalled(helper);
  helper->Join();
  return result;
}

BOOL PostFromHelper(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  BOOL ok = FALSE;
  auto helper = RunOnHelper([&] { ok = PostMessage(hwnd, msg, wParam, lParam); });
  // Posting doesn't wait for the receiver, so a plain join without pumping will do here.
  helper->Join();
  return ok;
}

std::vector<MSG> Queued(uint64_t threadId) {
  // Only the posted messages of the snapshot are returned.
  return inspect::Queue(threadId ? threadId : plat::CurrentThreadId()).posted;
}

std::vector<UINT> QueuedCodes(uint64_t threadId) {
  std::vector<UINT> codes;
  for (const MSG& m : Queued(threadId)) codes.push_back(m.message);
  return codes;
}

// ---- Recorder

const char* Recorder::ClassName() { return "Vantor Test Recorder"; }

Recorder::Recorder() {
  WNDCLASS probe;
  // All recorders share one window class; a later recorder finds it registered and uses it as it
  // is. The instance is told apart by each window's user data.
  if (!GetClassInfo(ClassName(), &probe)) {
    WNDCLASS wc;
    wc.lpfnWndProc = &Recorder::RecordProc;
    wc.lpszClassName = ClassName();
    (void)RegisterClass(wc);
  }
}

Recorder::~Recorder() {
  std::vector<HWND> windows;
  {
    std::lock_guard lock(mutex_);
    // The list is copied so that the loop runs without the lock: DestroyWindow sends messages that
    // enter RecordProc, which takes the same mutex and would deadlock.
    windows = windows_;
  }
  for (HWND hwnd : windows) {
    // A window may be gone already, or its user data may no longer point here; both are left
    // alone.
    if (!IsWindow(hwnd) || GetWindowLongPtr(hwnd, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this))
      continue;
    // A window can be destroyed only by the thread that made it. For another thread's window the
    // user data is cleared instead, so RecordProc no longer reaches this object.
    if (GetWindowThreadId(hwnd) == plat::CurrentThreadId())
      DestroyWindow(hwnd);
    else
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  }
}

HWND Recorder::Create(const char* title, DWORD style, HWND parent, int id, DWORD exStyle) {
  // The recorder travels as the creation parameter, which RecordProc picks up at WM_NCCREATE. The
  // id is passed for child windows only, since for others that argument means a menu.
  HWND hwnd = CreateWindowEx(exStyle, ClassName(), title, style, 0, 0, 100, 100, parent,
                             (style & WS_CHILD) ? ChildId(static_cast<UINT_PTR>(id)) : nullptr,
                             nullptr, this);
  if (hwnd) {
    // The lock is taken only after creation, because the creation messages already pass through
    // RecordProc and its lock.
    std::lock_guard lock(mutex_);
    windows_.push_back(hwnd);
  }
  return hwnd;
}

void Recorder::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

LRESULT Recorder::RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, or after the recorder has let go of the window, get
  // default handling and leave no entry.
  if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
  Handler handler;
  {
    std::lock_guard lock(self->mutex_);
    // The entry is stored before the handler runs, so messages the handler sends in turn are
    // listed after the one that caused them.
    self->entries_.push_back(Entry{hwnd, msg, wParam, lParam, plat::CurrentThreadId()});
    // The handler is copied and called outside the lock, so it may send messages, read the entries
    // or replace itself without deadlock.
    handler = self->handler_;
  }
  if (handler) {
    // An answer of 0 still counts as an answer; only an empty optional falls through to
    // DefWindowProc.
    if (std::optional<LRESULT> r = handler(hwnd, msg, wParam, lParam)) return *r;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::vector<Recorder::Entry> Recorder::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<Recorder::Entry> Recorder::Of(UINT msg) const {
  std::vector<Entry> out;
  // Entries returns a copy, so the search needs no lock and isn't disturbed by messages arriving
  // meanwhile.
  for (const Entry& e : Entries())
    if (e.msg == msg) out.push_back(e);
  return out;
}

std::vector<Recorder::Entry> Recorder::For(HWND hwnd) const {
  std::vector<Entry> out;
  for (const Entry& e : Entries())
    if (e.hwnd == hwnd) out.push_back(e);
  return out;
}

std::vector<UINT> Recorder::Codes(UINT min, UINT max) const {
  std::vector<UINT> out;
  for (const Entry& e : Entries())
    if (e.msg >= min && e.msg <= max) out.push_back(e.msg);
  return out;
}

size_t Recorder::Count(UINT msg, HWND hwnd) const {
  size_t n = 0;
  // A null window counts the message for all windows.
  for (const Entry& e : Entries())
    if (e.msg == msg && (!hwnd || e.hwnd == hwnd)) ++n;
  return n;
}

void Recorder::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// ---- BoxScript

BoxScript::BoxScript() : shown_(plat::Event::Create(false, false)) {
  // The responder holds a pointer to this object, so it must not stay installed beyond the
  // object's life; the destructor sees to that.
  previous_ = SetMessageBoxResponder([this](const MessageBoxRequest& req) { return Respond(req); });
}

// Nested scripts have to end in reverse order, or an outer one's responder would be put back after
// that script has gone.
BoxScript::~BoxScript() { SetMessageBoxResponder(std::move(previous_)); }

void BoxScript::Answer(int code) {
  std::lock_guard lock(mutex_);
  answers_.push_back(code);
}

void BoxScript::LeaveOpen() {
  std::lock_guard lock(mutex_);
  answers_.push_back(0);
}

std::vector<MessageBoxRequest> BoxScript::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_list_;
}

int BoxScript::Respond(const MessageBoxRequest& req) {
  int answer;
  {
    std::lock_guard lock(mutex_);
    shown_list_.push_back(req);
    // The box is listed above whether or not an answer was scripted for it.
    if (answers_.empty()) {
      answer = DefaultMessageBoxAnswer(req.type);
    } else {
      answer = answers_.front();
      answers_.pop_front();
    }
  }
  // The event is set after the box has been listed, so a thread it wakes finds the box in Shown.
  // Being auto-reset, it gives one wake for two boxes shown before anyone waits.
  shown_->Set();
  return answer;
}

size_t PumpDialogUntilIdle(HWND dialog, size_t limit) {
  size_t n = 0;
  MSG m;
  while (n < limit && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // A quit request is counted too, unlike in PumpUntilIdle; it is put back and ends the loop.
    ++n;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // The dialog is checked anew for each message, since the one before may have closed it; what
    // remains is then dispatched normally.
    if (!IsWindow(dialog) || !IsDialogMessage(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  return n;
}

DialogScript::DialogScript() {
  SetDialogResponder([this](HWND dialog) { Respond(dialog); });
}

// This clears the responder and doesn't bring back an earlier one, so only one DialogScript should
// live at a time.
DialogScript::~DialogScript() { SetDialogResponder(nullptr); }

void DialogScript::Answer(INT_PTR code) {
  // A fixed answer is just a step that ends the dialog, so it queues in order with the steps given
  // to Then.
  Then([code](HWND dialog) { EndDialog(dialog, code); });
}

void DialogScript::Then(std::function<void(HWND)> act) {
  std::lock_guard<std::mutex> guard(mutex_);
  steps_.push_back(std::move(act));
}

std::vector<std::string> DialogScript::Shown() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return shown_;
}

void DialogScript::Respond(HWND dialog) {
  std::function<void(HWND)> step;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The caption is recorded before the script is consulted, so unscripted dialogs are listed as
    // well.
    shown_.push_back(GetWindowTextString(dialog));
    if (steps_.empty()) return;
    step = std::move(steps_.front());
    steps_.pop_front();
  }
  // The step runs after the lock is released, so it may add steps, call Shown or open another
  // dialog, which would enter Respond again.
  step(dialog);
}

}  // namespace ui::testkit
