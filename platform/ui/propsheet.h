// Property sheets and wizards: a dialog holding pages (each a child dialog from its own
// template) with a tab per page, or, as a wizard, one page at a time with Back, Next, Finish and
// Cancel. Pages hear what happens through WM_NOTIFY (PSN_*) and answer through DWLP_MSGRESULT:
// leaving a page (PSN_KILLACTIVE, non-zero keeps it), entering one (PSN_SETACTIVE, -1 skips it),
// Next and Back (PSN_WIZNEXT, PSN_WIZBACK: 0 moves on, -1 stays), Finish (PSN_WIZFINISH, non-zero
// stays), OK and Apply (PSN_APPLY to every page made, PSNRET_INVALID keeps the sheet open on
// that page), Cancel (PSN_QUERYCANCEL, non-zero refuses; then PSN_RESET).
#pragma once
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_MODELESS = 0x0400;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_USECALLBACK = 0x0100;
constexpr DWORD PSH_WIZARD = 0x0020;
constexpr DWORD PSH_WIZARD97 = 0x01000000;

// Button ids of a sheet.
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;
// The tab control's id.
constexpr int kSheetTabId = 0x3020;

constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_SETTITLE = WM_USER + 111;
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;

constexpr LPARAM PSWIZB_BACK = 0x1;
constexpr LPARAM PSWIZB_NEXT = 0x2;
constexpr LPARAM PSWIZB_FINISH = 0x4;
constexpr LPARAM PSWIZB_DISABLEDFINISH = 0x8;

constexpr WPARAM PSBTN_BACK = 0;
constexpr WPARAM PSBTN_NEXT = 1;
constexpr WPARAM PSBTN_FINISH = 2;
constexpr WPARAM PSBTN_OK = 3;
constexpr WPARAM PSBTN_APPLYNOW = 4;
constexpr WPARAM PSBTN_CANCEL = 5;
constexpr WPARAM PSBTN_HELP = 6;

struct PROPSHEETPAGE {
  const ui::DialogTemplate* pResource = nullptr;  // the page's template (WS_CHILD is implied)
  DLGPROC pfnDlgProc = nullptr;
  LPARAM lParam = 0;        // WM_INITDIALOG's lParam
  const char* pszTitle = nullptr;  // the tab's text; null: the template's caption
};

// The sheet's callback (PSH_USECALLBACK): PSCB_PRECREATE with the sheet's template (a
// ui::DialogTemplate*, which the callback may change: a WS_CHILD style makes the sheet a child
// of hwndParent) before the window is made, PSCB_INITIALIZED with the new sheet after it.
constexpr UINT PSCB_INITIALIZED = 1;
constexpr UINT PSCB_PRECREATE = 2;
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT msg, LPARAM lParam);

struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
  HWND hwndParent;
  const char* pszCaption = nullptr;
  UINT nPages = 0;
  UINT nStartPage = 0;
  const PROPSHEETPAGE* ppsp = nullptr;
  PFNPROPSHEETCALLBACK pfnCallback = nullptr;
};

// WM_NOTIFY's record for the pages.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam = 0;
};

namespace ui {

// Runs the sheet modally: 1 when it ended with OK or Finish, 0 with Cancel, -1 when it cannot be
// made (no pages, a start page beyond them, a page template refused: the reason in *error).
// With PSH_MODELESS the sheet stays open and the answer is its window handle's value.
INT_PTR PropertySheet(const PROPSHEETHEADER* header, std::string* error = nullptr);

}  // namespace ui
