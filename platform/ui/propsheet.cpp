/*
 * Builds and runs property sheets and wizards on top of the dialog functions. PropertySheet checks
 * the header and lays everything out in a Sheet on its own stack, which SheetProc moves into
 * g_sheets at WM_INITDIALOG; later messages work on that per-window copy. Button clicks, tab
 * notifications and PSM_ messages lead to PropsheetActivate, ApplyAll or End, which ask the pages
 * through NotifyPage and act on their answers. A page's window is made when the page is first
 * activated, so a page nobody has visited hears nothing.
 */
#include "platform/ui/propsheet.h"

#include <algorithm>
#include <memory>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"

namespace ui {

using namespace detail;

namespace {

constexpr int kPropsheetMargin = 7;
constexpr int kPropsheetButtonWidth = 75;
constexpr int kPropsheetButtonHeight = 23;
constexpr int kPropsheetButtonGap = 6;
constexpr int kTabBodyInset = 2;
constexpr int kWizardLineGap = 7;
// Removed from each page's template: a page is a bare child, and without WS_VISIBLE it stays
// hidden until PropsheetActivate shows it.
constexpr DWORD kPageFrameBits =
    WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

struct Page {
  DialogTemplate tpl;  // as a child page
  DLGPROC proc = nullptr;
  LPARAM lParam = 0;
  std::string title;
  // Null until the page is first activated; MakePage and NotifyPage tell made pages from unmade
  // ones by it.
  HWND hwnd;
};

struct Sheet {
  std::vector<Page> pages;
  // Index into pages, or -1 before the first activation.
  int current = -1;
  bool wizard = false;
  DWORD flags = 0;
  // Both rectangles are in client pixels of the sheet; tabRect stays empty in a wizard.
  RECT pageArea{};
  RECT tabRect{};
  HWND tab;
  UINT startPage = 0;
  bool modal = true;
};
ControlTable<Sheet> g_sheets;
// Passes the prepared Sheet to SheetProc while the window is being created. It points at a local
// of PropertySheet, so it must not be used after that call.
thread_local Sheet* t_building = nullptr;

// A dialog procedure's return value only says whether the message was handled; the result the
// sender sees travels in DWLP_MSGRESULT.
LRESULT Answer(HWND h, LRESULT value) {
  SetWindowLongPtr(h, DWLP_MSGRESULT, value);
  return TRUE;
}

// Gives the page's answer, or 0 for a page without a window. Since 0 means consent for the codes
// whose answers are checked here, unvisited pages never block leaving, applying or cancelling. The
// record can live on the stack because SendMessage returns only after the page has handled it.
LRESULT NotifyPage(HWND sheet, const Page& page, UINT code) {
  if (!page.hwnd) return 0;
  PSHNOTIFY n;
  n.hdr.hwndFrom = sheet;
  n.hdr.code = code;
  return SendMessage(page.hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void ShowButton(HWND sheet, int id, bool shown, bool enabled) {
  // Not every sheet has every button (a wizard has no Apply), so a missing id is passed over.
  if (HWND b = GetDlgItem(sheet, id)) {
    ShowWindow(b, shown ? SW_SHOWNA : SW_HIDE);
    EnableWindow(b, enabled ? TRUE : FALSE);
  }
}

// Either finish bit replaces Next by Finish, but only PSWIZB_FINISH enables it. PSWIZB_BACK |
// PSWIZB_DISABLEDFINISH, for example, gives an enabled Back, a hidden Next and a visible but grey
// Finish. The default button follows whichever of the two is shown.
void SetWizardButtons(HWND sheet, LPARAM buttons) {
  const bool finish = (buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ShowButton(sheet, ID_WIZBACK, true, (buttons & PSWIZB_BACK) != 0);
  ShowButton(sheet, ID_WIZNEXT, !finish, (buttons & PSWIZB_NEXT) != 0);
  ShowButton(sheet, ID_WIZFINISH, finish, (buttons & PSWIZB_FINISH) != 0);
  SendMessage(sheet, DM_SETDEFID, finish ? ID_WIZFINISH : ID_WIZNEXT, 0);
}

// Creates the page's window on first need; later calls reuse it, so a page keeps its controls'
// contents while hidden.
bool MakePage(HWND sheet, Sheet& s, Page& page) {
  if (page.hwnd) return true;
  page.hwnd = CreateDialogIndirectParam(nullptr, page.tpl, sheet, page.proc, page.lParam, nullptr);
  if (!page.hwnd) return false;
  // HWND_TOP puts the page above the tab control whose body it covers. The size stays as the
  // template gave it, even when the page area is larger.
  SetWindowPos(page.hwnd, HWND_TOP, s.pageArea.left, s.pageArea.top, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Makes page `index` the current one; a page answering PSN_SETACTIVE with -1 is passed over in
// the direction of travel. `leave` first asks the current page whether it may be left.
bool PropsheetActivate(HWND sheet, Sheet& s, int index, int direction, bool leave) {
  const int count = static_cast<int>(s.pages.size());
  // Asked before anything is changed, so a refusal leaves the current page exactly as it was.
  if (leave && s.current >= 0 && NotifyPage(sheet, s.pages[static_cast<size_t>(s.current)], PSN_KILLACTIVE))
    return false;
  // An index outside the pages skips the loop and gives false. Travelling forward through pages 0
  // to 3, a refusal by page 1 leads to page 2; running off the end gives false with the old page
  // still shown.
  for (int target = index; target >= 0 && target < count; target += direction) {
    Page& page = s.pages[static_cast<size_t>(target)];
    if (!MakePage(sheet, s, page)) return false;
    // Default buttons for the position: of three pages, page 0 gets Next alone, page 1 Back and
    // Next, page 2 Back and Finish. They are set before PSN_SETACTIVE so that the page can
    // override them with PSM_SETWIZBUTTONS from its handler.
    if (s.wizard) {
      SetWizardButtons(sheet, (target > 0 ? PSWIZB_BACK : 0) |
                                  (target + 1 < count ? PSWIZB_NEXT : PSWIZB_FINISH));
    }
    const int previous = s.current;
    // The target counts as current while it handles PSN_SETACTIVE, so PSM_GETCURRENTPAGEHWND sent
    // from there finds the page itself. A refusal puts the old index back.
    s.current = target;
    if (NotifyPage(sheet, page, PSN_SETACTIVE) == -1) {
      s.current = previous;
      // With direction 0 the loop would ask the same page forever, so a direct jump fails instead.
      if (direction == 0) return false;
      continue;
    }
    // The old page is hidden only after the new one has accepted; activating the page already
    // shown must not hide it.
    if (previous >= 0 && previous != target)
      ShowWindow(s.pages[static_cast<size_t>(previous)].hwnd, SW_HIDE);
    ShowWindow(page.hwnd, SW_SHOWNA);
    // Keeps the selected tab in step when the change came from a message or a failed apply rather
    // than from a click.
    if (s.tab) SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(target), 0);
    if (HWND first = GetNextDlgTabItem(page.hwnd, nullptr, FALSE)) SetFocus(first);
    return true;
  }
  return false;
}

// A modal sheet hands `code` to its loop as the result; a modeless one has no loop, so the code is
// dropped. DestroyWindow leads to WM_NCDESTROY, where the Sheet leaves g_sheets, so callers must
// not use `s` afterwards.
void End(HWND sheet, const Sheet& s, INT_PTR code) {
  if (s.modal) {
    EndDialog(sheet, code);
  } else {
    DestroyWindow(sheet);
  }
}

// OK and Apply: every page made hears PSN_APPLY; one that finds its entries invalid keeps the
// sheet open on itself.
bool ApplyAll(HWND sheet, Sheet& s) {
  // The current page checks its entries first; if it refuses, no page hears PSN_APPLY.
  if (s.current >= 0 && NotifyPage(sheet, s.pages[static_cast<size_t>(s.current)], PSN_KILLACTIVE))
    return false;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    // Pages apply in index order, so those before an invalid one have already applied when the
    // sheet stops here.
    if (NotifyPage(sheet, s.pages[i], PSN_APPLY) == PSNRET_INVALID) {
      PropsheetActivate(sheet, s, static_cast<int>(i), 0, false);
      return false;
    }
  }
  // Nothing is left to apply, so the button goes grey until a page sends PSM_CHANGED.
  ShowButton(sheet, ID_APPLY_NOW, !(s.flags & PSH_NOAPPLYNOW), false);
  return true;
}

void OnButton(HWND sheet, Sheet& s, int id) {
  Page* current = s.current >= 0 ? &s.pages[static_cast<size_t>(s.current)] : nullptr;
  switch (id) {
    case IDOK:
      if (ApplyAll(sheet, s)) End(sheet, s, 1);
      break;
    case ID_APPLY_NOW:
      ApplyAll(sheet, s);
      break;
    case IDCANCEL:
      // Only the current page can refuse Cancel; after that every page made is told to reset.
      if (current && NotifyPage(sheet, *current, PSN_QUERYCANCEL)) break;
      for (const Page& p : s.pages) NotifyPage(sheet, p, PSN_RESET);
      End(sheet, s, 0);
      break;
    case ID_WIZNEXT:
    case ID_WIZBACK: {
      if (!current) break;
      const bool next = id == ID_WIZNEXT;
      if (NotifyPage(sheet, *current, next ? PSN_WIZNEXT : PSN_WIZBACK) == -1) break;
      // The page is asked twice, first about the button and then, as `leave` is true, about being
      // left. The step is also the direction of travel: Back from page 3 with page 2 refusing
      // arrives at page 1.
      PropsheetActivate(sheet, s, s.current + (next ? 1 : -1), next ? 1 : -1, true);
      break;
    }
    case ID_WIZFINISH:
      // Finish sends neither PSN_KILLACTIVE nor PSN_APPLY, and only the current page hears of it,
      // so a wizard's last page must do the final work in PSN_WIZFINISH.
      if (current && NotifyPage(sheet, *current, PSN_WIZFINISH)) break;
      End(sheet, s, 1);
      break;
    case IDHELP:
      if (current) NotifyPage(sheet, *current, PSN_HELP);
      break;
    default:
      break;
  }
}

HWND MakeButton(HWND sheet, const char* text, int id, int x, int y, DWORD extra) {
  return CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, y,
                        kPropsheetButtonWidth, kPropsheetButtonHeight, sheet,
                        ChildId(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

// Places the controls against the client area as it is now, so the window must already have its
// final size.
void BuildSheet(HWND sheet, Sheet& s) {
  RECT client{};
  GetClientRect(sheet, &client);
  if (!s.wizard) {
    s.tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, s.tabRect.left,
                           s.tabRect.top, s.tabRect.right - s.tabRect.left,
                           s.tabRect.bottom - s.tabRect.top, sheet, ChildId(kSheetTabId), nullptr,
                           nullptr);
    for (size_t i = 0; i < s.pages.size(); ++i) {
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = s.pages[i].title.c_str();
      SendMessage(s.tab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  const int y = client.bottom - kPropsheetMargin - kPropsheetButtonHeight;
  struct Button {
    const char* text;
    int id;
    DWORD style;
  };
  std::vector<Button> buttons;
  if (s.wizard) {
    buttons = {{"< &Back", ID_WIZBACK, BS_PUSHBUTTON},
               {"&Next >", ID_WIZNEXT, BS_DEFPUSHBUTTON},
               {"Cancel", IDCANCEL, BS_PUSHBUTTON}};
  } else {
    buttons = {{"OK", IDOK, BS_DEFPUSHBUTTON}, {"Cancel", IDCANCEL, BS_PUSHBUTTON}};
    if (!(s.flags & PSH_NOAPPLYNOW)) buttons.push_back({"&Apply", ID_APPLY_NOW, BS_PUSHBUTTON});
  }
  if (s.flags & PSH_HASHELP) buttons.push_back({"&Help", IDHELP, BS_PUSHBUTTON});
  // Aligns the row to the right; the last button needs no gap after it, so one gap is added back.
  // Three buttons in a client width of 400 start at 400 - 7 - 3 * 81 + 6 = 156, then 237 and 318,
  // and the last ends at 393, one margin from the edge.
  int x = client.right - kPropsheetMargin -
          static_cast<int>(buttons.size()) * (kPropsheetButtonWidth + kPropsheetButtonGap) +
          kPropsheetButtonGap;
  for (const Button& b : buttons) {
    MakeButton(sheet, b.text, b.id, x, y, b.style);
    if (b.id == ID_WIZNEXT) {
      // Finish shares Next's place; one of the two shows.
      HWND finish = MakeButton(sheet, "Finish", ID_WIZFINISH, x, y, BS_PUSHBUTTON);
      ShowWindow(finish, SW_HIDE);
    }
    x += kPropsheetButtonWidth + kPropsheetButtonGap;
  }
  if (s.wizard) {
    CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, kPropsheetMargin,
                   y - kWizardLineGap - 2, client.right - 2 * kPropsheetMargin, 2, sheet,
                   ChildId(0xFFFF), nullptr, nullptr);
  }
  // Apply starts grey, as no page has reported a change yet.
  if (!s.wizard) ShowButton(sheet, ID_APPLY_NOW, !(s.flags & PSH_NOAPPLYNOW), false);
  SendMessage(sheet, DM_SETDEFID, s.wizard ? ID_WIZNEXT : IDOK, 0);
}

INT_PTR SheetProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Can be null for messages that arrive before WM_INITDIALOG has made the Sheet, hence the checks
  // below.
  Sheet* s = g_sheets.Get(h);
  switch (msg) {
    case WM_INITDIALOG: {
      Sheet* made = g_sheets.Make(h);
      *made = std::move(*t_building);
      // The tab control and the buttons must exist before the first activation, which selects a
      // tab or sets the wizard's buttons.
      BuildSheet(h, *made);
      // Refusing pages are passed over towards the end; if none from the start page on can be
      // activated, the search begins again at page 0.
      if (!PropsheetActivate(h, *made, static_cast<int>(made->startPage), 1, false))
        PropsheetActivate(h, *made, 0, 1, false);
      return FALSE;  // the page has the focus
    }
    case WM_NCDESTROY:
      g_sheets.Drop(h);
      return FALSE;
    case WM_COMMAND:
      if (s && HIWORD(wParam) == BN_CLICKED) OnButton(h, *s, LOWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!s || !hdr || hdr->hwndFrom != s->tab) return FALSE;
      // The tab control asks before it switches; the page's non-zero answer to PSN_KILLACTIVE
      // keeps the old tab.
      if (hdr->code == TCN_SELCHANGING) {
        const LRESULT refuse =
            s->current >= 0 ? NotifyPage(h, s->pages[static_cast<size_t>(s->current)], PSN_KILLACTIVE) : 0;
        return Answer(h, refuse);
      }
      if (hdr->code == TCN_SELCHANGE) {
        const int chosen = static_cast<int>(SendMessage(s->tab, TCM_GETCURSEL, 0, 0));
        // The old page agreed at TCN_SELCHANGING, so it is not asked again. If the chosen page
        // refuses, the selection returns to the page still shown.
        if (!PropsheetActivate(h, *s, chosen, 0, false))
          SendMessage(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(std::max(s->current, 0)), 0);
      }
      return TRUE;
    }
    case PSM_SETCURSEL:
      return Answer(h, s && PropsheetActivate(h, *s, static_cast<int>(wParam), 0, true));
    case PSM_SETWIZBUTTONS:
      if (s && s->wizard) SetWizardButtons(h, lParam);
      return Answer(h, 0);
    case PSM_PRESSBUTTON: {
      // Indexed by the PSBTN_ values, so the order must match them: PSBTN_OK is 3 and gives IDOK.
      static const int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
      // Posted, not sent, so a page may press a button from its own handler and finish that
      // handler first.
      if (wParam < std::size(kIds))
        PostMessage(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kIds[wParam]), BN_CLICKED), 0);
      return Answer(h, 0);
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      if (s && !s->wizard)
        ShowButton(h, ID_APPLY_NOW, !(s->flags & PSH_NOAPPLYNOW), msg == PSM_CHANGED);
      return Answer(h, 0);
    case PSM_APPLY:
      return Answer(h, s && ApplyAll(h, *s));
    case PSM_SETTITLE:
      if (lParam) SetWindowText(h, reinterpret_cast<const char*>(lParam));
      return Answer(h, 0);
    case PSM_GETTABCONTROL:
      return Answer(h, s ? static_cast<LRESULT>(s->tab.value) : 0);
    case PSM_GETCURRENTPAGEHWND:
      return Answer(h, s && s->current >= 0
                           ? static_cast<LRESULT>(s->pages[static_cast<size_t>(s->current)].hwnd.value)
                           : 0);
    default:
      return FALSE;
  }
}

bool PropsheetFail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Checks the header and lays the sheet out: its pages, their area and the sheet's client size.
bool Prepare(const PROPSHEETHEADER& header, Sheet* s, SIZE* client, std::string* error) {
  if (header.nPages == 0 || !header.ppsp) return PropsheetFail(error, "the sheet has no pages");
  if (header.nStartPage >= header.nPages)
    return PropsheetFail(error, "the start page " + std::to_string(header.nStartPage) +
                                    " is beyond the " + std::to_string(header.nPages) + " pages");
  s->wizard = (header.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
  s->flags = header.dwFlags;
  s->startPage = header.nStartPage;
  s->modal = !(header.dwFlags & PSH_MODELESS);
  // The largest width and height are taken separately: pages of 200x100 and 150x180 need an area
  // of 200x180.
  SIZE largest{0, 0};
  for (UINT i = 0; i < header.nPages; ++i) {
    const PROPSHEETPAGE& p = header.ppsp[i];
    if (!p.pResource) return PropsheetFail(error, "page " + std::to_string(i) + " has no template");
    Page page;
    page.tpl = *p.pResource;
    // Changes the copy, not the caller's template. DS_CONTROL lets keyboard navigation pass
    // between the page's controls and the sheet's.
    page.tpl.style = (page.tpl.style & ~kPageFrameBits) | WS_CHILD | DS_CONTROL;
    page.tpl.x = page.tpl.y = 0;
    page.proc = p.pfnDlgProc;
    page.lParam = p.lParam;
    page.title = p.pszTitle ? p.pszTitle : p.pResource->caption;
    DialogLayout layout;
    std::string why;
    // Run only for the page's pixel size, which also turns away a bad template before any window
    // exists.
    if (!LayOutDialog(page.tpl, &layout, &why))
      return PropsheetFail(error, "page " + std::to_string(i) + ": " + why);
    largest.cx = std::max(largest.cx, layout.client.cx);
    largest.cy = std::max(largest.cy, layout.client.cy);
    s->pages.push_back(std::move(page));
  }
  if (s->wizard) {
    // A 300x200 page takes 7,7 to 307,207 and gives a client area of 314x251. BuildSheet then puts
    // the buttons at y 221 and the line at 212, between page and buttons.
    s->pageArea = RECT{kPropsheetMargin, kPropsheetMargin, kPropsheetMargin + largest.cx,
                       kPropsheetMargin + largest.cy};
    *client = SIZE{
        std::max<LONG>(s->pageArea.right + kPropsheetMargin,
                       3 * (kPropsheetButtonWidth + kPropsheetButtonGap) + 2 * kPropsheetMargin),
        s->pageArea.bottom + 2 * kWizardLineGap + kPropsheetButtonHeight + kPropsheetMargin};
  } else {
    // A page 300 wide gives a tab control from 7 to 311 and a page area from 9 to 309, an inset of
    // 2 on each side. The client width is then 338, not 318, as four buttons must fit.
    s->tabRect =
        RECT{kPropsheetMargin, kPropsheetMargin, kPropsheetMargin + largest.cx + 2 * kTabBodyInset,
             kPropsheetMargin + kTabHeaderHeight + largest.cy + 2 * kTabBodyInset};
    s->pageArea = RECT{s->tabRect.left + kTabBodyInset, s->tabRect.top + kTabHeaderHeight + kTabBodyInset,
                       s->tabRect.left + kTabBodyInset + largest.cx,
                       s->tabRect.top + kTabHeaderHeight + kTabBodyInset + largest.cy};
    *client = SIZE{
        std::max<LONG>(s->tabRect.right + kPropsheetMargin,
                       4 * (kPropsheetButtonWidth + kPropsheetButtonGap) + 2 * kPropsheetMargin),
        s->tabRect.bottom + kPropsheetMargin + kPropsheetButtonHeight + kPropsheetMargin};
  }
  if (client->cx > kScreenWidth || client->cy > kScreenHeight)
    return PropsheetFail(error, "the pages are too large for the screen");
  return true;
}

}  // namespace

INT_PTR PropertySheet(const PROPSHEETHEADER* header, std::string* error) {
  if (!header) {
    if (error) *error = "no sheet header";
    return -1;
  }
  Sheet prototype;
  SIZE client{};
  if (!Prepare(*header, &prototype, &client, error)) return -1;
  DialogTemplate tpl;
  tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  if (header->dwFlags & PSH_MODELESS) tpl.style |= WS_VISIBLE;
  // Whole dialog units that hold the client size; the size is made exact once the sheet exists.
  tpl.cx = (static_cast<int>(client.cx) * 4 + kDialogBaseUnitX - 1) / kDialogBaseUnitX;
  // Rounds up so that the units never hold less than the client: with a base unit of 16, 251
  // pixels become 126 units, or 252 pixels.
  tpl.cy = (static_cast<int>(client.cy) * 8 + kDialogBaseUnitY - 1) / kDialogBaseUnitY;
  tpl.caption = header->pszCaption ? header->pszCaption : "";
  const RECT in = NonClientInsets(tpl.style, WS_EX_DLGMODALFRAME, false);
  const int width = client.cx + in.left + in.right;
  const int height = client.cy + in.top + in.bottom;
  t_building = &prototype;
  INT_PTR result = -1;
  // The sheet procedure takes the prototype at WM_INITDIALOG; the window gets its exact size
  // first, so that the buttons are placed against its real client area.
  struct Resize {
    int width, height;
    bool child = false;
    // A modal sheet hears its callback's PSCB_INITIALIZED from inside its loop.
    PFNPROPSHEETCALLBACK modalInitialized = nullptr;
  } resize{width, height};
  // The procedure below must be a lambda without captures to convert to a plain function pointer,
  // so it reaches the size through this pointer.
  static thread_local Resize* t_resize = nullptr;
  t_resize = &resize;
  auto proc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> INT_PTR {
    if (msg == WM_INITDIALOG && t_resize) {
      SetWindowPos(h, nullptr, (kScreenWidth - t_resize->width) / 2,
                   (kScreenHeight - t_resize->height) / 2, t_resize->width, t_resize->height,
                   SWP_NOZORDER | SWP_NOACTIVATE | (t_resize->child ? SWP_NOMOVE : 0));
    }
    const INT_PTR r = SheetProc(h, msg, w, l);
    // Runs after SheetProc, when the buttons and the first page exist. The pointer is cleared
    // before the call so that the callback hears this once.
    if (msg == WM_INITDIALOG && t_resize && t_resize->modalInitialized) {
      const PFNPROPSHEETCALLBACK initialized = t_resize->modalInitialized;
      t_resize->modalInitialized = nullptr;
      initialized(h, PSCB_INITIALIZED, 0);
    }
    return r;
  };
  const bool callback = (header->dwFlags & PSH_USECALLBACK) && header->pfnCallback;
  // Comes before the WS_CHILD test because the callback may change the template's style.
  if (callback) header->pfnCallback(HWND(), PSCB_PRECREATE, reinterpret_cast<LPARAM>(&tpl));
  if (callback && !(header->dwFlags & PSH_MODELESS)) resize.modalInitialized = header->pfnCallback;
  if (tpl.style & WS_CHILD) {
    // A child sheet keeps its place in the parent; only its size is made exact.
    tpl.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
    const RECT childIn = NonClientInsets(tpl.style, 0, false);
    resize.width = client.cx + childIn.left + childIn.right;
    resize.height = client.cy + childIn.top + childIn.bottom;
    resize.child = true;
  }
  if (header->dwFlags & PSH_MODELESS) {
    HWND sheet = CreateDialogIndirectParam(nullptr, tpl, header->hwndParent, proc, 0, error);
    result = sheet ? static_cast<INT_PTR>(sheet.value) : -1;
    // WM_INITDIALOG was handled inside the create call, so the sheet is already built here.
    if (sheet && callback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
  } else {
    result = DialogBoxIndirectParam(nullptr, tpl, header->hwndParent, proc, 0, error);
  }
  // Both point at locals of this call, while a modeless sheet's procedure goes on running after
  // it.
  t_building = nullptr;
  t_resize = nullptr;
  return result;
}

}  // namespace ui
