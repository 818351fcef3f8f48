/*
 * Builds the dialog that switches jitter mode and its analyses, and keeps the controls in step
 * with the settings. The constructor ties the template's items to the member controls by id.
 * OnInitDialog then names the dialog each button opens, notes the default check colours and runs
 * the first refresh. OnControlChanged does every later refresh, recomputing all states from the
 * settings database and the placed measurements instead of tracking them itself. Button presses
 * pass through OnStdButton, which prepares the shared function dialog or opens the measurement
 * menu.
 */
#include "gui/analyze_jitter_dlg.h"

#include "gui/control_support.h"
#include "gui/dlg_mgr.h"
#include "gui/histogram_dlg.h"
#include "gui/jitter_function_dlg.h"
#include "gui/jitter_wizard.h"
#include "gui/main_frame.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_slots.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"

namespace {

using AjDlg = CAnalyzeJitterDlg;

constexpr int32_t kAjThresholdsDialog = 703;
constexpr int32_t kAjMeasurementMenu = 651;
// The functions the trend's and the spectrum's set-up edit.
constexpr int32_t kAjTrendFunction = 2, kAjSpectrumFunction = 3;
// The value looked up among the jitter mode choices to tell whether "on" is permitted.
constexpr int32_t kAjOn = 1;

// Each item's id has to match a row of the control table in the constructor, since the id is what
// links the two.
ui::DialogTemplate AnalyzeJitterTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 210;
  t.cy = 150;
  t.caption = "Analyze Jitter";
  t.items = {
      {WC_BUTTON, "Enable Jitter Mode", AjDlg::kJitterModeId, check, 0, 6, 6, 90, 10},
      {WC_STATIC, "Measurement", AjDlg::kMeasurementLabelId, v, 0, 6, 22, 60, 8},
      {WC_COMBOBOX, "", AjDlg::kMeasurementId, v | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 6, 31, 90, 12},
      {WC_BUTTON, "Measurement Analysis", AjDlg::kAnalysisGroupId, v | BS_GROUPBOX, 0, 4, 48, 140, 64},
      {WC_BUTTON, "Meas Histogram", AjDlg::kHistogramId, check, 0, 10, 60, 80, 10},
      {WC_BUTTON, "Setup...", AjDlg::kHistogramSetupId, drawn, 0, 96, 58, 42, 14},
      {WC_BUTTON, "Meas Trend", AjDlg::kTrendId, check, 0, 10, 76, 80, 10},
      {WC_BUTTON, "Setup...", AjDlg::kTrendSetupId, drawn, 0, 96, 74, 42, 14},
      {WC_BUTTON, "Jitter Spectrum", AjDlg::kSpectrumId, check, 0, 10, 92, 80, 10},
      {WC_BUTTON, "Setup...", AjDlg::kSpectrumSetupId, drawn, 0, 96, 90, 42, 14},
      {WC_BUTTON, "Thresholds...", AjDlg::kThresholdsId, drawn, 0, 4, 118, 66, 14},
      {WC_BUTTON, "Jitter Setup Wizard...", AjDlg::kWizardId, drawn, 0, 74, 118, 86, 14},
      {WC_BUTTON, "Add Measurement...", AjDlg::kAddMeasurementId, drawn, 0, 100, 30, 74, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 164, 118, 41, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, 164, 6, 25, 14},
      {WC_BUTTON, "", kContextHelpButtonId, drawn, 0, 190, 6, 15, 14},
  };
  return t;
}

// Whether jitter mode may be switched on now.
bool JitterModeOffered() {
  // A setting without a choice record counts as not offered. The validate hook runs before the
  // allowed set is read, so the answer uses the set as the hook leaves it. A null set means no
  // restriction, while an empty set means nothing may be chosen.
  sControl* c = FindControl(kGroupMeasureSetup, serial_id::kJitterMode);
  const sOneOfNValue* v = RecordChoices(c);
  if (!v) return false;
  if (v->validate) v->validate(c, nullptr);
  return !v->allowed || (!v->allowed->IsEmpty() && ChoiceAllowed(*v, kAjOn));
}

// Whether a multiple-choice setting offers any entry.
bool OffersAnEntry(int32_t id) {
  // One permitted entry is enough, so the scan stops at the first. A missing record or a count of
  // zero gives false, which hides the measurement list in OnControlChanged.
  sControl* c = FindControl(kGroupMeasureSetup, id);
  const sOneOfNValue* v = RecordChoices(c);
  if (!v) return false;
  for (int32_t i = 0; i < v->count; ++i)
    if (ChoiceAllowed(*v, v->entries[i].value)) return true;
  return false;
}

}  // namespace

// Scans the slots afresh on each call, skipping those that return no measurement. An empty result
// is normal and keeps the dialog's analyses greyed.
sSignalSet JitterMeasurementSlots() {
  sSignalSet slots(kMeasurementSlotCount);
  for (int32_t slot = 0; slot < MeasurementSlotCount(); ++slot)
    if (const sMeasurementSlot* s = GetMeasurementSlot(slot); s && IsTrendMeasurement(s->w.kind))
      slots.Add(slot);
  return slots;
}

CAnalyzeJitterDlg::CAnalyzeJitterDlg()
    : CScopeDlg(kAnalyzeJitterDialogId, HWND()),
      histogramSetup_(CScopeButton::kCaptionFixed),
      trendSetup_(CScopeButton::kCaptionFixed),
      spectrumSetup_(CScopeButton::kCaptionFixed),
      thresholds_(CScopeButton::kCaptionFixed),
      wizard_(CScopeButton::kCaptionFixed),
      addMeasurement_(CScopeButton::kCaptionFixed) {
  SetTemplate(AnalyzeJitterTemplate());
  const sDlgCtrlEntry rows[] = {{&jitterMode_, kJitterModeId, 1},
                                {&measurementLabel_, kMeasurementLabelId, 0},
                                {&measurement_, kMeasurementId, 1},
                                {&analysisGroup_, kAnalysisGroupId, 0},
                                {&histogram_, kHistogramId, 1},
                                {&histogramSetup_, kHistogramSetupId, 1},
                                {&trend_, kTrendId, 1},
                                {&trendSetup_, kTrendSetupId, 1},
                                {&spectrum_, kSpectrumId, 1},
                                {&spectrumSetup_, kSpectrumSetupId, 1},
                                {&thresholds_, kThresholdsId, 1},
                                {&wizard_, kWizardId, 1},
                                {&addMeasurement_, kAddMeasurementId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CAnalyzeJitterDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  thresholds_.SetDialogToOpen(kAjThresholdsDialog);
  histogramSetup_.SetDialogToOpen(kHistogramDialogId);
  // Trend and spectrum open the same dialog; OnStdButton tells it which function to edit.
  trendSetup_.SetDialogToOpen(kJitterFunctionDialogId);
  spectrumSetup_.SetDialogToOpen(kJitterFunctionDialogId);
  wizard_.SetDialogToOpen(kJitterWizardDialogId);
  // The defaults must be read before the first refresh, which already writes colours to the checks
  // and falls back on these values for analyses that are off.
  defaultText_ = histogram_.GetTextColor();
  defaultBack_ = histogram_.GetBkColor();
  OnControlChanged(nullptr);
  return TRUE;
}

// The function is set before the base class handles the press, so the shared dialog knows its
// subject by the time it opens. If the manager or the dialog is missing, that step is skipped and
// the press still goes to the base.
void CAnalyzeJitterDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kTrendSetupId || id == kSpectrumSetupId) {
    // The function dialog edits the trend or the spectrum as it opens.
    if (auto* f = g_pDlgMgr ? dynamic_cast<CJitterFunctionDlg*>(
                                  g_pDlgMgr->GetDialog(kJitterFunctionDialogId))
                            : nullptr)
      f->SetFunction(id == kTrendSetupId ? kAjTrendFunction : kAjSpectrumFunction);
  } else if (id == kAddMeasurementId) {
    // The menu drops from the button's lower left corner, or from (0, 0) if the button has no
    // window. The early return keeps this press from the base class.
    RECT r{};
    if (addMeasurement_.Hwnd()) ui::GetWindowRect(addMeasurement_.Hwnd(), &r);
    CMainFrame::TrackContextMenu(kAjMeasurementMenu, POINT{r.left, r.bottom});
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

// A null argument forces a refresh, as OnInitDialog does. Otherwise only the four checks and the
// measurement list matter, and other controls return at once.
void CAnalyzeJitterDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &jitterMode_ && changed != &measurement_ && changed != &histogram_ &&
      changed != &trend_ && changed != &spectrum_)
    return;
  jitterMode_.Show(JitterModeOffered() ? kShowLive : kShowGreyed);
  // Having the mode on is not enough: at least one placed measurement must record a trend, or
  // everything below is greyed.
  const bool jitter = GetControlInt(kGroupMeasureSetup, serial_id::kJitterMode) != 0 &&
                      !JitterMeasurementSlots().IsEmpty();
  measurement_.Show(jitter ? kShowLive : kShowGreyed);
  // The checks also need the serial decode shown. The set-up buttons further down do not test it;
  // they follow the jitter state and their own setting.
  const int32_t checks = jitter && IsSerialDecodeShown() ? kShowLive : kShowGreyed;
  for (CScopeCheck* c : {&histogram_, &trend_, &spectrum_}) c->Show(checks);
  const struct {
    CScopeCheck* check;
    CScopeButton* setup;
    int32_t id, text, back;
  } analyses[] = {
      {&histogram_, &histogramSetup_, serial_id::kMeasHistogram, kHistogramColour,
       kHistogramSecondColour},
      {&trend_, &trendSetup_, serial_id::kMeasTrend, kTrendColour, kNoSecondColour},
      {&spectrum_, &spectrumSetup_, serial_id::kJitterSpectrum, kSpectrumColour, kNoSecondColour},
  };
  for (const auto& a : analyses) {
    const bool on = jitter && GetControlInt(kGroupMeasureSetup, a.id) != 0;
    a.setup->Show(on ? kShowLive : kShowGreyed);
    a.check->SetTextColor(on ? a.text : defaultText_);
    // Only the histogram has a background colour of its own. When on it gets text 28 on 32,
    // whereas the trend gets text 23 and, because its second colour is 255, the default
    // background.
    a.check->SetBkColor(on && a.back != kNoSecondColour ? a.back : defaultBack_);
  }
  // This comes after the live or greyed choice above so that hiding wins: with no entry to list,
  // both the label and the list disappear.
  const int32_t listed = OffersAnEntry(serial_id::kJitterSlot) ? kShowLive : kShowHidden;
  measurementLabel_.Show(listed);
  if (listed == kShowHidden) measurement_.Show(kShowHidden);
  measurement_.Redraw();
}
