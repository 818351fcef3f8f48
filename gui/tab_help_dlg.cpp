#include "gui/tab_help_dlg.h"

#include <iterator>

#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/help_launcher.h"
#include "gui/view_service.h"
#include "platform/ui/controls.h"

namespace tab_help_dlg {

constexpr int32_t kTabTopics[] = {103, 104, 110, 105, 106, 107, 108, 109, 869};
constexpr int32_t kFirstTab = 1;
constexpr DWORD kTabHelpContextBase = 0x20000;
constexpr int32_t kHelpId = 32300, kContextHelpId = 32301;

ui::DialogTemplate TabHelpTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 8;
  t.cy = 9;
  t.items = {{WC_BUTTON, "", CTabHelpDlg::kButtonId, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 8, 9}};
  return t;
}

ui::DialogTemplate HelpLanguageTemplate() {
  using Dlg = CHelpLanguageDlg;
  constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 34;
  t.y = 22;
  t.cx = 138;
  t.cy = 37;
  t.caption = "Select Help Language";
  t.items = {
      {WC_COMBOBOX, "", Dlg::kLanguageId, kButton | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 4, 12, 84, 250},
      {WC_STATIC, "Language", Dlg::kTitleId, WS_VISIBLE, 0, 4, 3, 60, 8},
      {WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 94, 4, 40, 14},
      {WC_BUTTON, "Help", kHelpId, kButton, 0, 94, 20, 24, 14},
      {WC_BUTTON, "?", kContextHelpId, kButton, 0, 120, 20, 14, 14},
  };
  return t;
}

}  // namespace tab_help_dlg

int32_t TabHelpTopic(int32_t activeTab) {
  using namespace tab_help_dlg;
  const int32_t index = activeTab - kFirstTab;
  return index >= 0 && index < static_cast<int32_t>(std::size(kTabTopics)) ? kTabTopics[index] : 0;
}

CTabHelpDlg::CTabHelpDlg() : CScopeDlg(kTabHelpDialogId, HWND()) {
  SetTemplate(tab_help_dlg::TabHelpTemplate(), false);
  const sDlgCtrlEntry rows[] = {{&button_, kButtonId, 0}, {}};
  SetControlTable(rows);
  static const sDlgTabEntry tips[] = {{kButtonId, "Tab Help"}, {}};
  SetToolTipTable(tips);
  SetDefaultPosition(kDefaultX, kDefaultY);
  SetFollowTransparency(false);
}

BOOL CTabHelpDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  button_.SetImage(kButtonImage, 0);
  return TRUE;
}

void CTabHelpDlg::OnStdButton(CScopeButton*, int32_t) {
  const auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                              : nullptr;
  const int32_t topic = TabHelpTopic(bar ? bar->GetActiveTab() : 0);
  HelpViewers().WinHelp(Hwnd(), kTabHelpFile, kHelpContextPopup,
                        tab_help_dlg::kTabHelpContextBase + static_cast<DWORD>(topic));
}

CHelpLanguageDlg::CHelpLanguageDlg() : CScopeDlg(kHelpLanguageDialogId, HWND()) {
  SetTemplate(tab_help_dlg::HelpLanguageTemplate());
  const sDlgCtrlEntry rows[] = {{&title_, kTitleId, 0}, {&language_, kLanguageId, 1}, {}};
  SetControlTable(rows);
}
