/*
 * Lays out and runs two small trigger dialogs whose constructors each pair a template with a
 * control table using the same item ids. Both call their own OnControlChanged with null while
 * opening, so the opening takes the same path as a later full refresh. In the first dialog that
 * call presses a refresh item and a single edit does nothing; in the second, every call compares
 * the trigger sources with the folded flag and resizes the dialog only when the two disagree.
 */
#include "gui/velmar_trig_debug_dlgs.h"

#include <vector>

#include "platform/ui/controls.h"
#include "settings/control_kinds.h"
#include "trigger/model/trig_debug_items.h"
#include "trigger/model/trig_group.h"

namespace velmar_trig_debug_dlgs {

constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kDrawn = kVisible | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kEntry = kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

ui::DialogTemplate TrigDebugTemplate() {
  using Dlg = CVelmarTrigDebugDlg;
  ui::DialogTemplate t;
  t.style = kDialogStyle;
  t.cx = 190;
  t.cy = 132;
  t.caption = "Trigger";
  t.items = {
      {WC_STATIC, "Logic Trig Addr", Dlg::kAddressTitleId, kVisible, 0, 6, 6, 60, 8},
      {WC_EDIT, "", Dlg::kAddressId, kEntry, 0, 6, 15, 60, 14},
      {WC_STATIC, "LT Read Data", Dlg::kReadTitleId, kVisible, 0, 6, 32, 60, 8},
      {WC_EDIT, "", Dlg::kReadDataId, kEntry, 0, 6, 41, 60, 14},
      {WC_STATIC, "LT Write Data", Dlg::kWriteTitleId, kVisible, 0, 6, 58, 60, 8},
      {WC_EDIT, "", Dlg::kWriteDataId, kEntry, 0, 6, 67, 60, 14},
      {WC_BUTTON, "Read", Dlg::kReadId, kDrawn, 0, 72, 41, 34, 14},
      {WC_BUTTON, "Write", Dlg::kWriteId, kDrawn, 0, 72, 67, 34, 14},
      {WC_BUTTON, "Vexor", Dlg::kVexorFrameId, kVisible | BS_GROUPBOX | WS_GROUP, 0, 4, 86, 182,
       42},
      {WC_BUTTON, "Close", IDOK, kDrawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 144, 6, 40, 14},
      {WC_BUTTON, "Help", kHelpButtonId, kDrawn, 0, 144, 22, 40, 14},
  };
  static const char* const kBankTitles[Dlg::kBanks] = {"CH1,2", "CH3,4", "Pat(2)", "Cfg(3)"};
  // Places the banks in two columns and two rows: entries 0 to 3 have their titles at x 10, 96,
  // 10, 96 in rows at y 98, 98, 113, 113. The last row's entries end at 113 + 14 = 127, just
  // inside the frame, which ends at 86 + 42 = 128.
  for (int32_t n = 0; n < Dlg::kBanks; ++n) {
    const int16_t x = static_cast<int16_t>(n % 2 == 0 ? 10 : 96);
    const int16_t y = static_cast<int16_t>(n < 2 ? 98 : 113);
    t.items.push_back({WC_STATIC, kBankTitles[n], Dlg::kFirstBankTitleId + n, kVisible, 0, x,
                       static_cast<int16_t>(y + 3), 24, 8});
    t.items.push_back(
        {WC_EDIT, "", Dlg::kFirstBankId + n, kEntry, 0, static_cast<int16_t>(x + 26), y, 50, 14});
  }
  return t;
}

ui::DialogTemplate TrigCondTemplate() {
  using Dlg = CVelmarTrigCondDlg;
  const DWORD radio = kVisible | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.style = kDialogStyle;
  t.cx = 150;
  t.cy = 96;
  t.caption = "Trigger Conditioning";
  // The sensitivity part starts at y 40, below the Help button's lower edge at 34, so shortening
  // the dialog from the bottom leaves the buttons and the holdoff title in view.
  t.items = {
      {WC_BUTTON, "Close", IDOK, kDrawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 104, 4, 40, 14},
      {WC_BUTTON, "Help", kHelpButtonId, kDrawn, 0, 104, 20, 40, 14},
      {WC_STATIC, "Holdoff Time", Dlg::kHoldoffTitleId, kVisible, 0, 8, 6, 80, 8},
      {WC_BUTTON, "Sensitivity", Dlg::kSensitivityTitleId, kVisible | BS_GROUPBOX | WS_GROUP, 0, 4,
       40, 94, 52},
      {WC_EDIT, "", Dlg::kSensitivityId, kEntry | WS_GROUP, 0, 10, 52, 80, 14},
      {WC_BUTTON, "Low", Dlg::kRangeId, radio | WS_GROUP | WS_TABSTOP, 0, 10, 72, 36, 10},
      {WC_BUTTON, "High", Dlg::kRangeHighId, radio, 0, 50, 72, 36, 10},
  };
  return t;
}

}  // namespace velmar_trig_debug_dlgs

CVelmarTrigDebugDlg::CVelmarTrigDebugDlg()
    : CScopeDlg(kDialogId, HWND()),
      address_(kEntryStyle),
      readData_(kEntryStyle),
      writeData_(kEntryStyle),
      read_(CScopeButton::kCaptionFixed),
      write_(CScopeButton::kCaptionFixed) {
  SetTemplate(velmar_trig_debug_dlgs::TrigDebugTemplate());
  std::vector<sDlgCtrlEntry> rows = {{&addressTitle_, kAddressTitleId, 0},
                                     {&readTitle_, kReadTitleId, 0},
                                     {&writeTitle_, kWriteTitleId, 0},
                                     {&address_, kAddressId, 1},
                                     {&readData_, kReadDataId, 1},
                                     {&writeData_, kWriteDataId, 1},
                                     {&read_, kReadId, 1},
                                     {&write_, kWriteId, 1}};
  for (int32_t n = 0; n < kBanks; ++n) {
    rows.push_back({&bankTitles_[n], kFirstBankTitleId + n, 0});
    rows.push_back({&banks_[n], kFirstBankId + n, 1});
  }
  // The table is passed as a bare pointer, so this empty row marks its end and must stay behind
  // the bank rows.
  rows.push_back({});
  SetControlTable(rows.data());
}

BOOL CVelmarTrigDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // The address is not in this list and keeps the entry mode it already has.
  for (CScopeContinuous* field :
       {&readData_, &writeData_, &banks_[0], &banks_[1], &banks_[2], &banks_[3]})
    field->SetEntryMode(CScopeContinuous::kEntryHex);
  OnControlChanged(nullptr);
  readData_.Show(kReadDataState);
  return TRUE;
}

void CVelmarTrigDebugDlg::OnControlChanged(CScopeCtrl* changed) {
  // Typing an address or write data therefore does not set off a reload; only a full refresh does.
  if (changed) return;
  // If the refresh item does not exist, nothing is pressed. A press carries no value, hence the
  // null first argument.
  if (sControl* refresh = TrigDebugItem(trig_debug::kRefresh)) SetControlValue(nullptr, refresh);
}

CVelmarTrigCondDlg::CVelmarTrigCondDlg() : CScopeDlg(kDialogId, HWND()), sensitivity_(kEntryStyle) {
  SetTemplate(velmar_trig_debug_dlgs::TrigCondTemplate());
  const sDlgCtrlEntry rows[] = {{&sensitivityTitle_, kSensitivityTitleId, 0},
                                {&sensitivity_, kSensitivityId, 1},
                                {&range_, kRangeId, 1},
                                {&holdoffTitle_, kHoldoffTitleId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CVelmarTrigCondDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // Must be set before OnControlChanged runs: with a height of 0 the first fold would set the flag
  // without resizing the dialog.
  foldHeight_ = kFoldHeight;
  range_.SetHelpId(kRangeHelpItem, kHelpModeOwn);
  OnControlChanged(nullptr);
  return TRUE;
}

void CVelmarTrigCondDlg::OnControlChanged(CScopeCtrl* /*changed*/) {
  // Works on a local copy, so the sources in use stay as they are. Sources 0 and 36 together leave
  // 0, which keeps the part unfolded; 36 alone leaves nothing and folds it.
  sSignalSet analog = ActiveTrigSources();
  analog.Remove(kAuxSource);
  analog.Remove(kLineSource);
  const bool inUse = !analog.IsEmpty();
  // GrowDialog takes a relative height, so the flag must let only a change of state through. The
  // first call without a channel shrinks the dialog by 55, the next one matches neither branch,
  // and the first with a channel again adds the 55 back.
  if (!inUse && !folded_) {
    sensitivity_.Show(kHidden);
    range_.Show(kHidden);
    GrowDialog(0, -foldHeight_);
    folded_ = 1;
  } else if (inUse && folded_) {
    sensitivity_.Show(kShown);
    range_.Show(kShown);
    GrowDialog(0, foldHeight_);
    folded_ = 0;
  }
}
