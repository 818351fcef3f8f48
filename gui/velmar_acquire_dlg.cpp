/*
 * Shows the acquisition settings for memory depth, averaging, sampling rate and bandwidth, and
 * decides which of them can be edited at the moment. OnInitDialog measures two window sizes, with
 * and without the note at the bottom, and then calls OnControlChanged with null for a complete
 * update. Later changes come back to OnControlChanged, which derives the state of the entries from
 * the records and the trigger mode. Its last part picks one of the two sizes through TakeLayout,
 * which resizes nothing until both have been measured.
 */
#include "gui/velmar_acquire_dlg.h"

#include "core/options.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "trigger/model/trig_services.h"

namespace velmar_acquire_dlg {

ui::DialogTemplate AcquireTemplate() {
  using Dlg = CVelmarAcquireDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP;
  // Holds neither WS_GROUP nor WS_TABSTOP: the first button of each set adds them itself. The next
  // item with WS_GROUP closes the set, so the buttons of one set have to stay next to each other
  // in the list.
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD entry = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;
  const DWORD frame = v | BS_GROUPBOX | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 278;
  // The full layout: the note below the sampling rate shows; without it the dialog ends at the
  // sampling rate's frame.
  t.cy = 150;
  t.caption = "Acquisition Setup";
  t.items = {
      {WC_BUTTON, "Memory Depth", Dlg::kDepthGroupId, frame, 0, 4, 4, 118, 46},
      {WC_BUTTON, "Automatic", Dlg::kDepthModeId, radio | WS_GROUP | WS_TABSTOP, 0, 8, 16, 46, 10},
      {WC_BUTTON, "Manual", Dlg::kDepthManualId, radio, 0, 8, 30, 46, 10},
      {WC_STATIC, "Trigger Control", Dlg::kDepthNoteId, v | WS_GROUP, 0, 58, 14, 60, 8},
      {WC_EDIT, "", Dlg::kDepthId, entry, 0, 58, 28, 60, 14},
      {WC_BUTTON, "Averaging", Dlg::kAveragingGroupId, frame, 0, 4, 54, 118, 34},
      {WC_BUTTON, "Enabled", Dlg::kAveragingId, check, 0, 8, 70, 46, 10},
      {WC_STATIC, "# of Averages", Dlg::kAverageCountTitleId, v | WS_GROUP, 0, 58, 62, 60, 8},
      {WC_EDIT, "", Dlg::kAverageCountId, entry, 0, 58, 71, 60, 14},
      {WC_BUTTON, "Sampling Rate", Dlg::kRateGroupId, frame, 0, 4, 92, 118, 40},
      {WC_BUTTON, "Automatic", Dlg::kRateModeId, radio | WS_GROUP | WS_TABSTOP, 0, 8, 104, 46, 10},
      {WC_BUTTON, "Manual", Dlg::kRateManualId, radio, 0, 8, 117, 46, 10},
      {WC_STATIC, "Trigger Control", Dlg::kRateNoteId, v | WS_GROUP, 0, 58, 102, 60, 8},
      {WC_EDIT, "", Dlg::kRateId, entry, 0, 58, 114, 60, 14},
      {WC_COMBOBOX, "", Dlg::kInterpolationId, v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP, 0, 128, 8, 70, 12},
      {WC_BUTTON, "Sin(x)/x Interpolation", Dlg::kSinXId, check, 0, 128, 24, 100, 10},
      {WC_BUTTON, "Peak Detect", Dlg::kPeakDetectId, check, 0, 128, 38, 76, 10},
      {WC_BUTTON, "Enhanced Bandwidth", Dlg::kBandwidthGroupId, frame, 0, 126, 54, 147, 78},
      {WC_BUTTON, "Standard", Dlg::kBandwidthModeId, radio | WS_GROUP | WS_TABSTOP, 0, 130, 66, 100, 10},
      {WC_BUTTON, "Increased Bandwidth", Dlg::kBandwidthIncreasedId, radio, 0, 130, 78, 100, 10},
      {WC_BUTTON, "Noise Reduction", Dlg::kBandwidthReductionId, radio, 0, 130, 90, 100, 10},
      {WC_EDIT, "", Dlg::kBandwidthId, entry, 0, 130, 104, 90, 14},
      {WC_STATIC, "Consult help system for proper usage of Enhanced Bandwidth.", Dlg::kBandwidthNoteId,
       v | WS_GROUP, 0, 4, 138, 269, 8},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 232, 8, 41, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, 232, 24, 25, 14},
      {WC_BUTTON, "", kContextHelpButtonId, drawn, 0, 258, 24, 15, 14},
  };
  return t;
}

// The item's rectangle in screen coordinates.
RECT ItemRect(HWND dialog, int32_t item) {
  // An item that does not exist gives an all-zero rectangle.
  RECT r{};
  if (const HWND w = ui::GetDlgItem(dialog, item)) ui::GetWindowRect(w, &r);
  return r;
}

// The state of an entry whose value the trigger fixes or its automatic mode chooses.
int32_t EntryState(bool fixed, const CScopeRadio& mode) {
  // A value other than 0 in the mode's record means automatic. With no fixing trigger, 1 gives
  // kReadOnly and 0 gives kEnabled; a radio without a record counts as manual. A fixing trigger
  // gives kReadOnly whatever the mode.
  const sControl* record = mode.GetControlRecord();
  const bool automatic = record && GetOneOfNValue(record) != 0;
  return fixed || automatic ? CVelmarAcquireDlg::kReadOnly : CVelmarAcquireDlg::kEnabled;
}

}  // namespace velmar_acquire_dlg

CVelmarAcquireDlg::CVelmarAcquireDlg() : CScopeDlg(kDialogId, HWND()) {
  SetTemplate(velmar_acquire_dlg::AcquireTemplate());
  // Just the first radio button of each set has an entry here; the other buttons of the set exist
  // in the template alone.
  const sDlgCtrlEntry rows[] = {
      {&depthGroup_, kDepthGroupId, 0},       {&depthMode_, kDepthModeId, 1},
      {&depth_, kDepthId, 1},                 {&depthNote_, kDepthNoteId, 0},
      {&averagingGroup_, kAveragingGroupId, 0}, {&averageCountTitle_, kAverageCountTitleId, 0},
      {&averaging_, kAveragingId, 1},         {&averageCount_, kAverageCountId, 1},
      {&rateGroup_, kRateGroupId, 0},         {&rateMode_, kRateModeId, 1},
      {&rate_, kRateId, 1},                   {&rateNote_, kRateNoteId, 0},
      {&interpolation_, kInterpolationId, 1}, {&sinX_, kSinXId, 1},
      {&peakDetect_, kPeakDetectId, 1},       {&bandwidthGroup_, kBandwidthGroupId, 0},
      {&bandwidthMode_, kBandwidthModeId, 1}, {&bandwidth_, kBandwidthId, 1},
      {&bandwidthNote_, kBandwidthNoteId, 0}, {}};
  SetControlTable(rows);
}

BOOL CVelmarAcquireDlg::OnInitDialog() {
  // The framework's first update comes before the layouts are measured: it leaves the size alone.
  layoutsMeasured_ = false;
  CScopeDlg::OnInitDialog();
  // Taken while the dialog still has its template size, which is the full layout with the note.
  ui::GetWindowRect(Hwnd(), &initialRect_);
  const RECT rateGroup = velmar_acquire_dlg::ItemRect(Hwnd(), kRateGroupId);
  const RECT note = velmar_acquire_dlg::ItemRect(Hwnd(), kBandwidthNoteId);
  fullRect_ = initialRect_;
  noNoteRect_ = initialRect_;
  // Takes off the distance between the two bottom edges. In dialog units the note ends at 146 and
  // the sampling rate frame at 132, so the short layout is 14 lower in height and keeps the same
  // margin under its last item.
  noNoteRect_.bottom -= note.bottom - rateGroup.bottom;
  fullLayout_ = true;
  // Has to be set before OnControlChanged below, or TakeLayout would return early and the dialog
  // would open at full height even when the note is hidden.
  layoutsMeasured_ = true;
  peakDetect_.SetHelpId(kPeakDetectHelp, kHelpModeOwn);
  OnControlChanged(nullptr);
  return TRUE;
}

CScopeCtrl* CVelmarAcquireDlg::GetControlForRecord(sControl* record) {
  // The null test comes first because FindControl may find nothing, and a null record would then
  // match it.
  return record && record == FindControl(kGroupAcquisition, kAcqFilterBandwidth) ? &bandwidth_ : nullptr;
}

void CVelmarAcquireDlg::TakeLayout(bool full) {
  // Stored even when the resize below is skipped, so the flag tells which layout was asked for
  // last.
  fullLayout_ = full;
  if (!layoutsMeasured_ || !Hwnd() || !ui::IsWindow(Hwnd())) return;
  RECT now{};
  ui::GetWindowRect(Hwnd(), &now);
  // Just the width and height of the stored rectangle are used; its position dates from the
  // opening of the dialog, which may have been moved since.
  const RECT& size = full ? fullRect_ : noNoteRect_;
  // The dialog keeps its place; only its height follows the layout.
  ui::SetWindowPos(Hwnd(), HWND(), now.left, now.top, size.right - size.left, size.bottom - size.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void CVelmarAcquireDlg::OnControlChanged(CScopeCtrl* changed) {
  using velmar_acquire_dlg::EntryState;
  // Null stands for a complete update. The interpolation choice is hidden first and shown again in
  // service mode alone; changes of single controls leave it as it is.
  if (!changed) {
    interpolation_.Show(kHidden);
    if (g_CmdSwitches.serviceMode != 0) interpolation_.Show(kEnabled);
  }
  // While this trigger mode is active it fixes both memory depth and sampling rate: their notes
  // appear, their entries turn read-only and their mode buttons point to other help topics.
  const bool fixed = IsAdvancedTrigMode(kRateFixingSubMode);
  depthMode_.SetHelpId(fixed ? kDepthFixedHelp : kDepthModeId, kHelpModeOwn);
  rateMode_.SetHelpId(fixed ? kRateFixedHelp : kRateModeId, kHelpModeOwn);
  depthNote_.Show(fixed ? kEnabled : kHidden);
  rateNote_.Show(fixed ? kEnabled : kHidden);
  depth_.Show(EntryState(fixed, depthMode_));
  rateMode_.UpdateFromRecord();
  rate_.Show(EntryState(fixed, rateMode_));

  // The count and its title follow the check box itself, not a record as the depth and rate
  // entries do.
  const int32_t averagingState = averaging_.IsChecked() ? kEnabled : kGreyed;
  averageCountTitle_.Show(averagingState);
  averageCount_.Show(averagingState);
  // Every channel can be interpolated on this family.
  sinX_.Show(kEnabled);

  // A change of another control cannot affect the bandwidth part, so it ends here; null and the
  // two bandwidth controls go on.
  if (changed && changed != &bandwidth_ && changed != &bandwidthMode_) return;
  const int32_t mode = GetControlInt(kGroupAcquisition, kAcqEnhancedBandwidth);
  // The mode is read from its record, and the entry is greyed for increased bandwidth alone.
  bandwidth_.Show(mode == kIncreasedBandwidthMode ? kGreyed : kEnabled);
  const float value = static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqFilterBandwidth));
  // The limit itself already counts, so a bandwidth equal to kBandwidthNoteFrom shows the note and
  // the taller layout.
  const bool note = value >= kBandwidthNoteFrom;
  bandwidthNote_.Show(note ? kEnabled : kHidden);
  TakeLayout(note);
}
