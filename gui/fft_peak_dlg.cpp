/*
 * Lets the user edit the peak level and peak numbers while a marker shows the level on the signal.
 * The work is done when OnControlChanged is called without a control: it scans the measurement
 * slots to decide whether the second peak is shown, then copies the measurement source and level
 * to the marker. OnCloseBox ends the marker display.
 */
#include "gui/fft_peak_dlg.h"

#include "gui/dlg_mgr.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/marker_positions.h"

namespace {

// The measurement source and the peak level (group 35).
constexpr int32_t kMeasSourceId = 46, kPeakLevelId = 51;
constexpr int32_t kMarkerOn = 1, kMarkerOff = 0;

ui::DialogTemplate FftPeakTemplate() {
  using Dlg = CFFTPeakDlg;
  const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 130;
  t.cy = 105;
  t.caption = "FFT Peak Definition";
  t.items = {
      {WC_BUTTON, "Peak Definition", Dlg::kGroupBoxId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 4, 76, 96},
      {WC_STATIC, "Peak Level", Dlg::kLevelTitleId, WS_VISIBLE, 0, 8, 15, 37, 8},
      {WC_STATIC, "Peak 1", Dlg::kPeak1TitleId, WS_VISIBLE, 0, 8, 43, 24, 8},
      {WC_STATIC, "Peak 2", Dlg::kPeak2TitleId, WS_VISIBLE, 0, 8, 71, 24, 8},
      {WC_EDIT, "", Dlg::kLevelId, edit, 0, 8, 24, 64, 14},
      {WC_EDIT, "", Dlg::kPeak1Id, edit, 0, 8, 52, 40, 14},
      {WC_EDIT, "", Dlg::kPeak2Id, edit, 0, 8, 80, 40, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 85, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, button, 0, 85, 24, 25, 14},
      {WC_BUTTON, "?", 32301, button, 0, 111, 24, 15, 14},
  };
  return t;
}

}  // namespace

CFFTPeakDlg::CFFTPeakDlg()
    : CScopeDlg(kFftPeakDialogId, HWND()), level_(4), peak1_(4), peak2_(4) {
  SetTemplate(FftPeakTemplate());
  const sDlgCtrlEntry rows[] = {{&box_, kGroupBoxId, 0},       {&levelTitle_, kLevelTitleId, 0},
                                {&peak1Title_, kPeak1TitleId, 0}, {&peak2Title_, kPeak2TitleId, 0},
                                {&level_, kLevelId, 1},        {&peak1_, kPeak1Id, 1},
                                {&peak2_, kPeak2Id, 1},        {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

// Stops at the first slot in use whose definition carries the frequency difference flag. The kind
// is checked for validity before GetMeasDef is asked about it, and a null slot is passed over.
bool CFFTPeakDlg::FftDeltaPlaced() const {
  const int32_t count = MeasurementSlotCount();
  for (int32_t i = 0; i < count; ++i) {
    const sMeasurementSlot* slot = GetMeasurementSlot(i);
    if (slot && slot->inUse && IsValidMeasType(slot->w.kind) &&
        (GetMeasDef(slot->w.kind).flags & kMeasFlagFrequencyDifference))
      return true;
  }
  return false;
}

void CFFTPeakDlg::OnControlChanged(CScopeCtrl* changed) {
  // A call that names a control does nothing here; only the null call sets the fields and the
  // marker.
  if (changed) return;
  const int32_t state = FftDeltaPlaced() ? kShowLive : kShowHidden;
  peak2Title_.Show(state);
  peak2_.Show(state);
  // The marker shows the level on the measured signal.
  SetControlValueById(kGroupMarkers, kMarkerGeneralSourceId,
                      GetControlInt(kGroupMeasureSetup, kMeasSourceId));
  SetControlNumber(kGroupMarkers, kMarkerGeneralLevel,
                       GetControlDouble(kGroupMeasureSetup, kPeakLevelId));
  // Switched on last, so the marker appears with its source and level already set.
  SetControlValueById(kGroupMarkers, kMarkerGeneralStateId, kMarkerOn);
}

void CFFTPeakDlg::OnCloseBox() {
  // The marker ends up off whatever its state was before the dialog opened.
  SetControlValueById(kGroupMarkers, kMarkerGeneralStateId, kMarkerOff);
  CScopeDlg::OnCloseBox();
}
