// Edits: single-line (scrolling sideways to keep the caret in view) and multi-line (lines end
// with CR LF), read-only, password, upper/lower case and digits-only; a selection (anchor and
// caret) replaced by typing or EM_REPLACESEL, and a text limit that cuts what would pass it
// (EN_MAXTEXT). The text is the window's text; every change tells the parent EN_UPDATE and
// EN_CHANGE.
#include <algorithm>
#include <cctype>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

// PaintEdit adds this margin and HitIndex takes it off again, so a click lands on the character
// drawn there.
constexpr int kTextMargin = 1;
constexpr char kDefaultPasswordChar = '*';

// Anchor and caret are byte positions from 0 to the text's length, and the selection runs from the
// smaller up to but not including the larger; equal values mean none. The text itself lives in the
// window, so methods read it afresh and limit the positions to its length.
struct EditState {
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kEditDefaultLimit;
  // Zero means the text is shown as it is.
  char passwordChar = 0;
  size_t scroll = 0;     // first character shown (single line)
  size_t firstLine = 0;  // first line shown (multi-line)
  bool focused = false;
  bool dragging = false;
};
ControlTable<EditState> g_edits;

bool MultiLine(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

std::string Text(HWND h) { return GetWindowTextString(h); }

// Line starts of a multi-line text (a single line: {0}).
std::vector<size_t> LineStarts(const std::string& text, bool multi) {
  std::vector<size_t> starts{0};
  if (!multi) return starts;
  // Only the pair CR LF breaks a line, a lone CR or LF does not. "ab\r\ncd" gives {0, 4}, and a
  // text ending in CR LF has an empty last line. Writing the test as i + 1 < size keeps an empty
  // text from wrapping below zero.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') starts.push_back(i + 2);
  return starts;
}

size_t LineEnd(const std::string& text, const std::vector<size_t>& starts, size_t line) {
  return line + 1 < starts.size() ? starts[line + 1] - 2 : text.size();
}

size_t LineOf(const std::vector<size_t>& starts, size_t index) {
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), index) -
                             starts.begin()) - 1;
}

// The masked text has the same length as the real one, so a position means the same in both.
std::string Shown(const std::string& text, const EditState& s) {
  return s.passwordChar ? std::string(text.size(), s.passwordChar) : text;
}

int Width(const gfx::Font& f, std::string_view text) {
  int w = 0;
  // The cast keeps characters above 127 from becoming negative glyph numbers.
  for (char c : text) w += f.Advance(static_cast<uint8_t>(c));
  return w;
}

// The character index nearest to x within [from, to) of the shown text.
size_t IndexAt(const gfx::Font& f, const std::string& shown, size_t from, size_t to, int x) {
  int at = 0;
  for (size_t i = from; i < to; ++i) {
    const int adv = f.Advance(static_cast<uint8_t>(shown[i]));
    // The middle of a character decides. For one 8 wide at the start, x = 3 gives the position
    // before it and x = 4 the one after. An x left of the text gives from, one past its end gives
    // to.
    if (x < at + adv / 2) return i;
    at += adv;
  }
  return to;
}

// Callers store the new text first, so a parent that reads it while handling either notification
// gets the new one.
void Changed(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, EN_UPDATE);
  NotifyParent(h, EN_CHANGE);
}

// Keeps the caret in view (single line: scroll sideways; multi-line: by lines).
void Reveal(HWND h, EditState& s) {
  const std::string text = Text(h);
  const gfx::Font& f = ControlFont(h);
  const RECT r = ClientRect(h);
  const int width = std::max<int>(1, r.right - r.left - 2 * kTextMargin);
  if (!MultiLine(h)) {
    if (s.caret < s.scroll) s.scroll = s.caret;
    const std::string shown = Shown(text, s);
    // Drops characters on the left until the stretch up to the caret fits. With width 50,
    // characters 8 wide and the caret at 10, scroll goes from 0 to 4, as six characters take 48.
    // It ends at the latest when scroll reaches the caret.
    while (s.scroll < s.caret &&
           Width(f, std::string_view(shown).substr(s.scroll, s.caret - s.scroll)) > width)
      ++s.scroll;
  } else {
    const auto starts = LineStarts(text, true);
    const size_t line = LineOf(starts, s.caret);
    const size_t visible = std::max<size_t>(1, static_cast<size_t>((r.bottom - r.top) / f.height));
    if (line < s.firstLine) s.firstLine = line;
    if (line >= s.firstLine + visible) s.firstLine = line - visible + 1;
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Positions past the end are cut to the text's length, so callers may pass large ones. The anchor
// may lie after the caret; that order is kept, so extending the selection goes on from the caret's
// side.
void SetSelection(HWND h, EditState& s, size_t anchor, size_t caret) {
  const size_t n = Text(h).size();
  s.anchor = std::min(anchor, n);
  s.caret = std::min(caret, n);
  Reveal(h, s);
}

// Replaces the selection with `insert`, cut to the limit; the caret ends after it.
void ReplaceSelection(HWND h, EditState& s, std::string insert) {
  std::string text = Text(h);
  const size_t from = std::min({s.anchor, s.caret, text.size()});
  const size_t to = std::min(std::max(s.anchor, s.caret), text.size());
  const size_t kept = text.size() - (to - from);
  // With limit 10, a text of 8 and 3 selected, 5 are kept and 5 more fit, so an insert of 7 loses
  // its last 2. The test avoids an unsigned wrap when the kept text is already over the limit.
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  if (insert.size() > room) {
    insert.resize(room);
    NotifyParent(h, EN_MAXTEXT);
  }
  // With nothing to insert and nothing selected the text stays as it is, and the parent gets no
  // change notification.
  if (insert.empty() && from == to) return;
  text.replace(from, to - from, insert);
  // Bypasses EditProc on purpose: its WM_SETTEXT would put the caret and scrolling back to 0 and
  // notify the parent a second time.
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.anchor = s.caret = from + insert.size();
  Reveal(h, s);
  Changed(h);
}

// Applied to typed characters only; text from WM_SETTEXT or EM_REPLACESEL is taken as given. The
// unsigned casts are needed because the cctype functions are undefined for negative values.
std::string Filter(HWND h, char c) {
  const DWORD style = Style(h);
  if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) return {};
  if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::string(1, c);
}

void OnKey(HWND h, EditState& s, WPARAM vk) {
  const std::string text = Text(h);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool multi = MultiLine(h);
  const auto starts = LineStarts(text, multi);
  size_t caret = s.caret;
  const size_t line = LineOf(starts, caret);
  switch (vk) {
    case VK_LEFT:
      // A CR LF counts as one step, so the caret does not stop between the two. In "ab\r\ncd" Left
      // from 4 goes to 2, and Right from 2 goes to 4.
      if (caret > 0) caret -= (multi && caret >= 2 && text[caret - 1] == '\n') ? 2 : 1;
      break;
    case VK_RIGHT:
      if (caret < text.size()) caret += (multi && text[caret] == '\r') ? 2 : 1;
      break;
    case VK_HOME:
      caret = starts[line];
      break;
    case VK_END:
      caret = LineEnd(text, starts, line);
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!multi) return;
      // On the first or last line the caret stays, but the code still reaches SetSelection, so
      // without Shift a selection is dropped.
      if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= starts.size())) break;
      const size_t target = vk == VK_UP ? line - 1 : line + 1;
      const size_t column = caret - starts[line];
      // The column counts characters, not pixels, and is cut to the target line's length: column 9
      // moved to a line of 4 lands at 4. It is not remembered, so the next move starts from column
      // 4.
      caret = std::min(starts[target] + column, LineEnd(text, starts, target));
      break;
    }
    case VK_DELETE:
      if (Style(h) & ES_READONLY) return;
      // With no selection, the next character or line break is selected first, so one call deletes
      // either case. At the end of the text nothing gets selected and ReplaceSelection returns
      // without a change.
      if (s.anchor == s.caret && s.caret < text.size())
        s.caret += (multi && text[s.caret] == '\r') ? 2 : 1;
      ReplaceSelection(h, s, "");
      return;
    default:
      return;
  }
  // Shift leaves the anchor where it was and so extends the selection; otherwise both ends meet at
  // the new caret.
  SetSelection(h, s, shift ? s.anchor : caret, caret);
}

void OnChar(HWND h, EditState& s, uint8_t c) {
  if (Style(h) & ES_READONLY) return;
  const std::string text = Text(h);
  if (c == '\b') {
    // Backspace is Delete mirrored: the anchor moves back over one character or one CR LF, and
    // what lies between is removed.
    if (s.anchor == s.caret && s.caret > 0)
      s.anchor = s.caret - ((MultiLine(h) && s.caret >= 2 && text[s.caret - 1] == '\n') ? 2 : 1);
    ReplaceSelection(h, s, "");
    return;
  }
  // A single-line edit swallows Enter; a multi-line one stores the full CR LF that LineStarts
  // looks for.
  if (c == '\r') {
    if (MultiLine(h)) ReplaceSelection(h, s, "\r\n");
    return;
  }
  // c is unsigned, so characters above 127 pass and just the control codes stop here.
  if (c < ' ') return;
  ReplaceSelection(h, s, Filter(h, static_cast<char>(c)));
}

void PaintEdit(HWND h, HDC dc, const RECT& client, const EditState& s) {
  const bool readOnly = (Style(h) & ES_READONLY) || !IsWindowEnabled(h);
  const gfx::Brush back = ControlBrush(h, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                       readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
  dc->FillRect(client, back);
  const gfx::Font& f = dc->GetFont();
  const std::string text = Text(h);
  const std::string shown = Shown(text, s);
  const bool multi = MultiLine(h);
  const auto starts = LineStarts(text, multi);
  const size_t selFrom = std::min(s.anchor, s.caret);
  const size_t selTo = std::max(s.anchor, s.caret);
  // Read after ControlBrush, whose message lets the parent set the text colour, and used again for
  // each unselected character.
  const COLORREF ink = dc->GetTextColor();
  dc->SetBkMode(TRANSPARENT);
  const size_t firstLine = multi ? s.firstLine : 0;
  for (size_t line = firstLine; line < starts.size(); ++line) {
    const int y = kTextMargin + static_cast<int>(line - firstLine) * f.height;
    if (y >= client.bottom) break;
    // Sideways scrolling exists for single lines only; a multi-line row always starts at its first
    // character.
    const size_t from = multi ? starts[line] : s.scroll;
    const size_t to = LineEnd(text, starts, line);
    int x = kTextMargin;
    // Drawn one character at a time, with the same advances that Width and IndexAt add up, so
    // highlight, caret and mouse hits agree.
    for (size_t i = from; i < to; ++i) {
      const int adv = f.Advance(static_cast<uint8_t>(shown[i]));
      const bool selected = s.focused && i >= selFrom && i < selTo;
      if (selected) dc->FillSolidRect(RECT{x, y, x + adv, y + f.height}, GetSysColor(COLOR_HIGHLIGHT));
      dc->SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
      dc->TextOut(x, y, std::string_view(shown).substr(i, 1));
      x += adv;
      if (x >= client.right) break;
    }
    // The caret is part of the painting, a bar one pixel wide, so moving it requires a repaint,
    // which Reveal asks for. It is left out when it lies before the first character shown.
    if (s.focused && LineOf(starts, s.caret) == line && s.caret >= from) {
      const int cx = kTextMargin + Width(f, std::string_view(shown).substr(from, s.caret - from));
      dc->FillSolidRect(RECT{cx, y, cx + 1, y + f.height}, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
}

// The character index under a client point.
size_t HitIndex(HWND h, const EditState& s, int x, int y) {
  const std::string text = Text(h);
  const std::string shown = Shown(text, s);
  const gfx::Font& f = ControlFont(h);
  const bool multi = MultiLine(h);
  const auto starts = LineStarts(text, multi);
  size_t line = 0;
  if (multi) {
    const int row = std::max(0, (y - kTextMargin) / f.height);
    line = std::min(starts.size() - 1, s.firstLine + static_cast<size_t>(row));
  }
  const size_t from = multi ? starts[line] : s.scroll;
  return IndexAt(f, shown, from, LineEnd(text, starts, line), x - kTextMargin);
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_edits, h, msg, wParam, lParam, &common)) return common;
  EditState* s = g_edits.Get(h);
  switch (msg) {
    case WM_CREATE:
      if (s && (Style(h) & ES_PASSWORD)) s->passwordChar = kDefaultPasswordChar;
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      // Enter is claimed from the dialog only by a multi-line edit with ES_WANTRETURN; otherwise
      // the dialog may use it for its default button.
      if (MultiLine(h) && (Style(h) & ES_WANTRETURN) && m && m->message == WM_KEYDOWN &&
          m->wParam == VK_RETURN)
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintEdit(h, dc, r, *s); });
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      if (s) {
        // The old positions mean nothing in the new text, so they are reset before Changed lets
        // the parent react. The limit is not applied to text set this way.
        s->anchor = s->caret = 0;
        s->scroll = s->firstLine = 0;
      }
      Changed(h);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      if (s) s->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s) s->focused = false;
      InvalidateRect(h, nullptr, FALSE);
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!s) return 0;
      SetFocus(h);
      // The capture keeps mouse moves coming while a selection is dragged outside the control.
      SetCapture(h);
      s->dragging = true;
      {
        const size_t at = HitIndex(h, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A click with Shift keeps the anchor and so extends the selection to the clicked place.
        SetSelection(h, *s, GetKeyState(VK_SHIFT) < 0 ? s->anchor : at, at);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (s && s->dragging)
        SetSelection(h, *s, s->anchor, HitIndex(h, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragging) {
        s->dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Also ends the drag when another window takes the capture and no button-up arrives here.
      if (s) s->dragging = false;
      return 0;
    case WM_KEYDOWN:
      if (s) OnKey(h, *s, wParam);
      return 0;
    case WM_CHAR:
      if (s) OnChar(h, *s, static_cast<uint8_t>(wParam));
      return 0;
    case EM_GETSEL: {
      if (!s) return 0;
      // The two ends are returned in ascending order, so the caller cannot tell which one is the
      // caret. Either pointer may be null. The packed result stops at 65535 for each end, so
      // longer texts need the pointers.
      const size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = static_cast<DWORD>(from);
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = static_cast<DWORD>(to);
      return MAKELRESULT(static_cast<WORD>(std::min<size_t>(from, 0xFFFF)),
                         static_cast<WORD>(std::min<size_t>(to, 0xFFFF)));
    }
    case EM_SETSEL: {
      if (!s) return 0;
      const auto start = static_cast<intptr_t>(wParam);
      const intptr_t end = lParam;
      const size_t n = Text(h).size();
      if (start < 0) {
        SetSelection(h, *s, s->caret, s->caret);  // -1: no selection
      } else {
        // A negative end stands for the end of the text: 0 and -1 on a text of 5 select all of it,
        // with the caret at 5.
        SetSelection(h, *s, static_cast<size_t>(start), end < 0 ? n : static_cast<size_t>(end));
      }
      return 0;
    }
    case EM_REPLACESEL:
      // Works on a read-only edit too, since ES_READONLY is tested only in the key and character
      // handling.
      if (s && lParam) ReplaceSelection(h, *s, reinterpret_cast<const char*>(lParam));
      return 0;
    case EM_LIMITTEXT:
      // Zero brings back the default limit. A text already longer is not cut; the limit counts at
      // the next insertion.
      if (s) s->limit = wParam == 0 ? kEditDefaultLimit : static_cast<size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return s ? static_cast<LRESULT>(s->limit) : 0;
    case EM_SETPASSWORDCHAR:
      if (s) {
        s->passwordChar = static_cast<char>(wParam);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case EM_GETPASSWORDCHAR:
      return s ? static_cast<uint8_t>(s->passwordChar) : 0;
    case EM_SETREADONLY: {
      const LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
      // The flag is widened before it is inverted, so the mask clears this one bit and keeps the
      // rest of the style.
      SetWindowLongPtr(h, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SCROLLCARET:
      if (s) Reveal(h, *s);
      return TRUE;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(LineStarts(Text(h), MultiLine(h)).size());
    case EM_LINEINDEX: {
      const auto starts = LineStarts(Text(h), MultiLine(h));
      // A negative line asks for the line the caret is on; a line past the last one returns -1.
      const size_t line = static_cast<intptr_t>(wParam) < 0 && s
                              ? LineOf(starts, s->caret)
                              : static_cast<size_t>(wParam);
      return line < starts.size() ? static_cast<LRESULT>(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR: {
      const auto starts = LineStarts(Text(h), MultiLine(h));
      const size_t at = static_cast<intptr_t>(wParam) < 0 && s ? s->caret : static_cast<size_t>(wParam);
      return static_cast<LRESULT>(LineOf(starts, at));
    }
    case EM_LINELENGTH: {
      const std::string text = Text(h);
      const auto starts = LineStarts(text, MultiLine(h));
      const size_t at = std::min(static_cast<size_t>(wParam), text.size());
      const size_t line = LineOf(starts, at);
      return static_cast<LRESULT>(LineEnd(text, starts, line) - starts[line]);
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
