/*
 * Builds the thresholds dialog and keeps its visible fields, their bound records and their colours
 * in step with the settings of the measurement group. The constructor sets up the template and
 * control rows; OnInitDialog then runs OnControlChanged with null for a full pass, and later calls
 * redo only the stages that follow from the changed control. The choices are read from the
 * settings each time, so the dialog holds no copy of the mode that could go stale.
 */
#include "gui/define_thresh_dlg.h"

#include <initializer_list>

#include "display/display_manager.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"

namespace define_thresh_dlg {

using Dlg = CDefineThreshDlg;

constexpr int32_t kThreshGroup = kGroupMeasureSetup;
constexpr int32_t kApplyToSetting = 85;
constexpr int32_t kSourceSetting = 84;
constexpr int32_t kTopBaseSetting = 27;
// Value of the top and base setting at which the Top Level and Base Level fields are shown.
constexpr int32_t kCustomTopBase = 1;
constexpr int32_t kIndividual = 1;
// Level records: percent modes, absolute and hysteresis modes.
constexpr int32_t kPercentLower = 30, kPercentMiddle = 29, kPercentUpper = 31;
constexpr int32_t kAbsoluteLower = 33, kAbsoluteMiddle = 32, kAbsoluteUpper = 34;
constexpr int32_t kThreshFieldStyle = 4;
// Combos are as tall as their field: the list drops below it.
constexpr int32_t kThreshComboHeight = 12;
// The fields' looks: a source's colour on background 0, or the list look.
constexpr int32_t kSourceLookBack = 0;
// Background and text of the fields while the thresholds apply to all waveforms.
constexpr int32_t kPlainLookBack = 19;
constexpr int32_t kPlainLookText = 0;

ui::DialogTemplate DefineThreshTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 222;
  t.cy = 165;
  t.caption = "Measurement Thresholds";
  // Two pairs of items share one place: the upper and hysteresis fields at (12, 93), the lower
  // field and "Set to 50% Vp-p" at (12, 141). OnControlChanged shows at most one of each pair, so
  // a new mode must keep that exclusion. WS_GROUP on "Standard" starts a second radio group;
  // without it a choice there could clear the one under "Thresholds Apply To".
  t.items = {
      {WC_BUTTON, "Thresholds Apply To", Dlg::kApplyGroupId, v | BS_GROUPBOX, 0, 6, 4, 160, 40},
      {WC_BUTTON, "All Waveforms", Dlg::kApplyToId, radio | WS_GROUP | WS_TABSTOP, 0, 10, 14, 80, 10},
      {WC_BUTTON, "Individual Waveforms", Dlg::kIndividualId, radio, 0, 10, 26, 84, 10},
      {WC_STATIC, "Threshold Source", Dlg::kSourceLabelId, v, 0, 96, 16, 64, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 96, 24, 64, kThreshComboHeight},
      {WC_STATIC, "Thresholds", Dlg::kModeLabelId, v, 0, 6, 48, 60, 8},
      {WC_COMBOBOX, "", Dlg::kModeId, combo, 0, 6, 56, 112, kThreshComboHeight},
      {WC_BUTTON, "Custom Thresholds", Dlg::kCustomGroupId, v | BS_GROUPBOX, 0, 6, 73, 80, 88},
      {WC_STATIC, "Upper Level", Dlg::kUpperLabelId, v, 0, 12, 85, 60, 8},
      {WC_EDIT, "", Dlg::kUpperId, field, 0, 12, 93, 68, 14},
      {WC_EDIT, "", Dlg::kHysteresisId, field, 0, 12, 93, 68, 14},
      {WC_STATIC, "Middle Level", Dlg::kMiddleLabelId, v, 0, 12, 109, 60, 8},
      {WC_EDIT, "", Dlg::kMiddleId, field, 0, 12, 117, 68, 14},
      {WC_STATIC, "Lower Level", Dlg::kLowerLabelId, v, 0, 12, 133, 60, 8},
      {WC_EDIT, "", Dlg::kLowerId, field, 0, 12, 141, 68, 14},
      {WC_BUTTON, "Set to 50% Vp-p", Dlg::kHalfSwingId, v | WS_TABSTOP | BS_PUSHBUTTON, 0, 12, 141,
       68, 14},
      {WC_BUTTON, "Top, Base", Dlg::kTopBaseGroupId, v | BS_GROUPBOX, 0, 94, 73, 123, 88},
      {WC_BUTTON, "Standard", Dlg::kTopBaseId, radio | WS_GROUP | WS_TABSTOP, 0, 99, 83, 46, 10},
      {WC_BUTTON, "Histogram", 25038, radio, 0, 148, 83, 50, 10},
      {WC_BUTTON, "Min, Max", 16775, radio, 0, 148, 96, 50, 10},
      {WC_BUTTON, "Custom", 16776, radio, 0, 99, 96, 46, 10},
      {WC_STATIC, "Top Level", Dlg::kTopLabelId, v, 0, 99, 109, 60, 8},
      {WC_EDIT, "", Dlg::kTopId, field, 0, 99, 117, 61, 14},
      {WC_STATIC, "Base Level", Dlg::kBaseLabelId, v, 0, 99, 133, 60, 8},
      {WC_EDIT, "", Dlg::kBaseId, field, 0, 99, 141, 61, 14},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 176, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, v | WS_TABSTOP, 0, 176, 24, 25, 14},
      {WC_BUTTON, "?", 32301, v | WS_TABSTOP, 0, 202, 24, 15, 14},
  };
  return t;
}

int32_t ThreshValue(int32_t id) {
  // The record is looked up first, so a setting that does not exist reads as 0. For the apply-to
  // setting that 0 means all waveforms, which hides the source choice.
  const sControl* c = FindControl(kThreshGroup, id);
  return c ? GetControlInt(kThreshGroup, id) : 0;
}

void ShowThese(std::initializer_list<CScopeCtrl*> controls, bool shown) {
  for (CScopeCtrl* c : controls) c->Show(shown ? kShowLive : kShowHidden);
}

}  // namespace define_thresh_dlg

CDefineThreshDlg::CDefineThreshDlg(HWND parent)
    : CScopeDlg(kDefineThreshDialogId, parent),
      applyTo_(0),  // the template's captions: the record names its choices off and on
      upper_(define_thresh_dlg::kThreshFieldStyle),
      hysteresis_(define_thresh_dlg::kThreshFieldStyle),
      middle_(define_thresh_dlg::kThreshFieldStyle),
      lower_(define_thresh_dlg::kThreshFieldStyle),
      halfSwing_(CScopeButton::kCaptionFixed),
      topBase_(1),
      top_(define_thresh_dlg::kThreshFieldStyle),
      base_(define_thresh_dlg::kThreshFieldStyle) {
  SetTemplate(define_thresh_dlg::DefineThreshTemplate());
  // The rows point at members of this object, and the empty last row ends the table.
  const sDlgCtrlEntry rows[] = {
      {&applyGroup_, kApplyGroupId, 0},   {&applyTo_, kApplyToId, 1},
      {&sourceLabel_, kSourceLabelId, 0}, {&source_, kSourceId, 1},
      {&modeLabel_, kModeLabelId, 0},     {&mode_, kModeId, 1},
      {&customGroup_, kCustomGroupId, 0}, {&upperLabel_, kUpperLabelId, 0},
      {&upper_, kUpperId, 1},             {&hysteresis_, kHysteresisId, 1},
      {&middleLabel_, kMiddleLabelId, 0}, {&middle_, kMiddleId, 1},
      {&lowerLabel_, kLowerLabelId, 0},   {&lower_, kLowerId, 1},
      {&halfSwing_, kHalfSwingId, 1},     {&topBaseGroup_, kTopBaseGroupId, 0},
      {&topBase_, kTopBaseId, 1},         {&topLabel_, kTopLabelId, 0},
      {&top_, kTopId, 1},                 {&baseLabel_, kBaseLabelId, 0},
      {&base_, kBaseId, 1},               {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

BOOL CDefineThreshDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // Null stands for "everything changed" and puts all fields in their first state.
  OnControlChanged(nullptr);
  return TRUE;
}

void CDefineThreshDlg::OnControlChanged(CScopeCtrl* changed) {
  namespace d = define_thresh_dlg;
  using d::ShowThese;
  const int32_t mode = d::ThreshValue(kMeasCtlThresholdDefinition);
  const int32_t individual = d::ThreshValue(d::kApplyToSetting);
  // The four flags form a chain in which each one includes those before it: apply-to, source,
  // mode, top and base. A change of mode, for example, sets byMode and byTopBase but leaves
  // byApply and bySource false, so the source choice is not touched and the fields are not read
  // again at the end. Null sets all four.
  const bool all = !changed;
  const bool byApply = all || changed == &applyTo_;
  const bool bySource = byApply || changed == &source_;
  const bool byMode = bySource || changed == &mode_;
  const bool byTopBase = byMode || changed == &topBase_;
  // Hysteresis mode counts as absolute too: it uses the absolute level records and has no top and
  // base choice.
  const bool absolute = mode == kThresholdAbsolute || mode == kThresholdHysteresis;
  const bool hysteresis = mode == kThresholdHysteresis;

  if (byApply) ShowThese({&sourceLabel_, &source_}, individual != 0);
  if (byMode) {
    // The button needs both hysteresis mode and individual waveforms. It is decided under byMode
    // because that flag is also set when the apply-to choice changes.
    halfSwing_.Show(hysteresis && individual != 0 ? kShowLive : kShowHidden);
    const bool custom = mode == kThresholdCustomPercent || absolute;
    ShowThese({&customGroup_, &middleLabel_, &middle_, &upperLabel_, &upper_}, custom);
    // Hysteresis mode has one threshold level and a hysteresis, so the lower level goes and its
    // place is free for the 50% button.
    ShowThese({&lowerLabel_, &lower_}, custom && !hysteresis);
    // The same two titles serve both layouts; only their text changes with the mode.
    upperLabel_.SetText(hysteresis ? "Hysteresis" : "Upper Level");
    middleLabel_.SetText(hysteresis ? "Threshold Level" : "Middle Level");
  }
  if (byTopBase) {
    // The fields are bound again before they are shown or read, so a switch from percent to
    // absolute moves the lower field from record 30 to 33, the middle one from 29 to 32 and the
    // upper one from 31 to 34.
    lower_.BindControlRecord(FindControl(d::kThreshGroup, absolute ? d::kAbsoluteLower : d::kPercentLower), true);
    middle_.BindControlRecord(FindControl(d::kThreshGroup, absolute ? d::kAbsoluteMiddle : d::kPercentMiddle), true);
    upper_.BindControlRecord(FindControl(d::kThreshGroup, absolute ? d::kAbsoluteUpper : d::kPercentUpper), true);
    ShowThese({&topBaseGroup_, &topBase_}, !absolute);
    // The two level fields need a percent-type mode and the custom choice together; either
    // condition alone keeps them hidden.
    ShowThese({&topLabel_, &top_, &baseLabel_, &base_},
              !absolute && d::ThreshValue(d::kTopBaseSetting) == d::kCustomTopBase);
    hysteresis_.Show(hysteresis ? kShowLive : kShowHidden);
    // Must come after the byMode stage, which has just shown the upper field because hysteresis
    // counts as custom. Here it gives way to the hysteresis field in the same place, while its
    // title stays.
    if (hysteresis) upper_.Show(kShowHidden);
    const bool sourceLook = individual == d::kIndividual;
    const int32_t back = sourceLook ? d::kSourceLookBack : d::kPlainLookBack;
    // With individual waveforms the text takes the colour index of the source signal; the setting
    // is read here, so a change of source recolours the fields as well.
    const int32_t text =
        sourceLook ? GetSignalColorIndex(d::ThreshValue(d::kSourceSetting)) : d::kPlainLookText;
    for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&mode_, &top_, &base_, &lower_, &middle_,
                                                             &upper_, &hysteresis_}) {
      c->SetBkColor(back, true);
      c->SetTextColor(text);
    }
  }
  // Comes last so that the level fields read the records bound above and not those of the former
  // mode.
  if (bySource)
    for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&mode_, &lower_, &middle_, &upper_,
                                                             &topBase_, &top_, &base_, &hysteresis_})
      c->UpdateFromRecord();
}
