/*
 * Keeps menus as item lists in a locked handle table, draws the menu bar in a window's frame, and
 * runs pop-ups in a modal message loop. Editing calls find items through Lookup and Locate under
 * g_menuMutex; drawing and input work on copies from ItemsOf, so the owner's handlers run without
 * that lock. Layout writes rectangles back into the table and hit testing reads them, so layout
 * has to come first. TrackPopupMenu publishes a Tracking record through a thread-local pointer;
 * the pop-ups' window procedure and the key handler change its levels and set done, which ends the
 * loop.
 */
#include "platform/ui/menu.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/paint.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/wm_state.h"

// A menu handle is the address of this object. Items refer to sub-menus by handle and do not own
// them, so a sub-menu may be gone from g_menus while an item still names it.
struct HMENU__ {
  struct Item {
    UINT flags = 0;
    // Stays 0 for a pop-up item, whose argument goes into sub instead.
    UINT_PTR id = 0;
    HMENU sub = nullptr;
    // The label with its '&' marks and, after a tab, the accelerator text; empty for separators
    // and owner-drawn items.
    std::string text;
    ULONG_PTR data = 0;  // owner-drawn items
    RECT rect{};         // laid out: bar items in window coordinates, pop-up items in the pop-up's
  };
  bool bar = false;
  std::vector<Item> items;
};

namespace ui {

namespace {

// Together with kTypeBits, these are the bits GetMenuState may report; other bits stored in an
// item's flags are masked off.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT kTypeBits = MF_POPUP | MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP | MF_RIGHTJUSTIFY |
                           MF_MENUBREAK | MF_MENUBARBREAK;
constexpr int kBarItemPadding = 6;
constexpr int kPopupFrame = 3;
constexpr int kCheckColumn = 14;
constexpr int kArrowColumn = 12;
constexpr int kAcceleratorGap = 12;
constexpr int kSeparatorHeight = 8;
constexpr int kPopupItemExtra = 4;

std::recursive_mutex g_menuMutex;  // menus may be changed from a handler while one is laid out
// Owns the menus. A handle is valid exactly as long as its entry is here.
std::unordered_map<HMENU, std::unique_ptr<HMENU__>> g_menus;
MenuTrackingHook g_hook;

// Lock held. The handle is only compared, not dereferenced, so null or a destroyed menu's handle
// gives nullptr.
HMENU__* Lookup(HMENU m) {
  auto it = g_menus.find(m);
  return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU Make(bool bar) {
  auto menu = std::make_unique<HMENU__>();
  menu->bar = bar;
  // Taken before the move below leaves the pointer null.
  HMENU h = menu.get();
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  g_menus.emplace(h, std::move(menu));
  return h;
}

// Lock held. The item at a position, or the item with the command anywhere in the menu or its
// sub-menus; *owner receives the menu that holds it.
HMENU__::Item* Locate(HMENU menu, UINT item, UINT flags, HMENU__** owner = nullptr) {
  // The result points into an items vector, so it is good only until that vector changes or its
  // menu is destroyed.
  HMENU__* m = Lookup(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  // A menu's own commands are searched before its sub-menus, so with duplicate ids the item in the
  // menu itself wins. Pop-up items are skipped because their id is 0 and would match a search for
  // command 0.
  for (HMENU__::Item& it : m->items) {
    if (!(it.flags & MF_POPUP) && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
  }
  // A sub-menu that has been destroyed fails Lookup in the recursive call, and the search goes on
  // with the next one.
  for (HMENU__::Item& it : m->items)
    if ((it.flags & MF_POPUP) && it.sub)
      if (HMENU__::Item* found = Locate(it.sub, item, flags, owner)) return found;
  return nullptr;
}

// The flags decide how the arguments are read: idOrSub is a menu handle with MF_POPUP and a
// command id otherwise, and item is the owner's opaque value with MF_OWNERDRAW and text otherwise.
// A null text leaves the label empty.
HMENU__::Item MenuMakeItem(UINT flags, UINT_PTR idOrSub, const char* item) {
  HMENU__::Item it;
  // MF_BYPOSITION tells how the caller addressed an item, not what the item is, so it is not
  // stored.
  it.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(idOrSub);
  } else {
    it.id = idOrSub;
  }
  if (flags & MF_OWNERDRAW) {
    it.data = reinterpret_cast<ULONG_PTR>(item);
  } else if (!(flags & MF_SEPARATOR) && item) {
    it.text = item;
  }
  return it;
}

// Lock held. The entry leaves the table before the sub-menus are visited, so a menu that contains
// itself is not found again and the recursion ends; the local pointer keeps the items alive for
// the loop.
void DestroyTree(HMENU menu) {
  auto it = g_menus.find(menu);
  if (it == g_menus.end()) return;
  std::unique_ptr<HMENU__> gone = std::move(it->second);
  g_menus.erase(it);
  for (const HMENU__::Item& item : gone->items)
    if ((item.flags & MF_POPUP) && item.sub) DestroyTree(item.sub);
}

// The character after a mark is copied without being examined: "&File" gives "File" and "A&&B"
// gives "A&B". A single '&' at the very end is kept.
std::string WithoutAmpersands(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

int TextWidth(std::string_view text) {
  const gfx::Font& f = gfx::GetFont(gfx::FontId::kDialog);
  int w = 0;
  for (char c : WithoutAmpersands(text)) w += f.Advance(static_cast<uint8_t>(c));
  return w;
}

// Greyed and disabled items can still be highlighted; this test is what keeps them from being
// chosen or opened.
bool Selectable(const HMENU__::Item& it) {
  return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// A pop-up item has no command id, so the owner is given kMenuFail and has itemData to tell the
// items apart.
UINT ItemIdForOwnerDraw(const HMENU__::Item& it) {
  return (it.flags & MF_POPUP) ? kMenuFail : static_cast<UINT>(it.id);
}

// Asks the owner for an owner-drawn item's size.
SIZE MeasureOwnerDrawn(HWND owner, const HMENU__::Item& it, int defaultHeight) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_MENU;
  mis.itemID = ItemIdForOwnerDraw(it);
  // Preset, so an owner that fills in only the width, or a missing owner, leaves the usual row
  // height.
  mis.itemHeight = static_cast<UINT>(defaultHeight);
  mis.itemData = it.data;
  if (owner) SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  return SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
}

// Serves both bar and pop-up items: the rectangle is in window coordinates for the bar and in the
// pop-up's own for a pop-up. No highlight is painted beforehand; the owner learns of it through
// ODS_SELECTED.
void DrawOwnerDrawn(HWND owner, HDC dc, const HMENU__::Item& it, const RECT& r, bool hot) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_MENU;
  dis.itemID = ItemIdForOwnerDraw(it);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (hot ? ODS_SELECTED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                  ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                  ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = it.data;
  if (owner) SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
}

// ---- pop-up tracking

struct Level {
  // One open pop-up. The first level is the menu TrackPopupMenu was given, and each later one was
  // opened from an item of the level before it.
  HMENU menu = nullptr;
  HWND window;
  // Index of the highlighted item, -1 when there is none.
  int hot = -1;
};

// Lives on the stack of one TrackPopupMenu call. A dismissed menu leaves command at 0, so an item
// whose id is 0 looks the same as a cancelled menu.
struct Tracking {
  HWND owner;
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT_PTR command = 0;
};
// Set while this thread tracks a menu; other threads may track their own at the same time.
thread_local Tracking* t_tracking = nullptr;

// A copy of a menu's items (drawing and input work on copies: handlers may change the menu).
std::vector<HMENU__::Item> ItemsOf(HMENU menu) {
  // An unknown or destroyed menu gives an empty list, so loops over the copy simply find nothing.
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* m = Lookup(menu);
  return m ? m->items : std::vector<HMENU__::Item>{};
}

// Lays out a pop-up menu's items (their rectangles in the pop-up) and answers its size.
SIZE LayOutPopup(HMENU menu, HWND owner) {
  // Measuring sends messages to the owner, which may change the menu, so it runs on a copy and the
  // lock is taken only afterwards to store the result.
  std::vector<HMENU__::Item> items = ItemsOf(menu);
  const int rowHeight = gfx::GetFont(gfx::FontId::kDialog).height + kPopupItemExtra;
  int width = 0;
  std::vector<SIZE> sizes;
  for (const HMENU__::Item& it : items) {
    SIZE s{0, rowHeight};
    if (it.flags & MF_SEPARATOR) {
      // The width stays 0, so a separator never widens the pop-up.
      s.cy = kSeparatorHeight;
    } else if (it.flags & MF_OWNERDRAW) {
      s = MeasureOwnerDrawn(owner, it, rowHeight);
      s.cx += kCheckColumn;
    } else {
      // With a label 50 pixels wide and an accelerator of 30, the item needs 14 + 50 + 12 + 12 +
      // 30 = 118. Without a tab, find gives npos and substr takes the whole text.
      const size_t tab = it.text.find('\t');
      s.cx = kCheckColumn + TextWidth(it.text.substr(0, tab)) + kArrowColumn;
      if (tab != std::string::npos) s.cx += kAcceleratorGap + TextWidth(it.text.substr(tab + 1));
    }
    width = std::max<int>(width, s.cx);
    sizes.push_back(s);
  }
  int y = kPopupFrame;
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  // Looked up again because a measuring handler may have changed or destroyed the menu; the loop
  // stops at the shorter of the two lists.
  HMENU__* m = Lookup(menu);
  for (size_t i = 0; m && i < m->items.size() && i < sizes.size(); ++i) {
    // Each row gets the width of the widest item, so the highlight and the hit area run right
    // across. Two rows of 20 lie at 3 to 23 and 23 to 43, which makes the pop-up 46 high.
    m->items[i].rect = RECT{kPopupFrame, y, kPopupFrame + width, y + sizes[i].cy};
    y += sizes[i].cy;
  }
  return SIZE{width + 2 * kPopupFrame, y + kPopupFrame};
}

// The window holds no state of its own: its menu and highlight are found by matching its handle
// against the tracked levels. Once its level has been removed it paints nothing.
void PaintPopup(HWND window, HDC dc, const RECT& client) {
  if (!t_tracking) return;
  const Level* level = nullptr;
  for (const Level& l : t_tracking->levels)
    if (l.window == window) level = &l;
  if (!level) return;
  dc->FillSolidRect(client, GetSysColor(COLOR_MENU));
  RECT edge = client;
  dc->DrawEdge(edge, EDGE_RAISED, BF_RECT);
  const std::vector<HMENU__::Item> items = ItemsOf(level->menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const HMENU__::Item& it = items[i];
    const RECT r = it.rect;
    const bool hot = static_cast<int>(i) == level->hot && !(it.flags & MF_SEPARATOR);
    if (it.flags & MF_SEPARATOR) {
      RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
      dc->DrawEdge(line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    if (it.flags & MF_OWNERDRAW) {
      DrawOwnerDrawn(t_tracking->owner, dc, it, r, hot);
      continue;
    }
    dc->FillSolidRect(r, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
    const bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    const COLORREF ink = GetSysColor(grey ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    dc->SetTextColor(ink);
    dc->SetBkMode(TRANSPARENT);
    if (it.flags & MF_CHECKED) {
      const LONG x = r.left + 3, y = (r.top + r.bottom) / 2 - 3;
      // Seven columns, each one pixel wide and three high, form the check mark: their tops go down
      // from y to y + 2, then up from y + 1 to y - 2.
      for (int k = 0; k < 7; ++k) {
        const LONG yy = k < 3 ? y + k : y + 2 - (k - 2);
        dc->FillSolidRect(RECT{x + k, yy, x + k + 1, yy + 3}, ink);
      }
    }
    const size_t tab = it.text.find('\t');
    // Label and accelerator share this rectangle, one aligned left and the other right; the
    // layout's kAcceleratorGap keeps them apart.
    RECT text{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
    dc->DrawText(it.text.substr(0, tab), text, DT_SINGLELINE | DT_VCENTER);
    if (tab != std::string::npos)
      dc->DrawText(it.text.substr(tab + 1), text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    if (it.flags & MF_POPUP) {
      const LONG x = r.right - kArrowColumn + 4, y = (r.top + r.bottom) / 2;
      // Columns 7, 5, 3 and 1 pixels high form an arrow pointing right, centred on y.
      for (int k = 0; k < 4; ++k) dc->FillSolidRect(RECT{x + k, y - 3 + k, x + k + 1, y + 4 - k}, ink);
    }
  }
}

// keep is a count, not an index: 0 closes everything, and levelIndex + 1 keeps that level and
// closes those opened from it.
void CloseLevelsAbove(size_t keep) {
  while (t_tracking->levels.size() > keep) {
    HWND w = t_tracking->levels.back().window;
    // Removed from the list first, so that messages handled during DestroyWindow no longer find
    // this level.
    t_tracking->levels.pop_back();
    if (IsWindow(w)) DestroyWindow(w);
  }
  // The last remaining pop-up takes the capture, so clicks outside the menu still reach its window
  // procedure.
  if (!t_tracking->levels.empty()) SetCapture(t_tracking->levels.back().window);
}

// Only records the outcome; the windows stay open until TrackPopupMenu's loop tests done after the
// message in hand.
void Finish(UINT_PTR command) {
  t_tracking->command = command;
  t_tracking->done = true;
}

void OpenLevel(HMENU menu, POINT at, bool alignRight, bool alignBottom, int position) {
  // Sent before the layout, so that items the owner adds, changes or greys in its handler are
  // measured and drawn as they then are.
  if (!(t_tracking->flags & TPM_NONOTIFY) && t_tracking->owner)
    SendMessage(t_tracking->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(static_cast<WORD>(position), FALSE));
  const SIZE size = LayOutPopup(menu, t_tracking->owner);
  int x = alignRight ? at.x - size.cx : at.x;
  int y = alignBottom ? at.y - size.cy : at.y;
  // Moves the pop-up back onto the screen. The inner max keeps the upper bound from falling below
  // 0, which std::clamp does not allow; a pop-up larger than the screen starts at 0.
  x = std::clamp<int>(x, 0, std::max<int>(0, kScreenWidth - size.cx));
  y = std::clamp<int>(y, 0, std::max<int>(0, kScreenHeight - size.cy));
  HWND w = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, x, y, size.cx,
                          size.cy, t_tracking->owner, nullptr, nullptr, nullptr);
  // No level is added on failure. TrackPopupMenu then finds its list empty and ends, and Activate
  // finds the number of levels unchanged.
  if (!w) return;
  // Added before the window is shown, since PaintPopup finds its menu through this list.
  t_tracking->levels.push_back(Level{menu, w, -1});
  // Shown without being activated; the menu gets its keys from the tracking loop, not through the
  // focus.
  ShowWindow(w, SW_SHOWNA);
  SetCapture(w);
  // Copied under the lock and called outside it, so the hook does not hold up other threads' menu
  // calls and may even replace itself while running.
  MenuTrackingHook hook;
  {
    std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
    hook = g_hook;
  }
  if (hook) hook(w);
}

// Opens the hot item's sub-menu beside its level.
void OpenSubMenu(size_t levelIndex) {
  Level& level = t_tracking->levels[levelIndex];
  const std::vector<HMENU__::Item> items = ItemsOf(level.menu);
  if (level.hot < 0 || static_cast<size_t>(level.hot) >= items.size()) return;
  const HMENU__::Item& it = items[static_cast<size_t>(level.hot)];
  if (!(it.flags & MF_POPUP) || !it.sub || !Selectable(it)) return;
  // Closes a sub-menu already open from this level. The reference level survives this, as its
  // element is kept, but not OpenLevel, whose push_back may move the vector.
  CloseLevelsAbove(levelIndex + 1);
  // Raised by the frame so that the rows line up: an item at 23 opens its sub-menu at 20, whose
  // first row then starts at 23.
  POINT corner{it.rect.right, it.rect.top - kPopupFrame};
  ClientToScreen(level.window, &corner);
  OpenLevel(it.sub, corner, false, false, level.hot);
}

// Acts on the hot item of the top level: a sub-menu opens, a command is chosen.
void Activate(size_t levelIndex) {
  const Level& level = t_tracking->levels[levelIndex];
  const std::vector<HMENU__::Item> items = ItemsOf(level.menu);
  if (level.hot < 0 || static_cast<size_t>(level.hot) >= items.size()) return;
  const HMENU__::Item& it = items[static_cast<size_t>(level.hot)];
  if (!Selectable(it)) return;
  if (it.flags & MF_POPUP) {
    OpenSubMenu(levelIndex);
    Level& sub = t_tracking->levels.back();
    // True only if OpenSubMenu added a level; otherwise back() is still the level acted on. The
    // reference level must not be used from here on, since the vector may have moved.
    if (t_tracking->levels.size() > levelIndex + 1) {
      const auto subItems = ItemsOf(sub.menu);
      // Highlights the first item that is not a separator, even a greyed one, so the keyboard has
      // a starting point. A sub-menu opened with the mouse starts with none.
      for (size_t i = 0; i < subItems.size(); ++i)
        if (!(subItems[i].flags & MF_SEPARATOR)) {
          sub.hot = static_cast<int>(i);
          break;
        }
      InvalidateRect(sub.window, nullptr, TRUE);
    }
    return;
  }
  Finish(it.id);
}

// The level and item under a screen point; false outside every level.
bool HitItem(POINT screen, size_t* levelIndex, int* item) {
  // Goes from the last level to the first, because a sub-menu may overlap its parent. A point on a
  // pop-up's frame answers true with item -1.
  for (size_t k = t_tracking->levels.size(); k-- > 0;) {
    const Level& l = t_tracking->levels[k];
    RECT wr{};
    GetWindowRect(l.window, &wr);
    if (screen.x < wr.left || screen.x >= wr.right || screen.y < wr.top || screen.y >= wr.bottom)
      continue;
    *levelIndex = k;
    *item = -1;
    POINT p = screen;
    ScreenToClient(l.window, &p);
    const auto items = ItemsOf(l.menu);
    for (size_t i = 0; i < items.size(); ++i) {
      const RECT& r = items[i].rect;
      if (p.y >= r.top && p.y < r.bottom && p.x >= r.left && p.x < r.right) *item = static_cast<int>(i);
    }
    return true;
  }
  return false;
}

void SetHot(size_t levelIndex, int item) {
  Level& l = t_tracking->levels[levelIndex];
  // Mouse moves within one item end here, without a repaint.
  if (l.hot == item) return;
  l.hot = item;
  InvalidateRect(l.window, nullptr, TRUE);
}

LRESULT MenuPopupProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Reports the background as erased, because PaintPopup fills the whole client area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      detail::PaintControl(h, [h](HDC dc, const RECT& r) { PaintPopup(h, dc, r); });
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (!t_tracking) return 0;
      // With the capture, one pop-up receives the mouse messages for all levels, so the point is
      // converted to screen coordinates and HitItem finds the level it belongs to.
      POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(h, &screen);
      size_t level = 0;
      int item = -1;
      const bool inside = HitItem(screen, &level, &item);
      // Moves and releases outside the pop-ups are ignored, so letting go of the button that
      // opened the menu leaves it open.
      if (!inside) {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) Finish(0);  // a click elsewhere
        return 0;
      }
      const auto items = ItemsOf(t_tracking->levels[level].menu);
      if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        if (item >= 0 && (items[static_cast<size_t>(item)].flags & MF_SEPARATOR)) item = -1;
        SetHot(level, item);
        // A sub-menu that is already open from this level is left alone, so moving within its item
        // does not reopen it. Any other item closes the deeper levels, as does moving onto a
        // separator or the frame; a press there does not.
        if (item >= 0 && (items[static_cast<size_t>(item)].flags & MF_POPUP)) {
          if (t_tracking->levels.size() <= level + 1 ||
              t_tracking->levels[level + 1].menu != items[static_cast<size_t>(item)].sub)
            OpenSubMenu(level);
        } else if (msg == WM_MOUSEMOVE || item >= 0) {
          CloseLevelsAbove(level + 1);
        }
        return 0;
      }
      // A release over a command chooses it.
      if (item >= 0 && !(items[static_cast<size_t>(item)].flags & MF_POPUP) &&
          Selectable(items[static_cast<size_t>(item)]))
        Finish(items[static_cast<size_t>(item)].id);
      return 0;
    }
    // Losing the capture does not end tracking, since opening and closing levels moves it from one
    // pop-up to another.
    case WM_CAPTURECHANGED:
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

// Keys while tracking; true when the key was the menu's.
bool TrackingKey(const MSG& m) {
  // Messages that are not keys answer false and are dispatched as usual; key releases are
  // swallowed.
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN && m.message != WM_CHAR &&
      m.message != WM_SYSCHAR)
    return m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
  if (t_tracking->levels.empty()) return false;
  const size_t top = t_tracking->levels.size() - 1;
  Level& level = t_tracking->levels[top];
  const auto items = ItemsOf(level.menu);
  const int n = static_cast<int>(items.size());
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    switch (m.wParam) {
      case VK_UP:
      case VK_DOWN: {
        const int step = m.wParam == VK_UP ? -1 : 1;
        int i = level.hot;
        for (int k = 0; k < n; ++k) {
          // Wraps round at both ends: with n = 4, Up from 0 gives (-1 + 4) % 4 = 3 and Down from 3
          // gives 0. With nothing highlighted, Down starts at the first item and Up at the last.
          // At most n steps are tried, so a menu made up of separators does not loop for ever.
          i = i < 0 ? (step > 0 ? 0 : n - 1) : ((i + step) % n + n) % n;
          if (!(items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) break;
        }
        if (n > 0) SetHot(top, i);
        return true;
      }
      case VK_RIGHT:
        if (level.hot >= 0 && (items[static_cast<size_t>(level.hot)].flags & MF_POPUP)) Activate(top);
        return true;
      case VK_LEFT:
        // top is the last level's index, so keeping that many levels closes just the last one. The
        // first level stays open.
        if (top > 0) CloseLevelsAbove(top);
        return true;
      case VK_RETURN:
        Activate(top);
        return true;
      case VK_ESCAPE:
        // Escape goes back one level at a time and ends tracking only from the first.
        if (top == 0) {
          Finish(0);
        } else {
          CloseLevelsAbove(top);
        }
        return true;
      default:
        return true;  // other keys do nothing while a menu is open
    }
  }
  const char ch = static_cast<char>(std::tolower(static_cast<int>(m.wParam & 0xFF)));
  if (ch == '\r' || ch == 0x1B) return true;  // Enter and Escape came as keys already
  // The first item with the typed mnemonic wins, even if another shares it. A greyed one is
  // highlighted, but Activate refuses it.
  for (int i = 0; i < n; ++i) {
    if (detail::MnemonicOf(items[static_cast<size_t>(i)].text) == ch) {
      SetHot(top, i);
      Activate(top);
      return true;
    }
  }
  if (!t_tracking->owner) return true;
  // The owner can answer for owner-drawn items, whose text is empty here. The high word of its
  // answer is the action and the low word an item index: MNC_EXECUTE with 2 highlights and
  // activates the third item.
  const LRESULT answer =
      SendMessage(t_tracking->owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(m.wParam & 0xFF), MF_POPUP_MENUCHAR),
                  reinterpret_cast<LPARAM>(level.menu));
  const WORD how = HIWORD(static_cast<uintptr_t>(answer));
  const int index = LOWORD(static_cast<uintptr_t>(answer));
  if (how == MNC_CLOSE) {
    Finish(0);
  } else if ((how == MNC_EXECUTE || how == MNC_SELECT) && index < n) {
    SetHot(top, index);
    if (how == MNC_EXECUTE) Activate(top);
  }
  return true;
}

}  // namespace

namespace detail {
WNDPROC MenuPopupProcedure() { return MenuPopupProc; }

namespace {
// Opens the bar item at `position`: its pop-up is tracked below it; a command item on the bar is
// chosen at once.
void OpenMenuBarItem(HWND hwnd, int position) {
  HMENU bar = GetMenu(hwnd);
  if (position < 0 || !bar) return;
  HMENU__::Item item;
  {
    std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
    HMENU__::Item* it = Locate(bar, static_cast<UINT>(position), MF_BYPOSITION);
    if (!it) return;
    // Copied, because the messages sent below may lead the owner to change the bar.
    item = *it;
  }
  if (!Selectable(item)) return;
  // Sent after the copy was taken: changes to the sub-menu's contents show at once, while changes
  // to this bar item do not affect which menu opens.
  SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  if ((item.flags & MF_POPUP) && item.sub) {
    RECT r{};
    // Uses the rectangle stored by the last DrawMenuBar, so that the pop-up hangs from the item's
    // lower edge.
    GetMenuItemRect(hwnd, bar, static_cast<UINT>(position), &r);
    TrackPopupMenu(item.sub, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, hwnd, nullptr);
  } else {
    // Posted rather than sent, so the press or key is fully handled before the command runs.
    PostMessage(hwnd, WM_COMMAND, item.id, 0);
  }
}
}  // namespace

// A press on a window's menu bar (DefWindowProc's WM_NCLBUTTONDOWN with HTMENU).
void MenuBarClick(HWND hwnd, POINT screen) {
  // A point on no item gives -1, which OpenMenuBarItem ignores.
  OpenMenuBarItem(hwnd, MenuBarItemFromPoint(hwnd, screen));
}

bool MenuBarKey(HWND hwnd, char ch) {
  HMENU bar = GetMenu(hwnd);
  if (!bar) return false;
  // A zero character asks for the first item without any mnemonic. It counts as handled even when
  // that item is greyed.
  if (ch == 0) {
    OpenMenuBarItem(hwnd, 0);
    return true;
  }
  const char typed = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const int n = GetMenuItemCount(bar);
  for (int i = 0; i < n; ++i) {
    const std::string text = GetMenuStringText(bar, static_cast<UINT>(i), MF_BYPOSITION);
    if (!text.empty() && MnemonicOf(text) == typed) {
      OpenMenuBarItem(hwnd, i);
      return true;
    }
  }
  // Owner-drawn items keep their texts with their owner, which answers for them.
  const LRESULT answer = SendMessage(hwnd, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch & 0xFF), 0),
                                     reinterpret_cast<LPARAM>(bar));
  // Only MNC_EXECUTE counts here; unlike in a pop-up, MNC_SELECT and MNC_CLOSE leave the key
  // unhandled.
  if (HIWORD(static_cast<uintptr_t>(answer)) != MNC_EXECUTE) return false;
  OpenMenuBarItem(hwnd, LOWORD(static_cast<uintptr_t>(answer)));
  return true;
}
}  // namespace detail

HMENU CreateMenu() { return Make(true); }
HMENU CreatePopupMenu() { return Make(false); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  if (!Lookup(menu)) return FALSE;
  // Takes the sub-menus along. Windows or items that still name one of these menus keep its
  // handle, which Lookup then rejects.
  DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  return Lookup(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSub, const char* item) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* m = Lookup(menu);
  // The sub-menu's handle is checked before it is stored, so a pop-up item can only be added for
  // an existing menu.
  if (!m || ((flags & MF_POPUP) && !Lookup(reinterpret_cast<HMENU>(idOrSub)))) return FALSE;
  m->items.push_back(MenuMakeItem(flags, idOrSub, item));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* item) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* m = Lookup(menu);
  if (!m || ((flags & MF_POPUP) && !Lookup(reinterpret_cast<HMENU>(idOrSub)))) return FALSE;
  size_t at = m->items.size();
  HMENU__* holder = m;
  if (flags & MF_BYPOSITION) {
    // A position past the end appends, as does -1, which is the largest UINT.
    at = std::min<size_t>(position, m->items.size());
  } else if (HMENU__::Item* before = Locate(menu, position, MF_BYCOMMAND, &holder)) {
    // The command may lie in a sub-menu. holder is then that sub-menu, and the new item goes in
    // there, just before it.
    at = static_cast<size_t>(before - holder->items.data());
  } else {
    holder = m;  // no such command: appended, as the original does
  }
  holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(at),
                       MenuMakeItem(flags, idOrSub, item));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* item) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = Locate(menu, position, flags);
  // Both checks come before any change, so a failed call leaves the menu as it was.
  if (!it || ((flags & MF_POPUP) && !Lookup(reinterpret_cast<HMENU>(idOrSub)))) return FALSE;
  if ((it->flags & MF_POPUP) && it->sub && !(flags & MF_POPUP)) DestroyTree(it->sub);
  // The stored rectangle is carried over, so the item can still be hit before the next layout.
  const RECT keep = it->rect;
  *it = MenuMakeItem(flags, idOrSub, item);
  it->rect = keep;
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* holder = nullptr;
  HMENU__::Item* it = Locate(menu, position, flags, &holder);
  if (!it) return FALSE;
  // Only the item goes: a sub-menu it named stays in the table with its handle valid, whereas
  // DeleteMenu destroys it.
  holder->items.erase(holder->items.begin() + (it - holder->items.data()));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* holder = nullptr;
  HMENU__::Item* it = Locate(menu, position, flags, &holder);
  if (!it) return FALSE;
  // Done before the erase, after which the pointer no longer refers to this item.
  if ((it->flags & MF_POPUP) && it->sub) DestroyTree(it->sub);
  holder->items.erase(holder->items.begin() + (it - holder->items.data()));
  return TRUE;
}

// flags does two jobs: MF_BYPOSITION tells Locate how to read item, and MF_CHECKED is the new
// state, so leaving it out removes the check mark.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = Locate(menu, item, flags);
  if (!it) return kMenuFail;
  const UINT previous = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = Locate(menu, item, flags);
  if (!it) return kMenuFail;
  const UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
  // Flags with neither bit set enable the item. Nothing is redrawn here, so a bar shows the change
  // only when it is next drawn.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__* m = Lookup(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  // Negative positions are refused before the cast, which would turn them into large unsigned
  // numbers.
  HMENU__::Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (!it || (it->flags & MF_POPUP)) return kMenuFail;
  return static_cast<UINT>(it->id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return it && (it->flags & MF_POPUP) ? it->sub : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = Locate(menu, item, flags);
  if (!it) return kMenuFail;
  if ((it->flags & MF_POPUP) && it->sub) {
    HMENU__* sub = Lookup(it->sub);
    const UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    // The item count goes above the low byte, so only the flags within that byte are kept. Three
    // items and MF_POPUP (0x10) give 0x310.
    return (count << 8) | (it->flags & (kStateBits | kTypeBits) & 0xFF);
  }
  return it->flags & (kStateBits | kTypeBits);
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  const std::string text = GetMenuStringText(menu, item, flags);
  // Without a usable buffer the answer is the full length, so a caller can ask for it first. With
  // a size of 5, "Options" is cut to "Opti" and answers 4.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::string GetMenuStringText(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  HMENU__::Item* it = Locate(menu, item, flags);
  return it && !(it->flags & MF_OWNERDRAW) ? it->text : std::string();
}

HMENU GetMenu(HWND hwnd) {
  // The menu handle shares the GWLP_ID slot with a child window's control id, so for a child the
  // value would be a number and not a menu.
  if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) return nullptr;
  return reinterpret_cast<HMENU>(GetWindowLongPtr(hwnd, GWLP_ID));
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
  if (menu && !IsMenu(menu)) return FALSE;
  SetWindowLongPtr(hwnd, GWLP_ID, reinterpret_cast<LONG_PTR>(menu));
  {
    plat::WaitLock lock;
    // DrawMenuBar sets this again. The lock's scope ends before SetWindowPos, which sends messages
    // to the window.
    if (detail::WindowEntry* e = detail::Find(hwnd)) e->menuBarDrawn = false;
  }
  // The client area changes with the bar.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

namespace {
// The menu bar's band in window coordinates.
RECT BarBand(HWND hwnd) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  // Asked without WS_EX_CLIENTEDGE, so that edge does not push the bar inwards or down.
  const RECT bare = NonClientInsets(style, exStyle & ~WS_EX_CLIENTEDGE, false);
  const int clientEdge = (exStyle & WS_EX_CLIENTEDGE) ? kClientEdgeWidth : 0;
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  const LONG frame = bare.left - 0;  // frame width, the same on every side
  return RECT{frame - clientEdge + clientEdge, bare.top, wr.right - wr.left - bare.right,
              bare.top + kMenuBarHeight};
}
}  // namespace

BOOL DrawMenuBar(HWND hwnd) {
  HMENU bar = GetMenu(hwnd);
  if (!bar || !IsMenu(bar)) return FALSE;
  const RECT band = BarBand(hwnd);
  std::vector<HMENU__::Item> items = ItemsOf(bar);
  // Lay out: left to right; from a right-justified item on, from the right edge leftwards.
  std::vector<LONG> widths;
  for (const HMENU__::Item& it : items) {
    if (it.flags & MF_OWNERDRAW) {
      // The owner measures its content; the bar spaces it as it spaces a text item.
      widths.push_back(MeasureOwnerDrawn(hwnd, it, kMenuBarHeight).cx + 2 * kBarItemPadding);
    } else {
      widths.push_back(TextWidth(it.text) + 2 * kBarItemPadding);
    }
  }
  // From the first right-justified item on, items go to the right side whether they carry the flag
  // or not.
  size_t firstRight = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].flags & MF_RIGHTJUSTIFY) {
      firstRight = i;
      break;
    }
  LONG x = band.left;
  for (size_t i = 0; i < firstRight; ++i) {
    items[i].rect = RECT{x, band.top, x + widths[i], band.bottom};
    x += widths[i];
  }
  LONG right = band.right;
  // Placed from last to first so that they keep their order: in a band ending at 300, a last item
  // 50 wide takes 250 to 300, and one 40 wide before it takes 210 to 250.
  for (size_t i = items.size(); i-- > firstRight;) {
    items[i].rect = RECT{right - widths[i], band.top, right, band.bottom};
    right -= widths[i];
  }
  {
    // Stored for MenuBarItemFromPoint and GetMenuItemRect. The menu may have changed while its
    // owner was measuring, hence the new lookup and both bounds.
    std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
    if (HMENU__* m = Lookup(bar))
      for (size_t i = 0; i < m->items.size() && i < items.size(); ++i) m->items[i].rect = items[i].rect;
  }
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return FALSE;
  dc->SetClipRect(band);
  dc->FillSolidRect(band, GetSysColor(COLOR_MENU));
  dc->SelectFont(gfx::GetFont(gfx::FontId::kDialog));
  dc->SetBkMode(TRANSPARENT);
  for (const HMENU__::Item& it : items) {
    if (it.flags & MF_OWNERDRAW) {
      DrawOwnerDrawn(hwnd, dc, it, it.rect, false);
      continue;
    }
    dc->SetTextColor(GetSysColor((it.flags & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    RECT r = it.rect;
    dc->DrawText(it.text, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  ReleaseDC(hwnd, dc);
  // Taken only after the last WM_DRAWITEM, so the owner's handler does not run with it held.
  plat::WaitLock lock;
  if (detail::WindowEntry* e = detail::Find(hwnd)) e->menuBarDrawn = true;
  return TRUE;
}

int MenuBarItemFromPoint(HWND hwnd, POINT screen) {
  HMENU bar = GetMenu(hwnd);
  RECT wr{};
  if (!bar || !GetWindowRect(hwnd, &wr)) return -1;
  // Item rectangles are relative to the window: with its corner at (100, 50), the screen point
  // (130, 60) becomes (30, 10). Items not yet laid out have empty rectangles and match nothing.
  const POINT p{screen.x - wr.left, screen.y - wr.top};
  const auto items = ItemsOf(bar);
  for (size_t i = 0; i < items.size(); ++i) {
    const RECT& r = items[i].rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect) {
  RECT wr{};
  if (!rect || !GetWindowRect(hwnd, &wr)) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  // Adding the window's corner gives screen coordinates only when hwnd is the window this menu was
  // laid out in.
  HMENU__::Item* it = Locate(menu, position, MF_BYPOSITION);
  if (!it) return FALSE;
  *rect = RECT{it->rect.left + wr.left, it->rect.top + wr.top, it->rect.right + wr.left,
               it->rect.bottom + wr.top};
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // One menu per thread: a call made from a handler while another menu is tracked fails.
  if (!IsMenu(menu) || t_tracking) return FALSE;
  Tracking tracking;
  tracking.owner = owner;
  tracking.flags = flags;
  // Published before OpenLevel, which works through this pointer, and cleared before the return,
  // because it points to a local.
  t_tracking = &tracking;
  const HWND previousCapture = GetCapture();
  if (owner && !(flags & TPM_NONOTIFY)) SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
  OpenLevel(menu, POINT{x, y}, (flags & TPM_RIGHTALIGN) != 0, (flags & TPM_BOTTOMALIGN) != 0, 0);
  // The first pop-up could not be created, so the loop is skipped and the result is that of a
  // cancelled menu.
  if (tracking.levels.empty()) tracking.done = true;
  while (!tracking.done) {
    if (owner && !IsWindow(owner)) break;
    MSG m;
    const BOOL got = GetMessage(&m, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the enclosing loop
      break;
    }
    if (got < 0) break;
    // Keys are taken before dispatch, whichever window they are addressed to, because the pop-ups
    // do not have the focus.
    if (TrackingKey(m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // Needs t_tracking, so it comes before the pointer is cleared. That in turn precedes
  // WM_EXITMENULOOP, whose handler may then track another menu.
  CloseLevelsAbove(0);
  t_tracking = nullptr;
  if (GetCapture() != previousCapture) ReleaseCapture();
  if (owner && IsWindow(owner) && !(flags & TPM_NONOTIFY))
    SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  // A loop left by WM_QUIT, an error or the owner's destruction counts as cancelled.
  const UINT_PTR command = tracking.done ? tracking.command : 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  // The owner is tested again because its WM_EXITMENULOOP handler may have destroyed it. With
  // TPM_RETURNCMD the command is returned instead and nothing is posted.
  if (command && owner && IsWindow(owner)) PostMessage(owner, WM_COMMAND, command, 0);
  return command ? TRUE : FALSE;
}

BOOL EndMenu() {
  // The pointer is thread-local, so only the thread that is tracking can end its menu.
  if (!t_tracking) return FALSE;
  Finish(0);
  return TRUE;
}

// Takes effect with the next pop-up that opens, sub-menus included; an empty hook turns the calls
// off.
void SetMenuTrackingHook(MenuTrackingHook hook) {
  std::lock_guard<std::recursive_mutex> guard(g_menuMutex);
  g_hook = std::move(hook);
}

}  // namespace ui
