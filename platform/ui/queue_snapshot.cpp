/*
 * Copies parts of the window system's state into plain values while holding plat::WaitLock, so
 * callers can read them later without the lock.
 */
#include "platform/ui/queue_snapshot.h"

#include "platform/ui/wm_state.h"

namespace ui::inspect {

using namespace detail;

QueueInfo Queue(uint64_t threadId) {
  QueueInfo info;
  // Held across all the copies, so the lists and counts describe the same moment.
  plat::WaitLock lock;
  detail::Queue* q = QueueOf(threadId);
  // A thread without a queue gives the default record, with `exists` false.
  if (!q) return info;
  info.exists = true;
  info.posted.assign(q->posted.begin(), q->posted.end());
  info.pendingSends = q->sent.size();
  info.quitPending = q->quit;
  info.quitCode = q->quitCode;
  for (const Timer& t : q->timers) {
    TimerInfo ti;
    ti.hwnd = t.hwnd;
    ti.id = t.id;
    ti.periodMs = t.period;
    ti.dueMs = t.due;
    ti.hasProc = t.proc != nullptr;
    info.timers.push_back(ti);
  }
  info.modalDepth = q->modal.size();
  return info;
}

size_t WindowCount() {
  plat::WaitLock lock;
  return S().windows.size();
}

std::vector<HWND> WindowsOfThread(uint64_t threadId) {
  std::vector<HWND> out;
  plat::WaitLock lock;
  for (const auto& [value, e] : S().windows)
    if (e->thread == threadId) out.push_back(e->hwnd);
  return out;
}

}  // namespace ui::inspect
