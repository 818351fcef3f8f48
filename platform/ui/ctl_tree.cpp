// Tree views: items with texts and data under parents, expanded and collapsed (a click on the
// button or a double click toggles, Right and Left too), one selected item (a click, the arrow
// keys) with TVN_SELCHANGING (non-zero refuses) and TVN_SELCHANGED told to the parent.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

// One node of the tree; its address is the HTREEITEM that callers hold. The links to parent and
// children are plain pointers, since TreeState::items owns the node itself.
struct _TREEITEM {
  std::string text;
  // The caller's value, handed back in notifications and by TVM_GETITEM; nothing here interprets
  // it.
  LPARAM data = 0;
  _TREEITEM* parent = nullptr;
  std::vector<_TREEITEM*> children;
  // Whether the children take up rows. Their own flags are kept while this item is closed.
  bool expanded = false;
};

namespace ui {

using namespace detail;

namespace {

constexpr int kIndent = 16;
constexpr int kButtonSide = 9;

// One control's tree. Ownership and order are kept apart: items frees the nodes, while roots and
// the children lists give the order, so insertion and removal must update both.
struct TreeState {
  std::vector<std::unique_ptr<_TREEITEM>> items;  // every item; roots have no parent
  std::vector<_TREEITEM*> roots;
  // Null when nothing is selected; Remove clears it when it frees the selected node.
  _TREEITEM* selected = nullptr;
  int top = 0;  // first visible row
  bool focused = false;
  bool Owns(HTREEITEM h) const {
    // Compares addresses without following h, so a handle from a message can be tested before
    // anything reads through it.
    return std::any_of(items.begin(), items.end(), [h](const auto& p) { return p.get() == h; });
  }
};
ControlTable<TreeState> g_trees;

// Painting, hit testing and TVM_GETITEMRECT share this height, so they agree on where a row is.
int RowHeight() { return gfx::GetFont(gfx::FontId::kDialog).height + 2; }

// Reads item->parent, so the item must still exist and its parent link must be set before the
// call.
std::vector<_TREEITEM*>& SiblingsOf(TreeState& s, _TREEITEM* item) {
  return item->parent ? item->parent->children : s.roots;
}

// The visible items in order, with their depth.
void Visible(const std::vector<_TREEITEM*>& level, int depth,
             std::vector<std::pair<_TREEITEM*, int>>* out) {
  for (_TREEITEM* i : level) {
    out->push_back({i, depth});
    if (i->expanded) Visible(i->children, depth + 1, out);
  }
}

// Built afresh on each call, so it matches the current flags. The index is the row number counted
// from the top of the tree; s.top is subtracted to get a place on the screen. For an open A with
// child B, followed by C, the rows are (A,0), (B,1), (C,0).
std::vector<std::pair<_TREEITEM*, int>> Rows(const TreeState& s) {
  std::vector<std::pair<_TREEITEM*, int>> rows;
  Visible(s.roots, 0, &rows);
  return rows;
}

// The data of both items travels in lParam, so the parent need not ask for it. SendMessage returns
// only after the parent has answered, which lets n live on the stack. Without a parent the answer
// is 0, which the callers take as consent.
int Notify(HWND h, UINT code, UINT action, _TREEITEM* oldItem, _TREEITEM* newItem) {
  NMTREEVIEW n;
  n.hdr.hwndFrom = h;
  n.hdr.idFrom = static_cast<UINT_PTR>(Id(h));
  n.hdr.code = code;
  n.action = action;
  n.itemOld.hItem = oldItem;
  n.itemOld.lParam = oldItem ? oldItem->data : 0;
  n.itemNew.hItem = newItem;
  n.itemNew.lParam = newItem ? newItem->data : 0;
  HWND parent = GetParent(h);
  return parent ? static_cast<int>(SendMessage(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n))) : 0;
}

// True also when the item was selected already, and then nothing is sent. A null item clears the
// selection.
bool CtlTreeSelect(HWND h, TreeState& s, _TREEITEM* item, UINT action) {
  if (item == s.selected) return true;
  // Asked before anything changes, so a refusal leaves the selection and the expanded flags as
  // they were.
  if (Notify(h, TVN_SELCHANGING, action, s.selected, item)) return false;
  _TREEITEM* old = s.selected;
  // Stored before TVN_SELCHANGED goes out, so a parent that asks for TVGN_CARET in its handler
  // gets the new item. The ancestors are then opened directly, without TVN_ITEMEXPANDING, so the
  // parent has no say in that.
  s.selected = item;
  // Make it visible: its ancestors open.
  for (_TREEITEM* p = item ? item->parent : nullptr; p; p = p->parent) p->expanded = true;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, TVN_SELCHANGED, action, old, item);
  return true;
}

// False means no children or a refusal by the parent; an item already in the wanted state gives
// true with no notification.
bool Expand(HWND h, _TREEITEM* item, WPARAM how) {
  if (!item || item->children.empty()) return false;
  // Any value other than toggle and expand closes the item.
  const bool open = how == TVE_TOGGLE ? !item->expanded : how == TVE_EXPAND;
  if (open == item->expanded) return true;
  if (Notify(h, TVN_ITEMEXPANDING, static_cast<UINT>(how), nullptr, item)) return false;
  item->expanded = open;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, TVN_ITEMEXPANDED, static_cast<UINT>(how), nullptr, item);
  return true;
}

void Remove(TreeState& s, _TREEITEM* item) {
  // Walks a copy, because each recursive call erases its item from item->children. Children go
  // first: they reach that list through their parent pointer, so the parent must still be alive.
  for (_TREEITEM* c : std::vector<_TREEITEM*>(item->children)) Remove(s, c);
  std::erase(SiblingsOf(s, item), item);
  if (s.selected == item) s.selected = nullptr;
  // Destroys the node, so this has to be the last step.
  std::erase_if(s.items, [item](const auto& p) { return p.get() == item; });
}

void PaintTree(HWND h, HDC dc, const RECT& client, const TreeState& s) {
  dc->FillRect(client, ControlBrush(h, dc, WM_CTLCOLOREDIT, COLOR_WINDOW));
  const bool buttons = (Style(h) & TVS_HASBUTTONS) != 0;
  const int rootIndent = (Style(h) & TVS_LINESATROOT) ? kIndent : 0;
  const auto rows = Rows(s);
  const int height = RowHeight();
  dc->SetBkMode(TRANSPARENT);
  for (size_t r = static_cast<size_t>(std::max(0, s.top)); r < rows.size(); ++r) {
    const int y = static_cast<int>(r - static_cast<size_t>(s.top)) * height;
    if (y >= client.bottom) break;
    const auto [item, depth] = rows[r];
    const int x = rootIndent + depth * kIndent;
    // A root has room for a button only when rootIndent is set; otherwise the box would fall left
    // of the client area.
    if (buttons && !item->children.empty() && (depth > 0 || rootIndent)) {
      // Centres the 9-pixel box in the 16 pixels before the item: (16 - 9) / 2 = 3, so bx is x -
      // 13. An item at x 32 has its box from 19 to 28.
      const int bx = x - kIndent + (kIndent - kButtonSide) / 2, by = y + (height - kButtonSide) / 2;
      dc->FrameRect(RECT{bx, by, bx + kButtonSide, by + kButtonSide},
                    gfx::Brush::Solid(GetSysColor(COLOR_BTNSHADOW)));
      // This bar is drawn in both states; the vertical one added for a closed item turns the minus
      // into a plus.
      dc->FillSolidRect(RECT{bx + 2, by + 4, bx + kButtonSide - 2, by + 5}, GetSysColor(COLOR_WINDOWTEXT));
      if (!item->expanded)
        dc->FillSolidRect(RECT{bx + 4, by + 2, bx + 5, by + kButtonSide - 2}, GetSysColor(COLOR_WINDOWTEXT));
    }
    RECT text{x + 2, y, client.right, y + height};
    // DT_CALCRECT measures without drawing and changes the rectangle it is given, so it gets a
    // copy and text keeps the full width for the real drawing.
    RECT calc = text;
    dc->DrawText(item->text, calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    const RECT label{x, y, calc.right + 2, y + height};
    const bool selected = item == s.selected;
    if (selected) dc->FillSolidRect(label, GetSysColor(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    dc->SetTextColor(GetSysColor(selected && s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->DrawText(item->text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// Returns the new item as its handle, or 0 for a parent that is not in this tree. Both TVI_ROOT
// and null ask for a root item.
LRESULT Insert(HWND h, TreeState& s, const TVINSERTSTRUCT& ins) {
  _TREEITEM* parent = (ins.hParent == TVI_ROOT || !ins.hParent) ? nullptr : ins.hParent;
  if (parent && !s.Owns(parent)) return 0;
  auto made = std::make_unique<_TREEITEM>();
  // Must be set before SiblingsOf, which picks the list from it.
  made->parent = parent;
  if ((ins.item.mask & TVIF_TEXT) && ins.item.pszText) made->text = ins.item.pszText;
  if (ins.item.mask & TVIF_PARAM) made->data = ins.item.lParam;
  if ((ins.item.mask & TVIF_STATE) && (ins.item.stateMask & TVIS_EXPANDED))
    made->expanded = (ins.item.state & TVIS_EXPANDED) != 0;
  _TREEITEM* item = made.get();
  std::vector<_TREEITEM*>& level = SiblingsOf(s, item);
  // The end is the default, so TVI_LAST, null and an hInsertAfter that is not among these siblings
  // all append.
  auto at = level.end();
  if (ins.hInsertAfter == TVI_FIRST) {
    at = level.begin();
  } else if (ins.hInsertAfter != TVI_LAST && ins.hInsertAfter) {
    auto after = std::find(level.begin(), level.end(), ins.hInsertAfter);
    if (after != level.end()) at = after + 1;
  }
  level.insert(at, item);
  s.items.push_back(std::move(made));
  InvalidateRect(h, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(item);
}

// The sibling step places away; null past either end, so nothing wraps round.
_TREEITEM* Neighbour(const std::vector<_TREEITEM*>& level, _TREEITEM* item, int step) {
  const auto it = std::find(level.begin(), level.end(), item);
  if (it == level.end()) return nullptr;
  const auto index = (it - level.begin()) + step;
  return index >= 0 && index < static_cast<ptrdiff_t>(level.size()) ? level[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_trees, h, msg, wParam, lParam, &common)) return common;
  TreeState* s = g_trees.Get(h);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintTree(h, dc, r, *s); });
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s) s->focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      SetFocus(h);
      const auto rows = Rows(*s);
      // With 15-pixel rows and top 0, y 40 gives row 2. Division rounds towards zero, so y -5
      // would give row 0, hence the separate test for a negative y.
      const size_t r = static_cast<size_t>(s->top + GET_Y_LPARAM(lParam) / RowHeight());
      if (GET_Y_LPARAM(lParam) < 0 || r >= rows.size()) return 0;
      const auto [item, depth] = rows[r];
      const int rootIndent = (Style(h) & TVS_LINESATROOT) ? kIndent : 0;
      const int x = rootIndent + depth * kIndent;
      // The button column is the 16 pixels before the item. With TVS_LINESATROOT an item at depth
      // 1 has x 32, so a click from 16 to 31 toggles it.
      if (msg == WM_LBUTTONDBLCLK || (GET_X_LPARAM(lParam) < x && GET_X_LPARAM(lParam) >= x - kIndent)) {
        Expand(h, item, TVE_TOGGLE);
        // A single click on the button leaves the selection alone; a double click goes on to
        // select the item.
        if (msg == WM_LBUTTONDOWN) return 0;
      }
      CtlTreeSelect(h, *s, item, TVC_BYMOUSE);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!s) return 0;
      const auto rows = Rows(*s);
      if (rows.empty()) return 0;
      auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == s->selected; });
      // The index is -1 when nothing is selected or the selection lies under a closed item. Down
      // then goes to row 0 (-1 + 1) and Up does nothing.
      const ptrdiff_t index = at == rows.end() ? -1 : at - rows.begin();
      _TREEITEM* item = s->selected;
      switch (wParam) {
        case VK_UP:
          if (index > 0)
            CtlTreeSelect(h, *s, rows[static_cast<size_t>(index - 1)].first, TVC_BYKEYBOARD);
          break;
        case VK_DOWN:
          if (index + 1 < static_cast<ptrdiff_t>(rows.size()))
            CtlTreeSelect(h, *s, rows[static_cast<size_t>(index + 1)].first, TVC_BYKEYBOARD);
          break;
        case VK_HOME: CtlTreeSelect(h, *s, rows.front().first, TVC_BYKEYBOARD); break;
        case VK_END: CtlTreeSelect(h, *s, rows.back().first, TVC_BYKEYBOARD); break;
        case VK_RIGHT:
          if (item && !item->children.empty()) {
            // The first press opens the item, the next one moves to its first child.
            if (!item->expanded) Expand(h, item, TVE_EXPAND);
            else
              CtlTreeSelect(h, *s, item->children.front(), TVC_BYKEYBOARD);
          }
          break;
        case VK_LEFT:
          if (item && item->expanded) Expand(h, item, TVE_COLLAPSE);
          else if (item && item->parent)
            CtlTreeSelect(h, *s, item->parent, TVC_BYKEYBOARD);
          break;
        default:
          break;
      }
      return 0;
    }
    case TVM_INSERTITEM:
      return s && lParam ? Insert(h, *s, *reinterpret_cast<const TVINSERTSTRUCT*>(lParam)) : 0;
    case TVM_DELETEITEM: {
      if (!s) return FALSE;
      const auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (item == TVI_ROOT || !item) {
        *s = TreeState{};
      } else {
        // Remove reads through the item at once, so the handle is checked first.
        if (!s->Owns(item)) return FALSE;
        Remove(*s, item);
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND: {
      const auto item = reinterpret_cast<HTREEITEM>(lParam);
      // The mask keeps the two bits that hold collapse, expand or toggle and drops the flags above
      // them.
      return s && s->Owns(item) && Expand(h, item, wParam & 0x3) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
      return s ? static_cast<LRESULT>(s->items.size()) : 0;
    case TVM_GETNEXTITEM: {
      if (!s) return 0;
      const auto item = reinterpret_cast<HTREEITEM>(lParam);
      // These three codes do not start from an item, so their lParam goes unchecked; the others
      // follow the handle and need one from this tree.
      if (wParam != TVGN_ROOT && wParam != TVGN_CARET && wParam != TVGN_FIRSTVISIBLE && !s->Owns(item))
        return 0;
      _TREEITEM* found = nullptr;
      switch (wParam) {
        case TVGN_ROOT: found = s->roots.empty() ? nullptr : s->roots.front(); break;
        case TVGN_CARET: found = s->selected; break;
        case TVGN_FIRSTVISIBLE: {
          const auto rows = Rows(*s);
          found = static_cast<size_t>(s->top) < rows.size() ? rows[static_cast<size_t>(s->top)].first : nullptr;
          break;
        }
        case TVGN_NEXT: found = Neighbour(SiblingsOf(*s, item), item, 1); break;
        case TVGN_PREVIOUS: found = Neighbour(SiblingsOf(*s, item), item, -1); break;
        case TVGN_PARENT: found = item->parent; break;
        case TVGN_CHILD: found = item->children.empty() ? nullptr : item->children.front(); break;
        case TVGN_NEXTVISIBLE: {
          const auto rows = Rows(*s);
          auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == item; });
          found = it != rows.end() && it + 1 != rows.end() ? (it + 1)->first : nullptr;
          break;
        }
        default: break;
      }
      return reinterpret_cast<LRESULT>(found);
    }
    case TVM_SELECTITEM: {
      const auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (!s || (item && !s->Owns(item))) return FALSE;
      // A null item passes the check above and clears the selection. FALSE here means that the
      // parent refused.
      if (wParam == TVGN_CARET) return CtlTreeSelect(h, *s, item, TVC_UNKNOWN) ? TRUE : FALSE;
      return FALSE;
    }
    case TVM_GETITEM:
    case TVM_SETITEM: {
      auto* item = reinterpret_cast<TVITEM*>(lParam);
      if (!s || !item || !s->Owns(item->hItem)) return FALSE;
      _TREEITEM* t = item->hItem;
      if (msg == TVM_SETITEM) {
        if ((item->mask & TVIF_TEXT) && item->pszText) t->text = item->pszText;
        if (item->mask & TVIF_PARAM) t->data = item->lParam;
        // Written straight to the flag: unlike TVM_EXPAND, this sends no notifications.
        if ((item->mask & TVIF_STATE) && (item->stateMask & TVIS_EXPANDED))
          t->expanded = (item->state & TVIS_EXPANDED) != 0;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 4, "Alpha" comes back as "Alp".
        const size_t n = std::min(t->text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, t->text.data(), n);
        item->pszText[n] = '\0';
      }
      if (item->mask & TVIF_PARAM) item->lParam = t->data;
      if (item->mask & TVIF_STATE)
        item->state = (t->expanded ? TVIS_EXPANDED : 0) | (t == s->selected ? TVIS_SELECTED : 0);
      if (item->mask & TVIF_CHILDREN) item->cChildren = t->children.empty() ? 0 : 1;
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      // The rectangle's first bytes bring the item in, as on the original.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!s || !r) return FALSE;
      HTREEITEM item = nullptr;
      // Copied out before the answer overwrites the same bytes.
      std::memcpy(&item, r, sizeof item);
      const auto rows = Rows(*s);
      for (size_t i = 0; i < rows.size(); ++i) {
        // An item under a closed parent has no row, so the loop ends without a match and the
        // answer is FALSE.
        if (rows[i].first != item) continue;
        const int y = (static_cast<int>(i) - s->top) * RowHeight();
        *r = RECT{0, y, ClientRect(h).right, y + RowHeight()};
        return TRUE;
      }
      return FALSE;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
