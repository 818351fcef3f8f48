// List boxes: single-selection lists of texts (sorted or not) with item data, owner-drawn with
// fixed or variable item heights; the mouse and the arrow keys select, LBS_NOTIFY tells the
// parent LBN_SELCHANGE and LBN_DBLCLK.
#include <algorithm>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

namespace detail {

// Draws a scrolled list of items and turns mouse, keyboard and LB_ messages into changes of its
// selection. Painting and hit testing walk the same ListModel from model.top and add up heights
// from the same kind of heightOf function, so a click lands on the row drawn there. ListBoxProc
// finds the window's ListBoxState in g_lists and edits its model. User input and LB_SETCURSEL with
// a valid index go through CtlListboxSelect, which scrolls, repaints and, if asked, notifies the
// parent.
void DrawListItems(HWND owner, HDC dc, const ListModel& model, const RECT& area, UINT ctlType,
                   bool ownerDraw, bool focused, const std::function<int(int)>& heightOf) {
  int y = area.top;
  for (int i = std::max(0, model.top); i < model.Count() && y < area.bottom; ++i) {
    const int height = heightOf(i);
    const RECT r{area.left, y, area.right, y + height};
    const bool selected = i == model.selected;
    if (ownerDraw) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ctlType;
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      // ODS_FOCUS goes only to the selected row, and only while the list has the focus, matching
      // the focus rectangle of plain rows.
      dis.itemState = (selected ? ODS_SELECTED : 0) | (selected && focused ? ODS_FOCUS : 0);
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = model.items[static_cast<size_t>(i)].data;
      SendDrawItem(owner, dis);
    } else {
      dc->FillSolidRect(r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      dc->SetBkMode(TRANSPARENT);
      RECT text{r.left + 2, r.top, r.right, r.bottom};
      dc->DrawText(model.items[static_cast<size_t>(i)].text, text,
                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (selected && focused) DrawFocusRect(dc, r);
    }
    y += height;
  }
}

// `y` counts from the top of the first shown row. With rows 16 high and top 3, y = 20 lies past
// row 3 (0 to 15) and gives 4. A point above the list or below the last item gives -1.
int ListItemAt(const ListModel& model, int y, const std::function<int(int)>& heightOf) {
  if (y < 0) return -1;
  int at = 0;
  for (int i = std::max(0, model.top); i < model.Count(); ++i) {
    at += heightOf(i);
    if (y < at) return i;
  }
  return -1;
}

}  // namespace detail

using namespace detail;

namespace {

struct ListBoxState {
  ListModel model;
  int itemHeight = 0;
  bool focused = false;
  // Set from button press to release, while the list holds the mouse capture.
  bool tracking = false;
};
ControlTable<ListBoxState> g_lists;

bool CtlListboxOwnerDraw(HWND h) {
  return (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list without LBS_HASSTRINGS has no texts; the lParam that adds an item is then
// its data.
bool CtlListboxHasStrings(HWND h) { return !CtlListboxOwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }

// The returned function holds `s` by reference and does not check its index, so call it only while
// the state lives and with valid items.
std::function<int(int)> CtlListboxHeights(HWND h, const ListBoxState& s) {
  const bool variable = (Style(h) & LBS_OWNERDRAWVARIABLE) != 0;
  return [&s, variable](int i) {
    const UINT own = s.model.items[static_cast<size_t>(i)].height;
    // An item whose own height is 0 falls back to the shared height.
    return variable && own ? static_cast<int>(own) : s.itemHeight;
  };
}

// Whole rows that fit the client area: 100 pixels with rows of 16 give 6. The inner bound of 1
// prevents a division by zero; the outer one lets the page keys move even in a tiny window.
int VisibleCount(HWND h, const ListBoxState& s) {
  const RECT r = ClientRect(h);
  return std::max(1, static_cast<int>((r.bottom - r.top) / std::max(1, s.itemHeight)));
}

// Scrolls just far enough to show the item. With top 0 and 6 visible rows, index 8 gives top 8 - 6
// + 1 = 3, so rows 3 to 8 show. An invalid index changes nothing.
void CtlListboxSelect(HWND h, ListBoxState& s, int index, bool notify) {
  if (!s.model.Valid(index)) return;
  if (index < s.model.top) s.model.top = index;
  if (index >= s.model.top + VisibleCount(h, s)) s.model.top = index - VisibleCount(h, s) + 1;
  // Compared before the assignment, so selecting the same item again sends no LBN_SELCHANGE.
  const bool changed = s.model.selected != index;
  s.model.selected = index;
  InvalidateRect(h, nullptr, TRUE);
  if (changed && notify && (Style(h) & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
}

ListItem CtlListboxMakeItem(HWND h, ListBoxState& s, LPARAM lParam) {
  ListItem item;
  if (CtlListboxHasStrings(h)) {
    if (lParam) item.text = reinterpret_cast<const char*>(lParam);
  } else {
    item.data = static_cast<ULONG_PTR>(lParam);
  }
  // The owner is asked once, while the item is made; drawing and hit tests then use the stored
  // height.
  if (Style(h) & LBS_OWNERDRAWVARIABLE)
    item.height = MeasureItem(h, ODT_LISTBOX, static_cast<UINT>(s.model.Count()), item.data,
                              static_cast<UINT>(s.itemHeight));
  return item;
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_lists, h, msg, wParam, lParam, &common)) return common;
  ListBoxState* s = g_lists.Get(h);
  switch (msg) {
    case WM_CREATE:
      if (s) s->itemHeight = gfx::GetFont(gfx::FontId::kDialog).height;
      // The font height must be set first, since it is the default offered to the owner.
      if (s && (Style(h) & LBS_OWNERDRAWFIXED))
        s->itemHeight = static_cast<int>(
            MeasureItem(h, ODT_LISTBOX, 0, 0, static_cast<UINT>(s->itemHeight)));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      if (s)
        PaintControl(h, [&](HDC dc, const RECT& r) {
          // Rows cover only their own rectangles, so this fill is what shows below the last item.
          dc->FillRect(r, ControlBrush(h, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW));
          DrawListItems(h, dc, s->model, r, ODT_LISTBOX, CtlListboxOwnerDraw(h), s->focused,
                        CtlListboxHeights(h, *s));
        });
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s) s->focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      if (Style(h) & LBS_NOTIFY) NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      SetFocus(h);
      const int i = ListItemAt(s->model, GET_Y_LPARAM(lParam), CtlListboxHeights(h, *s));
      if (i >= 0) CtlListboxSelect(h, *s, i, true);
      // Comes after the selection, so the parent already finds the clicked item selected. A double
      // click below the items sends nothing.
      if (msg == WM_LBUTTONDBLCLK && i >= 0 && (Style(h) & LBS_NOTIFY)) NotifyParent(h, LBN_DBLCLK);
      // With the capture, moves and the release still arrive when the pointer leaves the window.
      // It is taken even if the press hit no item, so a drag can start in the empty part.
      SetCapture(h);
      s->tracking = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s && s->tracking) {
        const int i = ListItemAt(s->model, GET_Y_LPARAM(lParam), CtlListboxHeights(h, *s));
        // Off the items the hit test gives -1 and the last selection stays.
        if (i >= 0) CtlListboxSelect(h, *s, i, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s && s->tracking) {
        s->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN: {
      // An empty list must leave here: the clamp below would get an upper bound of -1, under its
      // lower bound.
      if (!s || s->model.Count() == 0) return 0;
      const int page = VisibleCount(h, *s);
      const int cur = s->model.selected;
      int next = cur;
      switch (wParam) {
        case VK_UP: next = cur <= 0 ? 0 : cur - 1; break;
        case VK_DOWN: next = cur < 0 ? 0 : cur + 1; break;
        case VK_PRIOR: next = std::max(0, cur - page); break;
        // May run past the end until the clamp: with 10 items, a page of 6 and item 7 selected, 13
        // becomes 9.
        case VK_NEXT: next = cur + page; break;
        case VK_HOME: next = 0; break;
        case VK_END: next = s->model.Count() - 1; break;
        default: return 0;
      }
      CtlListboxSelect(h, *s, std::clamp(next, 0, s->model.Count() - 1), true);
      return 0;
    }
    case WM_CHAR: {
      if (!s || !CtlListboxHasStrings(h)) return 0;
      const char c[2] = {static_cast<char>(wParam), 0};
      // Looks for the typed character as a one-letter text, starting from the selection and
      // without asking for an exact match.
      const int i = s->model.Find(s->model.selected, c, false);
      if (i >= 0) CtlListboxSelect(h, *s, i, true);
      return 0;
    }
    case LB_ADDSTRING:
      if (!s) return LB_ERR;
      {
        // Sorting needs texts, so LBS_SORT is ignored for items that hold only data.
        const int i = s->model.Add(CtlListboxMakeItem(h, *s, lParam),
                                   (Style(h) & LBS_SORT) && CtlListboxHasStrings(h));
        InvalidateRect(h, nullptr, TRUE);
        return i;
      }
    case LB_INSERTSTRING: {
      if (!s) return LB_ERR;
      const int i =
          s->model.Insert(static_cast<intptr_t>(wParam), CtlListboxMakeItem(h, *s, lParam));
      InvalidateRect(h, nullptr, TRUE);
      return i < 0 ? LB_ERR : i;
    }
    case LB_DELETESTRING: {
      if (!s) return LB_ERR;
      const int left = s->model.Remove(static_cast<intptr_t>(wParam));
      InvalidateRect(h, nullptr, TRUE);
      return left < 0 ? LB_ERR : left;
    }
    case LB_RESETCONTENT:
      // Items, selection and scroll position go together; itemHeight lies outside the model and is
      // kept.
      if (s) s->model = ListModel{};
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return s ? s->model.Count() : 0;
    case LB_GETCURSEL:
      return s ? s->model.selected : LB_ERR;
    case LB_SETCURSEL: {
      if (!s) return LB_ERR;
      // Read as signed, so that -1, which clears the selection, can be told from an index.
      const auto i = static_cast<intptr_t>(wParam);
      if (i == -1) {
        s->model.selected = -1;
        InvalidateRect(h, nullptr, TRUE);
        return LB_ERR;  // as the original: -1 answers LB_ERR though it worked
      }
      if (!s->model.Valid(i)) return LB_ERR;
      // A selection set by message is not reported back to the parent.
      CtlListboxSelect(h, *s, static_cast<int>(i), false);
      return i;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      const auto i = static_cast<intptr_t>(wParam);
      if (!s || !s->model.Valid(i)) return LB_ERR;
      const std::string& text = s->model.items[static_cast<size_t>(i)].text;
      // The caller's buffer must hold the text and its terminating zero, one more than the length
      // returned. Without a buffer only the length is given.
      if (msg == LB_GETTEXT && lParam) {
        char* out = reinterpret_cast<char*>(lParam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = '\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
      const auto i = static_cast<intptr_t>(wParam);
      if (!s || !s->model.Valid(i)) return LB_ERR;
      ListItem& item = s->model.items[static_cast<size_t>(i)];
      if (msg == LB_SETITEMDATA) {
        item.data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
      }
      return static_cast<LRESULT>(item.data);
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      if (!s || !lParam) return LB_ERR;
      const int i = s->model.Find(static_cast<intptr_t>(wParam), reinterpret_cast<const char*>(lParam),
                                  msg == LB_FINDSTRINGEXACT);
      return i < 0 ? LB_ERR : i;
    }
    case LB_GETTOPINDEX:
      return s ? s->model.top : 0;
    case LB_SETTOPINDEX:
      if (!s || !s->model.Valid(static_cast<intptr_t>(wParam))) return LB_ERR;
      s->model.top = static_cast<int>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return s ? s->itemHeight : LB_ERR;
    case LB_SETITEMHEIGHT:
      // Only the low word counts. Zero is refused, since rows of no height could not be hit or
      // move the drawing on.
      if (!s || LOWORD(static_cast<uintptr_t>(lParam)) == 0) return LB_ERR;
      s->itemHeight = LOWORD(static_cast<uintptr_t>(lParam));
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    case LB_GETITEMRECT: {
      const auto i = static_cast<intptr_t>(wParam);
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!s || !out || !s->model.Valid(i)) return LB_ERR;
      const auto heights = CtlListboxHeights(h, *s);
      int y = 0;
      // At most one of these two loops runs. With rows of 16 and top 3, item 5 gets y = 32 and
      // item 1, scrolled out above, gets y = -32.
      for (int k = s->model.top; k < i; ++k) y += heights(k);
      for (int k = static_cast<int>(i); k < s->model.top; ++k) y -= heights(k);
      *out = RECT{0, y, ClientRect(h).right, y + heights(static_cast<int>(i))};
      return LB_OKAY;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
