/*
 * Registers the window classes of the standard controls and gives their procedures shared helpers
 * for fonts, painting, parent messages and list contents. A control's font sits in a map keyed by
 * window handle: HandleFontMessage fills it, ControlFont reads it for PaintControl, and ForgetFont
 * clears it. Brushes and item heights are asked of the parent by message, with a fallback when it
 * gives no usable answer. ListModel moves its selected index along as items are added and removed.
 */
#include "platform/ui/control_kit.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ui/cursor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"

namespace ui {

// The standard classes' procedures (one file each).
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT RichEditProc(HWND, UINT, WPARAM, LPARAM);

namespace detail {

namespace {
std::mutex g_fontMutex;
// The map holds bare pointers and does not own the fonts. A font has to outlive its use here, as
// ControlFont returns a reference that is used after the lock is gone. A null pointer or a missing
// entry means the default dialog font.
std::unordered_map<uint32_t, HFONT> g_fonts;
}  // namespace

RECT ClientRect(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

std::vector<HWND> ChildrenInOrder(HWND parent) {
  std::vector<HWND> out;
  // Starts at the last sibling and walks back, so the result runs from the bottom of the z-order
  // to the top.
  for (HWND c = GetWindow(GetWindow(parent, GW_CHILD), GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV))
    out.push_back(c);
  return out;
}

char MnemonicOf(std::string_view text) {
  // A doubled & is a literal one and is stepped over whole: "Save && &Exit" gives 'e'. The bound i
  // + 1 leaves out a trailing &, which has no letter after it.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Id(control)), code),
              HwndToLParam(control));
}

gfx::Brush ControlBrush(HWND control, HDC dc, UINT ctlColorMsg, int fallback) {
  // The colours are set before the parent is asked, so the parent can change them in dc and its
  // choice stands. A null or unresolvable answer keeps the fallback brush.
  dc->SetTextColor(GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  dc->SetBkColor(GetSysColor(fallback));
  gfx::Brush brush = gfx::Brush::Solid(GetSysColor(fallback));
  if (HWND parent = GetParent(control)) {
    const auto answer = reinterpret_cast<HBRUSH>(
        SendMessage(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), HwndToLParam(control)));
    gfx::Brush chosen;
    if (answer && ResolveBrush(answer, &chosen)) brush = chosen;
  }
  return brush;
}

const gfx::Font& ControlFont(HWND control) {
  std::lock_guard<std::mutex> guard(g_fontMutex);
  auto it = g_fonts.find(control.value);
  return it != g_fonts.end() && it->second ? *it->second : gfx::GetFont(gfx::FontId::kDialog);
}

bool HandleFontMessage(HWND control, UINT msg, WPARAM wParam, LRESULT* result) {
  if (msg == WM_SETFONT) {
    {
      std::lock_guard<std::mutex> guard(g_fontMutex);
      g_fonts[control.value] = reinterpret_cast<HFONT>(wParam);
    }
    InvalidateRect(control, nullptr, TRUE);
    *result = 0;
    return true;
  }
  if (msg == WM_GETFONT) {
    std::lock_guard<std::mutex> guard(g_fontMutex);
    auto it = g_fonts.find(control.value);
    *result = it == g_fonts.end() ? 0 : reinterpret_cast<LRESULT>(it->second);
    return true;
  }
  return false;
}

// To be called when the control goes away, or a later window with the same handle value would
// inherit its font.
void ForgetFont(HWND control) {
  std::lock_guard<std::mutex> guard(g_fontMutex);
  g_fonts.erase(control.value);
}

void PaintControl(HWND control, const std::function<void(HDC, const RECT&)>& draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  if (dc) {
    dc->SelectFont(ControlFont(control));
    draw(dc, ClientRect(control));
  }
  EndPaint(control, &ps);
}

void SendDrawItem(HWND control, DRAWITEMSTRUCT& dis) {
  dis.CtlID = static_cast<UINT>(Id(control));
  dis.hwndItem = control;
  if (HWND parent = GetParent(control))
    SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

UINT MeasureItem(HWND control, UINT ctlType, UINT itemId, ULONG_PTR data, UINT fallback) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ctlType;
  mis.CtlID = static_cast<UINT>(Id(control));
  mis.itemID = itemId;
  // Preset so that a parent that ignores the message leaves the fallback; an answer of 0 is
  // replaced by it as well.
  mis.itemHeight = fallback;
  mis.itemData = data;
  if (HWND parent = GetParent(control))
    SendMessage(parent, WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  return mis.itemHeight ? mis.itemHeight : fallback;
}

namespace {
bool StartsWithNoCase(std::string_view text, std::string_view prefix, bool exact) {
  // The length test also keeps text[i] in range below. With exact the lengths have to be equal;
  // without it an empty prefix matches any text.
  if (exact ? text.size() != prefix.size() : text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

int ListModel::Add(ListItem item, bool sorted) {
  auto at = items.end();
  // upper_bound needs items already in this order, and puts a new one after its equals.
  if (sorted)
    at = std::upper_bound(items.begin(), items.end(), item,
                          [](const ListItem& a, const ListItem& b) { return LessNoCase(a.text, b.text); });
  // Taken before the insert, which invalidates at. In a sorted list a, c, e with c selected (1),
  // adding B gives index 1 and the selection moves to 2, still on c.
  const int index = static_cast<int>(at - items.begin());
  items.insert(at, std::move(item));
  if (selected >= index) ++selected;
  return index;
}

int ListModel::Insert(intptr_t index, ListItem item) {
  if (index < 0) index = Count();
  if (index > Count()) return -1;
  items.insert(items.begin() + index, std::move(item));
  if (selected >= index) ++selected;
  return static_cast<int>(index);
}

int ListModel::Remove(intptr_t index) {
  if (!Valid(index)) return -1;
  items.erase(items.begin() + index);
  if (selected == index) selected = -1;
  else if (selected > index) --selected;
  // Keeps top on an item: with 5 items and top 4, a removal leaves 4 items and top becomes 3. An
  // emptied list gets 0.
  top = std::min(top, std::max(0, Count() - 1));
  return Count();
}

int ListModel::Find(intptr_t after, std::string_view text, bool exact) const {
  const int n = Count();
  if (n == 0) return -1;
  // The search begins after the given item and wraps round, testing that item last: of 4 items
  // with after 2, the order is 3, 0, 1, 2.
  const int start = after < 0 || after >= n ? 0 : static_cast<int>(after) + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (StartsWithNoCase(items[static_cast<size_t>(i)].text, text, exact)) return i;
  }
  return -1;
}

void DrawFocusRect(HDC dc, const RECT& r) {
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // Sets every second pixel; right and bottom lie just outside the rectangle, hence the - 1. The
  // pixels are set and not inverted, so drawing the rectangle a second time does not remove it.
  for (LONG x = r.left; x < r.right; x += 2) {
    dc->SetPixel(x, r.top, ink);
    dc->SetPixel(x, r.bottom - 1, ink);
  }
  for (LONG y = r.top; y < r.bottom; y += 2) {
    dc->SetPixel(r.left, y, ink);
    dc->SetPixel(r.right - 1, y, ink);
  }
}

}  // namespace detail

void RegisterStandardControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char* name;
      WNDPROC proc;
      UINT style;
      int background;  // COLOR_x, or -1 for none
      int extra;
    };
    const Entry entries[] = {
        {WC_BUTTON, ButtonProc, CS_DBLCLKS, -1, 0},
        {WC_STATIC, StaticProc, 0, -1, 0},
        {WC_EDIT, EditProc, CS_DBLCLKS, -1, 0},
        {WC_LISTBOX, ListBoxProc, CS_DBLCLKS, -1, 0},
        {WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS, -1, 0},
        {"ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, -1, 0},
        {WC_TABCONTROL, TabControlProc, CS_DBLCLKS, -1, 0},
        {WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS, -1, 0},
        {TRACKBAR_CLASS, TrackBarProc, 0, -1, 0},
        {UPDOWN_CLASS, UpDownProc, CS_DBLCLKS, -1, 0},
        {PROGRESS_CLASS, ProgressProc, 0, -1, 0},
        {WC_TREEVIEW, TreeViewProc, CS_DBLCLKS, -1, 0},
        {TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS, -1, 0},
        {RICHEDIT_CLASS, RichEditProc, CS_DBLCLKS, -1, 0},
        {"#32768", detail::MenuPopupProcedure(), CS_SAVEBITS, -1, 0},
        {WC_DIALOG, detail::DialogClassProcedure(), CS_DBLCLKS | CS_SAVEBITS, COLOR_BTNFACE,
         DLGWINDOWEXTRA},
    };
    for (const Entry& e : entries) {
      WNDCLASS wc{};
      wc.style = e.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = e.proc;
      wc.cbWndExtra = e.extra;
      wc.hCursor = LoadCursor(nullptr, e.proc == EditProc || e.proc == RichEditProc ? IDC_IBEAM : IDC_ARROW);
      // A system colour is passed as its index plus one, so that index 0 is not taken for a null
      // brush. A background of -1 leaves the brush null.
      if (e.background >= 0)
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(e.background + 1));
      wc.lpszClassName = e.name;
      RegisterClass(wc);
    }
  });
}

}  // namespace ui
