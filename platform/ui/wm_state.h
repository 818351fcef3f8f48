// Internal to platform/ui: the window system's state and the pieces its parts share.
//
// Everything here is guarded by the layer's one wait lock (plat::WaitLock), so that a thread can
// wait for "a message, or one of these events" with the layer's waits and wake on the same clock.
// Window procedures are never called with the lock held.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui::detail {

struct ClassEntry {
  std::string name;
  WNDCLASS wc;  // lpszClassName points into `name`, lpszMenuName into `menuName`
  std::string menuName;
  ATOM atom = 0;
  size_t windows = 0;
};

struct ModalFrame {
  HWND hwnd;
  bool ended = false;
  int code = 0;
};

struct WindowEntry {
  HWND hwnd;
  uint64_t thread = 0;
  std::shared_ptr<ClassEntry> cls;
  std::string title;
  HWND parent;  // WS_CHILD windows
  HWND owner;   // top-level windows
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;        // relative to the parent's client area, or to the screen
  RECT normalRect;  // the placement to restore after maximise or minimise
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;
  std::vector<HWND> children;  // z-order, top first
  bool destroying = false;     // DestroyWindow under way
  bool destroySent = false;    // WM_DESTROY was sent
  bool hasPendingEnd = false;  // EndModalLoop before the loop ran
  int pendingEnd = 0;
  // Painting: the invalid part of the client area (client coordinates), whether a WM_PAINT is
  // still to be handed out for it. The window's pixels (the whole window) are `shown`, what the
  // screen composes under the lock. While the owner thread has device contexts out, they draw
  // without the lock on `surface`, a copy of `shown` taken when the first of them opened; when
  // the last closes it becomes `shown` (an earlier close copies it there), so a window at rest
  // keeps its pixels once.
  RECT update{};
  bool hasUpdate = false;
  bool paintDue = false;
  bool erasePending = false;  // an invalidation asked for the background to be erased
  std::shared_ptr<gfx::Surface> surface;
  std::shared_ptr<gfx::Surface> shown;
  // A window that repaints often keeps the picture it showed before `shown` as `spare`: the next
  // paint's surface is the spare brought up to date by copying only `shownReach`, the part of
  // `shown` drawn since (window coordinates), instead of a fresh copy of the whole picture.
  // `surfaceReach` gathers the reach of the contexts drawing on `surface`.
  std::shared_ptr<gfx::Surface> spare;
  RECT surfaceReach{};
  RECT shownReach{};
  uint64_t shownAt = 0;  // layer clock (ms) when `shown` last changed
  int quickShows = 0;    // times in a row `shown` changed soon after the time before
  int contextsOut = 0;  // device contexts of the window not yet released
  bool menuBarDrawn = false;  // the menu bar's band of `shown` holds the drawn bar
};

struct SendRecord {
  enum class State { kQueued, kRunning, kDone, kFailed, kAbandoned };
  HWND hwnd;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  State state = State::kQueued;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT period = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
  uint64_t seq = 0;  // creation order, for timers due at the same moment
};

// One thread's queue. It is waitable for the thread's own MsgWaitForMultipleObjects: signalled
// when the input the current wait asks for is there.
class Queue final : public plat::Waitable {
 public:
  explicit Queue(uint64_t t) : thread(t) {}
  bool IsSignalledFor(uint64_t thread) const override;

  // QS_* bits of what is queued now (due timers included).
  UINT PresentBits(uint64_t now) const;
  bool AnyTimerDue(uint64_t now) const;
  uint64_t NextTimerDue() const;  // clock::kNoDeadline without timers
  // Marks a change: new arrivals of kind `qs` (0: only "look again"), and wakes waiters.
  void Changed(UINT qs);

  const uint64_t thread;
  bool dead = false;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SendRecord>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<ModalFrame*> modal;
  UINT changed = 0;         // QS bits arrived since the thread last looked
  uint64_t generation = 0;  // bumped by every change; internal waits watch it
  uint64_t timerGeneration = 0;
  DWORD lastTime = 0;
  // The thread's current MsgWaitForMultipleObjects, if any.
  bool waiting = false;
  UINT waitMask = 0;
  bool waitPresent = false;
  bool waitReplan = false;
  uint64_t waitTimerGeneration = 0;
};

struct State {
  std::unordered_map<uint32_t, std::unique_ptr<WindowEntry>> windows;
  std::vector<HWND> topLevel;  // z-order, top first; topmost windows come first
  std::unordered_map<uint64_t, std::shared_ptr<Queue>> queues;
  std::unordered_map<std::string, std::shared_ptr<ClassEntry>> classes;  // by lower-case name
  uint32_t nextHandle = 0x00010020;
  ATOM nextAtom = 0xC000;
  UINT_PTR nextThreadTimerId = 1;
  uint64_t timerSeq = 0;
  // Windows whose paintDue is set (SetPaintDue keeps it): none, and a message fetch need not walk
  // the window tree for a WM_PAINT to hand out.
  uint32_t paintsDue = 0;
};

// The desktop window's fixed handle.
inline constexpr HWND kDesktop{0x00010010u};
// The "thread messages only" filter of GetMessage/PeekMessage.
inline constexpr HWND kThreadOnly{0xFFFFFFFFu};

// All of these need the wait lock held.
State& S();
WindowEntry* Find(HWND hwnd);  // a live window (never the desktop), or null
Queue* QueueOf(uint64_t thread);
std::vector<HWND>* SiblingList(const WindowEntry& e);
bool IsDescendant(HWND ancestor, HWND hwnd);
// Removes a window from every table (no messages): timers, posted messages, modal loops, links.
void RemoveEntry(HWND hwnd);
// Sets or clears the window's paintDue, keeping the count of windows with it set.
void SetPaintDue(WindowEntry& e, bool due);
// Removes a window and its whole subtree without messages (for a thread that ended).
void RemoveSubtreeSilently(HWND hwnd);
// Whether a posted or generated message passes a GetMessage/PeekMessage filter.
bool PassesFilter(HWND msgHwnd, UINT message, HWND filter, UINT min, UINT max);

// Lock not held.
std::shared_ptr<Queue> EnsureCurrentQueue();
uint64_t Self();
// Calls the window's current procedure on the calling thread (its owner); 0 for a dead window.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Handles the oldest message another thread sent to this one; false when none waits. Lock not
// held.
bool HandleOneSent(Queue& q);
// True while the calling thread handles a message another thread sent.
bool InIncomingSend();

// The heart of GetMessage, PeekMessage and the modal loops. Handles the messages other threads
// sent, then hands out the next message that passes the filter. `wait` blocks until there is one
// (or `stop`, checked under the lock, says to stop). Lock not held.
enum class Fetch { kMessage, kQuit, kNone, kStopped };
Fetch FetchMessage(Queue& q, MSG* out, HWND filter, UINT min, UINT max, UINT flags, bool wait,
                   const std::function<bool()>& stop = {});

// Keeps the calling thread's key state (GetKeyState) in step with the key messages it takes out
// of its queue (input.cpp).
void NoteRetrievedKey(const MSG& msg);

// The QS_* kind of a posted message.
UINT KindOf(UINT message);

// Lets go of the spare pictures of windows that stopped repainting (looked for at most every
// quarter second), collecting them into `released` to be freed without the lock. Lock held.
void DropStaleSpares(uint64_t now, std::vector<std::shared_ptr<gfx::Surface>>* released);

// The next window of the thread whose WM_PAINT is due and passes the filter, top-level windows
// in z-order, each before its children; none when there is nothing to paint. Lock held.
HWND NextPaint(uint64_t thread, HWND filter, UINT min, UINT max);

// Lower-case ASCII copy (class names, registered message names, window titles in look-ups).
std::string Lower(std::string_view s);

}  // namespace ui::detail
