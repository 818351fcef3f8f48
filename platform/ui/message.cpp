/*
 * Moves messages between threads through per-thread queues, and runs the waits and window timers
 * built on them. Posting appends to the target thread's queue and returns, while a send to another
 * thread leaves a shared record there and waits until its state settles. GetMessage and
 * PeekMessage both go through FetchMessage, and what they return is meant for DispatchMessage on
 * the same thread. Queues, windows and timers are shared state guarded by WaitLock. Window and
 * timer procedures are called with that lock released, because they can call back into these
 * functions.
 */
#include "platform/ui/message.h"

#include <algorithm>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/wm_state.h"

namespace ui {

using namespace detail;

namespace {

// Lock held.
bool PostTo(Queue& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The limit is checked before anything is stored, so a refused post leaves the queue as it was
  // and wakes nobody.
  if (q.posted.size() >= kMaxPostedMessages) {
    plat::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(plat::clock::Now());
  q.posted.push_back(m);
  q.Changed(KindOf(msg));
  return true;
}

// Send turns kFailed and kTimedOut into different last errors, so a dead window and a slow one
// must stay distinct here.
enum class SendResult { kOk, kFailed, kTimedOut };

SendResult SendOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                   uint64_t deadline, LRESULT* result) {
  *result = 0;
  uint64_t target = 0;
  {
    // This first look-up only finds the owning thread, which decides between a direct call and a
    // queued record.
    plat::WaitLock lock;
    if (hwnd == kDesktop) return SendResult::kOk;  // the desktop has no procedure
    WindowEntry* e = Find(hwnd);
    if (!e) return SendResult::kFailed;
    target = e->thread;
  }
  const uint64_t self = Self();
  if (target == self) {
    *result = CallProc(hwnd, msg, wParam, lParam);
    return SendResult::kOk;
  }

  std::shared_ptr<Queue> mine = EnsureCurrentQueue();
  auto rec = std::make_shared<SendRecord>();
  rec->hwnd = hwnd;
  rec->msg = msg;
  rec->wParam = wParam;
  rec->lParam = lParam;
  {
    // The window is looked up again because the lock was released since the first look-up, so the
    // window or its thread may have ended meanwhile. Checking and queuing under one lock keeps the
    // record from going to a dead queue.
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    Queue* tq = e ? QueueOf(e->thread) : nullptr;
    if (!tq || tq->dead) return SendResult::kFailed;
    target = e->thread;
    tq->sent.push_back(rec);
    tq->Changed(QS_SENDMESSAGE);
  }

  // While waiting, handle what is sent to us: the receiver may be sending to us right now.
  const bool serve = (flags & SMTO_BLOCK) == 0;
  using St = SendRecord::State;
  for (;;) {
    // Incoming sends are handled before sleeping, with no lock held. The wait below also ends when
    // a new one arrives; the record is then neither done nor failed, so the loop comes back here.
    // With SMTO_BLOCK only the record's own state or the deadline ends the wait.
    if (serve && HandleOneSent(*mine)) continue;
    plat::WaitLock lock;
    const auto settled = [&] {
      return rec->state == St::kDone || rec->state == St::kFailed || (serve && !mine->sent.empty());
    };
    if (!plat::WaitUntil(lock, settled, deadline)) {
      // A record still queued is withdrawn, so the receiver never sees the message. The queue is
      // found again by thread id because it may have gone during the wait. If the receiver has
      // already taken the record, the message can't be recalled and the record is only marked
      // abandoned; shared ownership keeps it valid for both sides.
      if (rec->state == St::kQueued) {
        if (Queue* tq = QueueOf(target)) std::erase(tq->sent, rec);
      }
      rec->state = St::kAbandoned;
      return SendResult::kTimedOut;
    }
    if (rec->state == St::kDone) {
      *result = rec->result;
      return SendResult::kOk;
    }
    if (rec->state == St::kFailed) return SendResult::kFailed;
  }
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
             bool* ok) {
  *ok = true;
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> targets;
    {
      // The list is copied because the sends run without the lock, and handlers may create or
      // destroy top-level windows. Each window gets a fresh deadline: three windows that don't
      // answer within 500 ms can hold the caller for about 1500 ms. Individual failures don't
      // change the result, and `ok` stays true.
      plat::WaitLock lock;
      targets = S().topLevel;
    }
    for (HWND h : targets) {
      LRESULT ignored;
      (void)SendOne(h, msg, wParam, lParam, flags, plat::clock::DeadlineAfter(timeoutMs), &ignored);
    }
    return 0;
  }
  LRESULT result = 0;
  switch (SendOne(hwnd, msg, wParam, lParam, flags, plat::clock::DeadlineAfter(timeoutMs), &result)) {
    case SendResult::kOk:
      return result;
    case SendResult::kFailed:
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      break;
    case SendResult::kTimedOut:
      plat::SetLastError(ERROR_TIMEOUT);
      break;
  }
  *ok = false;
  return 0;
}

// A GetMessage/PeekMessage filter window must be one of the calling thread's.
bool ValidFilter(HWND hwnd) {
  // These two values name no window, so there is no owner to check.
  if (!hwnd || hwnd == kThreadOnly) return true;
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (e && e->thread == Self()) return true;
  plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

DWORD Clamp(uint64_t ms) {
  // A long finite wait must not turn into INFINITE. The shortened wait does no harm, since the
  // wait loop compares the clock with the real deadline before giving up.
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

// ---- posting

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    // The queue is obtained before the lock is taken, the order kept throughout this code.
    std::shared_ptr<Queue> q = EnsureCurrentQueue();
    plat::WaitLock lock;
    return PostTo(*q, nullptr, msg, wParam, lParam);
  }
  plat::WaitLock lock;
  if (hwnd == HWND_BROADCAST) {
    // A broadcast answers TRUE even if some queue was full, since the single results are dropped.
    const std::vector<HWND> targets = S().topLevel;
    for (HWND h : targets) {
      WindowEntry* e = Find(h);
      if (Queue* q = e ? QueueOf(e->thread) : nullptr) (void)PostTo(*q, h, msg, wParam, lParam);
    }
    return TRUE;
  }
  if (hwnd == kDesktop) {
    plat::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WindowEntry* e = Find(hwnd);
  Queue* q = e ? QueueOf(e->thread) : nullptr;
  if (!q || q->dead) {
    plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostTo(*q, hwnd, msg, wParam, lParam);
}

BOOL PostThreadMessage(uint64_t threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  plat::WaitLock lock;
  Queue* q = QueueOf(threadId);
  if (!q || q->dead) {
    plat::SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostTo(*q, nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  plat::WaitLock lock;
  // Quit is a flag on the queue, not a posted message, so it needs no room under the quota. A
  // second call before it is fetched just replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
  q->Changed(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

// ---- sending

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool ok;
  return Send(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &ok);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result) {
  bool ok;
  const LRESULT r = Send(hwnd, msg, wParam, lParam, flags, timeoutMs == INFINITE ? INFINITE - 1 : timeoutMs, &ok);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

BOOL InSendMessage() { return InIncomingSend() ? TRUE : FALSE; }

// ---- receiving

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  // The error answer -1 is non-zero, so a loop that only tests for non-zero would treat it as a
  // message.
  if (!ValidFilter(hwnd)) return -1;
  return FetchMessage(*q, msg, hwnd, min, max, PM_REMOVE, true) == Fetch::kQuit ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags) {
  if (!msg) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  if (!ValidFilter(hwnd)) return FALSE;
  // Everything except kNone counts as a message, so a quit request also answers TRUE.
  return FetchMessage(*q, msg, hwnd, min, max, removeFlags, false) == Fetch::kNone ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer procedure that a live timer of this thread holds is called: an lParam that
    // merely looks like one must never become a call.
    TIMERPROC proc = nullptr;
    {
      plat::WaitLock lock;
      if (Queue* q = QueueOf(Self())) {
        for (const Timer& t : q->timers) {
          if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc &&
              reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
            proc = t.proc;
            break;
          }
        }
      }
    }
    // The procedure runs after the lock is released. If the timer was killed or given another
    // procedure after the message was fetched, nothing matched above and the message goes on to
    // the window procedure, or is dropped when it has no window.
    if (proc) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(plat::clock::Now()));
      return 0;
    }
  }
  if (!msg->hwnd) return 0;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(msg->hwnd);
    if (!e) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (e->thread != Self()) {
      plat::SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
  // With no handles, the input index is WAIT_OBJECT_0 + 0. Without MWMO_INPUTAVAILABLE, posted
  // input whose changed bits were already cleared doesn't end the wait.
  return MsgWaitForMultipleObjectsEx({}, INFINITE, QS_ALLINPUT, 0) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

DWORD GetQueueStatus(UINT flags) {
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  plat::WaitLock lock;
  const UINT present = q->PresentBits(plat::clock::Now()) & flags;
  const UINT changed = q->changed & flags;
  // Only the bits asked for are cleared, so news of other kinds is kept for a later call.
  q->changed &= ~flags;
  return (present << 16) | changed;
}

DWORD GetMessageTime() {
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  plat::WaitLock lock;
  return q->lastTime;
}

// ---- waiting for a message or an object

DWORD MsgWaitForMultipleObjectsEx(std::span<const plat::Handle> handles, DWORD timeoutMs,
                                  DWORD wakeMask, DWORD flags) {
  // One slot is reserved for the queue, which is waited on as the last handle. With two handles it
  // has index 2, which is also the index reported for input.
  if (handles.size() > MAXIMUM_WAIT_OBJECTS - 1) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  std::vector<plat::Handle> all(handles.begin(), handles.end());
  all.push_back(q);
  const DWORD n = static_cast<DWORD>(handles.size());
  const bool waitAll = (flags & MWMO_WAITALL) != 0;
  const bool present = (flags & MWMO_INPUTAVAILABLE) != 0;
  const uint64_t deadline = plat::clock::DeadlineAfter(timeoutMs);

  const auto hasInput = [&] {  // lock held
    const uint64_t now = plat::clock::Now();
    const UINT bits = present ? q->PresentBits(now) : q->changed;
    // Due timers are checked separately, so they count even when only the changed bits are
    // consulted.
    return (bits & wakeMask) != 0 || ((wakeMask & QS_TIMER) && q->AnyTimerDue(now));
  };

  for (;;) {
    uint64_t wake = deadline;
    {
      plat::WaitLock lock;
      q->waiting = true;
      q->waitMask = wakeMask;
      q->waitPresent = present;
      // A wait for all objects must not be satisfied by a mere change of plans (it would take
      // the other objects with it); only a wait for any object re-plans on timer changes.
      q->waitReplan = !waitAll;
      q->waitTimerGeneration = q->timerGeneration;
      // The sleep ends at the caller's deadline or the next timer, whichever is sooner. With now
      // at 1000, a deadline of 5000 and a timer due at 1200, it lasts 200 ms.
      if (wakeMask & QS_TIMER) wake = std::min(wake, q->NextTimerDue());
    }
    const uint64_t now = plat::clock::Now();
    const DWORD ms = wake == plat::clock::kNoDeadline ? INFINITE : (wake <= now ? 0 : Clamp(wake - now));
    const DWORD r = waitAll ? plat::WaitForAll(all, ms) : plat::WaitForAny(all, ms);
    bool input;
    {
      plat::WaitLock lock;
      q->waiting = false;
      input = hasInput();
    }
    if (r == WAIT_FAILED) return r;
    if (waitAll) {
      if (r != WAIT_TIMEOUT) return r;
    } else if (r != WAIT_TIMEOUT) {
      // Abandoned and signalled results are reduced to a plain index only for comparison; `r`
      // itself is returned so the caller can still tell them apart.
      const DWORD index = r >= WAIT_ABANDONED_0 ? r - WAIT_ABANDONED_0 : r - WAIT_OBJECT_0;
      if (index < n) return r;
      if (input) return WAIT_OBJECT_0 + n;
      continue;  // timers changed: plan the wait again
    }
    // A timeout may only mean that a timer came due or that Clamp shortened the wait, so the
    // caller's deadline decides.
    if (plat::clock::Now() >= deadline) return WAIT_TIMEOUT;
  }
}

DWORD MsgWaitForMultipleObjects(std::span<const plat::Handle> handles, BOOL waitAll,
                                DWORD timeoutMs, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjects(std::initializer_list<plat::Handle> handles, BOOL waitAll,
                                DWORD timeoutMs, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(std::span<const plat::Handle>(handles.begin(), handles.size()),
                                     timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// ---- window timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  const UINT period = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::shared_ptr<Queue> mine;
  if (!hwnd) mine = EnsureCurrentQueue();
  plat::WaitLock lock;
  State& s = S();
  Queue* q = mine.get();
  if (hwnd) {
    WindowEntry* e = Find(hwnd);
    q = e ? QueueOf(e->thread) : nullptr;
    if (!q) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  const uint64_t due = plat::clock::Now() + period;
  auto same = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  UINT_PTR result = id;
  // An unknown id is not adopted: asking for 42 with no such thread timer returns a generated id,
  // which the caller must keep for KillTimer. Zero is skipped because it signals failure.
  if (!hwnd && (id == 0 || same == q->timers.end())) {
    // A new thread timer: the id is ours to choose.
    same = q->timers.end();
    for (;;) {
      result = s.nextThreadTimerId++;
      if (result == 0) continue;
      const bool used = std::any_of(q->timers.begin(), q->timers.end(),
                                    [&](const Timer& t) { return !t.hwnd && t.id == result; });
      if (!used) break;
    }
  }
  if (same != q->timers.end()) {
    same->period = period;
    same->due = due;
    same->proc = proc;
    same->seq = ++s.timerSeq;
  } else {
    Timer t;
    t.hwnd = hwnd;
    t.id = result;
    t.period = period;
    t.due = due;
    t.proc = proc;
    t.seq = ++s.timerSeq;
    q->timers.push_back(t);
  }
  // The new generation tells a waiting thread that its planned wake time is stale. Changed(0)
  // reports no new input.
  ++q->timerGeneration;
  q->Changed(0);
  // A window timer may have id 0, and answering 1 keeps success distinct from failure. The timer
  // is still stored under 0, the id KillTimer and IsTimerSet must be given.
  return result != 0 ? result : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  plat::WaitLock lock;
  Queue* q = nullptr;
  if (hwnd) {
    WindowEntry* e = Find(hwnd);
    q = e ? QueueOf(e->thread) : nullptr;
    if (!q) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  } else {
    // No queue is created here, since a thread without one has no timers to remove.
    q = QueueOf(Self());
  }
  const size_t removed = q ? std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) : 0;
  if (removed == 0) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ++q->timerGeneration;
  q->Changed(0);
  return TRUE;
}

bool IsTimerSet(HWND hwnd, UINT_PTR id) {
  plat::WaitLock lock;
  // Thread timers are not covered: a null window answers false.
  WindowEntry* e = hwnd ? Find(hwnd) : nullptr;
  const Queue* q = e ? QueueOf(e->thread) : nullptr;
  return q && std::any_of(q->timers.begin(), q->timers.end(),
                          [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

}  // namespace ui
