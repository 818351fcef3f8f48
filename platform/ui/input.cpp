/*
 * Turns raw pointer, wheel and key input into window messages. One InputState serves the whole
 * screen under g_inputMutex, while each thread also has its own key table that moves on only as it
 * retrieves key messages. Mouse input takes the capturing window, or else finds the window under
 * the point and asks it for a hit-test code, which decides between client and non-client messages.
 * The lock is taken for short reads and updates and released before anything is sent or posted,
 * because a handler may call straight back into these functions.
 */
#include "platform/ui/input.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/mouse_leave.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"
#include "platform/ui/wm_state.h"

namespace ui {

namespace {

// The screen's input state. Its own lock; never held while a message is sent or posted.
struct InputState {
  HWND focus;
  HWND active;
  HWND capture;
  POINT cursor{};
  WPARAM buttons = 0;  // MK_ bits held down
  // The last press, for double clicks.
  HWND lastDownWindow;
  input::Button lastDownButton = input::Button::kLeft;
  uint64_t lastDownTime = 0;
  POINT lastDownPoint{};
  bool lastDownValid = false;
  input::InstrumentSink sink;
  // The window that asked to hear when the pointer leaves its client area.
  HWND leaveWatch;
  // Per virtual key: kKeyDown while held, kKeyToggled flipped by every press.
  std::array<uint8_t, 256> keys{};
};

std::mutex g_inputMutex;
InputState g_state;

constexpr uint8_t kKeyDown = 0x80;
constexpr uint8_t kKeyToggled = 0x01;

// Lock held.
void NoteKey(UINT virtualKey, bool down) {
  // Only the change from up to down flips the toggle, so auto-repeat leaves it alone. Two full
  // presses run 0x00, 0x81, 0x01, 0x80, 0x00.
  uint8_t& k = g_state.keys[virtualKey & 0xFF];
  if (down && !(k & kKeyDown)) k ^= kKeyToggled;
  k = down ? static_cast<uint8_t>(k | kKeyDown) : static_cast<uint8_t>(k & ~kKeyDown);
}

// At once on the window's own thread, posted to another.
void InputNotify(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if (GetWindowThreadId(hwnd) == plat::CurrentThreadId()) {
    SendMessage(hwnd, msg, w, l);
  } else {
    PostMessage(hwnd, msg, w, l);
  }
}

// Swaps one window slot under a single lock, so a setter learns exactly which window it replaced.
// The caller sends the notifications afterwards, unlocked.
HWND Exchange(HWND InputState::*member, HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_inputMutex);
  HWND previous = g_state.*member;
  g_state.*member = hwnd;
  return previous;
}

HWND Read(HWND InputState::*member) {
  std::lock_guard<std::mutex> guard(g_inputMutex);
  HWND h = g_state.*member;
  // A window destroyed while it held the slot is answered as none; the slot itself keeps the old
  // handle until the next Exchange.
  return IsWindow(h) ? h : HWND();
}

HWND TopLevelOf(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  return root ? root : hwnd;
}

bool InputVisible(HWND h) {
  const LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_MINIMIZE);
}

// Right and bottom edges are outside, so two windows side by side never both claim a pixel.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HWND DeepestAt(HWND hwnd, POINT screen) {
  for (HWND child : ChildWindows(hwnd)) {
    // Only direct children count at this level; the recursion reaches the deeper ones. The first
    // match wins, so the order of ChildWindows decides between overlapping siblings.
    if (GetParent(child) != hwnd || !InputVisible(child)) continue;
    RECT r{};
    if (GetWindowRect(child, &r) && Inside(r, screen)) return DeepestAt(child, screen);
  }
  return hwnd;
}

WPARAM ButtonBit(input::Button b) {
  switch (b) {
    case input::Button::kLeft:
      return MK_LBUTTON;
    case input::Button::kRight:
      return MK_RBUTTON;
    case input::Button::kMiddle:
      return MK_MBUTTON;
  }
  return 0;
}

UINT ClientMessage(input::Button b, bool down, bool dbl) {
  const UINT base = b == input::Button::kLeft    ? WM_LBUTTONDOWN
                    : b == input::Button::kRight ? WM_RBUTTONDOWN
                                                 : WM_MBUTTONDOWN;
  // Relies on the Windows numbering, where each button's down, up and double-click messages are
  // consecutive: 0x201, 0x202 and 0x203 for the left one. `dbl` outranks `down`, so it may be set
  // for presses only.
  return dbl ? base + 2 : down ? base : base + 1;
}

bool WantsDoubleClicks(HWND hwnd) {
  WNDCLASS wc{};
  return GetClassInfo(GetClassNameString(hwnd).c_str(), &wc) && (wc.style & CS_DBLCLKS);
}

LPARAM Pack(POINT p) {
  // Each coordinate goes through int16_t so that a negative one keeps its sign in 16 bits: -5 is
  // packed as 0xFFFB. Points left of or above the client area occur while the mouse is captured.
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(p.x)),
                    static_cast<WORD>(static_cast<int16_t>(p.y)));
}

// Sends a routing question to a window: directly on its own thread, with a time limit to
// another; false when it did not answer in time.
bool Ask(HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT* answer) {
  // No time limit applies here: the calling thread runs the handler itself and waits until it
  // returns.
  if (GetWindowThreadId(hwnd) == plat::CurrentThreadId()) {
    *answer = SendMessage(hwnd, msg, w, l);
    return true;
  }
  DWORD_PTR r = 0;
  if (!SendMessageTimeout(hwnd, msg, w, l, SMTO_ABORTIFHUNG, kInputSendTimeoutMs, &r))
    return false;
  *answer = static_cast<LRESULT>(r);
  return true;
}

// Where the window says the point lies (its geometry when it does not say in time).
LRESULT AskHitTest(HWND hwnd, POINT screen) {
  LRESULT hit = HTNOWHERE;
  return Ask(hwnd, WM_NCHITTEST, 0, Pack(screen), &hit) ? hit : HitTest(hwnd, screen);
}

// The window that takes the mouse at a point, with its hit-test code: the deepest window under
// it, or the nearest ancestor that does not answer HTTRANSPARENT.
HWND MouseTarget(POINT screen, LRESULT* hit) {
  // HTTRANSPARENT moves the question from a child to its parent. A top-level window that answers
  // it ends the search with no target, and windows behind it are not tried.
  for (HWND h = WindowFromPoint(screen); h;) {
    *hit = AskHitTest(h, screen);
    if (*hit != HTTRANSPARENT) return h;
    h = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : HWND();
  }
  *hit = HTNOWHERE;
  return nullptr;
}

// Lets the window under the mouse choose the cursor.
void ChooseCursor(HWND target, LRESULT hit, UINT mouseMessage) {
  LRESULT ignored = 0;
  // The low word carries the hit-test code and the high word the mouse message. Neither the answer
  // nor a timeout matters to the caller.
  Ask(target, WM_SETCURSOR, static_cast<WPARAM>(target.value),
      MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(hit)), static_cast<WORD>(mouseMessage)),
      &ignored);
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  // The slot changes before anyone is told, so GetFocus inside a WM_KILLFOCUS handler already
  // names the new window. Setting the same window again sends nothing.
  HWND previous = Exchange(&InputState::focus, hwnd);
  if (previous == hwnd) return previous;
  InputNotify(previous, WM_KILLFOCUS, static_cast<WPARAM>(hwnd.value), 0);
  InputNotify(hwnd, WM_SETFOCUS, static_cast<WPARAM>(previous.value), 0);
  return previous;
}

HWND GetFocus() { return Read(&InputState::focus); }

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HWND previous = Exchange(&InputState::active, hwnd);
  if (previous == hwnd) return previous;
  InputNotify(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd.value));
  InputNotify(hwnd, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous.value));
  return previous;
}

HWND GetActiveWindow() { return Read(&InputState::active); }

HWND SetCapture(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HWND previous = Exchange(&InputState::capture, hwnd);
  // Only the loser is told, and taking the capture again is silent. ReleaseCapture comes through
  // here with a null window.
  if (previous && previous != hwnd)
    InputNotify(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
  return previous;
}

BOOL ReleaseCapture() {
  SetCapture(nullptr);
  return TRUE;
}

HWND GetCapture() { return Read(&InputState::capture); }

BOOL TrackMouseLeave(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // One watch exists for the whole screen: a later caller replaces an earlier one, which then
  // hears nothing.
  Exchange(&InputState::leaveWatch, hwnd);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> guard(g_inputMutex);
  *point = g_state.cursor;
  return TRUE;
}

HWND WindowFromPoint(POINT screen) {
  for (HWND top : TopLevelWindows()) {
    if (!InputVisible(top)) continue;
    RECT r{};
    if (GetWindowRect(top, &r) && Inside(r, screen)) return DeepestAt(top, screen);
  }
  return nullptr;
}

// Works inwards by elimination: outside the window, then the client area, then the band above the
// client area that holds caption and menu bar. What remains is reported as border.
LRESULT HitTest(HWND hwnd, POINT screen) {
  RECT window{};
  if (!GetWindowRect(hwnd, &window) || !Inside(window, screen)) return HTNOWHERE;
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT corner{0, 0};
  ClientToScreen(hwnd, &corner);
  const RECT clientOnScreen{corner.x, corner.y, corner.x + client.right,
                            corner.y + client.bottom};
  if (Inside(clientOnScreen, screen)) return HTCLIENT;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  // For a child window the GWLP_ID value is its control number, so only a window without WS_CHILD
  // can be taken to have a menu.
  const bool menu = !(style & WS_CHILD) && GetWindowLongPtr(hwnd, GWLP_ID) != 0;
  const RECT full = NonClientInsets(style, exStyle, menu);
  // The frame is as wide on every side; caption and menu bar lie under its top.
  const RECT bare{full.left, full.left, full.right, full.bottom};
  if (screen.x >= window.left + bare.left && screen.x < window.right - bare.right &&
      screen.y >= window.top + bare.top && screen.y < window.top + full.top) {
    // CloseBoxRect answers relative to the window's corner, so it is shifted to the screen here.
    // It must be tested before the caption, which surrounds it.
    const RECT box = CloseBoxRect(style, exStyle, window.right - window.left);
    if (Inside(RECT{window.left + box.left, window.top + box.top, window.left + box.right,
                    window.top + box.bottom},
               screen))
      return HTCLOSE;
    // WS_CAPTION is made of two style bits, hence the comparison with the full value. Without a
    // caption this is the frame's lower edge, and the whole band counts as menu.
    const int captionBottom =
        window.top + bare.top + ((style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
    return screen.y < captionBottom ? HTCAPTION : HTMENU;
  }
  return HTBORDER;
}

namespace {
thread_local std::array<uint8_t, 256> t_keys{};

int16_t StateWord(uint8_t k) {
  // Bit 15 is the sign bit of the result, so a held key reads as negative: 0x81 becomes 0x8001,
  // which is -32767.
  return static_cast<int16_t>(((k & kKeyDown) ? 0x8000 : 0) | ((k & kKeyToggled) ? 1 : 0));
}
}  // namespace

namespace detail {
void NoteRetrievedKey(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return;
  // Follows the same toggle rule as NoteKey, but needs no lock because the table belongs to the
  // calling thread.
  uint8_t& k = t_keys[msg.wParam & 0xFF];
  if (down && !(k & kKeyDown)) k ^= kKeyToggled;
  k = down ? static_cast<uint8_t>(k | kKeyDown) : static_cast<uint8_t>(k & ~kKeyDown);
}
}  // namespace detail

int16_t GetKeyState(int virtualKey) {
  const auto vk = static_cast<UINT>(virtualKey & 0xFF);
  // Buttons arrive as mouse messages, which NoteRetrievedKey ignores, so their state is read from
  // the table that MouseButton updates.
  if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) return GetAsyncKeyState(virtualKey);
  return StateWord(t_keys[vk]);
}

int16_t GetAsyncKeyState(int virtualKey) {
  std::lock_guard<std::mutex> guard(g_inputMutex);
  return StateWord(g_state.keys[static_cast<size_t>(virtualKey & 0xFF)]);
}

void ResetKeyState() {
  std::lock_guard<std::mutex> guard(g_inputMutex);
  g_state.keys.fill(0);
  t_keys.fill(0);
}

namespace input {

namespace {
// The watched window hears once that the pointer left its client area for `now` (none: the
// desktop or a frame).
void NoteLeaving(HWND now) {
  HWND left;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    left = g_state.leaveWatch;
    // Test and clear share one lock, so two threads cannot both report the same leave. The watch
    // is used up here; a window that wants to hear again must call TrackMouseLeave again.
    if (!left || left == now) return;
    g_state.leaveWatch = HWND();
  }
  if (IsWindow(left)) PostMessage(left, WM_MOUSELEAVE, 0, 0);
}
}  // namespace

void MouseMove(POINT screen) {
  WPARAM buttons;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    g_state.cursor = screen;
    buttons = g_state.buttons;
  }
  // A captured move skips hit testing, the leave watch and the cursor choice, and is posted as a
  // client message wherever the pointer is.
  HWND target = GetCapture();
  if (!target) {
    LRESULT hit = HTNOWHERE;
    target = MouseTarget(screen, &hit);
    // Moving onto the watched window's own frame counts as leaving too, since only HTCLIENT passes
    // the window on.
    NoteLeaving(hit == HTCLIENT ? target : HWND());
    if (!target) return;
    ChooseCursor(target, hit, WM_MOUSEMOVE);
    if (hit != HTCLIENT) {
      PostMessage(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), Pack(screen));
      return;
    }
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  PostMessage(target, WM_MOUSEMOVE, buttons, Pack(client));
}

void MouseButton(POINT screen, Button button, bool down) {
  HWND target = GetCapture();
  const bool captured = static_cast<bool>(target);
  // The preset HTCLIENT stands when the mouse is captured, so the capturing window gets client
  // messages even for points outside it. The target is found before the lock is taken, since
  // MouseTarget sends messages.
  LRESULT hit = HTCLIENT;
  if (!target) target = MouseTarget(screen, &hit);
  WPARAM buttons;
  bool dbl = false;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    g_state.cursor = screen;
    if (down) {
      g_state.buttons |= ButtonBit(button);
    } else {
      g_state.buttons &= ~ButtonBit(button);
    }
    // Copied after the update: a press message includes its own button among the MK_ bits, a
    // release message does not.
    buttons = g_state.buttons;
    NoteKey(button == Button::kLeft    ? VK_LBUTTON
            : button == Button::kRight ? VK_RBUTTON
                                       : VK_MBUTTON,
            down);
    if (down && target) {
      const uint64_t now = plat::clock::Now();
      // Both limits are inclusive: presses at 1000 and 1500, two pixels apart on each axis, still
      // pair. A third press at 1600 is single again.
      dbl = g_state.lastDownValid && g_state.lastDownWindow == target &&
            g_state.lastDownButton == button && now - g_state.lastDownTime <= kDoubleClickMs &&
            std::abs(screen.x - g_state.lastDownPoint.x) <= kDoubleClickDistance &&
            std::abs(screen.y - g_state.lastDownPoint.y) <= kDoubleClickDistance;
      // A double click ends the pair; the next press starts a new one.
      g_state.lastDownValid = !dbl;
      g_state.lastDownWindow = target;
      g_state.lastDownButton = button;
      g_state.lastDownTime = now;
      g_state.lastDownPoint = screen;
    }
  }
  if (!target) return;
  if (down) {
    // Activation goes to the top-level window even when a child was hit, and comes before the
    // button message is posted.
    HWND top = TopLevelOf(target);
    if (GetActiveWindow() != top) SetActiveWindow(top);
  }
  if (!captured && down) ChooseCursor(target, hit, ClientMessage(button, true, false));
  if (hit != HTCLIENT) {
    const UINT msg = button == Button::kRight ? (down ? WM_NCRBUTTONDOWN : WM_NCRBUTTONUP)
                                              : (down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP);
    PostMessage(target, msg, static_cast<WPARAM>(hit), Pack(screen));
    return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  // A class without CS_DBLCLKS gets an ordinary press as the second one.
  const bool asDouble = dbl && WantsDoubleClicks(target);
  PostMessage(target, ClientMessage(button, down, asDouble), buttons, Pack(client));
}

void MouseWheel(POINT screen, int delta) {
  HWND target = GetFocus();
  if (!target) target = WindowFromPoint(screen);
  if (!target) return;
  WPARAM buttons;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    buttons = g_state.buttons;
  }
  // The point stays in screen coordinates, unlike the client mouse messages. A step back of -120
  // travels as 0xFF88 in the high word, and GET_WHEEL_DELTA_WPARAM restores the sign.
  PostMessage(target, WM_MOUSEWHEEL,
              MAKEWPARAM(static_cast<WORD>(buttons), static_cast<WORD>(static_cast<int16_t>(delta))),
              Pack(screen));
}

namespace {
// Bit 29 of a key message: Alt was held.
constexpr LPARAM kContextCode = 0x20000000;

void PostKey(HWND target, UINT virtualKey, bool down, uint8_t ch, bool alt) {
  // Repeat count 1; a release also carries the previous-state and transition bits.
  LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (alt) flags |= kContextCode;
  PostMessage(target, alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP),
              virtualKey, flags);
  // The character is posted straight after its key press, so the two keep that order in the
  // target's queue.
  if (down && ch) PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, ch, flags);
}
}  // namespace

void Key(UINT virtualKey, bool down, uint8_t ch) {
  bool alt;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    // Noted before Alt is read and before a target is sought, so the state stays right even when
    // no window takes the key.
    NoteKey(virtualKey, down);
    alt = (g_state.keys[VK_MENU] & kKeyDown) != 0;
  }
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  // Alt itself is excluded, so its own press is posted as WM_KEYDOWN; the keys pressed while it is
  // held become system keys.
  if (target) PostKey(target, virtualKey, down, ch, alt && virtualKey != VK_MENU);
}

BOOL SynthesizeKey(HWND target, UINT virtualKey, bool down, uint8_t ch) {
  if (!IsWindow(target)) return FALSE;
  // Passes no Alt, so the target gets WM_KEYDOWN even while the user holds Alt. The screen's key
  // table is not touched, and GetAsyncKeyState does not show the key.
  PostKey(target, virtualKey, down, ch, false);
  return TRUE;
}

void SetInstrumentSink(InstrumentSink sink) {
  std::lock_guard<std::mutex> guard(g_inputMutex);
  g_state.sink = std::move(sink);
}

bool DeliverInstrumentWord(uint32_t word) {
  InstrumentSink sink;
  {
    std::lock_guard<std::mutex> guard(g_inputMutex);
    // The sink is copied and called unlocked, so it may itself call SetInstrumentSink or read key
    // state without deadlock. A sink replaced at that moment can still receive this one word.
    sink = g_state.sink;
  }
  if (!sink) return false;
  sink(word);
  return true;
}

}  // namespace input
}  // namespace ui
