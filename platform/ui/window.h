// Windows: classes, creation and destruction, window procedures, the window table and its
// look-ups, visibility, enabling and placement.
//
// A window belongs to the thread that created it: its procedure runs only on that thread (other
// threads reach it through SendMessage and PostMessage, platform/ui/message.h). When the thread
// ends, the windows it still has go away without further messages (a UiThread destroys its own
// first, with their messages) and their handles turn invalid. Every call may be made from any
// thread unless it says otherwise; failures set the thread's last error (plat::GetLastError) to
// the Windows number.
//
// Placement is kept in pixels. The client area lies inside the non-client frame, caption and
// menu bar that the style asks for (platform/ui/nonclient.h); a WS_POPUP window without frame
// bits has client = window. A child's rectangle is relative to its parent's client area, a
// top-level window's to the 640 x 480 screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui {

// The screen the instrument draws on.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// ---- classes (names compare without regard to ASCII case)

// The class atom, or 0 (ERROR_CLASS_ALREADY_EXISTS, ERROR_INVALID_PARAMETER for no name or no
// procedure).
ATOM RegisterClass(const WNDCLASS& wc);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST or ERROR_CLASS_HAS_WINDOWS (a window of it still exists).
BOOL UnregisterClass(const char* className);
BOOL GetClassInfo(const char* className, WNDCLASS* out);
// Copies the class name of the window (NUL-terminated, cut to the buffer); the length copied.
int GetClassName(HWND hwnd, char* buffer, int size);
std::string GetClassNameString(HWND hwnd);

// ---- creation and destruction

// Creates a window owned by the calling thread and sends it WM_NCCREATE, WM_CREATE, WM_SIZE and
// WM_MOVE (and WM_SHOWWINDOW when WS_VISIBLE is asked for). For a WS_CHILD window `parent` is the
// parent and `menuOrId` carries the item id; for any other window `parent` is the owner (the
// desktop window or none makes an unowned top-level window). Null on failure:
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_INVALID_WINDOW_HANDLE (dead parent), ERROR_TLW_WITH_WSCHILD
// (child without parent), or the creation refused by the procedure (WM_NCCREATE answered FALSE
// or WM_CREATE answered -1; the window is destroyed again).
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* param);
HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                  void* param);
// A child's item id in the HMENU argument of CreateWindowEx.
inline HMENU ChildId(UINT_PTR id) { return reinterpret_cast<HMENU>(id); }

// Destroys the window, the windows it owns and its children (owner thread only, else
// ERROR_ACCESS_DENIED). WM_DESTROY goes to the window and then down to its children, WM_NCDESTROY
// to the children first and the window last; after that the handle is invalid, its timers are
// gone, the messages posted to it are dropped and a modal loop it runs ends with -1.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// The desktop window: the screen, parent of every top-level window. It has no procedure.
HWND GetDesktopWindow();

// ---- procedures

// The default handling: WM_NCCREATE (TRUE), WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_CLOSE
// (destroys the window), WM_SYSCOMMAND close/minimise/maximise/restore, WM_WINDOWPOSCHANGED
// (sends WM_MOVE and WM_SIZE), WM_QUERYENDSESSION and WM_QUERYOPEN (TRUE); 0 for the rest.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls `proc` (a procedure saved when subclassing) for the window.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GWLP_WNDPROC (subclassing: returns the previous procedure), GWLP_USERDATA, GWLP_ID,
// GWL_STYLE, GWL_EXSTYLE, GWLP_HWNDPARENT (read only here), GWLP_HINSTANCE, or a byte offset
// into the class's window extra bytes (ERROR_INVALID_INDEX beyond them). Set returns the
// previous value; both answer 0 for a dead window (ERROR_INVALID_WINDOW_HANDLE).
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
// The 32-bit forms: the same indexes, 4 bytes at an extra-bytes offset.
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
inline WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

// ---- text (bytes of the instrument's code page, kept as they are)

// Sends WM_SETTEXT (the default procedure stores the text).
BOOL SetWindowText(HWND hwnd, const char* text);
// Reads the stored text without a message. NUL-terminated and cut to the buffer; the length.
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);
std::string GetWindowTextString(HWND hwnd);

// ---- the window table

// The first top-level window (top of the z-order first) whose class and title match, either of
// them null meaning any; both compare without regard to ASCII case. FindWindowEx searches the
// children of `parent` (the desktop or none: the top-level windows) after `childAfter`.
HWND FindWindow(const char* className, const char* windowName);
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);
// Walk the top-level windows (top of the z-order first), the descendants of a window (depth
// first), or the top-level windows of one thread; the walk stops when the callback answers FALSE.
// Windows created or destroyed by the callback do not disturb the walk.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(uint64_t threadId, WNDENUMPROC proc, LPARAM lParam);
// Snapshots of the same walks, for code that prefers a list.
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildWindows(HWND parent);

HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND parent);  // the first child; none: the top-most top-level window
// A child's parent, a top-level window's owner.
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT flags);
BOOL IsChild(HWND parent, HWND hwnd);  // hwnd is a descendant of parent
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
// The thread that created the window (plat::CurrentThreadId's value); 0 for a dead window.
uint64_t GetWindowThreadId(HWND hwnd);

// ---- visibility, enabling, placement

// Returns whether the window was visible before. SW_HIDE/SW_SHOW* send WM_SHOWWINDOW on a change;
// maximise, minimise and restore change the placement and send WM_SIZE with SIZE_MAXIMIZED,
// SIZE_MINIMIZED or SIZE_RESTORED (a maximised window asks WM_GETMINMAXINFO for its rectangle,
// the screen by default).
BOOL ShowWindow(HWND hwnd, int command);
// The window and all its ancestors are visible.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Returns whether the window was disabled before; sends WM_ENABLE on a change.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Moves, sizes and restacks among the siblings, with WM_WINDOWPOSCHANGING (the procedure may
// change the WINDOWPOS) and WM_WINDOWPOSCHANGED. HWND_TOPMOST/HWND_NOTOPMOST set and clear
// WS_EX_TOPMOST of a top-level window; topmost windows stay above the others.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // 0, 0, client width, client height
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

}  // namespace ui
