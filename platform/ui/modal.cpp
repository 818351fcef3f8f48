/*
 * Runs nested modal loops on a thread's message queue. Each running loop lists a frame from its
 * own stack in the queue, innermost last; ending a loop marks that frame with a code, which the
 * loop sees at its next fetch. An end that finds no running loop is kept in the window's entry for
 * the next one. Once listed, frames are touched only under the wait lock.
 */
#include "platform/ui/modal.h"

#include <algorithm>

#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/wm_state.h"

namespace ui {

using namespace detail;

int RunModalLoop(HWND hwnd) { return RunModalLoop(hwnd, {}); }

int RunModalLoop(HWND hwnd, const std::function<bool(MSG&)>& filter) {
  std::shared_ptr<Queue> q = EnsureCurrentQueue();
  ModalFrame frame;
  frame.hwnd = hwnd;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (e->thread != Self()) {
      plat::SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return -1;
    }
    // The stored end is used up here, so it stops one loop only.
    if (e->hasPendingEnd) {
      e->hasPendingEnd = false;
      return e->pendingEnd;
    }
    q->modal.push_back(&frame);
  }

  const auto ended = [&frame] { return frame.ended; };  // checked under the wait lock
  for (;;) {
    MSG msg;
    const Fetch f = FetchMessage(*q, &msg, nullptr, 0, 0, PM_REMOVE, true, ended);
    if (f == Fetch::kStopped) break;
    if (f == Fetch::kQuit) {
      // The quit request belongs to the enclosing loop: hand it on.
      PostQuitMessage(static_cast<int>(msg.wParam));
      plat::WaitLock lock;
      // An end that came in first keeps its code; the quit gives -1 only to a loop not yet ended.
      if (!frame.ended) {
        frame.ended = true;
        frame.code = -1;
      }
      break;
    }
    if (filter && filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  plat::WaitLock lock;
  // The frame dies with this call, so its pointer must leave the list first.
  std::erase(q->modal, &frame);
  return frame.code;
}

BOOL EndModalLoop(HWND hwnd, int code) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) {
    plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Queue* q = QueueOf(e->thread)) {
    // Frames already ended are skipped: a second call before the first loop returns reaches an
    // enclosing loop of the same window, or is stored below.
    for (auto it = q->modal.rbegin(); it != q->modal.rend(); ++it) {
      ModalFrame* f = *it;
      if (f->hwnd == hwnd && !f->ended) {
        f->ended = true;
        f->code = code;
        q->Changed(0);
        return TRUE;
      }
    }
  }
  e->hasPendingEnd = true;
  e->pendingEnd = code;
  return TRUE;
}

BOOL IsInModalLoop(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  Queue* q = e ? QueueOf(e->thread) : nullptr;
  if (!q) return FALSE;
  return std::any_of(q->modal.begin(), q->modal.end(),
                     [&](const ModalFrame* f) { return f->hwnd == hwnd && !f->ended; })
             ? TRUE
             : FALSE;
}

int RunModal(HWND hwnd) {
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  // An owner that was already disabled stays disabled afterwards.
  const bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  const int code = RunModalLoop(hwnd);
  if (IsWindow(hwnd)) ShowWindow(hwnd, SW_HIDE);
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  return code;
}

}  // namespace ui
