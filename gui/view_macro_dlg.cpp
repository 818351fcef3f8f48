/*
 * Shows the quick key's macro in a read-only listing and refreshes it on demand. The constructor
 * supplies the layout and ties the controls to it, OnInitDialog sets the font, and
 * OnControlChanged does the filling, both at opening and when RefreshMacroListing calls it later.
 * The macro object is shared with the quick key, so the listing reflects its current position.
 */
#include "gui/view_macro_dlg.h"

#include <string>

#include "gui/dlg_mgr.h"
#include "gui/quick_key_actions.h"
#include "gui/quick_key_macro.h"
#include "gui/scope_wnd.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace view_macro_dlg {

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr int32_t kListingColour = 0, kListingBackground = 41;
constexpr int32_t kClosedByItself = 2;
constexpr int32_t kListingFont = 0;

ui::DialogTemplate Template() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 250;
  t.cy = 207;
  t.caption = "View Macro File";
  t.items = {
      {WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 200, 2, 41, 14},
      {WC_BUTTON, "Help", 32300, kButton, 0, 200, 18, 25, 14},
      {WC_BUTTON, "?", 32301, kButton, 0, 226, 18, 15, 14},
      {WC_EDIT, "", CViewMacroDlg::kListingId, WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
       0, 9, 38, 232, 146},
      {WC_STATIC, "", CViewMacroDlg::kTitleId, WS_VISIBLE, 0, 10, 26, 172, 8},
      {WC_STATIC, "===> Identifies the current location in the macro file.", CViewMacroDlg::kLegendId,
       WS_VISIBLE, 0, 9, 192, 232, 8},
  };
  return t;
}

}  // namespace view_macro_dlg

CViewMacroDlg::CViewMacroDlg()
    : CScopeDlg(kViewMacroDialogId, HWND()),
      listing_(CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog) {
  SetTemplate(view_macro_dlg::Template());
  // The ids must be those Template() gives its items, as they join each member to its control.
  const sDlgCtrlEntry rows[] = {{&listing_, kListingId, 1}, {&title_, kTitleId, 0}, {&legend_, kLegendId, 0}, {}};
  SetControlTable(rows);
}

BOOL CViewMacroDlg::OnInitDialog() {
  // The base class goes first because the listing's window is used right below.
  CScopeDlg::OnInitDialog();
  if (const gfx::Font* font = CScopeWnd::GetScopeFont(view_macro_dlg::kListingFont))
    ui::SendMessage(listing_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  OnControlChanged(nullptr);
  return TRUE;
}

void CViewMacroDlg::OnControlChanged(CScopeCtrl*) {
  // Without a window there is nothing to list into; the macro stays as it is.
  if (!Hwnd()) return;
  const std::string name = kMacroFileName;
  title_.SetText(name + " file contents:");
  cQuickKeyMacro& macro = QuickKeyMacro();
  // A macro already loaded is not read again, so a refresh keeps its position. A failed read shows
  // the box, and the second test of Loaded() then closes the dialog.
  if (!macro.Loaded() && !macro.Read(GetMacroFilePath())) QuickKeyNeighbours().MessageBox(kMacroFailureText);
  if (!macro.Loaded()) {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kViewMacroDialogId, view_macro_dlg::kClosedByItself);
    return;
  }
  // AppendLine adds to what is there: without clearing, a second refresh of a 10-line macro would
  // show 20 lines.
  listing_.Clear();
  for (const std::string& line : macro.Listing()) listing_.AppendLine(line);
}
