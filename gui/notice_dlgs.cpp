/*
 * Lays out three dialogs in code and composes the sentences of the two upgrade notices. The
 * credits are fixed text placed in the template. The notices start with an empty text item, which
 * OnControlChanged fills when called with null while the window exists. The sentences draw on two
 * strings kept here and written by the setters, so a setter must run before the refresh that is to
 * show its value.
 */
#include "gui/notice_dlgs.h"

#include "core/instrument_info.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace notice_dlgs {

constexpr int32_t kHelpId = 32300, kContextHelpId = 32301;
constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
// BS_MULTILINE is needed because both notification captions contain a line break.
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE;
constexpr DWORD kCaptionStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Both strings are shared by the whole program rather than held by a dialog, so they can be set
// before a notice is created and outlive it.
std::string g_NewSoftwareVersion;
std::string g_LastHardwareCheck;

// The four credit columns: a heading, an empty line, one name per line.
constexpr const char* kColumns[CCreditsDlg::kColumns] = {
    "HARDWARE\n\nR. Almquist\nT. Brenner\nK. Osei\nM. Varga",
    "SOFTWARE\n\nL. Fontaine\nS. Halloran\nJ. Ikeda\nP. Mwangi\nE. Novak",
    "MANUFACTURING\n\nD. Castillo\nH. Lindqvist\nA. Roy",
    "SPECIAL THANKS\n\nThe test engineers\nwho told us what\nthey wanted",
};

ui::DialogTemplate CreditsTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  t.cx = 360;
  t.cy = 145;
  t.caption = "Lumetra Credits";
  // The assignment replaces the whole item list, so the title must be set before the columns are
  // appended.
  t.items = {{WC_STATIC, "Velmar Lumetra Design Team", CCreditsDlg::kTitleId, kVisible, 0, 129, 6,
              100, 9}};
  // Columns are 78 wide at steps of 90: x is 5, 95, 185 and 275, and the last ends at 353 within
  // the width of 360. The ids count up with k and must agree with the rows in the constructor of
  // CCreditsDlg.
  for (int16_t k = 0; k < CCreditsDlg::kColumns; ++k)
    t.items.push_back({WC_STATIC, kColumns[k], CCreditsDlg::kFirstColumnId + k, kVisible, 0,
                       static_cast<int16_t>(5 + 90 * k), 20, 78, 120});
  return t;
}

// What both notices share: Close, Help and the context help at the right, the text at the top.
void AddNoticeFrame(ui::DialogTemplate& t, int32_t textId) {
  // Only style, width and the common items are set here; caption and height differ between the
  // notices and are left to the caller.
  t.style = kCaptionStyle;
  t.cx = 184;
  t.items.push_back({WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 138, 8, 40, 14});
  t.items.push_back({WC_BUTTON, "Help", kHelpId, kButton, 0, 138, 24, 24, 14});
  t.items.push_back({WC_BUTTON, "?", kContextHelpId, kButton, 0, 164, 24, 14, 14});
  // The text is left empty because it depends on values known only at run time. The id is a
  // parameter since each notice has its own.
  t.items.push_back({WC_STATIC, "", textId, kVisible, 0, 7, 7, 121, 25});
}

ui::DialogTemplate HardwareTemplate() {
  ui::DialogTemplate t;
  t.caption = "New Hardware Available";
  AddNoticeFrame(t, CNewHardwareDlg::kTextId);
  // The lowest item, the data sheets button, ends at 55 + 24 = 79, so 6 units remain below it. A
  // taller button needs a larger height here.
  t.cy = 85;
  t.items.push_back({WC_BUTTON, "Notify me when new hardware\nis available during power up.",
                     CNewHardwareDlg::kNotifyId, kCheck, 0, 7, 34, 121, 18});
  t.items.push_back({WC_BUTTON, "View the Data\nSheets", CNewHardwareDlg::kDataSheetsId, kButton,
                     0, 7, 55, 50, 24});
  return t;
}

ui::DialogTemplate SoftwareTemplate() {
  ui::DialogTemplate t;
  t.caption = "New Software Available";
  AddNoticeFrame(t, CNewSoftwareDlg::kTextId);
  // The two lower buttons are 29 high and end at 84, hence a dialog 4 units taller than the
  // hardware notice.
  t.cy = 89;
  t.items.push_back({WC_BUTTON, "Notify me when new software\nis available during power up.",
                     CNewSoftwareDlg::kNotifyId, kCheck, 0, 7, 34, 121, 18});
  t.items.push_back({WC_BUTTON, "View the\nRelease Notes", CNewSoftwareDlg::kReleaseNotesId,
                     kButton, 0, 7, 55, 50, 29});
  // The first button ends at 7 + 50 = 57, so starting at 66 leaves a gap of 9 between the pair.
  t.items.push_back({WC_BUTTON, "Upgrade Software\nto New Version", CNewSoftwareDlg::kUpgradeId,
                     kButton, 0, 66, 55, 50, 29});
  return t;
}

}  // namespace notice_dlgs

// Only stores the version; a notice already open keeps its old sentence until its next
// OnControlChanged with null.
void SetNewSoftwareVersion(const std::string& version) {
  notice_dlgs::g_NewSoftwareVersion = version;
}
void SetLastHardwareCheck(const std::string& date) { notice_dlgs::g_LastHardwareCheck = date; }

// The date is inserted exactly as it was stored, so its format is the setter's caller's choice.
std::string NewHardwareText() {
  return "Since the last check on " + notice_dlgs::g_LastHardwareCheck +
         ", there is new hardware available for your Lumetra.";
}

// The offered version is the stored one, while the running version is asked for on each call.
std::string NewSoftwareText() {
  return "Version " + notice_dlgs::g_NewSoftwareVersion +
         " software is available for your Lumetra. Currently you are running version " +
         GetSoftwareRevision() + ".";
}

// ---- credits

CCreditsDlg::CCreditsDlg() : CScopeDlg(kCreditsDialogId, HWND()) {
  SetTemplate(notice_dlgs::CreditsTemplate());
  // Each column is written out as a row of its own, so changing kColumns means changing this table
  // as well as the template's texts. The empty row ends the table.
  const sDlgCtrlEntry rows[] = {{&title_, kTitleId, 0},
                                {&columns_[0], kFirstColumnId, 0},
                                {&columns_[1], kFirstColumnId + 1, 0},
                                {&columns_[2], kFirstColumnId + 2, 0},
                                {&columns_[3], kFirstColumnId + 3, 0},
                                {}};
  SetControlTable(rows);
}

// ---- new hardware

CNewHardwareDlg::CNewHardwareDlg() : CScopeDlg(kNewHardwareDialogId, HWND()) {
  SetTemplate(notice_dlgs::HardwareTemplate());
  const sDlgCtrlEntry rows[] = {
      {&notify_, kNotifyId, 1}, {&dataSheets_, kDataSheetsId, 1}, {&text_, kTextId, 0}, {}};
  SetControlTable(rows);
}

void CNewHardwareDlg::OnControlChanged(CScopeCtrl* changed) {
  // Null stands for a refresh of the whole dialog; a change of one control does not affect the
  // sentence and is ignored. Without a window there is no text item to write to. The temporary
  // string lives until the call returns, so passing its c_str is valid.
  if (!changed && Hwnd()) ui::SetDlgItemText(Hwnd(), kTextId, NewHardwareText().c_str());
}

// ---- new software

CNewSoftwareDlg::CNewSoftwareDlg() : CScopeDlg(kNewSoftwareDialogId, HWND()) {
  SetTemplate(notice_dlgs::SoftwareTemplate());
  const sDlgCtrlEntry rows[] = {{&notify_, kNotifyId, 1},
                                {&releaseNotes_, kReleaseNotesId, 1},
                                {&upgrade_, kUpgradeId, 1},
                                {&text_, kTextId, 0},
                                {}};
  SetControlTable(rows);
}

void CNewSoftwareDlg::OnControlChanged(CScopeCtrl* changed) {
  // Follows the same rule as the hardware notice, and also picks up the running version anew at
  // each refresh.
  if (!changed && Hwnd()) ui::SetDlgItemText(Hwnd(), kTextId, NewSoftwareText().c_str());
}
