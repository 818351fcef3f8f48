// Tab controls: a row of tabs over a framed body. A click on a tab asks the parent
// (TCN_SELCHANGING through WM_NOTIFY, non-zero refuses) and then selects it (TCN_SELCHANGE);
// Left and Right do the same from the keyboard. TCM_SETCURSEL selects without notifying. A tab
// with a picture of the control's image list shows it left of its text.
#include <algorithm>

#include "platform/ui/control_kit.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

// Keeps a list of tabs and draws them as a header row above a raised body. TabWidth and TabRect
// work out each tab's place from its text and picture on every call, and painting, clicks and
// TCM_GETITEMRECT share them, so no layout is stored. Clicks and arrow keys go through Choose,
// which consults the parent; the TCM_* messages change the state directly and repaint.
constexpr int kTabPadding = 6;
// Between a tab's picture and its text.
constexpr int kTabImageGap = 3;

// texts, data and images run in parallel, one entry per tab, so each insertion or removal must
// touch all three. selected is an index into them, or -1 while there are no tabs.
struct TabState {
  std::vector<std::string> texts;
  std::vector<LPARAM> data;
  std::vector<int> images;  // picture of the image list, -1 none
  HIMAGELIST imageList = nullptr;
  int selected = -1;
  bool focused = false;
};
ControlTable<TabState> g_tabs;

// The size of tab i's picture; false when it shows none (no list, no picture, an index the
// list does not hold).
bool TabImageSize(const TabState& s, int i, SIZE* size) {
  const int image = s.images[static_cast<size_t>(i)];
  // The caller's size is written only on success.
  int cx = 0, cy = 0;
  if (image < 0 || image >= ImageList_GetImageCount(s.imageList) ||
      !ImageList_GetIconSize(s.imageList, &cx, &cy))
    return false;
  *size = SIZE{cx, cy};
  return true;
}

// A single '&' marks a mnemonic for DrawText and is not printed, so it adds no width. A text of 30
// pixels with a 16 pixel picture gives 30 + 16 + 3 + 2 * 6 = 61.
int TabWidth(HWND h, const TabState& s, int i) {
  const gfx::Font& f = ControlFont(h);
  int w = 0;
  for (char c : s.texts[static_cast<size_t>(i)])
    if (c != '&') w += f.Advance(static_cast<uint8_t>(c));
  SIZE image{};
  if (TabImageSize(s, i, &image)) w += image.cx + kTabImageGap;
  return w + 2 * kTabPadding;
}

// Adds up the widths of the tabs before index, which must be valid. With widths 40 and 50, tab 1
// runs from 42 to 92. The starting 2 pixels leave room for the selected tab, which is drawn
// larger.
RECT TabRect(HWND h, const TabState& s, int index) {
  LONG x = 2;
  for (int i = 0; i < index; ++i) x += TabWidth(h, s, i);
  return RECT{x, 2, x + TabWidth(h, s, index), kTabHeaderHeight};
}

// The header can live on the stack because SendMessage returns only after the parent has handled
// it. Without a parent the answer is 0, so a change is not refused.
LRESULT CtlTabNotifyParent(HWND h, UINT code) {
  NMHDR hdr;
  hdr.hwndFrom = h;
  hdr.idFrom = static_cast<UINT_PTR>(Id(h));
  hdr.code = code;
  HWND parent = GetParent(h);
  return parent ? SendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// The range test also absorbs Left on the first tab and Right on the last, and choosing the
// current tab again notifies nobody. selected changes between the two notifications, so a parent
// that asks for TCM_GETCURSEL sees the old tab in the first and the new one in the second.
void Choose(HWND h, TabState& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.texts.size()) || index == s.selected) return;
  if (CtlTabNotifyParent(h, TCN_SELCHANGING)) return;
  s.selected = index;
  InvalidateRect(h, nullptr, TRUE);
  CtlTabNotifyParent(h, TCN_SELCHANGE);
}

void PaintTabs(HWND h, HDC dc, const RECT& client, const TabState& s) {
  dc->FillRect(client, ControlBrush(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
  // The body comes before the tabs so that the selected one can paint over its top edge.
  RECT body{client.left, kTabHeaderHeight, client.right, client.bottom};
  dc->DrawEdge(body, EDGE_RAISED, BF_RECT);
  dc->SetBkMode(TRANSPARENT);
  for (int i = 0; i < static_cast<int>(s.texts.size()); ++i) {
    RECT r = TabRect(h, s, i);
    const bool selected = i == s.selected;
    // One pixel further down covers the body's edge, which makes the selected tab look joined to
    // the body.
    if (selected) r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    RECT edge = r;
    dc->DrawEdge(edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    RECT text = r;
    SIZE image{};
    if (TabImageSize(s, i, &image)) {
      const int x = r.left + kTabPadding;
      ImageList_Draw(s.imageList, s.images[static_cast<size_t>(i)], dc, x,
                     r.top + (r.bottom - r.top - image.cy) / 2, ILD_TRANSPARENT);
      // The text is centred in what the picture leaves free, not in the whole tab.
      text.left = x + image.cx + kTabImageGap;
      text.right -= kTabPadding;
    }
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->DrawText(s.texts[static_cast<size_t>(i)], text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (selected && s.focused) DrawFocusRect(dc, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 2});
  }
}

}  // namespace

LRESULT TabControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_tabs, h, msg, wParam, lParam, &common)) return common;
  TabState* s = g_tabs.Get(h);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintTabs(h, dc, r, *s); });
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s) s->focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < static_cast<int>(s->texts.size()); ++i) {
        const RECT r = TabRect(h, *s, i);
        // Testing from 0 instead of r.top lets the thin strip above the tabs count as part of
        // them. The right edge is exclusive, so neighbours never both match.
        if (p.x >= r.left && p.x < r.right && p.y >= 0 && p.y < r.bottom) {
          // Without WS_TABSTOP a click selects the tab but leaves the focus where it was.
          if (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
          Choose(h, *s, i);
          break;
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (s && (wParam == VK_LEFT || wParam == VK_RIGHT))
        Choose(h, *s, s->selected + (wParam == VK_LEFT ? -1 : 1));
      return 0;
    case TCM_GETITEMCOUNT:
      return s ? static_cast<LRESULT>(s->texts.size()) : 0;
    case TCM_INSERTITEM: {
      const auto* item = reinterpret_cast<const TCITEM*>(lParam);
      if (!s || !item) return -1;
      // An index past the end appends, and the index really used is returned.
      const size_t at = std::min(static_cast<size_t>(wParam), s->texts.size());
      s->texts.insert(s->texts.begin() + static_cast<std::ptrdiff_t>(at),
                      (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "");
      s->data.insert(s->data.begin() + static_cast<std::ptrdiff_t>(at),
                     (item->mask & TCIF_PARAM) ? item->lParam : 0);
      s->images.insert(s->images.begin() + static_cast<std::ptrdiff_t>(at),
                       (item->mask & TCIF_IMAGE) ? item->iImage : -1);
      // The first tab becomes selected without a notification. Later insertions at or before the
      // selected tab shift the index so the same tab stays selected: with 1 selected, inserting at
      // 0 makes it 2.
      if (s->selected < 0) s->selected = 0;
      else if (static_cast<int>(at) <= s->selected && s->texts.size() > 1) ++s->selected;
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case TCM_SETITEM: {
      const auto* item = reinterpret_cast<const TCITEM*>(lParam);
      if (!s || !item || wParam >= s->texts.size()) return FALSE;
      // A null text pointer leaves the old text, and fields outside the mask stay as they are.
      if ((item->mask & TCIF_TEXT) && item->pszText) s->texts[wParam] = item->pszText;
      if (item->mask & TCIF_PARAM) s->data[wParam] = item->lParam;
      if (item->mask & TCIF_IMAGE) s->images[wParam] = item->iImage;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEM: {
      auto* item = reinterpret_cast<TCITEM*>(lParam);
      if (!s || !item || wParam >= s->texts.size()) return FALSE;
      // Hands out a pointer into the control's own string. It must not be freed, and it holds only
      // until that text or the list of tabs changes.
      if (item->mask & TCIF_TEXT) item->pszText = s->texts[wParam].c_str();
      if (item->mask & TCIF_PARAM) item->lParam = s->data[wParam];
      if (item->mask & TCIF_IMAGE) item->iImage = s->images[wParam];
      return TRUE;
    }
    case TCM_SETIMAGELIST: {
      if (!s) return 0;
      // The old list goes back to the caller and is not destroyed here.
      const HIMAGELIST previous = s->imageList;
      s->imageList = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TCM_GETIMAGELIST:
      return s ? reinterpret_cast<LRESULT>(s->imageList) : 0;
    case TCM_DELETEITEM:
      if (!s || wParam >= s->texts.size()) return FALSE;
      s->texts.erase(s->texts.begin() + static_cast<std::ptrdiff_t>(wParam));
      s->data.erase(s->data.begin() + static_cast<std::ptrdiff_t>(wParam));
      s->images.erase(s->images.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Keeps the index inside the list: deleting the last of three tabs while it is selected
      // selects index 1, and deleting the only tab gives -1.
      if (s->selected >= static_cast<int>(s->texts.size())) s->selected = static_cast<int>(s->texts.size()) - 1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return s ? s->selected : -1;
    case TCM_SETCURSEL: {
      // wParam is unsigned, so passing -1 is out of range too and cannot clear the selection.
      if (!s || wParam >= s->texts.size()) return -1;
      const int previous = s->selected;
      s->selected = static_cast<int>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return previous;
    }
    case TCM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!s || !out || wParam >= s->texts.size()) return FALSE;
      *out = TabRect(h, *s, static_cast<int>(wParam));
      return TRUE;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
