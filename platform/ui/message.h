// Message queues: one per thread, created on the thread's first use of the window system.
//
// Posted messages wait in the owner thread's queue in the order they were posted. A message sent
// to a window of another thread waits until that thread handles it; meanwhile the sender keeps
// handling messages sent to it, so two threads sending to each other never deadlock. A send to a
// window of the calling thread calls its procedure directly.
//
// What GetMessage and PeekMessage hand out, in this order: messages sent by other threads (handled
// on the spot, whatever the filter), the oldest posted message that matches the filter, the quit
// request, then a WM_TIMER of a due timer. Window timers run on the layer's clock
// (platform/os/clock.h), so a test's virtual clock drives them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/os/sync.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui {

// ---- posting

// Appends to the queue of the window's thread (HWND_BROADCAST: of every top-level window's
// thread, once per window; none: the calling thread's queue as a thread message). FALSE with
// ERROR_INVALID_WINDOW_HANDLE, or ERROR_NOT_ENOUGH_QUOTA when the queue holds kMaxPostedMessages.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A message without window to the thread's queue; ERROR_INVALID_THREAD_ID when the thread has no
// queue (it never used the window system, or it ended).
BOOL PostThreadMessage(uint64_t threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's message loop to end: GetMessage answers WM_QUIT (and 0) once no
// matching posted message is left.
void PostQuitMessage(int exitCode);
constexpr size_t kMaxPostedMessages = 10000;

// ---- sending

// The procedure's answer. 0 with ERROR_INVALID_WINDOW_HANDLE when the window is dead or dies
// (or its thread ends) before handling the message. HWND_BROADCAST sends to every top-level
// window in turn and answers 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up after `timeoutMs` on the layer's clock (0, ERROR_TIMEOUT; the
// message is withdrawn when it was not handled yet). SMTO_BLOCK: do not handle messages sent to
// the calling thread meanwhile. Non-zero on success, the answer in *result.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result);
// True while the calling thread's procedure handles a message another thread sent.
BOOL InSendMessage();

// ---- receiving

// Waits for a message. >0 for a message, 0 for WM_QUIT, -1 for a bad filter window.
// `hwnd` filters to the window and its descendants ((HWND)-1: thread messages only); `min`..`max`
// to a message range (0, 0: all).
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// As GetMessage without waiting. PM_REMOVE takes the message out; PM_NOREMOVE leaves it (a
// timer then stays due). PM_QS_* flags restrict the kinds of message looked at.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags);
// Keyboard translation comes with the input work; FALSE until then.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of msg->hwnd (a window of the calling thread), or the timer procedure of
// a WM_TIMER whose timer has one. Answers what the procedure answers.
LRESULT DispatchMessage(const MSG* msg);
// Blocks until new input arrives in the calling thread's queue.
BOOL WaitMessage();
// Status bits of the calling thread's queue: high word present now, low word arrived since the
// last look; clears the latter.
DWORD GetQueueStatus(UINT flags);
// The time and position of the last message GetMessage or PeekMessage handed out.
DWORD GetMessageTime();

// ---- waiting for a message or an object

// Waits until one of `handles` (all of them with MWMO_WAITALL) is signalled, or input of the
// kinds in `wakeMask` arrives in the calling thread's queue: new input since the queue was last
// looked at, or with MWMO_INPUTAVAILABLE any input present. Returns WAIT_OBJECT_0 + i (or
// WAIT_ABANDONED_0 + i) for handle i, WAIT_OBJECT_0 + handles.size() for input, WAIT_TIMEOUT, or
// WAIT_FAILED (more than MAXIMUM_WAIT_OBJECTS - 1 handles, a null handle). Sent messages are not
// handled here: the caller's next PeekMessage does that.
DWORD MsgWaitForMultipleObjectsEx(std::span<const plat::Handle> handles, DWORD timeoutMs,
                                  DWORD wakeMask, DWORD flags);
DWORD MsgWaitForMultipleObjects(std::span<const plat::Handle> handles, BOOL waitAll,
                                DWORD timeoutMs, DWORD wakeMask);
DWORD MsgWaitForMultipleObjects(std::initializer_list<plat::Handle> handles, BOOL waitAll,
                                DWORD timeoutMs, DWORD wakeMask);

// ---- window timers

// Arms timer `id` of the window (any window of the process; the WM_TIMER arrives on the window's
// thread), replacing a timer of the same id. Without window, a thread timer of the calling thread
// whose id is returned (a new one unless `id` names an existing thread timer). Periods below
// USER_TIMER_MINIMUM become USER_TIMER_MINIMUM. WM_TIMER is generated when the timer is due and
// nothing else matching is queued; at most one is pending per timer, and taking it out re-arms
// the timer. A timer procedure, when given, is called by DispatchMessage instead of the window's.
// 0 on failure (ERROR_INVALID_WINDOW_HANDLE).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// FALSE (ERROR_INVALID_PARAMETER) when no such timer exists.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Timer `id` of the window is armed (not killed since SetTimer).
bool IsTimerSet(HWND hwnd, UINT_PTR id);

// ---- registered messages

// A message id in 0xC000..0xFFFF for the name (ASCII case ignored), the same for every caller
// and for every program sharing the root (the table lives in run/ under the root). 0 for an
// empty name or one over 255 bytes or with control characters (ERROR_INVALID_PARAMETER), or when
// the range is used up (ERROR_NOT_ENOUGH_MEMORY).
UINT RegisterWindowMessage(const char* name);

}  // namespace ui
