// Buttons: push (default or not, push-like check and radio), check boxes (two and three
// states, automatic or not), radio buttons (automatic ones check themselves and clear the
// others of their group), group boxes and owner-drawn buttons.
#include <algorithm>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

// Runs the button window class: ButtonProc turns mouse, keyboard and BM_ messages into changes of
// a per-window ButtonState, and PaintButton draws from that state plus the style bits. Input only
// moves the pressed look until a release over the button, or a Space release, reaches Click. Click
// sends BM_SETCHECK for the automatic types and then reports BN_CLICKED to the parent. State
// exists from WM_NCCREATE to WM_NCDESTROY, so handlers test the pointer before using it. The low
// four style bits pick the kind of button and are read afresh for each message, so BM_SETSTYLE can
// change the kind at run time.
constexpr int kCheckBoxSide = 13;
constexpr int kCheckTextGap = 4;

// pushed and tracking are separate because a captured mouse can leave the button: tracking stays
// true while pushed follows whether the pointer is inside. Space sets pushed without tracking.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed (mouse held inside, or Space held)
  bool tracking = false; // the mouse was pressed on it and is captured
  bool focused = false;
};
ControlTable<ButtonState> g_buttons;

// The types are values in a four-bit field, not flags, so they must be compared whole:
// BS_AUTOCHECKBOX (3) contains the bits of BS_DEFPUSHBUTTON (1).
DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }

// Looks at the type alone. A check box or radio button with BS_PUSHLIKE is not a push type here;
// PaintButton tests that bit separately.
bool IsPushType(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE;
}

// Returns early when nothing changes, so mouse moves within the button cause no repaint.
void SetPushed(HWND h, ButtonState* s, bool pushed) {
  if (s->pushed == pushed) return;
  s->pushed = pushed;
  InvalidateRect(h, nullptr, FALSE);
}

// The radio buttons of h's group (h's siblings between WS_GROUP marks).
std::vector<HWND> RadioGroup(HWND h) {
  // Relies on creation order: walks back from h to the nearest button carrying WS_GROUP (h itself
  // counts) or to the first sibling, then forward to the next mark. With A(group) B C D(group), C
  // gives A, B and C.
  const std::vector<HWND> siblings = ChildrenInOrder(GetParent(h));
  const auto it = std::find(siblings.begin(), siblings.end(), h);
  // If h is not among its parent's children, it forms a group of its own.
  if (it == siblings.end()) return {h};
  size_t first = static_cast<size_t>(it - siblings.begin());
  while (first > 0 && !(Style(siblings[first]) & WS_GROUP)) --first;
  std::vector<HWND> group;
  for (size_t i = first; i < siblings.size(); ++i) {
    if (i > first && (Style(siblings[i]) & WS_GROUP)) break;
    // Other controls inside the group are passed over without ending it, and plain BS_RADIOBUTTON
    // ones are left for their owner to manage.
    if (GetClassNameString(siblings[i]) == WC_BUTTON && Type(siblings[i]) == BS_AUTORADIOBUTTON)
      group.push_back(siblings[i]);
  }
  return group;
}

// Shared by mouse, Space and BM_CLICK. The check changes before the parent is told, so a
// BN_CLICKED handler that asks for BM_GETCHECK reads the new value. Types that are not automatic
// keep their check; the parent has to set it.
void Click(HWND h) {
  const DWORD type = Type(h);
  if (ButtonState* s = g_buttons.Get(h)) {
    if (type == BS_AUTOCHECKBOX) {
      SendMessage(h, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
      // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
      SendMessage(h, BM_SETCHECK, (s->check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
      // The others are cleared first, so two buttons of the group are not checked at once along
      // the way. Each BM_SETCHECK also moves WS_TABSTOP.
      for (HWND other : RadioGroup(h))
        if (other != h) SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
      SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
    }
  }
  NotifyParent(h, BN_CLICKED);
}

RECT Shrunk(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void DrawCaption(HDC dc, HWND h, RECT r, UINT align, bool multiLine) {
  const std::string text = GetWindowTextString(h);
  UINT format = align;
  // A caption with a line break is drawn in its lines, never with the break as a glyph.
  if (multiLine || text.find_first_of("\r\n") != std::string::npos) {
    // DT_VCENTER works only with DT_SINGLELINE, so wrapped text is measured on a copy and centred
    // by hand: 26 pixels of text in a 40-pixel area start 7 down. Text taller than the area starts
    // at its top.
    RECT calc = r;
    dc->DrawText(text, calc, format | DT_WORDBREAK | DT_CALCRECT);
    const LONG height = calc.bottom - calc.top;
    r.top += std::max<LONG>(0, (r.bottom - r.top - height) / 2);
    format |= DT_WORDBREAK;
  } else {
    format |= DT_SINGLELINE | DT_VCENTER;
  }
  dc->SetBkMode(TRANSPARENT);
  // Set after the callers have chosen their colours, so a disabled caption turns grey whatever the
  // parent picked.
  if (!IsWindowEnabled(h)) dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
  dc->DrawText(text, r, format);
}

UINT HorizontalAlign(DWORD style, UINT fallback) {
  // BS_CENTER is BS_LEFT and BS_RIGHT together (0x300), so it doubles as the mask of the alignment
  // field; 0 means the style names no alignment.
  switch (style & BS_CENTER) {
    case BS_LEFT: return DT_LEFT;
    case BS_RIGHT: return DT_RIGHT;
    case BS_CENTER: return DT_CENTER;
    default: return fallback;
  }
}

// Takes one of three routes: owner-drawn buttons go to the parent, push-like ones get a raised or
// sunken face, and the rest get a plain background with a frame or a box. Each route fills the
// whole client area or leaves it to the owner, since nothing is erased beforehand.
void PaintButton(HWND h, HDC dc, const RECT& client, const ButtonState& s) {
  const DWORD style = Style(h);
  const DWORD type = style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    dis.hDC = dc;
    dis.rcItem = client;
    SendDrawItem(h, dis);
    return;
  }
  const bool pushLike = IsPushType(type) || (style & BS_PUSHLIKE);
  if (pushLike) {
    const gfx::Brush face = ControlBrush(h, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
    // Comes after ControlBrush, which may put the parent's text colour into the device context;
    // push faces use the system's button text colour instead.
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->FillRect(client, face);
    RECT r = client;
    if (type == BS_DEFPUSHBUTTON) {
      dc->FrameRect(r, gfx::Brush::Solid(GetSysColor(COLOR_WINDOWFRAME)));
      r = Shrunk(r, 1);
    }
    // A push-like check or radio stays down while checked or indeterminate, even when not pressed.
    const bool down = s.pushed || ((style & BS_PUSHLIKE) && s.check != BST_UNCHECKED);
    dc->DrawEdge(r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    // Moves the caption one pixel right and down with the sunken face.
    if (down) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    DrawCaption(dc, h, r, HorizontalAlign(style, DT_CENTER), (style & BS_MULTILINE) != 0);
    if (s.focused) DrawFocusRect(dc, Shrunk(client, 4));
    return;
  }
  const gfx::Brush back = ControlBrush(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  dc->FillRect(client, back);
  if (type == BS_GROUPBOX) {
    // The frame's top edge runs through the middle of the caption line: with a font 16 high it
    // starts 8 below the client top.
    const int half = dc->GetFont().height / 2;
    RECT frame{client.left, client.top + half, client.right, client.bottom};
    dc->DrawEdge(frame, EDGE_ETCHED, BF_RECT);
    const std::string text = GetWindowTextString(h);
    if (!text.empty()) {
      RECT label{client.left + 8, client.top, client.right - 8, client.top + dc->GetFont().height};
      RECT calc = label;
      dc->DrawText(text, calc, DT_SINGLELINE | DT_CALCRECT);
      // Narrows the label to the measured text plus 2 pixels, so the fill below cuts only a
      // caption-sized gap into the frame, already drawn by then.
      label.right = std::min(label.right, calc.right + 2);
      dc->FillRect(RECT{label.left - 2, label.top, label.right, label.bottom}, back);
      dc->SetBkMode(TRANSPARENT);
      dc->DrawText(text, label, DT_SINGLELINE);
    }
    return;
  }
  // Check box or radio button: the box beside the text.
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  const LONG mid = (client.top + client.bottom) / 2;
  const LONG boxLeft = leftText ? client.right - kCheckBoxSide : client.left;
  // Adding the full side to the top keeps the box 13 high despite the rounded half: with mid at 10
  // it spans 4 to 17.
  RECT box{boxLeft, mid - kCheckBoxSide / 2, boxLeft + kCheckBoxSide,
           mid - kCheckBoxSide / 2 + kCheckBoxSide};
  RECT edge = box;
  dc->DrawEdge(edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  dc->FillSolidRect(edge, GetSysColor(s.pushed || !IsWindowEnabled(h) ? COLOR_BTNFACE
                                                                       : COLOR_WINDOW));
  const COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (IsRadio(type) && s.check == BST_CHECKED) {
    dc->FillSolidRect(RECT{edge.left + 2, edge.top + 2, edge.right - 2, edge.bottom - 2}, ink);
  } else if (s.check != BST_UNCHECKED) {
    const COLORREF mark = s.check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : ink;
    // A tick: down from the left, then up to the right.
    for (int i = 0; i < 7; ++i) {
      const LONG x = edge.left + 1 + i;
      // Over the seven columns the offsets from the top are 3, 4, 5, 4, 3, 2, 1, each column being
      // 3 pixels high.
      const LONG y = i < 3 ? edge.top + 3 + i : edge.top + 5 - (i - 2);
      dc->FillSolidRect(RECT{x, y, x + 1, y + 3}, mark);
    }
  }
  RECT text{leftText ? client.left : box.right + kCheckTextGap, client.top,
            leftText ? box.left - kCheckTextGap : client.right, client.bottom};
  DrawCaption(dc, h, text, HorizontalAlign(style, leftText ? DT_RIGHT : DT_LEFT),
              (style & BS_MULTILINE) != 0);
  if (s.focused) DrawFocusRect(dc, text);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_buttons, h, msg, wParam, lParam, &common)) return common;
  ButtonState* s = g_buttons.Get(h);
  switch (msg) {
    case WM_GETDLGCODE: {
      const DWORD type = Type(h);
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      // Must precede the IsPushType test, which also accepts the default button and would report
      // it as not default.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsPushType(type)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case WM_NCHITTEST:
      // Lets the mouse through to the windows a group box surrounds.
      if (Type(h) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintButton(h, dc, r, *s); });
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default handling stores the new text or enabled state that the repaint will read.
      const LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_SETFOCUS:
      if (s) s->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      if (Style(h) & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
      return 0;
    case WM_MOUSEWHEEL: {
      // A button has no use for the wheel: its parent gets it.
      const HWND parent = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : HWND();
      return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
    }
    case WM_KILLFOCUS:
      if (s) {
        s->focused = false;
        // Dropping the press here means a later Space release finds pushed false and does not
        // click.
        SetPushed(h, s, false);
      }
      InvalidateRect(h, nullptr, FALSE);
      if (Style(h) & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!s || Type(h) == BS_GROUPBOX) return 0;
      if (msg == WM_LBUTTONDBLCLK && (Style(h) & BS_NOTIFY)) NotifyParent(h, BN_DOUBLECLICKED);
      SetFocus(h);
      // Capture keeps moves and the release coming to the button while the pointer is outside it.
      SetCapture(h);
      s->tracking = true;
      SetPushed(h, s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s && s->tracking) {
        const RECT r = ClientRect(h);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // Right and bottom are exclusive. Coordinates are signed, so a captured pointer left of or
        // above the button gives negative values and counts as outside.
        SetPushed(h, s, x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s && s->tracking) {
        // Cleared before ReleaseCapture, so a WM_CAPTURECHANGED that follows finds nothing to
        // cancel. The pressed flag is read before it is reset, and Click runs last because the
        // parent's handler may destroy the button and its state with it.
        s->tracking = false;
        const bool inside = s->pushed;
        SetPushed(h, s, false);
        ReleaseCapture();
        if (inside) Click(h);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s && s->tracking) {
        // Capture lost before the release cancels the press without a click.
        s->tracking = false;
        SetPushed(h, s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (s && wParam == VK_SPACE) SetPushed(h, s, true);
      return 0;
    case WM_KEYUP:
      if (s && wParam == VK_SPACE && s->pushed) {
        SetPushed(h, s, false);
        Click(h);
      }
      return 0;
    case BM_CLICK:
      Click(h);
      return 0;
    case BM_GETCHECK:
      return s && (IsCheck(Type(h)) || IsRadio(Type(h))) ? static_cast<LRESULT>(s->check) : 0;
    case BM_SETCHECK:
      if (s) {
        const DWORD type = Type(h);
        WPARAM value = wParam;
        // Only three-state types can hold the indeterminate value; for others 2 becomes checked,
        // as does anything above 2 for every type.
        if (value == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
          value = BST_CHECKED;
        if (value > BST_INDETERMINATE) value = BST_CHECKED;
        if (s->check != value) {
          s->check = value;
          InvalidateRect(h, nullptr, FALSE);
        }
        // A checked automatic radio button is the group's tab stop.
        if (type == BS_AUTORADIOBUTTON) {
          const LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
          SetWindowLongPtr(h, GWL_STYLE,
                           value == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
        }
      }
      return 0;
    case BM_GETSTATE:
      // The check value fits in the low two bits, below the pushed (4) and focus (8) flags:
      // checked, pressed and focused gives 13.
      return s ? static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0) |
                     (s->focused ? BST_FOCUS : 0)
               : 0;
    case BM_SETSTATE:
      if (s) SetPushed(h, s, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      const LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
      // Replaces only the low 16 bits, where the button styles live; window styles such as
      // WS_CHILD, WS_GROUP and WS_TABSTOP lie above them and survive.
      SetWindowLongPtr(h, GWL_STYLE, (style & ~static_cast<LONG_PTR>(0xFFFF)) | (wParam & 0xFFFF));
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
