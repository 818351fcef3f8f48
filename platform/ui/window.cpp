/*
 * Keeps window classes and windows in one shared state and offers the Win32-style calls that
 * create, find, arrange, show and destroy them. The state is read and changed under
 * plat::WaitLock, and messages go out after the lock is released, because handlers call back into
 * these same functions. A handler may also destroy the window, so code that goes on after a
 * message looks the entry up again by its handle. CreateWindowEx enters a window in the table
 * before its first message, DestroyWindow removes it after its last, and DefWindowProc answers
 * what a window procedure passes on.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/ui/control_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/wm_state.h"

std::ostream& operator<<(std::ostream& os, HWND h) {
  // std::dec puts the stream back to decimal, or numbers written after the handle would come out
  // in hex.
  return os << "HWND(0x" << std::hex << h.value << std::dec << ")";
}

namespace ui {

using namespace detail;

namespace {

constexpr const char* kDesktopClass = "#32769";

// Lock held. A live window, or null with ERROR_INVALID_WINDOW_HANDLE as the last error.
WindowEntry* FindOrFail(HWND hwnd) {
  WindowEntry* e = Find(hwnd);
  if (!e) plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return e;
}

// Lock held. Reads the T kept in the window's extra bytes at `index` and, when `value` is given,
// replaces it; outside the extra bytes answers 0 with ERROR_INVALID_INDEX.
template <class T>
T AccessExtra(WindowEntry* e, int index, const T* value) {
  // With 12 extra bytes an 8-byte T fits at index 4 (4 + 8 = 12) but not at 5. The sign is tested
  // first because -4 turned into size_t plus 8 would wrap round to 4 and pass.
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > e->extra.size()) {
    plat::SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  T old;
  // Copied bytewise, since `index` need not be aligned for a T.
  std::memcpy(&old, e->extra.data() + index, sizeof old);
  if (value) std::memcpy(e->extra.data() + index, value, sizeof *value);
  return old;
}

// Lock held. Handles are never reused, so a stale one stays invalid.
HWND NewHandle() {
  State& s = S();
  for (;;) {
    const uint32_t v = s.nextHandle++;
    // Handles lie between 0x00010020 and 0xFFFFFFEF. A counter outside that range, 0 included, is
    // set to the low end and tried again, so a null handle is not given out.
    if (v < 0x00010020u || v >= 0xFFFFFFF0u) {
      s.nextHandle = 0x00010020u;
      continue;
    }
    // HWND_BROADCAST addresses many windows at once and must not name one. A number still in the
    // table is passed over, since emplace in CreateWindowEx would not replace the entry there.
    if (v == HWND_BROADCAST.value || s.windows.count(v)) continue;
    return HWND{v};
  }
}

bool IsTopmost(HWND h) {
  WindowEntry* e = Find(h);
  return e && (e->exStyle & WS_EX_TOPMOST);
}

// Lock held. Puts a top-level window at `index` of the z-order, kept within its band: topmost
// windows stay above all others.
void PlaceTopLevel(HWND hwnd, size_t index) {
  std::vector<HWND>& list = S().topLevel;
  std::erase(list, hwnd);
  // Counts the topmost windows, which stand at the front of the list, after `hwnd` itself was
  // taken out. With T1, T2, A, B the band is 2: an ordinary window asking for index 0 lands at 2,
  // just above A, and a topmost one asking for 4 also lands at 2, just below T2. The window must
  // be in the table by now, as its own style picks the branch.
  const size_t band = static_cast<size_t>(std::count_if(list.begin(), list.end(), IsTopmost));
  if (IsTopmost(hwnd)) index = std::min(index, band);
  else index = std::clamp(index, band, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), hwnd);
}

// Lock held. Restacks a window among its siblings as SetWindowPos's insert-after asks.
void Restack(WindowEntry& e, HWND after) {
  std::vector<HWND>* list = SiblingList(e);
  if (!list) return;
  const bool top = !e.parent;
  // The style bit changes before PlaceTopLevel reads it to choose the band. HWND_BOTTOM clears it
  // too, or the window would stop at the end of the topmost band instead of going to the bottom.
  if (top && after == HWND_TOPMOST) e.exStyle |= WS_EX_TOPMOST;
  if (top && (after == HWND_NOTOPMOST || after == HWND_BOTTOM)) e.exStyle &= ~WS_EX_TOPMOST;
  size_t index = 0;
  if (after == HWND_BOTTOM) {
    index = list->size();
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    index = 0;
  } else {
    // The position is found in a copy without the window, because the window is taken out of the
    // real list before it is inserted. To move A behind B in A, B, C: the copy is B, C, the index
    // is 1 and the result B, A, C; counted in the full list the index would be 2 and give B, C, A.
    // An `after` that is no sibling gives 0, the top.
    std::vector<HWND> rest = *list;
    std::erase(rest, e.hwnd);
    auto it = std::find(rest.begin(), rest.end(), after);
    index = it == rest.end() ? 0 : static_cast<size_t>(it - rest.begin()) + 1;
  }
  if (top) {
    PlaceTopLevel(e.hwnd, index);
  } else {
    std::erase(*list, e.hwnd);
    index = std::min(index, list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), e.hwnd);
  }
}

RECT Insets(const WindowEntry& e) {
  // A menu bar takes room in a top-level window only; for a child the menu argument was an item id
  // and its `menu` is not looked at.
  return NonClientInsets(e.style, e.exStyle, !e.parent && e.menu != nullptr);
}

// Declared ahead because WindowOrigin and ClientOrigin call each other, going one parent up with
// each turn until a window without a parent ends it.
POINT ClientOrigin(const WindowEntry& e);

// Lock held. The screen position of a window's top-left corner: a child's rectangle is
// relative to its parent's client area.
POINT WindowOrigin(const WindowEntry& e) {
  // For a child at (10, 20) in a top-level window at (100, 100) whose insets are 4 left and 24
  // top, the parent's client origin is (104, 124) and the result (114, 144).
  POINT p{e.rect.left, e.rect.top};
  if (e.parent) {
    if (const WindowEntry* parent = Find(e.parent)) {
      const POINT c = ClientOrigin(*parent);
      p.x += c.x;
      p.y += c.y;
    }
  }
  return p;
}

// Lock held. The screen position of a window's client origin.
POINT ClientOrigin(const WindowEntry& e) {
  POINT p = WindowOrigin(e);
  const RECT in = Insets(e);
  p.x += in.left;
  p.y += in.top;
  return p;
}

bool NameMatches(const char* want, const std::string& have) {
  // A null name matches anything. Window titles go through here as well as class names, so both
  // are compared without regard to case.
  return !want || Lower(want) == Lower(have);
}

WPARAM SizeType(DWORD style) {
  // Minimized wins when a style carries both bits.
  if (style & WS_MINIMIZE) return SIZE_MINIMIZED;
  if (style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

LPARAM PackPoint(LONG x, LONG y) {
  // The cast to 16 bits keeps the sign recoverable: -5 is packed as 0xFFFB, and GET_X_LPARAM reads
  // it back as -5. Coordinates beyond -32768..32767 lose their upper bits.
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

// Lock held. Descendants of `parent` (or every top-level window and its descendants), depth
// first, in z-order.
void CollectDescendants(const std::vector<HWND>& list, std::vector<HWND>& out) {
  for (HWND h : list) {
    out.push_back(h);
    if (WindowEntry* e = Find(h)) CollectDescendants(e->children, out);
  }
}

BOOL WindowFail(DWORD error) {
  plat::SetLastError(error);
  return FALSE;
}

// The WM_DESTROY pass: the window first, then its children, top down.
void SendDestroy(HWND hwnd, uint64_t self) {
  std::vector<HWND> children;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    // NcDestroy calls this again for the children it finds, so destroySent is what keeps a window
    // from getting WM_DESTROY twice.
    if (!e || e->destroySent) return;
    e->destroySent = true;
    // Set here for children too, so that a handler calling DestroyWindow on one gets TRUE at once
    // and does not start a second teardown inside this one.
    e->destroying = true;
    if (e->thread != self) return;  // another thread's child: removed without messages
    // A copy, because the lock is gone while the handlers run and they may change the list. A
    // child created during WM_DESTROY is not in it; NcDestroy picks that one up.
    children = e->children;
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  for (HWND c : children) SendDestroy(c, self);
}

// The WM_NCDESTROY pass: children first, the window last; then the handle is gone.
void NcDestroy(HWND hwnd, uint64_t self) {
  std::vector<HWND> children;
  bool mine = false;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return;
    mine = e->thread == self;
    if (!mine) {
      // The other thread's procedure must not be called from this thread, so its window leaves the
      // table without hearing of it.
      RemoveSubtreeSilently(hwnd);
      return;
    }
    // Read anew rather than handed over from SendDestroy, as the WM_DESTROY handlers may have
    // added or removed children.
    children = e->children;
  }
  for (HWND c : children) {
    SendDestroy(c, self);  // a child created during WM_DESTROY still gets its WM_DESTROY
    NcDestroy(c, self);
  }
  // The entry is still in the table here, so the handler can use the handle, for instance to read
  // its extra bytes or user data for the last time.
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  plat::WaitLock lock;
  // Children created during WM_NCDESTROY go without messages.
  RemoveSubtreeSilently(hwnd);
}

}  // namespace

// ---- classes

ATOM RegisterClass(const WNDCLASS& wc) {
  if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc || wc.cbWndExtra < 0 ||
      wc.cbClsExtra < 0) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto c = std::make_shared<ClassEntry>();
  c->name = wc.lpszClassName;
  if (wc.lpszMenuName) c->menuName = wc.lpszMenuName;
  c->wc = wc;
  // The stored copy must point at the entry's own strings, since the caller's buffers may be gone
  // after the call. The entry lives on the heap behind a shared_ptr, so the strings do not move
  // when the table changes.
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = wc.lpszMenuName ? c->menuName.c_str() : nullptr;
  // The table is keyed by the lowered name, so "Button" and "BUTTON" clash, while c->name keeps
  // the spelling given by the caller for GetClassNameString.
  const std::string key = Lower(c->name);
  plat::WaitLock lock;
  State& s = S();
  if (s.classes.count(key) || key == kDesktopClass) {
    plat::SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms run from 0xC000 to 0xFFFF. Adding one to 0xFFFF gives 0 in a 16-bit ATOM, and 0 here
  // means start at 0xC000 again, so a successful call does not return 0, the failure answer.
  c->atom = s.nextAtom == 0 ? 0xC000 : s.nextAtom;
  s.nextAtom = static_cast<ATOM>(c->atom + 1);
  s.classes[key] = c;
  return c->atom;
}

BOOL UnregisterClass(const char* className) {
  if (!className) return WindowFail(ERROR_CLASS_DOES_NOT_EXIST);
  plat::WaitLock lock;
  State& s = S();
  auto it = s.classes.find(Lower(className));
  if (it == s.classes.end()) return WindowFail(ERROR_CLASS_DOES_NOT_EXIST);
  // CreateWindowEx raises this count. A class with windows has to stay, as they go on reading its
  // name, brush and cursor.
  if (it->second->windows > 0) return WindowFail(ERROR_CLASS_HAS_WINDOWS);
  s.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(const char* className, WNDCLASS* out) {
  if (!className || !out) return WindowFail(ERROR_INVALID_PARAMETER);
  plat::WaitLock lock;
  // The name pointers in the answer point into the class entry, not into memory of the caller's,
  // so they are good no longer than that entry.
  auto it = S().classes.find(Lower(className));
  if (it == S().classes.end()) return WindowFail(ERROR_CLASS_DOES_NOT_EXIST);
  *out = it->second->wc;
  return TRUE;
}

std::string GetClassNameString(HWND hwnd) {
  plat::WaitLock lock;
  if (hwnd == kDesktop) return kDesktopClass;
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return {};
  return e->cls->name;
}

int GetClassName(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::string name = GetClassNameString(hwnd);
  // One byte is kept for the terminator: with a size of 5, "Button" is cut to "Butt" and the
  // answer is 4. An invalid handle gives an empty string and 0.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// ---- creation and destruction

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* param) {
  // Comes before the class lookup below, so that classes registered here are found by it.
  RegisterStandardControls();
  EnsureCurrentQueue();
  if (parent == kDesktop) parent = nullptr;
  const bool child = (style & WS_CHILD) != 0;
  // A default x sets y to 0 whatever was passed for it; in the same way a default width decides
  // the height as well.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    // Top-level windows get half the screen, children nothing, as a starting size.
    width = child ? 0 : kScreenWidth / 2;
    height = child ? 0 : kScreenHeight / 2;
  }
  // A negative size would put the right edge left of the left one in the rectangle built from it.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Remembered here because the stored style leaves WS_VISIBLE out. ShowWindow sets the bit at the
  // end; were it set from the start, ShowWindow would take the window for shown already and send
  // no WM_SHOWWINDOW.
  const bool wantVisible = (style & WS_VISIBLE) != 0;

  HWND hwnd;
  {
    plat::WaitLock lock;
    State& s = S();
    auto it = className ? s.classes.find(Lower(className)) : s.classes.end();
    if (it == s.classes.end()) {
      plat::SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (child && !parent) {
      plat::SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (parent && !Find(parent)) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Drawn after the checks, so a refused creation uses up no handle and leaves nothing in the
    // table.
    hwnd = NewHandle();
    auto e = std::make_unique<WindowEntry>();
    e->hwnd = hwnd;
    e->thread = Self();
    e->cls = it->second;
    e->title = windowName ? windowName : "";
    // The same argument means two things: a WS_CHILD window lives inside the parent and is placed
    // relative to it, while another window is merely owned by it and keeps screen coordinates.
    if (child) e->parent = parent;
    else e->owner = parent;
    e->style = style & ~WS_VISIBLE;
    e->exStyle = exStyle;
    e->rect = RECT{x, y, x + width, y + height};
    e->normalRect = e->rect;
    e->instance = instance;
    if (child) e->id = static_cast<LONG_PTR>(reinterpret_cast<UINT_PTR>(menuOrId));
    else e->menu = menuOrId;
    e->proc = it->second->wc.lpfnWndProc;
    e->extra.assign(static_cast<size_t>(it->second->wc.cbWndExtra), 0);
    ++it->second->windows;
    s.windows.emplace(hwnd.value, std::move(e));
    if (child) {
      // The parent is still there, as the lock has been held since it was checked. A new child
      // goes to the front, the top of the z-order: creating A and then B leaves B, A.
      std::vector<HWND>& siblings = Find(parent)->children;
      siblings.insert(siblings.begin(), hwnd);
    } else {
      PlaceTopLevel(hwnd, 0);
    }
  }

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  // The style as the caller gave it, WS_VISIBLE included, though the window's own style lacks that
  // bit during the creation messages.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  const LPARAM csArg = reinterpret_cast<LPARAM>(&cs);
  // A 0 from WM_NCCREATE or a -1 from WM_CREATE refuses the window. After a refused WM_NCCREATE no
  // WM_CREATE is sent, but DestroyWindow still sends WM_DESTROY and WM_NCDESTROY, so handlers must
  // cope with those after a half-finished creation.
  if (!CallProc(hwnd, WM_NCCREATE, 0, csArg) || CallProc(hwnd, WM_CREATE, 0, csArg) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own creation handling
  // Sent directly, since the first size and place do not come through SetWindowPos, whose
  // WM_WINDOWPOSCHANGED would otherwise lead to them.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  SendMessage(hwnd, WM_MOVE, 0, PackPoint(x, y));
  if (wantVisible) {
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else ShowWindow(hwnd, SW_SHOW);
  }
  // The size, move and show handlers may have destroyed the window too, and the caller must not
  // get a dead handle.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                  void* param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId,
                        instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  const uint64_t self = Self();
  std::vector<HWND> owned;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
    // Messages of the teardown are handled on the calling thread, so only the thread that created
    // the window may start it.
    if (e->thread != self) return WindowFail(ERROR_ACCESS_DENIED);
    if (e->destroying) return TRUE;  // already under way (called again from its handlers)
    e->destroying = true;
    // Collected under the lock and destroyed after it is released, because each DestroyWindow
    // sends messages. Owned windows go before their owner; those of other threads are left out, as
    // the call would be refused for them.
    for (HWND h : S().topLevel) {
      WindowEntry* o = Find(h);
      if (o && o->owner == hwnd && o->thread == self) owned.push_back(h);
    }
  }
  for (HWND h : owned) DestroyWindow(h);
  {
    plat::WaitLock lock;
    // Hidden before WM_DESTROY without a WM_SHOWWINDOW. The entry is looked up again because
    // handlers of the owned windows have run in between.
    if (WindowEntry* e = Find(hwnd)) e->style &= ~WS_VISIBLE;
  }
  // Two passes: all of this thread's windows in the tree hear WM_DESTROY from the top down while
  // the tree still stands, and then NcDestroy takes it apart from the bottom up.
  SendDestroy(hwnd, self);
  NcDestroy(hwnd, self);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == kDesktop) return TRUE;
  plat::WaitLock lock;
  return Find(hwnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return kDesktop; }

// ---- procedures

namespace {
// Hands a message about a child control back to that control (OCM__BASE + msg); 0 when the
// window is no child of `parent` (the dialog itself, a menu, a stranger).
LRESULT Reflect(HWND parent, HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  // GetParent also answers the owner of a popup, so the WS_CHILD test is needed to keep an owned
  // popup from getting the message back.
  if (!control || control == parent || GetParent(control) != parent ||
      !(GetWindowLongPtr(control, GWL_STYLE) & WS_CHILD))
    return 0;
  // The shifted number lets the control tell its own message from one about a child of its own. If
  // the control passes it on, DefWindowProc has no case for it and answers 0.
  return SendMessage(control, OCM__BASE + msg, wParam, lParam);
}

// The window whose caption's close box the left button went down on (this thread's).
thread_local HWND t_closeBoxPressed;
}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end are called though nothing is drawn: this marks the area as painted, and
      // without it WM_PAINT would keep coming.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class's background brush over what the context may paint; 0 without one.
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The handle is fetched under the lock, and the drawing happens after it is released.
      void* background = nullptr;
      {
        plat::WaitLock lock;
        if (WindowEntry* e = Find(hwnd)) background = e->cls->wc.hbrBackground;
      }
      gfx::Brush brush;
      if (!dc || !ResolveBrush(static_cast<HBRUSH>(background), &brush)) return 0;
      dc->FillRect(dc->GetClipBox(), brush);
      return 1;
    }
    case WM_NCHITTEST:
      return HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    // These messages carry the control's handle in lParam. The control's answer is passed back, so
    // for a colour message it can supply its own brush. A menu command carries no control and gets
    // 0.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return Reflect(hwnd, HwndFromLParam(lParam), msg, wParam, lParam);
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For a menu item hwndItem holds a menu and not a window, so it must not reach Reflect.
      return dis && dis->CtlType != ODT_MENU ? Reflect(hwnd, dis->hwndItem, msg, wParam, lParam) : 0;
    }
    case WM_MEASUREITEM: {
      const auto* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      if (!mis || mis->CtlType == ODT_MENU) return 0;
      // This structure names the control by id and not by handle, hence the lookup among the
      // children.
      return Reflect(hwnd, GetDlgItem(hwnd, static_cast<int>(mis->CtlID)), msg, wParam, lParam);
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      return hdr ? Reflect(hwnd, hdr->hwndFrom, msg, wParam, lParam) : 0;
    }
    case WM_SYSCHAR:
      // Alt with a letter opens the menu bar's item of that mnemonic, as the keyboard's way in;
      // the bar is the one of the window that owns this one (a dialog's, a pane's).
      if (const HWND root = GetAncestor(hwnd, GA_ROOTOWNER))
        MenuBarKey(root, static_cast<char>(wParam & 0xFF));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // F10 opens the menu bar's first item.
      if (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
        // Reached with neither Shift nor Control held, as GetKeyState is negative for a key that
        // is down. The 0 stands where WM_SYSCHAR passes a letter.
        if (const HWND root = GetAncestor(hwnd, GA_ROOTOWNER)) MenuBarKey(root, 0);
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      // A press elsewhere in the non-client area clears the mark, so a later release on the close
      // box does not count as a click.
      t_closeBoxPressed = static_cast<LRESULT>(wParam) == HTCLOSE ? hwnd : HWND();
      if (static_cast<LRESULT>(wParam) == HTMENU)
        MenuBarClick(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_NCLBUTTONUP:
      // A press and release on the caption's close box close the window.
      if (static_cast<LRESULT>(wParam) == HTCLOSE && t_closeBoxPressed == hwnd) {
        // Cleared before the message, since closing may run much other code and may destroy the
        // window.
        t_closeBoxPressed = HWND();
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      }
      return 0;
    case WM_SETCURSOR: {
      // A child asks its parent first; in the client area the class cursor, elsewhere the arrow.
      const HWND parent = (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : HWND();
      // The parent's default handling asks its own parent in turn, so the outermost window has the
      // first say. TRUE means the cursor has been chosen and ends the matter for the windows
      // below.
      if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      const auto hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
      if (hit == HTCLIENT) {
        void* cursor = nullptr;
        {
          plat::WaitLock lock;
          if (WindowEntry* e = Find(hwnd)) cursor = e->cls->wc.hCursor;
        }
        // Without a class cursor the present one stays, which leaves the choice to the window.
        if (cursor) SetCursor(static_cast<HCURSOR>(cursor));
        return FALSE;
      }
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return FALSE;
    }
    // CreateWindowEx gives up on a 0 from WM_NCCREATE, so a procedure that passes it on here must
    // get TRUE.
    case WM_NCCREATE:
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_SETTEXT: {
      plat::WaitLock lock;
      WindowEntry* e = Find(hwnd);
      if (!e) return FALSE;
      const char* text = reinterpret_cast<const char*>(lParam);
      e->title = text ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      // The count in wParam includes the terminator. A 0 has to leave here, because wParam - 1
      // would wrap to a huge length below.
      if (!buffer || wParam == 0) return 0;
      plat::WaitLock lock;
      WindowEntry* e = Find(hwnd);
      const std::string text = e ? e->title : std::string();
      const size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      plat::WaitLock lock;
      WindowEntry* e = Find(hwnd);
      return e ? static_cast<LRESULT>(e->title.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are used by the system itself and are masked off:
      // 0xF063 counts as 0xF060, SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes by way of WM_CLOSE so that the window can ask or refuse before it is destroyed.
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      DWORD style = 0;
      {
        plat::WaitLock lock;
        if (WindowEntry* e = Find(hwnd)) style = e->style;
      }
      // WM_MOVE and WM_SIZE after a SetWindowPos come from here. A procedure that handles
      // WM_WINDOWPOSCHANGED without passing it on gets neither.
      if (!(wp->flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, PackPoint(wp->x, wp->y));
      if (!(wp->flags & SWP_NOSIZE)) {
        SendMessage(hwnd, WM_SIZE, SizeType(style),
                    MAKELPARAM(static_cast<WORD>(wp->cx), static_cast<WORD>(wp->cy)));
      }
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  plat::WaitLock lock;
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(e->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(e->instance);
    case GWLP_HWNDPARENT:
      return static_cast<LONG_PTR>(e->parent ? e->parent.value : e->owner.value);
    case GWLP_ID:
      return e->parent ? e->id : reinterpret_cast<LONG_PTR>(e->menu);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(e->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(e->exStyle);
    case GWLP_USERDATA:
      return e->userData;
    default:
      break;
  }
  // The named indexes are negative, so what arrives here is either an offset into the extra bytes
  // or an unknown negative index, which fails.
  return AccessExtra<LONG_PTR>(e, index, nullptr);
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  plat::WaitLock lock;
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(e->proc);
      // A null procedure is refused and the present one stays in force.
      if (!value) {
        plat::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      e->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(e->instance);
      e->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      // Changes the owner of a top-level window; a child keeps its parent.
      old = static_cast<LONG_PTR>(e->parent ? e->parent.value : e->owner.value);
      if (e->parent) return old;
      const HWND owner{static_cast<uint32_t>(value)};
      // The desktop, the window itself or a handle that is not found leaves the window without an
      // owner. A window owning itself would give owner walks no end.
      e->owner = (owner == kDesktop || owner == hwnd || !Find(owner)) ? HWND{} : owner;
      return old;
    }
    case GWLP_ID:
      if (e->parent) {
        old = e->id;
        e->id = value;
      } else {
        old = reinterpret_cast<LONG_PTR>(e->menu);
        e->menu = reinterpret_cast<HMENU>(value);
      }
      return old;
    case GWL_STYLE:
      // Nothing but the bits changes: no message is sent and nothing repainted, even when
      // WS_VISIBLE differs.
      old = static_cast<LONG_PTR>(e->style);
      // WS_CHILD decides which table a window lives in and is fixed at creation.
      e->style = (static_cast<DWORD>(value) & ~WS_CHILD) | (e->style & WS_CHILD);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(e->exStyle);
      e->exStyle = static_cast<DWORD>(value);
      // The XOR is set where the bit changed, and the window then moves to its new band from its
      // present index. In T, A, B, W with W turning topmost, the index 3 is cut to the band's 1,
      // giving T, W, A, B. The new exStyle must be stored first, as PlaceTopLevel reads it.
      if (!e->parent && ((old ^ value) & WS_EX_TOPMOST)) {
        auto& list = S().topLevel;
        const size_t at = static_cast<size_t>(std::find(list.begin(), list.end(), hwnd) - list.begin());
        PlaceTopLevel(hwnd, at);
      }
      return old;
    case GWLP_USERDATA:
      old = e->userData;
      e->userData = value;
      return old;
    default:
      break;
  }
  return AccessExtra<LONG_PTR>(e, index, &value);
}

LONG GetWindowLong(HWND hwnd, int index) {
  // Negative indexes name the same fields as in the Ptr form, cut to a LONG. Offsets are handled
  // here so that just the size of a LONG is checked and read, not that of a LONG_PTR.
  if (index < 0) return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
  plat::WaitLock lock;
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return 0;
  return AccessExtra<LONG>(e, index, nullptr);
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (index < 0) return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
  plat::WaitLock lock;
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return 0;
  return AccessExtra<LONG>(e, index, &value);
}

// ---- text

BOOL SetWindowText(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd) || hwnd == kDesktop) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
  // Sent as a message so that a control can react to its new text; DefWindowProc is what stores
  // the title.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

std::string GetWindowTextString(HWND hwnd) {
  plat::WaitLock lock;
  // Reads the stored title without sending WM_GETTEXT, so a procedure that answers that message
  // from elsewhere is not asked.
  WindowEntry* e = Find(hwnd);
  if (!e) {
    if (hwnd != kDesktop) plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return {};
  }
  return e->title;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::string text = GetWindowTextString(hwnd);
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(GetWindowTextString(hwnd).size()); }

// ---- the window table

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
  plat::WaitLock lock;
  const std::vector<HWND>* list = &S().topLevel;
  if (parent && parent != kDesktop) {
    WindowEntry* p = FindOrFail(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = list->begin();
  // The search goes on behind childAfter, so passing the last result back in finds the next match.
  // A window not in this list ends the search with null.
  if (childAfter) {
    it = std::find(list->begin(), list->end(), childAfter);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    WindowEntry* e = Find(*it);
    if (e && NameMatches(className, e->cls->name) && NameMatches(windowName, e->title)) return *it;
  }
  return nullptr;
}

HWND FindWindow(const char* className, const char* windowName) {
  return FindWindowEx(nullptr, nullptr, className, windowName);
}

std::vector<HWND> TopLevelWindows() {
  plat::WaitLock lock;
  // The copy lets the caller walk the windows without the lock; entries may go stale meanwhile.
  return S().topLevel;
}

std::vector<HWND> ChildWindows(HWND parent) {
  plat::WaitLock lock;
  std::vector<HWND> out;
  if (!parent || parent == kDesktop) {
    CollectDescendants(S().topLevel, out);
  } else if (WindowEntry* p = Find(parent)) {
    CollectDescendants(p->children, out);
  }
  return out;
}

namespace {
BOOL Walk(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return WindowFail(ERROR_INVALID_PARAMETER);
  // The list is a snapshot, since `proc` runs without the lock and may create or destroy windows.
  // Those gone by their turn are skipped, and those added later are not visited. A callback that
  // stops the walk early still leads to TRUE.
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) break;
  }
  return TRUE;
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) { return Walk(TopLevelWindows(), proc, lParam); }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  return Walk(ChildWindows(parent), proc, lParam);
}

BOOL EnumThreadWindows(uint64_t threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    plat::WaitLock lock;
    for (HWND h : S().topLevel) {
      WindowEntry* e = Find(h);
      if (e && e->thread == threadId) list.push_back(h);
    }
  }
  return Walk(list, proc, lParam);
}

HWND GetWindow(HWND hwnd, UINT relation) {
  plat::WaitLock lock;
  if (hwnd == kDesktop) {
    if (relation == GW_CHILD && !S().topLevel.empty()) return S().topLevel.front();
    return nullptr;
  }
  WindowEntry* e = FindOrFail(hwnd);
  if (!e) return nullptr;
  // A child has a parent and no owner, so the question gets null for it.
  if (relation == GW_OWNER) return e->parent ? HWND{} : e->owner;
  if (relation == GW_CHILD) return e->children.empty() ? HWND{} : e->children.front();
  const std::vector<HWND>* list = SiblingList(*e);
  if (!list || list->empty()) return nullptr;
  // The front of the list is the top of the z-order, so NEXT goes down and PREV up, with null
  // beyond either end.
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? HWND{} : *(it + 1);
    case GW_HWNDPREV:
      return (it == list->end() || it == list->begin()) ? HWND{} : *(it - 1);
    default:
      plat::SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// A null parent asks for the topmost of the top-level windows.
HWND GetTopWindow(HWND parent) { return GetWindow(parent ? parent : kDesktop, GW_CHILD); }

HWND GetParent(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) {
    if (hwnd != kDesktop) plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (e->parent) return e->parent;
  // An owner is given for a WS_POPUP window only. For another owned window the answer is null, and
  // GetWindow with GW_OWNER has to be used.
  return (e->style & WS_POPUP) ? e->owner : HWND{};
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // Unlike GetParent this gives no owner: a top-level window answers the desktop.
      return e->parent ? e->parent : kDesktop;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      while (e->parent) {
        WindowEntry* p = Find(e->parent);
        if (!p) break;
        e = p;
      }
      if (flags == GA_ROOTOWNER) {
        // SetWindowLongPtr can make two windows own each other, so the walk takes no more steps
        // than there are windows. For a button in a dialog owned by a frame, GA_ROOT gives the
        // dialog and GA_ROOTOWNER the frame.
        for (size_t guard = 0; e->owner && guard < S().windows.size(); ++guard) {
          WindowEntry* o = Find(e->owner);
          if (!o) break;
          e = o;
        }
      }
      return e->hwnd;
    }
    default:
      return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  plat::WaitLock lock;
  return IsDescendant(parent, hwnd) ? TRUE : FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  plat::WaitLock lock;
  WindowEntry* p = FindOrFail(parent);
  if (!p) return nullptr;
  // Direct children only, front first: when two share an id, the one higher in the z-order is
  // found.
  for (HWND c : p->children) {
    WindowEntry* e = Find(c);
    if (e && e->id == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  return (e && e->parent) ? static_cast<int>(e->id) : 0;
}

uint64_t GetWindowThreadId(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  return e ? e->thread : 0;
}

// ---- visibility, enabling, placement

BOOL ShowWindow(HWND hwnd, int command) {
  DWORD style;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
    // This copy describes the window as it was at the call. The answer and the early returns go by
    // it, whereas setStyle changes the live entry, which handlers may have altered since.
    style = e->style;
  }
  const BOOL wasVisible = (style & WS_VISIBLE) ? TRUE : FALSE;
  const auto setStyle = [&](DWORD set, DWORD clear) {
    plat::WaitLock lock;
    if (WindowEntry* e = Find(hwnd)) e->style = (e->style & ~clear) | set;
  };
  const auto show = [&](bool visible) {
    if (visible == static_cast<bool>(wasVisible)) return;
    // Sent before the bit changes, so the handler still sees the old visibility.
    SendMessage(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    setStyle(visible ? WS_VISIBLE : 0, visible ? 0 : WS_VISIBLE);
    if (visible) InvalidateRect(hwnd, nullptr, TRUE);  // shown: it paints itself
  };

  switch (command) {
    case SW_HIDE:
      show(false);
      return wasVisible;
    case SW_SHOWMAXIMIZED: {
      show(true);
      if (style & WS_MAXIMIZE) return wasVisible;
      MINMAXINFO mmi;
      // Defaults that the window may change while handling WM_GETMINMAXINFO. Of the result, only
      // ptMaxSize and ptMaxPosition are used below.
      mmi.ptMaxSize = POINT{kScreenWidth, kScreenHeight};
      mmi.ptMaxPosition = POINT{0, 0};
      mmi.ptMinTrackSize = POINT{0, 0};
      mmi.ptMaxTrackSize = POINT{kScreenWidth, kScreenHeight};
      SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      {
        plat::WaitLock lock;
        WindowEntry* e = Find(hwnd);
        if (!e) return wasVisible;
        // Minimizing leaves `rect` as it was, possibly at the maximized size, so from that state
        // it must not be saved as the normal one.
        if (!(e->style & WS_MINIMIZE)) e->normalRect = e->rect;
        e->rect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                       mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
        e->style = (e->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      }
      SendMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED,
                  MAKELPARAM(static_cast<WORD>(mmi.ptMaxSize.x), static_cast<WORD>(mmi.ptMaxSize.y)));
      SendMessage(hwnd, WM_MOVE, 0, PackPoint(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y));
      return wasVisible;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      show(true);
      if (style & WS_MINIMIZE) return wasVisible;
      {
        plat::WaitLock lock;
        WindowEntry* e = Find(hwnd);
        if (!e) return wasVisible;
        // When maximized, `rect` is the enlarged one and normalRect already holds the place to
        // return to. Maximize, minimize, restore therefore ends at the original rectangle.
        if (!(e->style & WS_MAXIMIZE)) e->normalRect = e->rect;
        e->style = (e->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      }
      SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      return wasVisible;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      show(true);
      // Goes straight to the normal rectangle, also for a window that was maximized before it was
      // minimized.
      if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        RECT normal;
        {
          plat::WaitLock lock;
          WindowEntry* e = Find(hwnd);
          if (!e) return wasVisible;
          e->rect = e->normalRect;
          e->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
          normal = e->rect;
        }
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(normal.right - normal.left),
                               static_cast<WORD>(normal.bottom - normal.top)));
        SendMessage(hwnd, WM_MOVE, 0, PackPoint(normal.left, normal.top));
      }
      return wasVisible;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      // Changes visibility alone; a minimized or maximized window stays so.
      show(true);
      return wasVisible;
    default: return WindowFail(ERROR_INVALID_PARAMETER);
  }
}

BOOL IsWindowVisible(HWND hwnd) {
  plat::WaitLock lock;
  if (hwnd == kDesktop) return TRUE;
  WindowEntry* e = Find(hwnd);
  // Visible means that the window and all its parents carry WS_VISIBLE; a hidden owner does not
  // matter.
  while (e) {
    if (!(e->style & WS_VISIBLE)) return FALSE;
    if (!e->parent) return TRUE;
    e = Find(e->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
    wasDisabled = (e->style & WS_DISABLED) != 0;
    if (enable) e->style &= ~WS_DISABLED;
    else e->style |= WS_DISABLED;
  }
  // Both sides say "disabled", before and after, so equality means no change and no WM_ENABLE. The
  // answer is the earlier disabled state, not success: enabling a disabled window gives TRUE.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  // Looks at the window's own bit; a disabled parent does not count.
  return (e && !(e->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    // Filled with the present values where a flag says to keep them, so a handler sees the real
    // position and size.
    wp.x = (flags & SWP_NOMOVE) ? e->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? e->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? e->rect.right - e->rect.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? e->rect.bottom - e->rect.top : std::max(cy, 0);
    wp.flags = flags;
  }
  // The handler may edit `wp`, and what it leaves there is applied below. For that reason the size
  // is limited to 0 or more once again.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
    const RECT old = e->rect;
    const RECT now{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    e->rect = now;
    // While minimized or maximized the normal rectangle stays untouched, so a later restore still
    // finds it.
    if (!(e->style & (WS_MINIMIZE | WS_MAXIMIZE))) e->normalRect = now;
    // The flags are made to tell what really changed. Moving a 100 by 50 window from (10, 10) to
    // (20, 10) adds SWP_NOSIZE, so DefWindowProc sends WM_MOVE alone and no repaint follows for
    // the size.
    if (old.left == now.left && old.top == now.top) wp.flags |= SWP_NOMOVE;
    if (old.right - old.left == now.right - now.left && old.bottom - old.top == now.bottom - now.top)
      wp.flags |= SWP_NOSIZE;
    if (!(wp.flags & SWP_NOZORDER)) Restack(*e, wp.hwndInsertAfter);
    // Switches the bit without a WM_SHOWWINDOW, unlike ShowWindow. If both flags are given, hiding
    // comes last and wins.
    if (wp.flags & SWP_SHOWWINDOW) e->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) e->style &= ~WS_VISIBLE;
  }
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // A new size or a window just shown paints itself anew.
  if (!(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_SHOWWINDOW)) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER is needed because a null insertAfter equals HWND_TOP and would raise the window.
  // The repaint argument is not used; SetWindowPos decides by whether the size changed.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return WindowFail(ERROR_INVALID_PARAMETER);
  plat::WaitLock lock;
  if (hwnd == kDesktop) {
    *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  WindowEntry* e = Find(hwnd);
  if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT o = WindowOrigin(*e);
  *rect = RECT{o.x, o.y, o.x + (e->rect.right - e->rect.left), o.y + (e->rect.bottom - e->rect.top)};
  return TRUE;
}

// The result starts at (0, 0) wherever the window is: a 200 by 100 window with insets of 4 left,
// 24 top, 4 right and 4 bottom gives a width of 192 and a height of 72.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return WindowFail(ERROR_INVALID_PARAMETER);
  plat::WaitLock lock;
  if (hwnd == kDesktop) {
    *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  WindowEntry* e = Find(hwnd);
  if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
  // The non-client parts take what they need; a window smaller than them has no client area.
  const RECT in = Insets(*e);
  *rect = RECT{0, 0, std::max<LONG>(0, e->rect.right - e->rect.left - in.left - in.right),
               std::max<LONG>(0, e->rect.bottom - e->rect.top - in.top - in.bottom)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point) return WindowFail(ERROR_INVALID_PARAMETER);
  plat::WaitLock lock;
  // The desktop's client area is the screen itself, so the point is already right.
  if (hwnd == kDesktop) return TRUE;
  WindowEntry* e = Find(hwnd);
  if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT o = ClientOrigin(*e);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return WindowFail(ERROR_INVALID_PARAMETER);
  plat::WaitLock lock;
  if (hwnd == kDesktop) return TRUE;
  WindowEntry* e = Find(hwnd);
  if (!e) return WindowFail(ERROR_INVALID_WINDOW_HANDLE);
  // The reverse of ClientToScreen: with a client origin of (104, 124), screen point (114, 144)
  // becomes (10, 20). A failed call leaves the point unchanged.
  const POINT o = ClientOrigin(*e);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

}  // namespace ui
