/*
 * Paints the tabs of a hooked tab control and passes the keyboard focus back. Subclass hooks the
 * window so that OnMessage sees the returned draw requests and hands them to DrawItem, which reads
 * the caption and item data from the control for each tab. The colour setters only store indices
 * and invalidate the window; the next DrawItem picks them up.
 */
#include "gui/scope_tab.h"

#include <string>

#include "gui/scope_palette_dc.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/ui/message.h"

namespace {
// The caption a tab shows at most.
constexpr size_t kScopeTabCaptionMax = 50;

// A line of the bracket, kBracketWidth pixels wide, from (x0, y0) to (x1, y1) (one of them
// horizontal or vertical).
void BracketLine(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1, COLORREF colour) {
  // With a width of 2 the line reaches one pixel to each side and past both ends: (10,20) to
  // (10,40) fills x 9..11, y 19..41. Lines meeting at a corner therefore overlap without a notch.
  // The ends may come in either order.
  const LONG half = CScopeTab::kBracketWidth / 2;
  const LONG l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
  dc->FillSolidRect(RECT{l - half, t - half, r + CScopeTab::kBracketWidth - half,
                         b + CScopeTab::kBracketWidth - half},
                    colour);
}
}  // namespace

CScopeTab::CScopeTab(int32_t bottom, int32_t textOffset) : bottom_(bottom), textOffset_(textOffset) {
  EnableHighlight(1);
}

void CScopeTab::InvalidateTabs() {
  // While a highlight is active no repaint is requested here.
  if (hwnd_ && ui::IsWindow(hwnd_) && HighlightState() == kHighlightNone)
    ui::InvalidateRect(hwnd_, nullptr, TRUE);
}

int32_t CScopeTab::SetSelectedTextColor(int32_t index) {
  const int32_t previous = selectedText_;
  // Either setter switches the selected tab's own colours on. An index of -1 still falls back to
  // the ordinary colour in DrawItem, so one of the two can be set alone.
  selectedColours_ = 1;
  selectedText_ = index;
  if (index != previous) InvalidateTabs();
  return previous;
}

int32_t CScopeTab::SetSelectedBrushColor(int32_t index) {
  const int32_t previous = selectedBrush_;
  selectedColours_ = 1;
  selectedBrush_ = index;
  if (index != previous) InvalidateTabs();
  return previous;
}

void CScopeTab::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  CScopeCtrl::Subclass(parent, id);
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
}

void CScopeTab::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

bool CScopeTab::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_SETFOCUS: {
      // The focus goes straight back to the window that had it.
      const HWND previous(static_cast<uint32_t>(wParam));
      // wParam names the window that lost the focus; it can be null or already destroyed, and then
      // the focus is not moved.
      if (previous && ui::IsWindow(previous)) ui::SetFocus(previous);
      *result = 0;
      return true;
    }
    case OCM_DRAWITEM:
      if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      *result = TRUE;
      return true;
    case OCM_CTLCOLORSTATIC:
    case OCM_CTLCOLORBTN:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    default:
      return false;
  }
}

void CScopeTab::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc || !hwnd_) return;
  TCITEM tab;
  tab.mask = TCIF_TEXT | TCIF_PARAM;
  ui::SendMessage(hwnd_, TCM_GETITEM, item.itemID, reinterpret_cast<LPARAM>(&tab));
  std::string caption = tab.pszText ? tab.pszText : "";
  if (caption.size() > kScopeTabCaptionMax) caption.resize(kScopeTabCaptionMax);
  void* palette = SelectPaletteIntoDC(dc);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool own = selected && selectedColours_;
  const int32_t brush = own && selectedBrush_ >= 0 ? selectedBrush_ : GetBrushColor();
  const int32_t text = own && selectedText_ >= 0 ? selectedText_ : GetTextColor();
  const RECT r = item.rcItem;
  dc->FillSolidRect(r, PaletteColorRef(brush));
  // The device context belongs to the sender of the draw request, so colours, mode and palette are
  // saved here and put back at the end.
  const COLORREF previousText = dc->SetTextColor(PaletteColorRef(text));
  const COLORREF previousBack = dc->SetBkColor(PaletteColorRef(GetBkColor()));
  const int previousMode = dc->SetBkMode(TRANSPARENT);
  RECT captionRect = r;
  // Top tabs move the caption down one pixel. Bottom tabs lift it by two unless selected, so the
  // selected caption stands lower than its neighbours.
  if (textOffset_ == 1) {
    if (!bottom_) {
      captionRect.top += 1;
      captionRect.bottom += 1;
    } else if (!selected) {
      captionRect.top -= 2;
      captionRect.bottom -= 2;
    }
  }
  dc->DrawText(caption, captionRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  if (tab.lParam == kMarkedTab) {
    const COLORREF colour = PaletteColorRef(kBracketColour);
    LONG l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // The bracket is open at the top for bottom tabs. A selected item 0,0..60,20 gives l = 3, b =
    // 17 and a right side at 59 - 2 = 57.
    if (bottom_) {
      t -= 3;
      b -= 3;
      if (selected) {
        l += 3;
        rr -= 1;
      } else {
        l += 1;
      }
      BracketLine(dc, l, t, l, b, colour);
      BracketLine(dc, l, b, rr - 2, b, colour);
      BracketLine(dc, rr - 2, b, rr - 2, t, colour);
    } else {
      // Here the bracket is open at the bottom. The same selected item gives sides at x = 3 and x
      // = 56 running from y = 3 to y = 19, with the top line starting at x = 1.
      b -= 1;
      t += 3;
      rr -= selected ? 4 : 2;
      l += selected ? 3 : 1;
      BracketLine(dc, l, b, l, t, colour);
      BracketLine(dc, l - 2, t, rr, t, colour);
      BracketLine(dc, rr, t, rr, b, colour);
    }
  }
  dc->SetBkMode(previousMode);
  dc->SetBkColor(previousBack);
  dc->SetTextColor(previousText);
  RestoreDCPalette(dc, palette);
}
