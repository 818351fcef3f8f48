/*
 * Shows and edits what the quick-measure key does, driven by a table with one row per mode.
 * OnControlChanged is the refresh path: it hands the waveform-save settings over, lays the dialog
 * out through ApplyMode and then fills in the file name. The Browse button goes through
 * OnStdButton to the printer's set-up or to Browse, and each raises a flag just while the other
 * dialog runs. The edited values live in the control database, so text taken from the keypad is
 * stored and committed there before the controls are refreshed.
 */
#include "gui/fleetmeas_dlg.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/print_dialog.h"
#include "gui/print_pages.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/printing.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/quick_key_controls.h"
#include "settings/settings_bracket.h"

namespace fleetmeas_dlg {

using Dlg = CFleetmeasDlg;
// Raised by Browse just before a file dialog opens and lowered when it returns. A flag left raised
// would make a later, ordinary use of the file dialogs work on the key's file name.
std::atomic<bool> g_quickKeyFileMode{false};

constexpr int32_t kGroup = 35;
constexpr int32_t kWaveformGroup = 25, kWaveformSourceId = 23;
// The waveform-save settings' "keep the source".
constexpr int32_t kKeepSaveSource = -1;
// Tied to the size of the key's stored path, so the keypad's buffer and the limit it is given
// follow that size together.
constexpr int32_t kFileNameKeypadMax = kQuickKeyPathSize;

// What ApplyMode shows for one mode. numberControl counts only where numberTitle is set, and
// height is in pixels because it goes straight to SetWindowPos.
struct sModeRow {
  const char* description;
  const char* fileLabel;     // null: hidden
  const char* numberTitle;   // null: hidden
  int32_t numberControl;
  int32_t height;
  int32_t helpId;            // 0: unchanged
};
// Indexed directly by the mode number, so the rows must stay in the order of the quick-key mode
// constants. A new mode needs its row at the matching place, or every later mode shows the wrong
// texts and height.
const sModeRow kModes[kQuickKeyModeCount] = {
    {"Fleetmeas activates the measurements you select below each time the Fleetmeas+ key is "
     "pressed.",
     nullptr, nullptr, 0, 320, 0},
    {"Fleetprint prints the screen image each time the Fleetmeas+ key is pressed.", nullptr,
     nullptr, 0, 166, 56918},
    {"Fleetwaveform saves the waveform data to a file each time the Fleetmeas+ key is pressed.",
     "File Name   (Base file name with suffix added)", "Suffix", kQuickKeyWaveformSuffixId, 216,
     56921},
    {"Fleetscreen saves the screen image to a file each time the Fleetmeas+ key is pressed.",
     "File Name   (Base file name with suffix added)", "Suffix", kQuickKeyScreenSuffixId, 216,
     56922},
    {"Fleetsetup loads the setup file that you specify below each time the Fleetmeas+ key is "
     "pressed.",
     "Setup File Name", nullptr, 0, 216, 56920},
    {"Fleetrun runs the program with the arguments that you specify below each time the "
     "Fleetmeas+ key is pressed.",
     "Executable Name", "Increment", kQuickKeyIncrementId, 320, 56924},
    {"Fleetmacro executes the macro file specified below each time the Fleetmeas+ key is pressed.",
     "Macro File Name", nullptr, 0, 216, 56923},
};

// Lays out the items of all modes at once, so some share the same place: the first measurement row
// and the file label both start near y 48. ApplyMode decides which are seen. The height of 190
// holds only until ApplyMode sets the mode's own.
ui::DialogTemplate FleetmeasTemplate() {
  const DWORD text = WS_VISIBLE;
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD list = field | CBS_DROPDOWNLIST;
  // A list's selection field: its list drops below it when opened.
  constexpr int32_t kQuickKeyListHeight = 12;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 250;
  t.cy = 190;
  t.caption = "Customize Fleetmeas+";
  t.items = {
      {WC_STATIC, "Fleetmeas+  Mode", Dlg::kModeTitleId, text, 0, 6, 6, 60, 8},
      {WC_COMBOBOX, "", Dlg::kModeId, list, 0, 70, 4, 120, kQuickKeyListHeight},
      {WC_STATIC, "", Dlg::kDescriptionId, text, 0, 6, 20, 196, 24},
      {WC_STATIC, "", Dlg::kFileLabelId, text, 0, 6, 48, 196, 8},
      {WC_STATIC, "", Dlg::kFileNameId, text, 0, 6, 58, 196, 10},
      {WC_STATIC, "Suffix", Dlg::kNumberTitleId, text, 0, 6, 74, 40, 8},
      {WC_EDIT, "", Dlg::kNumberId, field | WS_BORDER, 0, 50, 72, 60, 12},
      {WC_STATIC, "Waveform", Dlg::kWaveformTitleId, text, 0, 120, 74, 36, 8},
      {WC_COMBOBOX, "", Dlg::kWaveformId, list, 0, 158, 72, 60, kQuickKeyListHeight},
      {WC_BUTTON, "", Dlg::kFrameId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 108, 242, 82},
      {WC_STATIC, "Arguments", Dlg::kArgumentsTitleId, text, 0, 8, 116, 60, 8},
      {WC_BUTTON, "", Dlg::kArgumentsId, field, 0, 8, 126, 234, 12},
      {WC_BUTTON, "Allow Multiple Running Copies", Dlg::kMultiRunId, field | BS_AUTOCHECKBOX, 0,
       8, 142, 150, 10},
      {WC_STATIC,
       "The Increment value will replace all occurrences of \"%d\" in the Arguments below.",
       Dlg::kNoteId, text, 0, 8, 156, 234, 16},
      {WC_BUTTON, "Browse...", Dlg::kBrowseId, button, 0, 4, 96, 43, 14},
      {WC_BUTTON, "View File...", Dlg::kViewFileId, button, 0, 80, 96, 50, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 206, 4, 40, 14},
      {WC_BUTTON, "Help", Dlg::kHelpButtonId, button, 0, 206, 20, 25, 14},
      {WC_BUTTON, "?", Dlg::kContextHelpId, button, 0, 232, 20, 14, 14},
  };
  // Rows are 14 units apart from y 48, so the fifth list (k = 4) sits at 104 and its title at 106,
  // two lower to line up with the list's text.
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
    char label[16];
    std::snprintf(label, sizeof label, "Measurement %d", k + 1);
    const int32_t y = 48 + 14 * k;
    t.items.push_back({WC_STATIC, label, Dlg::kMeasTitleIds[k], text, 0, 6, y + 2, 60, 8});
    t.items.push_back({WC_COMBOBOX, "", Dlg::kFirstMeasId + k, list, 0, 70, y, 120, kQuickKeyListHeight});
  }
  return t;
}

void ShowIf(CScopeCtrl& c, bool shown) { c.Show(shown ? kShowLive : kShowHidden); }

// The waveform saves take the key's file type (and, unless kept, the key's source).
void HandWaveformSaveSettings(int32_t source) {
  SelectSaveSource(GetControlInt(kGroup, kQuickKeyWaveformTypeId), source);
}

}  // namespace fleetmeas_dlg

using namespace fleetmeas_dlg;

bool FileDialogQuickKeyMode() { return g_quickKeyFileMode.load(); }
void SetFileDialogQuickKeyMode(bool on) { g_quickKeyFileMode.store(on); }
void ConfigureQuickKeyPrinter() {
  if (ui::print::EnumLocalPrinters() <= 0) {
    ViewNeighbours().MessageBox(kNoPrinterText, "", MB_OK);
    return;
  }
  // The Print dialog only chooses the printer the key prints on: it starts no job here.
  if (g_pDlgMgr == nullptr || g_pDlgMgr->GetDialog(kPrintDialogId) == nullptr) return;
  // The flag has to cover the whole modal run, since it is what makes the Print dialog take
  // options only. A return added between these calls would leave it set for ordinary printing.
  SetQuickKeyPrint(1);
  g_pDlgMgr->OpenDialog(kPrintDialogId, 0, cDlgMgr::kModal, 0, 0);
  SetQuickKeyPrint(0);
}

CFleetmeasDlg::CFleetmeasDlg() : CScopeDlg(kFleetmeasDialogId, HWND()) {
  SetTemplate(FleetmeasTemplate());
  // Ties each member control to its template id. The last number is 1 for the items the user
  // operates and 0 for titles and the frame.
  std::vector<sDlgCtrlEntry> rows = {
      {&modeTitle_, kModeTitleId, 0},       {&mode_, kModeId, 1},
      {&description_, kDescriptionId, 0},   {&fileLabel_, kFileLabelId, 0},
      {&fileName_, kFileNameId, 0},         {&numberTitle_, kNumberTitleId, 0},
      {&number_, kNumberId, 1},             {&waveformTitle_, kWaveformTitleId, 0},
      {&waveform_, kWaveformId, 1},         {&frame_, kFrameId, 0},
      {&argumentsTitle_, kArgumentsTitleId, 0}, {&arguments_, kArgumentsId, 1},
      {&multiRun_, kMultiRunId, 1},         {&note_, kNoteId, 0},
      {&browse_, kBrowseId, 1},             {&viewFile_, kViewFileId, 1},
  };
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
    rows.push_back({&measTitles_[k], kMeasTitleIds[k], 0});
    rows.push_back({&measurements_[k], kFirstMeasId + k, 1});
  }
  // The table is passed as a bare pointer without a count, so this empty row marks its end and
  // must stay last.
  rows.push_back({});
  SetControlTable(rows.data());
}

BOOL CFleetmeasDlg::OnInitDialog() {
  const BOOL r = CScopeDlg::OnInitDialog();
  RECT window{};
  ui::GetWindowRect(Hwnd(), &window);
  // The width is measured once from the real window. ApplyMode changes only the height and reuses
  // this value; while it is still 0 the window keeps its size.
  width_ = window.right - window.left;
  viewFile_.SetDialogToOpen(kViewMacroDialogId);
  // Null means a full refresh, so the first layout takes the same path as a change of the mode
  // list.
  OnControlChanged(nullptr);
  return r;
}

// Gives 0 for a mode outside the table, unlike ApplyMode, which falls back to the measurements.
int32_t CFleetmeasDlg::ModeHeight(int32_t mode) {
  return mode >= 0 && mode < kQuickKeyModeCount ? kModes[mode].height : 0;
}
const char* CFleetmeasDlg::ModeDescription(int32_t mode) {
  return mode >= 0 && mode < kQuickKeyModeCount ? kModes[mode].description : "";
}
// One byte of the 260 is kept for the terminator, which leaves 259 to offer to the user.
std::string CFleetmeasDlg::ArgumentsPrompt() {
  char text[64];
  std::snprintf(text, sizeof text, "Enter arguments (%d characters max)", kArgumentsMax - 1);
  return text;
}

// The measurement pairs are searched first: the list ids run on from kFirstMeasId, but the title
// ids jump from 25278 to 26045 and need their array. An unknown id gives the mode title, so a
// caller gets a valid control but no sign of the mistake.
CScopeCtrl& CFleetmeasDlg::Item(int32_t id) {
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
    if (id == kMeasTitleIds[k]) return measTitles_[k];
    if (id == kFirstMeasId + k) return measurements_[k];
  }
  switch (id) {
    case kModeId: return mode_;
    case kDescriptionId: return description_;
    case kFileLabelId: return fileLabel_;
    case kFileNameId: return fileName_;
    case kNumberTitleId: return numberTitle_;
    case kNumberId: return number_;
    case kWaveformTitleId: return waveformTitle_;
    case kWaveformId: return waveform_;
    case kArgumentsTitleId: return argumentsTitle_;
    case kArgumentsId: return arguments_;
    case kMultiRunId: return multiRun_;
    case kNoteId: return note_;
    case kFrameId: return frame_;
    case kBrowseId: return browse_;
    case kViewFileId: return viewFile_;
    default: return modeTitle_;
  }
}

std::string CFleetmeasDlg::DescriptionText() const { return description_.GetText(); }
std::string CFleetmeasDlg::FileNameText() const { return fileName_.GetText(); }
int32_t CFleetmeasDlg::BrowseHelpId() const { return browse_.HelpId(); }

void CFleetmeasDlg::OnControlChanged(CScopeCtrl* changed) {
  // Only the mode list changes the layout; the other items edit their settings without needing a
  // new one.
  if (changed != nullptr && changed != &mode_) return;
  // While the view is busy neither the save settings nor the layout is touched; both wait for the
  // next call.
  if (g_pScopeView != nullptr && g_pScopeView->IsBusy()) return;
  // Runs in every mode, not just the waveform one, and passes the source now stored at (25, 23)
  // explicitly, where Browse asks for the source to be kept.
  HandWaveformSaveSettings(GetControlInt(kWaveformGroup, kWaveformSourceId));
  ApplyMode(QuickKeyMode());
  UpdateFileNameText();
}

void CFleetmeasDlg::ApplyMode(int32_t mode) {
  // Must come before the table is indexed: a stored mode out of range, such as 7 or -1, is shown
  // as the measurements.
  if (mode < 0 || mode >= kQuickKeyModeCount) mode = kQuickMeasure;
  const sModeRow& row = kModes[mode];
  description_.SetText(row.description);
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
    ShowIf(measTitles_[k], mode == kQuickMeasure);
    ShowIf(measurements_[k], mode == kQuickMeasure);
  }
  ShowIf(fileLabel_, row.fileLabel != nullptr);
  if (row.fileLabel) fileLabel_.SetText(row.fileLabel);
  // Shown for every mode from the waveform save upwards, the macro included, even though Browse is
  // greyed there.
  ShowIf(fileName_, mode >= kQuickWaveform);
  ShowIf(numberTitle_, row.numberTitle != nullptr);
  ShowIf(number_, row.numberTitle != nullptr);
  if (row.numberTitle) {
    numberTitle_.SetText(row.numberTitle);
    // One edit field serves three settings: it is bound anew to the waveform suffix, the screen
    // suffix or the increment. In modes without a number it is hidden and keeps its last binding.
    number_.BindControlRecord(FindControl(kGroup, row.numberControl), true);
  }
  ShowIf(waveformTitle_, mode == kQuickWaveform);
  ShowIf(waveform_, mode == kQuickWaveform);
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&argumentsTitle_, &arguments_,
                                                          &multiRun_, &note_, &frame_})
    ShowIf(*c, mode == kQuickRun);
  ShowIf(viewFile_, mode == kQuickMacro);
  // Browse: hidden for the measurements, the printer's set-up in the print mode, greyed for the
  // macro (its file is fixed). Modes 0 and 1 move it; the others only size it.
  browse_.Show(mode == kQuickMeasure ? kShowHidden : mode == kQuickMacro ? kShowGreyed : kShowLive);
  browse_.SetText(mode == kQuickPrint ? "Configure Printer..." : "Browse...");
  // The measurement row has help id 0, so the button keeps the former mode's help there, which
  // does not show because the button is hidden.
  if (row.helpId != 0) browse_.SetHelpId(row.helpId, kHelpModeOwn);
  if (mode == kQuickMeasure) browse_.MoveTo(kBrowseAtMeasure.x, kBrowseAtMeasure.y);
  if (mode == kQuickPrint) browse_.MoveTo(kBrowseAtPrint.x, kBrowseAtPrint.y);
  if (mode != kQuickMeasure)
    browse_.Resize(mode == kQuickPrint ? kPrinterWidth : kBrowseWidth, kBrowseHeight);
  // Skipped without a window or a measured width, so the items can still be set up before the
  // dialog exists. SWP_NOMOVE makes the two zeros meaningless: going to the print mode sets the
  // height to 166 and leaves place and width alone.
  if (Hwnd() && width_ > 0)
    ui::SetWindowPos(Hwnd(), HWND(), 0, 0, width_, row.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateControls();
}

// The measurements and the printer use no file, so the name field, hidden in those modes, keeps
// its old text.
void CFleetmeasDlg::UpdateFileNameText() {
  const int32_t mode = QuickKeyMode();
  if (mode == kQuickMeasure || mode == kQuickPrint) return;
  fileName_.SetText(QuickKeyTargetName(mode));
}

void CFleetmeasDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopeDlg::OnStdButton(button, id);
  if (id != kBrowseId) return;
  // The same button serves both uses. For the measurements and the macro, Browse returns at once
  // because of its range check.
  if (QuickKeyMode() == kQuickPrint)
    ConfigureQuickKeyPrinter();
  else
    Browse(QuickKeyMode());
}

// Lets the user type the name when no file dialog is registered. Any answer but 1 from the keypad
// returns before the store, so the old name stays.
bool CFleetmeasDlg::TypeFileName(int32_t mode) {
  std::vector<char> entry(static_cast<size_t>(kFileNameKeypadMax), '\0');
  const std::string before = QuickKeyFileName(mode);
  if (AlphaPadEdit(entry.data(), "Enter file name", kFileNameKeypadMax, before.c_str(), 0,
                   DialogId(), kAlphaPadDialogId) != 1)
    return false;
  return StoreQuickKeyFileName(mode, entry.data());
}

void CFleetmeasDlg::Browse(int32_t mode) {
  // Also keeps the index into kQuickKeyFileDialogs within its four entries: mode 2 takes entry 0
  // (176) and mode 5 takes entry 3 (2396).
  if (mode < kQuickWaveform || mode > kQuickRun) return;
  // Read before the dialog opens, because the dialog may replace the key's program and the old
  // name is needed for the comparison below.
  const std::string program = QuickKeyFileName(kQuickRun);
  const int32_t dialog = kQuickKeyFileDialogs[mode - kQuickWaveform];
  if (g_pDlgMgr != nullptr && g_pDlgMgr->GetDialog(dialog) != nullptr) {
    SetFileDialogQuickKeyMode(true);
    g_pDlgMgr->OpenDialog(dialog, DialogId(), cDlgMgr::kModal, 0, 0);
    SetFileDialogQuickKeyMode(false);
  } else {
    TypeFileName(mode);
  }
  // The save dialog's type list works on the common save format, so the key's own file type is
  // handed over again afterwards, with the source kept.
  if (mode == kQuickWaveform) HandWaveformSaveSettings(kKeepSaveSource);
  std::string arguments;
  // Compares the program before and after the choice; new arguments are stored only when
  // QuickKeyProgramArguments says so and supplies them.
  if (mode == kQuickRun &&
      QuickKeyProgramArguments(program, QuickKeyFileName(kQuickRun), &arguments)) {
    sControlRequest request{};
    // The request holds only a pointer, so the string must outlive the SetControlFromUi call.
    request.value.text = arguments.c_str();
    SetControlFromUi(FindControl(kGroup, kQuickKeyArgumentsId), &request);
    CommitSettingChange(1);
  }
  UpdateFileNameText();
  UpdateControls();
}

// The arguments are shown in a title control, not an edit field, so a click on it opens the keypad
// to change them.
void CFleetmeasDlg::OnControlClicked(CScopeCtrl* control) {
  if (control != &arguments_) return;
  sControl* record = FindControl(kGroup, kQuickKeyArgumentsId);
  // Checked before GetTextBuffer is used on the record below.
  if (!IsText(record)) return;
  std::vector<char> entry(static_cast<size_t>(kArgumentsMax), '\0');
  // Null without a dialog manager, or when the dialog under this id is of another class; the edit
  // then goes on without a set entry rectangle.
  auto* pad =
      g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId)) : nullptr;
  if (pad) pad->SetEntryRect(arguments_.GetRect());
  const int32_t accepted = AlphaPadEdit(entry.data(), ArgumentsPrompt().c_str(), kArgumentsMax,
                                        GetTextBuffer(record), 0, DialogId(), kAlphaPadDialogId);
  // The file name entry uses the same keypad dialog, so the rectangle is cleared again, and before
  // the cancel check so that a cancelled edit clears it too.
  if (pad) pad->SetEntryRect(RECT{});
  if (accepted != 1) return;
  sControlRequest request{};
  request.value.text = entry.data();
  SetControlFromUi(record, &request);
  CommitSettingChange(1);
  UpdateControls();
}
