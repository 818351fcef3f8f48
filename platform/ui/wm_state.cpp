#include "platform/ui/wm_state.h"

#include <algorithm>
#include <optional>

#include "platform/os/clock.h"

namespace ui::detail {
namespace {

// Ends the thread's part in the window system when the thread ends: its windows go away (without
// messages: the thread can no longer handle them), and every message other threads sent to it and
// still wait for fails at once instead of hanging.
void EndThread(Queue& q) {
  std::vector<std::shared_ptr<SendRecord>> failed;
  plat::WaitLock lock;
  State& s = S();
  q.dead = true;
  auto it = s.queues.find(q.thread);
  if (it != s.queues.end() && it->second.get() == &q) s.queues.erase(it);
  for (auto& rec : q.sent) {
    rec->state = SendRecord::State::kFailed;
    failed.push_back(rec);
  }
  q.sent.clear();
  std::vector<HWND> mine;
  for (auto& [value, e] : s.windows)
    if (e->thread == q.thread) mine.push_back(e->hwnd);
  for (HWND h : mine)
    if (Find(h)) RemoveSubtreeSilently(h);
  q.posted.clear();
  q.timers.clear();
  q.quit = false;
  plat::Waitable::NotifyWaiters();
}

struct ThreadHook {
  std::shared_ptr<Queue> queue;
  ~ThreadHook() {
    if (queue) EndThread(*queue);
    queue.reset();
  }
};
thread_local ThreadHook t_hook;

// Which kinds of message a GetMessage/PeekMessage looks at.
UINT KindsOf(UINT flags) {
  const UINT kinds = flags >> 16;
  return kinds == 0 ? (QS_ALLINPUT | QS_ALLPOSTMESSAGE) : kinds;
}

bool TimerPasses(const Timer& t, HWND filter, UINT min, UINT max) {
  return PassesFilter(t.hwnd, WM_TIMER, filter, min, max);
}

// Handles one message another thread sent to this one. Lock not held.
void HandleSent(const std::shared_ptr<SendRecord>& rec);

thread_local int t_inSend = 0;

}  // namespace

// ---- state

UINT KindOf(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

State& S() {
  static State* state = new State;  // never destroyed: threads may end after statics are gone
  return *state;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

WindowEntry* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  State& s = S();
  auto it = s.windows.find(hwnd.value);
  return it == s.windows.end() ? nullptr : it->second.get();
}

Queue* QueueOf(uint64_t thread) {
  State& s = S();
  auto it = s.queues.find(thread);
  return it == s.queues.end() ? nullptr : it->second.get();
}

std::vector<HWND>* SiblingList(const WindowEntry& e) {
  if (e.parent) {
    WindowEntry* p = Find(e.parent);
    return p ? &p->children : nullptr;
  }
  return &S().topLevel;
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
  WindowEntry* e = Find(hwnd);
  while (e && e->parent) {
    if (e->parent == ancestor) return true;
    e = Find(e->parent);
  }
  return false;
}

bool PassesFilter(HWND msgHwnd, UINT message, HWND filter, UINT min, UINT max) {
  if (filter == kThreadOnly) {
    if (msgHwnd) return false;
  } else if (filter && msgHwnd != filter && !IsDescendant(filter, msgHwnd)) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

void RemoveEntry(HWND hwnd) {
  State& s = S();
  auto it = s.windows.find(hwnd.value);
  if (it == s.windows.end()) return;
  WindowEntry& e = *it->second;
  if (std::vector<HWND>* list = SiblingList(e)) std::erase(*list, hwnd);
  // Windows it owned lose their owner; its remaining children lose their parent link (they are
  // removed by the caller).
  for (auto& [value, other] : s.windows) {
    if (other->owner == hwnd) other->owner = nullptr;
    if (other->parent == hwnd) other->parent = nullptr;
  }
  if (Queue* q = QueueOf(e.thread)) {
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    for (ModalFrame* f : q->modal) {
      if (f->hwnd == hwnd && !f->ended) {
        f->ended = true;
        f->code = -1;
      }
    }
    ++q->timerGeneration;
    q->Changed(0);
  }
  if (e.cls) --e.cls->windows;
  SetPaintDue(*it->second, false);
  s.windows.erase(it);
  plat::Waitable::NotifyWaiters();
}

void RemoveSubtreeSilently(HWND hwnd) {
  WindowEntry* e = Find(hwnd);
  if (!e) return;
  const std::vector<HWND> children = e->children;
  for (HWND c : children) RemoveSubtreeSilently(c);
  RemoveEntry(hwnd);
}

// ---- queues

bool Queue::IsSignalledFor(uint64_t) const {
  if (!waiting) return false;
  if (waitReplan && timerGeneration != waitTimerGeneration) return true;
  const uint64_t now = plat::clock::Now();
  const UINT bits = waitPresent ? PresentBits(now) : changed;
  if (bits & waitMask) return true;
  return (waitMask & QS_TIMER) && AnyTimerDue(now);
}

UINT Queue::PresentBits(uint64_t now) const {
  UINT bits = 0;
  for (const MSG& m : posted) bits |= KindOf(m.message);
  if (!sent.empty()) bits |= QS_SENDMESSAGE;
  if (quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (AnyTimerDue(now)) bits |= QS_TIMER;
  if (NextPaint(thread, nullptr, 0, 0)) bits |= QS_PAINT;
  return bits;
}

bool Queue::AnyTimerDue(uint64_t now) const {
  return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.due <= now; });
}

uint64_t Queue::NextTimerDue() const {
  uint64_t next = plat::clock::kNoDeadline;
  for (const Timer& t : timers) next = std::min(next, t.due);
  return next;
}

void Queue::Changed(UINT qs) {
  changed |= qs;
  ++generation;
  // Only the queue's own thread reads or waits on it (its message loops, its waits for messages
  // and for the replies of its sends): the rest of the process sleeps on.
  plat::Waitable::NotifyThread(thread);
}

uint64_t Self() { return plat::CurrentThreadId(); }

std::shared_ptr<Queue> EnsureCurrentQueue() {
  if (t_hook.queue) return t_hook.queue;
  auto q = std::make_shared<Queue>(Self());
  {
    plat::WaitLock lock;
    S().queues[q->thread] = q;
  }
  t_hook.queue = q;
  return q;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    plat::WaitLock lock;
    if (WindowEntry* e = Find(hwnd)) proc = e->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {

void HandleSent(const std::shared_ptr<SendRecord>& rec) {
  bool valid = false;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(rec->hwnd);
    valid = e && e->thread == Self();
  }
  LRESULT result = 0;
  if (valid) {
    ++t_inSend;
    result = CallProc(rec->hwnd, rec->msg, rec->wParam, rec->lParam);
    --t_inSend;
  }
  plat::WaitLock lock;
  if (rec->state == SendRecord::State::kRunning) {
    rec->result = result;
    rec->state = valid ? SendRecord::State::kDone : SendRecord::State::kFailed;
  }
  plat::Waitable::NotifyWaiters();
}

}  // namespace

bool InIncomingSend() { return t_inSend > 0; }

bool HandleOneSent(Queue& q) {
  std::shared_ptr<SendRecord> rec;
  {
    plat::WaitLock lock;
    if (q.sent.empty()) return false;
    rec = q.sent.front();
    q.sent.pop_front();
    rec->state = SendRecord::State::kRunning;
  }
  HandleSent(rec);
  return true;
}

Fetch FetchMessage(Queue& q, MSG* out, HWND filter, UINT min, UINT max, UINT flags, bool wait,
                   const std::function<bool()>& stop) {
  const bool remove = (flags & PM_REMOVE) != 0;
  const UINT kinds = KindsOf(flags);
  for (;;) {
    if ((kinds & QS_SENDMESSAGE) && HandleOneSent(q)) continue;

    // Declared before the lock: spare pictures let go are freed after it.
    std::vector<std::shared_ptr<gfx::Surface>> released;
    plat::WaitLock lock;
    if ((kinds & QS_SENDMESSAGE) && !q.sent.empty()) continue;
    if (stop && stop()) return Fetch::kStopped;
    q.changed = 0;
    const uint64_t now = plat::clock::Now();
    DropStaleSpares(now, &released);

    // Posted messages, oldest first. A posted WM_QUIT passes any filter, as the quit request does.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      const bool isQuit = it->message == WM_QUIT && !it->hwnd;
      if (!(KindOf(it->message) & kinds)) continue;
      if (!isQuit && !PassesFilter(it->hwnd, it->message, filter, min, max)) continue;
      *out = *it;
      if (remove) {
        q.posted.erase(it);
        NoteRetrievedKey(*out);
      }
      q.lastTime = out->time;
      return isQuit ? Fetch::kQuit : Fetch::kMessage;
    }

    if (q.quit && (kinds & QS_POSTMESSAGE)) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(q.quitCode);
      out->time = static_cast<DWORD>(now);
      if (remove) q.quit = false;
      q.lastTime = out->time;
      return Fetch::kQuit;
    }

    // Timers: the one due first (then the oldest), only when nothing posted matched.
    if (kinds & QS_TIMER) {
      Timer* best = nullptr;
      for (Timer& t : q.timers) {
        if (t.due > now || !TimerPasses(t, filter, min, max)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
      }
      if (best) {
        *out = MSG{};
        out->hwnd = best->hwnd;
        out->message = WM_TIMER;
        out->wParam = best->id;
        out->lParam = reinterpret_cast<LPARAM>(best->proc);
        out->time = static_cast<DWORD>(now);
        if (remove) {
          // Re-armed from its due time, so that a timer served on time keeps its rhythm; one
          // served late comes back a full period later instead of firing again at once.
          best->due += best->period;
          if (best->due <= now) best->due = now + best->period;
        }
        q.lastTime = out->time;
        return Fetch::kMessage;
      }
    }

    // WM_PAINT last: only when nothing else is queued for the filter, one per window.
    if (kinds & QS_PAINT) {
      if (HWND h = NextPaint(q.thread, filter, min, max)) {
        *out = MSG{};
        out->hwnd = h;
        out->message = WM_PAINT;
        out->time = static_cast<DWORD>(now);
        if (remove) SetPaintDue(*Find(h), false);
        q.lastTime = out->time;
        return Fetch::kMessage;
      }
    }

    if (!wait) return Fetch::kNone;
    uint64_t wake = plat::clock::kNoDeadline;
    if (kinds & QS_TIMER) {
      for (const Timer& t : q.timers)
        if (TimerPasses(t, filter, min, max)) wake = std::min(wake, t.due);
    }
    const uint64_t seen = q.generation;
    plat::WaitUntil(lock, [&] { return q.generation != seen || (stop && stop()); }, wake);
  }
}

namespace {
HWND NextPaintIn(const std::vector<HWND>& list, uint64_t thread, HWND filter, UINT min, UINT max) {
  for (HWND h : list) {
    const WindowEntry* e = Find(h);
    if (!e || e->destroying) continue;
    if (e->thread == thread && e->paintDue && PassesFilter(h, WM_PAINT, filter, min, max)) return h;
    if (HWND c = NextPaintIn(e->children, thread, filter, min, max)) return c;
  }
  return nullptr;
}
}  // namespace

HWND NextPaint(uint64_t thread, HWND filter, UINT min, UINT max) {
  if (S().paintsDue == 0) return nullptr;
  return NextPaintIn(S().topLevel, thread, filter, min, max);
}

void SetPaintDue(WindowEntry& e, bool due) {
  if (e.paintDue == due) return;
  e.paintDue = due;
  if (due)
    ++S().paintsDue;
  else
    --S().paintsDue;
}

}  // namespace ui::detail
