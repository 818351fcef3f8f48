// Input routing: focus, activation and mouse capture, and the input that presenters feed in
// (mouse at a screen point, wheel steps, keys). Mouse input goes to the capturing window or to
// the window under the point (client messages in client coordinates, non-client ones with their
// hit-test code); keys and wheel steps go to the focus window. A synthesised key goes to the
// window it names and to no other. Input is posted to the window's thread.
//
// Words for the instrument's front panel go to the input sink that the program installs: this
// layer calls no instrument code.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/ui/windef.h"

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTMENU = 5;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;
constexpr int WHEEL_DELTA = 120;
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<int16_t>(HIWORD(w)); }

namespace ui {

// Focus, activation and capture are the screen's (one each). Setters answer the previous
// window; a window losing or gaining one hears of it (WM_KILLFOCUS/WM_SETFOCUS, WM_ACTIVATE,
// WM_CAPTURECHANGED): at once on its own thread, posted on another.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* point);

// The deepest visible window at a screen point (top of the z-order first); none over the
// desktop.
HWND WindowFromPoint(POINT screen);
// Where a screen point lies in a window by its geometry: HTCLIENT, HTCAPTION, HTCLOSE (the
// caption's close box), HTMENU, HTBORDER or HTNOWHERE. This is the default answer to WM_NCHITTEST; mouse input asks the window itself
// (WM_NCHITTEST), and a window answering HTTRANSPARENT passes the mouse to its parent.
LRESULT HitTest(HWND hwnd, POINT screen);

// How long mouse routing waits for a window of another thread to answer WM_NCHITTEST or
// WM_SETCURSOR before it takes the default answer (a busy program keeps its screen responsive).
constexpr UINT kInputSendTimeoutMs = 100;

// Key state: bit 15 set while the key is down, bit 0 toggled by every press. GetKeyState answers
// as of the key messages the calling thread has taken from its queue (so a handler sees Shift as
// it was when its key was pressed); GetAsyncKeyState as the input is now. Mouse buttons answer
// under VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, as they are now.
int16_t GetKeyState(int virtualKey);
int16_t GetAsyncKeyState(int virtualKey);
// Forgets every key and button held, and the calling thread's key state (tests start from a
// clean keyboard).
void ResetKeyState();

namespace input {

// Two presses of a button within this time and distance make a double click (for windows whose
// class asks for double clicks).
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 2;

enum class Button { kLeft, kRight, kMiddle };

void MouseMove(POINT screen);
void MouseButton(POINT screen, Button button, bool down);
// One wheel step is WHEEL_DELTA (120); forward is positive.
void MouseWheel(POINT screen, int delta);
// A key to the focus window (else the active window); `ch` non-zero adds WM_CHAR on a press.
// VK_MENU held turns keys into WM_SYSKEYDOWN/WM_SYSKEYUP and characters into WM_SYSCHAR.
void Key(UINT virtualKey, bool down, uint8_t ch = 0);
// A key to `target` only, whichever window has the focus; `ch` non-zero adds WM_CHAR on a press
// (the character the key types, which the caller knows from the layout). FALSE for a dead
// window.
BOOL SynthesizeKey(HWND target, UINT virtualKey, bool down, uint8_t ch = 0);

// The program's receiver of front-panel words (codes 0-527); null: none.
using InstrumentSink = std::function<void(uint32_t word)>;
void SetInstrumentSink(InstrumentSink sink);
// Hands a word to the sink; false without one.
bool DeliverInstrumentWord(uint32_t word);

}  // namespace input
}  // namespace ui
