// Rich text: lines (ending with CR LF) whose characters carry their own format (bold, italic,
// underline, colour, link). Text comes in at the selection (EM_REPLACESEL) in the insertion
// format, which EM_SETCHARFORMAT on an empty selection sets; formats change over a selection or
// the whole text. Read-only windows take no typing. A click, a move or a release on link text
// tells the parent EN_LINK (when its event mask asks for ENM_LINK), and the pointer there is the
// hand. The bold face draws bold; italic text is drawn upright (the built-in faces have no
// italic).
#include <algorithm>
#include <cstring>

#include "platform/ui/control_kit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"

namespace ui {

using namespace detail;

namespace {

// Keeps a text with one format per character and lays it out afresh from the CR LF breaks whenever
// a position is needed. Typing and EM_REPLACESEL go through Replace, which edits text and formats
// together, passes the text on with Sync and sends EN_CHANGE. PosOf, CharAt and PaintRich share
// the same margin, line height and character widths, so drawing and hit testing agree. Mouse
// messages are offered to OnLink before they can move the caret. Formatting goes through
// ApplyFormat, to a range of characters or to the insertion format.
constexpr int kMargin = 1;

// `colour` counts only while CFE_AUTOCOLOR is clear; otherwise the system's window text colour is
// drawn.
struct CharFmt {
  DWORD effects = CFE_AUTOCOLOR;
  COLORREF colour = 0;
  friend bool operator==(const CharFmt&, const CharFmt&) = default;
};

// `fmt` must stay as long as `text`, CR and LF included, because the same index is used for both.
// An edit of one has to edit the other.
struct RichState {
  std::string text;
  std::vector<CharFmt> fmt;  // one per character of `text`
  CharFmt insertion;          // what EM_REPLACESEL inserts with
  // Offsets into `text`, equal when nothing is selected. Either may be the larger, so readers take
  // the minimum and maximum.
  size_t anchor = 0, caret = 0;
  bool selectionShown = false;
  size_t firstLine = 0;
  COLORREF background = CLR_INVALID;  // the window colour
  LPARAM eventMask = 0;
};
ControlTable<RichState> g_riches;

// Gives the offset where each line begins: "ab\r\ncd" gives 0 and 4. There is at least one line,
// even for empty text, and a final CR LF opens an empty last line.
std::vector<size_t> CtlRicheditLineStarts(const std::string& t) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == '\r' && t[i + 1] == '\n') starts.push_back(i + 2);
  return starts;
}

size_t CtlRicheditLineEnd(const std::string& t, const std::vector<size_t>& starts, size_t line) {
  return line + 1 < starts.size() ? starts[line + 1] - 2 : t.size();
}

size_t CtlRicheditLineOf(const std::vector<size_t>& starts, size_t i) {
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
}

// Bold characters have their own widths, so whatever measures text must take the face from here,
// character by character.
const gfx::Font& FaceOf(const CharFmt& f) {
  return gfx::GetFont((f.effects & CFE_BOLD) ? gfx::FontId::kDialogBold : gfx::FontId::kDialog);
}

int LineHeight() { return gfx::GetFont(gfx::FontId::kDialog).height; }

// Calls DefWindowProc directly: sending WM_SETTEXT to the window would run this control's own
// handler, which resets formats and selection.
void Sync(HWND h, const RichState& s) {
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
  InvalidateRect(h, nullptr, TRUE);
}

// Puts `insert` in place of the selection and leaves the caret behind it. In "hello" with 1 to 3
// selected, inserting "XYZ" gives "hXYZlo" with the caret at 4. An empty `insert` just deletes.
void Replace(HWND h, RichState& s, std::string_view insert) {
  const size_t from = std::min({s.anchor, s.caret, s.text.size()});
  const size_t to = std::min(std::max(s.anchor, s.caret), s.text.size());
  s.text.replace(from, to - from, insert);
  s.fmt.erase(s.fmt.begin() + static_cast<std::ptrdiff_t>(from), s.fmt.begin() + static_cast<std::ptrdiff_t>(to));
  s.fmt.insert(s.fmt.begin() + static_cast<std::ptrdiff_t>(from), insert.size(), s.insertion);
  s.anchor = s.caret = from + insert.size();
  Sync(h, s);
  // Sent last, when text, formats and caret agree again, as the parent may query the control in
  // reply.
  NotifyParent(h, EN_CHANGE);
}

// The client position of a character's top-left corner.
POINT PosOf(const RichState& s, size_t index) {
  const auto starts = CtlRicheditLineStarts(s.text);
  // The end of the text is a valid position too, that of a caret behind the last character.
  index = std::min(index, s.text.size());
  const size_t line = CtlRicheditLineOf(starts, index);
  int x = kMargin;
  for (size_t i = starts[line]; i < index; ++i) x += FaceOf(s.fmt[i]).Advance(static_cast<uint8_t>(s.text[i]));
  // Subtracted as signed numbers, so a line scrolled out above gets a negative y instead of
  // wrapping round.
  return POINT{x, kMargin + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * LineHeight()};
}

// The character under a client point (the nearest boundary), or the text's end.
size_t CharAt(const RichState& s, POINT p, bool* onCharacter) {
  const auto starts = CtlRicheditLineStarts(s.text);
  const int row = (p.y - kMargin) / LineHeight();
  if (onCharacter) *onCharacter = false;
  // The margin test must come first: above the margin `row` can be negative and would turn into a
  // huge line number.
  if (p.y < kMargin || s.firstLine + static_cast<size_t>(row) >= starts.size()) return s.text.size();
  const size_t line = s.firstLine + static_cast<size_t>(row);
  int x = kMargin;
  for (size_t i = starts[line]; i < CtlRicheditLineEnd(s.text, starts, line); ++i) {
    const int adv = FaceOf(s.fmt[i]).Advance(static_cast<uint8_t>(s.text[i]));
    // The whole width of a character gives its own index, the right half included.
    if (p.x >= x && p.x < x + adv) {
      if (onCharacter) *onCharacter = true;
      return i;
    }
    x += adv;
  }
  // Beyond the last character the answer is the line's end, before its CR LF, and `onCharacter`
  // stays false.
  return CtlRicheditLineEnd(s.text, starts, line);
}

// The run of link characters around `i`.
CHARRANGE LinkRun(const RichState& s, size_t i) {
  // Grows both ways from `i` while the link bit is set; `b` ends up one past the run. Two links
  // that touch count as one, even in different colours.
  size_t a = i, b = i;
  while (a > 0 && (s.fmt[a - 1].effects & CFE_LINK)) --a;
  while (b < s.text.size() && (s.fmt[b].effects & CFE_LINK)) ++b;
  return CHARRANGE{static_cast<LONG>(a), static_cast<LONG>(b)};
}

// Tells the parent about a mouse message on link text; true when it was on a link.
bool OnLink(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam, POINT p) {
  bool on = false;
  const size_t i = CharAt(s, p, &on);
  // `on` has to be tested first, since `i` may be the text's length, which has no format.
  if (!on || !(s.fmt[i].effects & CFE_LINK)) return false;
  if (s.eventMask & ENM_LINK) {
    ENLINK link;
    link.nmhdr.hwndFrom = h;
    link.nmhdr.idFrom = static_cast<UINT_PTR>(Id(h));
    link.nmhdr.code = EN_LINK;
    link.msg = msg;
    link.wParam = wParam;
    link.lParam = lParam;
    link.chrg = LinkRun(s, i);
    // `link` lives on the stack, so the parent can use the pointer only during the call.
    if (HWND parent = GetParent(h))
      SendMessage(parent, WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link));
  }
  // True even when the parent did not ask for ENM_LINK, so a press on a link leaves focus and
  // caret alone either way.
  return true;
}

// Changes only the attributes named in the mask: with CFM_BOLD alone, an italic bit in dwEffects
// is ignored. An empty range, from equal to `to`, changes the insertion format instead.
void ApplyFormat(RichState& s, size_t from, size_t to, const CHARFORMAT& cf) {
  auto apply = [&](CharFmt& f) {
    const DWORD effectBits = cf.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK);
    f.effects = (f.effects & ~effectBits) | (cf.dwEffects & effectBits);
    if (cf.dwMask & CFM_COLOR) {
      // The automatic colour has no mask bit of its own here; it follows CFM_COLOR. Giving a
      // colour without CFE_AUTOCOLOR therefore switches it off.
      f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
      f.colour = cf.crTextColor;
    }
  };
  for (size_t i = from; i < to && i < s.fmt.size(); ++i) apply(s.fmt[i]);
  if (from == to) apply(s.insertion);
}

void PaintRich(HDC dc, const RECT& client, const RichState& s) {
  const COLORREF back = s.background != CLR_INVALID ? s.background : GetSysColor(COLOR_WINDOW);
  dc->FillSolidRect(client, back);
  const auto starts = CtlRicheditLineStarts(s.text);
  const size_t selFrom = std::min(s.anchor, s.caret), selTo = std::max(s.anchor, s.caret);
  dc->SetBkMode(TRANSPARENT);
  for (size_t line = s.firstLine; line < starts.size(); ++line) {
    const int y = kMargin + static_cast<int>(line - s.firstLine) * LineHeight();
    // Lines below the window are not drawn.
    if (y >= client.bottom) break;
    int x = kMargin;
    for (size_t i = starts[line]; i < CtlRicheditLineEnd(s.text, starts, line) && x < client.right;
         ++i) {
      const CharFmt& f = s.fmt[i];
      const gfx::Font& face = FaceOf(f);
      const int adv = face.Advance(static_cast<uint8_t>(s.text[i]));
      const bool selected = s.selectionShown && i >= selFrom && i < selTo;
      // Filled before the character, whose own background is transparent.
      if (selected) dc->FillSolidRect(RECT{x, y, x + adv, y + LineHeight()}, GetSysColor(COLOR_HIGHLIGHT));
      // The selection's colour wins over the automatic one, and that over the character's own.
      const COLORREF ink = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                           : (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT)
                                                         : (f.colour & 0xFFFFFF);
      dc->SelectFont(face);
      dc->SetTextColor(ink);
      // One character at a time, because each may have its own face and colour.
      dc->TextOut(x, y, std::string_view(s.text).substr(i, 1));
      // Links are underlined even without CFE_UNDERLINE.
      if (f.effects & (CFE_UNDERLINE | CFE_LINK))
        dc->FillSolidRect(RECT{x, y + face.ascent + 1, x + adv, y + face.ascent + 2}, ink);
      x += adv;
    }
  }
}

}  // namespace

LRESULT RichEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_riches, h, msg, wParam, lParam, &common)) return common;
  RichState* s = g_riches.Get(h);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintRich(dc, r, *s); });
      return 0;
    case WM_SETTEXT:
      if (!s) return FALSE;
      s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // The new text takes the insertion format throughout; formats of the old text are lost.
      s->fmt.assign(s->text.size(), s->insertion);
      s->anchor = s->caret = 0;
      s->firstLine = 0;
      Sync(h, *s);
      return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Without ES_NOHIDESEL the highlight comes and goes with the focus.
      if (s && !(Style(h) & ES_NOHIDESEL)) s->selectionShown = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETCURSOR:
      if (s && LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        POINT p{};
        // WM_SETCURSOR carries no position, so the pointer has to be asked for. Off a link,
        // DefWindowProc chooses the cursor.
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        bool on = false;
        const size_t i = CharAt(*s, p, &on);
        if (on && (s->fmt[i].effects & CFE_LINK)) {
          SetCursor(LoadCursor(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      if (!s) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Off a link only the button press does anything; moves and releases end here.
      if (OnLink(h, *s, msg, wParam, lParam, p) || msg != WM_LBUTTONDOWN) return 0;
      SetFocus(h);
      s->anchor = s->caret = CharAt(*s, p, nullptr);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_CHAR:
      // Read-only stops typing only; WM_SETTEXT and EM_REPLACESEL still change the text.
      if (!s || (Style(h) & ES_READONLY)) return 0;
      if (wParam == '\b') {
        // With nothing selected, Backspace first selects the character before the caret; an
        // existing selection is deleted as it is.
        if (s->anchor == s->caret && s->caret > 0) s->anchor = s->caret - 1;
        Replace(h, *s, "");
      } else if (wParam == '\r') {
        // Lines are found by the pair CR LF, so a lone CR would not break the line.
        Replace(h, *s, "\r\n");
      } else if (wParam >= ' ') {
        const char c = static_cast<char>(wParam);
        Replace(h, *s, std::string_view(&c, 1));
      }
      return 0;
    case EM_SETSEL:
    case EM_EXSETSEL: {
      if (!s) return 0;
      intptr_t from = static_cast<intptr_t>(wParam), to = lParam;
      if (msg == EM_EXSETSEL) {
        const auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!r) return 0;
        from = r->cpMin;
        to = r->cpMax;
      }
      const size_t n = s->text.size();
      // A negative start drops the selection and keeps the caret. A negative end means the end of
      // the text, so 0 and -1 select everything.
      if (from < 0) {
        s->anchor = s->caret;
      } else {
        s->anchor = std::min(static_cast<size_t>(from), n);
        s->caret = to < 0 ? n : std::min(static_cast<size_t>(to), n);
      }
      InvalidateRect(h, nullptr, FALSE);
      return static_cast<LRESULT>(s->caret);
    }
    case EM_GETSEL:
    case EM_EXGETSEL: {
      if (!s) return 0;
      const size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      if (msg == EM_EXGETSEL) {
        if (auto* r = reinterpret_cast<CHARRANGE*>(lParam))
          *r = CHARRANGE{static_cast<LONG>(from), static_cast<LONG>(to)};
        return 0;
      }
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = static_cast<DWORD>(from);
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = static_cast<DWORD>(to);
      // The packed result has 16 bits for each end and is capped at 65535; the two pointers
      // receive the full offsets.
      return MAKELRESULT(static_cast<WORD>(std::min<size_t>(from, 0xFFFF)),
                         static_cast<WORD>(std::min<size_t>(to, 0xFFFF)));
    }
    case EM_REPLACESEL:
      if (s && lParam) Replace(h, *s, reinterpret_cast<const char*>(lParam));
      return 0;
    case EM_GETSELTEXT: {
      if (!s || !lParam) return 0;
      const size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      char* out = reinterpret_cast<char*>(lParam);
      // The caller's buffer must hold the selection plus a terminating zero, which the returned
      // length leaves out.
      std::memcpy(out, s->text.data() + from, to - from);
      out[to - from] = '\0';
      return static_cast<LRESULT>(to - from);
    }
    case EM_SETCHARFORMAT: {
      const auto* cf = reinterpret_cast<const CHARFORMAT*>(lParam);
      if (!s || !cf) return FALSE;
      if (wParam & SCF_ALL) {
        ApplyFormat(*s, 0, s->text.size(), *cf);
        // The second call, with an empty range, gives the insertion format the same change, so
        // text typed later matches.
        ApplyFormat(*s, 0, 0, *cf);
      } else if (wParam & SCF_SELECTION) {
        // With nothing selected this sets the insertion format.
        ApplyFormat(*s, std::min(s->anchor, s->caret), std::max(s->anchor, s->caret), *cf);
      } else {
        ApplyFormat(*s, 0, 0, *cf);  // the default: what comes next
      }
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMAT*>(lParam);
      if (!s || !cf) return 0;
      const size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      // The selection's first character stands for the whole; the mask then tells which of its
      // attributes hold throughout.
      const CharFmt f = (wParam & SCF_SELECTION) && from < to ? s->fmt[from] : s->insertion;
      // Attributes the whole selection shares stay in the mask.
      DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK | CFM_COLOR;
      if (wParam & SCF_SELECTION)
        for (size_t i = from; i < to; ++i) {
          // The XOR leaves the bits that differ from the first character. A bold and a plain
          // character together clear CFM_BOLD from the mask.
          const DWORD differ = s->fmt[i].effects ^ f.effects;
          mask &= ~(differ & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK));
          if (s->fmt[i].colour != f.colour || (differ & CFE_AUTOCOLOR)) mask &= ~CFM_COLOR;
        }
      cf->dwMask = mask;
      cf->dwEffects = f.effects;
      cf->crTextColor = f.colour;
      return static_cast<LRESULT>(mask);
    }
    case EM_HIDESELECTION:
      if (s) s->selectionShown = wParam == 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case EM_SETBKGNDCOLOR: {
      if (!s) return 0;
      // Answers the colour in use, so the caller gets a real colour even while the system's one
      // applies.
      const COLORREF previous = s->background == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s->background;
      s->background = wParam ? CLR_INVALID : static_cast<COLORREF>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(previous);
    }
    case EM_SETEVENTMASK: {
      if (!s) return 0;
      const LPARAM previous = s->eventMask;
      s->eventMask = lParam;
      return previous;
    }
    case EM_GETEVENTMASK:
      return s ? s->eventMask : 0;
    case EM_SETREADONLY: {
      const LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
      // Kept in the window style, which WM_CHAR reads at each key, so it takes effect at once.
      SetWindowLongPtr(h, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return s ? static_cast<LRESULT>(CtlRicheditLineStarts(s->text).size()) : 0;
    case EM_LINEINDEX: {
      if (!s) return -1;
      const auto starts = CtlRicheditLineStarts(s->text);
      // A negative line number asks for the caret's line; one past the last line gives -1.
      const size_t line = static_cast<intptr_t>(wParam) < 0 ? CtlRicheditLineOf(starts, s->caret)
                                                            : static_cast<size_t>(wParam);
      return line < starts.size() ? static_cast<LRESULT>(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR:
      return s ? static_cast<LRESULT>(
                     CtlRicheditLineOf(CtlRicheditLineStarts(s->text),
                                       std::min(static_cast<size_t>(wParam), s->text.size())))
               : 0;
    case EM_GETFIRSTVISIBLELINE:
      return s ? static_cast<LRESULT>(s->firstLine) : 0;
    case EM_LINESCROLL: {
      if (!s) return FALSE;
      const auto lines = static_cast<int64_t>(CtlRicheditLineStarts(s->text).size());
      s->firstLine = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(s->firstLine) + lParam, 0, lines - 1));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_POSFROMCHAR: {
      auto* out = reinterpret_cast<POINT*>(wParam);
      // Here wParam is the point to fill in and lParam the character; an offset beyond the text is
      // taken as its end.
      if (!s || !out || lParam < 0) return 0;
      *out = PosOf(*s, static_cast<size_t>(lParam));
      return 0;
    }
    case EM_CHARFROMPOS: {
      const auto* p = reinterpret_cast<const POINT*>(lParam);
      return s && p ? static_cast<LRESULT>(CharAt(*s, *p, nullptr)) : 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
