// Statics: text (left, centred, right, with or without word wrap), filled and framed
// rectangles, etched lines and frames, and owner-drawn statics. They let the mouse through to
// their parent unless SS_NOTIFY asks for clicks.
#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"

namespace ui {

using namespace detail;

namespace {

// Draws a static according to its type bits and answers the few messages such a control needs.
// PaintStatic handles owner-drawn, rectangle, frame and etched types first and returns from each;
// the remaining types fall through to the text path, which fills the background, draws the
// optional sunken border and then the text. StaticProc reaches it through WM_PAINT and keeps no
// state of its own, reading style and text from the window each time.
void PaintStatic(HWND h, HDC dc, const RECT& client) {
  const DWORD style = Style(h);
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
    dis.hDC = dc;
    dis.rcItem = client;
    SendDrawItem(h, dis);
    return;
  }
  RECT r = client;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      const int colour = type == SS_BLACKRECT ? COLOR_WINDOWFRAME
                         : type == SS_GRAYRECT ? COLOR_BTNSHADOW
                                               : COLOR_WINDOW;
      dc->FillSolidRect(r, GetSysColor(colour));
      return;
    }
    case SS_BLACKFRAME:
      dc->FrameRect(r, gfx::Brush::Solid(GetSysColor(COLOR_WINDOWFRAME)));
      return;
    case SS_ETCHEDHORZ:
      // The line sits at the top edge, two pixels high, however tall the control is.
      r.bottom = r.top + 2;
      dc->DrawEdge(r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
      return;
    case SS_ETCHEDVERT:
      r.right = r.left + 2;
      dc->DrawEdge(r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
      return;
    case SS_ETCHEDFRAME:
      dc->DrawEdge(r, EDGE_ETCHED, BF_RECT);
      return;
    default:
      break;
  }
  const gfx::Brush back = ControlBrush(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  dc->FillRect(r, back);
  // BF_ADJUST shrinks r to the inside of the border, so the text below does not run over it.
  if (style & SS_SUNKEN) dc->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  format |= type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
  // DT_VCENTER works only on single-line text, so word wrap has to go.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(GetWindowTextString(h), r, format);
}

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT fontAnswer = 0;
  if (HandleFontMessage(h, msg, wParam, &fontAnswer)) return fontAnswer;
  switch (msg) {
    case WM_NCDESTROY:
      ForgetFont(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      if (!(Style(h) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased without drawing; the text path fills it during WM_PAINT,
      // which avoids flicker.
      return 1;
    case WM_PAINT:
      PaintControl(h, [h](HDC dc, const RECT& r) { PaintStatic(h, dc, r); });
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default handling goes first so that the repaint finds the new text or enabled state.
      const LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_LBUTTONDOWN:
      if (Style(h) & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
