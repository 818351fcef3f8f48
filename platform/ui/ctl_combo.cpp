// Combo boxes as drop lists: a field showing the selected item and a button; a click or F4
// (Alt+Down) drops the list below the field (above it when the screen ends), a click on an item
// or Enter picks it, a click elsewhere or Escape closes the list unchanged. Closed, the arrow
// keys and a typed letter change the selection. Owner-drawn combos draw the field and the items
// through their parent (WM_MEASUREITEM, WM_DRAWITEM with ODT_COMBOBOX). The editable kind
// (CBS_DROPDOWN) behaves as a drop list here: the instrument's combos are all drop lists.
#include <algorithm>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

// DropList sizes the list window with this and the arrow keys in ComboBoxProc scroll by it, so
// both must use the same number. A combo with more items shows a window of eight rows that starts
// at model.top.
constexpr int kMaxDroppedItems = 8;
constexpr int kButtonWidth = 16;
// The field's sunken edge and the inner margin around its item, top and bottom together.
constexpr int kFieldFrame = 6;

// Mouse and arrow moves in the open list touch only hot, never model.selected; Commit turns the
// hot item into the selection. That split is what lets Escape or a click elsewhere close the list
// with nothing to undo. A null list handle means closed, and the drop and close paths test it.
struct ComboState {
  ListModel model;
  int itemHeight = 0;
  HWND list;      // the dropped list, while it is open
  int hot = -1;   // the item under the mouse or the arrow keys in the dropped list
  bool focused = false;
};
ControlTable<ComboState> g_combos;

// The dropped list keeps no items of its own. It stores the combo's handle, and ComboListProc
// looks the combo's state up again for each message, so both windows work on one model.
struct ComboListState {
  HWND combo;
};
ControlTable<ComboListState> g_comboLists;

bool OwnerDraw(HWND h) { return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn combo without CBS_HASSTRINGS holds just a data value per item. Sorting and typed
// letters need text, so they are switched off for it.
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & CBS_HASSTRINGS); }

// The returned function holds a reference to s, so it must not outlive that state; callers use it
// within a single message. It ignores the item index because all items share one height, the
// variable owner-drawn style included.
std::function<int(int)> Heights(const ComboState& s) {
  return [&s](int) { return s.itemHeight; };
}

// Keeps the window text the selected item's.
void ShowSelection(HWND h, ComboState& s) {
  // With no valid selection the text becomes empty. It goes straight to DefWindowProc, so setting
  // it does not pass through ComboBoxProc again.
  const std::string text =
      s.model.Valid(s.model.selected) ? s.model.items[static_cast<size_t>(s.model.selected)].text : "";
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(h, nullptr, TRUE);
}

// An index outside the model leaves the selection as it is. Choosing the item already selected
// redraws the field but sends no CBN_SELCHANGE, so the parent hears of real changes only.
void Select(HWND h, ComboState& s, int index, bool notify) {
  if (!s.model.Valid(index)) return;
  const bool changed = s.model.selected != index;
  s.model.selected = index;
  ShowSelection(h, s);
  if (changed && notify) NotifyParent(h, CBN_SELCHANGE);
}

// Does nothing on a closed combo, so callers need not test first. The handle is cleared before the
// capture is released and the window destroyed: messages sent by those calls may lead back here,
// and the first test then stops a second destroy and a second CBN_CLOSEUP.
void CloseList(HWND h, ComboState& s) {
  if (!s.list) return;
  HWND list = s.list;
  s.list = HWND();
  s.hot = -1;
  // Capture is given up only while the list still holds it, so a capture since taken by another
  // window stays intact.
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, CBN_CLOSEUP);
}

// The parent hears CBN_SELCHANGE (if the item differs), then CBN_SELENDOK, then CBN_CLOSEUP. An
// invalid index, such as hot at -1 when nothing was highlighted, just closes the list.
void Commit(HWND h, ComboState& s, int index) {
  if (s.model.Valid(index)) {
    Select(h, s, index, true);
    NotifyParent(h, CBN_SELENDOK);
  }
  CloseList(h, s);
}

void DropList(HWND h, ComboState& s) {
  if (s.list) return;
  // Sent before anything is measured, so items the parent adds while handling it are counted in
  // the list's height.
  NotifyParent(h, CBN_DROPDOWN);
  RECT field{};
  GetWindowRect(h, &field);
  // An empty combo still drops a list one row high. With 20 items of height 13, eight rows show
  // and the window is 8 * 13 + 2 = 106 high.
  const int shown = std::clamp(s.model.Count(), 1, kMaxDroppedItems);
  const int height = shown * s.itemHeight + 2;  // with its border
  int top = field.bottom;
  // The list moves above the field only if it fits there completely. At height 106 a field whose
  // top is 100 would need -6, so its list stays below even past the screen's end.
  if (top + height > kScreenHeight && field.top - height >= 0) top = field.top - height;
  s.hot = s.model.selected;
  // Puts the selected item on the last visible row where it can. With 20 items, 8 shown and item
  // 12 selected, top is 5 and rows 5 to 12 show; with no selection the negative value is raised to
  // 0. The inner max keeps the upper bound from falling below 0 for an empty combo.
  s.model.top = std::clamp(s.model.selected - shown + 1, 0, std::max(0, s.model.Count() - shown));
  s.list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ComboLBox", "",
                          WS_POPUP | WS_BORDER, field.left, top, field.right - field.left, height,
                          h, nullptr, nullptr, nullptr);
  if (!s.list) return;
  // The link must be set before the list is shown and takes the mouse, because its painting and
  // clicks find the items through it.
  if (ComboListState* l = g_comboLists.Get(s.list)) l->combo = h;
  // Shown without being activated, so the keyboard focus stays on the combo. Its WM_KEYDOWN drives
  // the open list, and its WM_KILLFOCUS would close it.
  ShowWindow(s.list, SW_SHOWNA);
  // With the capture, clicks outside the list's rectangle reach ComboListProc too, which is how a
  // click elsewhere closes it.
  SetCapture(s.list);
}

void PaintCombo(HWND h, HDC dc, const RECT& client, const ComboState& s) {
  dc->FillRect(client, ControlBrush(h, dc, WM_CTLCOLOREDIT, COLOR_WINDOW));
  RECT edge = client;
  // BF_ADJUST shrinks the rectangle to the inside of the edge, so the button and field below are
  // laid out from what is left.
  dc->DrawEdge(edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button{edge.right - kButtonWidth, edge.top, edge.right, edge.bottom};
  dc->FillSolidRect(button, GetSysColor(COLOR_BTNFACE));
  RECT face = button;
  dc->DrawEdge(face, s.list ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  // The arrow: a small triangle pointing down.
  const LONG cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  const COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Four rows, each one pixel narrower on both sides: widths 7, 5, 3 and 1.
  for (int row = 0; row < 4; ++row)
    dc->FillSolidRect(RECT{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1}, ink);
  RECT field{edge.left, edge.top, button.left, edge.bottom};
  // While the list is open the highlight belongs to its hot row, so the field shows none.
  const bool focusShown = s.focused && !s.list;
  if (OwnerDraw(h)) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_COMBOBOX;
    // No selection is -1, which reaches the parent as the largest UINT with itemData 0. A parent's
    // drawing code has to expect that value.
    dis.itemID = static_cast<UINT>(s.model.selected);
    dis.itemAction = ODA_DRAWENTIRE;
    // ODS_COMBOBOXEDIT tells the parent that it is drawing the field and not a row of the list.
    dis.itemState = ODS_COMBOBOXEDIT | (focusShown ? ODS_SELECTED | ODS_FOCUS : 0) |
                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    dis.hDC = dc;
    dis.rcItem = field;
    dis.itemData = s.model.Valid(s.model.selected)
                       ? s.model.items[static_cast<size_t>(s.model.selected)].data
                       : 0;
    SendDrawItem(h, dis);
    return;
  }
  RECT inner{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
  if (focusShown) dc->FillSolidRect(inner, GetSysColor(COLOR_HIGHLIGHT));
  dc->SetTextColor(GetSysColor(focusShown ? COLOR_HIGHLIGHTTEXT
                                          : IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  dc->SetBkMode(TRANSPARENT);
  RECT text{inner.left + 1, inner.top, inner.right, inner.bottom};
  // Draws the window text, not the model's item, so any change of selection must go through
  // ShowSelection to be seen. DT_NOPREFIX shows an ampersand as itself.
  dc->DrawText(GetWindowTextString(h), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (focusShown) DrawFocusRect(dc, inner);
}

// lParam is read as a string pointer only when the combo holds strings, null giving an empty text.
// Otherwise it is the caller's own value and is never followed as a pointer.
ListItem MakeItem(HWND h, LPARAM lParam) {
  ListItem item;
  if (HasStrings(h)) {
    if (lParam) item.text = reinterpret_cast<const char*>(lParam);
  } else {
    item.data = static_cast<ULONG_PTR>(lParam);
  }
  return item;
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_combos, h, msg, wParam, lParam, &common)) return common;
  ComboState* s = g_combos.Get(h);
  switch (msg) {
    case WM_CREATE: {
      if (!s) return 0;
      s->itemHeight = gfx::GetFont(gfx::FontId::kDialog).height;
      int fieldItem = s->itemHeight;
      if (OwnerDraw(h)) {
        // Item -1 asks the parent for the field's height, item 0 for that of the list's rows; the
        // two may differ.
        fieldItem = static_cast<int>(MeasureItem(h, ODT_COMBOBOX, static_cast<UINT>(-1), 0,
                                                 static_cast<UINT>(s->itemHeight)));
        s->itemHeight = static_cast<int>(
            MeasureItem(h, ODT_COMBOBOX, 0, 0, static_cast<UINT>(s->itemHeight)));
      }
      // The height asked for is the field's with its list dropped; closed, the combo is its
      // field alone (the list drops in a window of its own), never taller than asked.
      RECT r{};
      GetWindowRect(h, &r);
      // A font height of 13 gives a field of 19: a combo created 120 high shrinks to 19, one
      // created 15 high stays 15.
      const int field = fieldItem + kFieldFrame;
      if (r.bottom - r.top > field)
        SetWindowPos(h, HWND(), 0, 0, r.right - r.left, field,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // The list is a separate popup window, so it is closed here together with its combo.
      if (s) CloseList(h, *s);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      // Enter and Escape are claimed from the dialog only while the list is open. Closed, they are
      // left to the dialog for its default and cancel buttons. The message pointer may be null
      // when only the general code is asked for.
      if (s && s->list && m && m->message == WM_KEYDOWN &&
          (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintCombo(h, dc, r, *s); });
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s) {
        s->focused = msg == WM_SETFOCUS;
        if (msg == WM_KILLFOCUS) CloseList(h, *s);
      }
      InvalidateRect(h, nullptr, FALSE);
      NotifyParent(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!s) return 0;
      SetFocus(h);
      if (s->list) {
        CloseList(h, *s);
      } else {
        DropList(h, *s);
      }
      return 0;
    // Alt+Down arrives as a system key. Other system keys go on to DefWindowProc, so that their
    // usual handling still works.
    case WM_SYSKEYDOWN:
      if (s && wParam == VK_DOWN) {
        s->list ? CloseList(h, *s) : DropList(h, *s);
        return 0;
      }
      break;
    case WM_KEYDOWN: {
      if (!s) return 0;
      if (wParam == VK_F4) {
        s->list ? CloseList(h, *s) : DropList(h, *s);
        return 0;
      }
      // An open list takes the key whatever it is, so the selection keys further down act on a
      // closed combo only.
      if (s->list) {
        if (wParam == VK_RETURN) {
          Commit(h, *s, s->hot);
        } else if (wParam == VK_ESCAPE) {
          CloseList(h, *s);
        } else if (wParam == VK_UP || wParam == VK_DOWN) {
          // With nothing hot (-1), Down moves to item 0, while Up gives -2, which is invalid and
          // ignored.
          const int next = s->hot + (wParam == VK_UP ? -1 : 1);
          if (s->model.Valid(next)) {
            s->hot = next;
            const int shown = std::min(s->model.Count(), kMaxDroppedItems);
            // Scrolls by the least that brings the hot row into view. With rows 5 to 12 showing,
            // moving to 13 makes top 6 and moving to 4 makes top 4.
            if (next < s->model.top) s->model.top = next;
            if (next >= s->model.top + shown) s->model.top = next - shown + 1;
            InvalidateRect(s->list, nullptr, TRUE);
          }
        }
        return 0;
      }
      const int cur = s->model.selected;
      int next = cur;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT: next = cur <= 0 ? 0 : cur - 1; break;
        case VK_DOWN:
        case VK_RIGHT: next = cur + 1; break;
        case VK_HOME: next = 0; break;
        case VK_END: next = s->model.Count() - 1; break;
        default: return 0;
      }
      // Down on the last item is clamped back to it, and Select then reports no change. An empty
      // combo is left out because the clamp's upper bound would be -1, below its lower one.
      if (s->model.Count() > 0) Select(h, *s, std::clamp(next, 0, s->model.Count() - 1), true);
      return 0;
    }
    case WM_CHAR: {
      if (!s || !HasStrings(h) || wParam < ' ') return 0;
      const char c[2] = {static_cast<char>(wParam), 0};
      // The last argument asks for the same inexact match as CB_FINDSTRING, with the typed letter
      // as the whole search text.
      const int i = s->model.Find(s->model.selected, c, false);
      if (i >= 0) Select(h, *s, i, true);
      return 0;
    }
    case CB_ADDSTRING: {
      if (!s) return CB_ERR;
      const int i = s->model.Add(MakeItem(h, lParam), (Style(h) & CBS_SORT) && HasStrings(h));
      return i;
    }
    case CB_INSERTSTRING: {
      if (!s) return CB_ERR;
      const int i = s->model.Insert(static_cast<intptr_t>(wParam), MakeItem(h, lParam));
      return i < 0 ? CB_ERR : i;
    }
    case CB_DELETESTRING: {
      if (!s) return CB_ERR;
      const int left = s->model.Remove(static_cast<intptr_t>(wParam));
      // The removed item may have been the selected one, so the field's text is set anew.
      ShowSelection(h, *s);
      return left < 0 ? CB_ERR : left;
    }
    case CB_RESETCONTENT:
      if (s) {
        // The list closes before its model is replaced, since its hot row refers to the old items.
        CloseList(h, *s);
        s->model = ListModel{};
        ShowSelection(h, *s);
      }
      return CB_OKAY;
    case CB_GETCOUNT:
      return s ? s->model.Count() : 0;
    case CB_GETCURSEL:
      return s ? s->model.selected : CB_ERR;
    case CB_SETCURSEL: {
      if (!s) return CB_ERR;
      // Read as signed, so that a caller's -1 is an invalid index. That is the way to clear the
      // selection, and it returns CB_ERR even though the clearing worked.
      const auto i = static_cast<intptr_t>(wParam);
      if (!s->model.Valid(i)) {
        s->model.selected = -1;
        ShowSelection(h, *s);
        return CB_ERR;
      }
      // A selection made by message is not reported back with CBN_SELCHANGE.
      Select(h, *s, static_cast<int>(i), false);
      return i;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      const auto i = static_cast<intptr_t>(wParam);
      if (!s || !s->model.Valid(i)) return CB_ERR;
      const std::string& text = s->model.items[static_cast<size_t>(i)].text;
      // The caller's buffer must hold the text and its closing zero; CB_GETLBTEXTLEN gives the
      // length without that zero.
      if (msg == CB_GETLBTEXT && lParam) {
        char* out = reinterpret_cast<char*>(lParam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = '\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      const auto i = static_cast<intptr_t>(wParam);
      if (!s || !s->model.Valid(i)) return CB_ERR;
      ListItem& item = s->model.items[static_cast<size_t>(i)];
      if (msg == CB_SETITEMDATA) {
        item.data = static_cast<ULONG_PTR>(lParam);
        return CB_OKAY;
      }
      return static_cast<LRESULT>(item.data);
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: {
      if (!s || !lParam) return CB_ERR;
      const int i = s->model.Find(static_cast<intptr_t>(wParam), reinterpret_cast<const char*>(lParam),
                                  msg == CB_FINDSTRINGEXACT);
      return i < 0 ? CB_ERR : i;
    }
    case CB_SHOWDROPDOWN:
      if (s) wParam ? DropList(h, *s) : CloseList(h, *s);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s && s->list ? TRUE : FALSE;
    case CB_GETITEMHEIGHT:
      return s ? s->itemHeight : CB_ERR;
    case CB_SETITEMHEIGHT:
      if (!s || lParam <= 0) return CB_ERR;
      // Applies to lists dropped from now on; the combo's own window keeps its size.
      s->itemHeight = static_cast<int>(lParam);
      return CB_OKAY;
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

// The dropped list: it holds the mouse while it is open.
LRESULT ComboListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_comboLists, h, msg, wParam, lParam, &common)) return common;
  ComboListState* l = g_comboLists.Get(h);
  ComboState* s = l ? g_combos.Get(l->combo) : nullptr;
  switch (msg) {
    case WM_PAINT:
      PaintControl(h, [&](HDC dc, const RECT& r) {
        dc->FillSolidRect(r, GetSysColor(COLOR_WINDOW));
        if (!s) return;
        // Works on a copy with hot in place of the selection, so DrawListItems highlights the hot
        // row and the real selection stays untouched.
        ListModel shown = s->model;
        shown.selected = s->hot;
        DrawListItems(l->combo, dc, shown, r, ODT_COMBOBOX, OwnerDraw(l->combo), true, Heights(*s));
      });
      return 0;
    case WM_MOUSEMOVE: {
      if (!s) return 0;
      const int i = ListItemAt(s->model, GET_Y_LPARAM(lParam), Heights(*s));
      const RECT r = ClientRect(h);
      // The captured mouse also reports points beside the list; those leave the hot row alone.
      // Comparing with hot saves a repaint for each move within one row.
      if (i >= 0 && GET_X_LPARAM(lParam) >= 0 && GET_X_LPARAM(lParam) < r.right && i != s->hot) {
        s->hot = i;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      const RECT r = ClientRect(h);
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // Copied first, because both branches destroy the list window that l belongs to.
      const HWND combo = l->combo;
      if (x >= 0 && x < r.right && y >= 0 && y < r.bottom) {
        Commit(combo, *s, ListItemAt(s->model, y, Heights(*s)));
      } else {
        CloseList(combo, *s);  // a click elsewhere, the field included, closes it unchanged
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
