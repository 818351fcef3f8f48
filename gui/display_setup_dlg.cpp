/*
 * Lays out the display settings dialog and keeps its controls' enabled state in step with the
 * settings. The constructor sets the template and the control table, OnInitDialog sets up the
 * controls and runs one full refresh, and OnControlChanged repeats the part of that refresh that
 * the changed control affects. The state is worked out from the stored settings, not from the
 * buttons, so a setting must already hold its new value when OnControlChanged runs.
 */
#include "gui/display_setup_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/colour_schemes.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"

namespace {

// Show states of the custom controls.
constexpr int32_t kDisplaySetupDlgShownGreyed = 1;
constexpr int32_t kDisplaySetupDlgShownEnabled = 3;

// Item order matters as well as position. A radio set runs from its WS_GROUP button to the next
// item with WS_GROUP, so the item after each set carries that style too. The persistence time sits
// at y = 144, between Variable (132) and Infinite (164), yet is listed after Infinite; placed
// between them it would split the set.
ui::DialogTemplate DrawingTemplate() {
  using Dlg = CDrawingDlg;
  // Only the first button of a set adds WS_TABSTOP; the arrow keys move within the set.
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD group = WS_VISIBLE | BS_GROUPBOX;
  const DWORD push = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.cx = 220;
  t.cy = 190;
  t.caption = "Display Setup";
  t.items = {
      {WC_BUTTON, "Waveforms", Dlg::kWaveformsId, group, 0, 4, 4, 88, 182},
      {WC_BUTTON, "Connect Dots", Dlg::kConnectDotsId, check, 0, 12, 17, 56, 10},
      {WC_STATIC, "Display Mode", Dlg::kModeTitleId, WS_VISIBLE, 0, 12, 28, 44, 8},
      {WC_BUTTON, "Normal", Dlg::kModeRadioId, radio | WS_GROUP | WS_TABSTOP, 0, 12, 40, 60, 10},
      {WC_BUTTON, "Color Grade", Dlg::kColourGradeId, radio, 0, 12, 52, 60, 10},
      {WC_BUTTON, "Vastview", Dlg::kVastviewId, radio, 0, 12, 64, 60, 10},
      {WC_STATIC, "Decay Time", Dlg::kDecayTitleId, WS_VISIBLE | WS_GROUP, 0, 24, 75, 39, 8},
      {WC_EDIT, "", Dlg::kDecayTimeId, WS_VISIBLE | WS_TABSTOP, 0, 24, 84, 48, 14},
      {WC_STATIC, "Persistence", Dlg::kPersistenceTitleId, WS_VISIBLE, 0, 12, 100, 38, 8},
      {WC_STATIC, "(Sample Accumulation)", Dlg::kAccumulationTitleId, WS_VISIBLE, 0, 12, 108, 73, 8},
      {WC_BUTTON, "Minimum", Dlg::kPersistenceRadioId, radio | WS_GROUP | WS_TABSTOP, 0, 12, 121, 60, 10},
      {WC_BUTTON, "Variable", Dlg::kVariableId, radio, 0, 12, 132, 60, 10},
      {WC_BUTTON, "Infinite", Dlg::kInfiniteId, radio, 0, 12, 164, 60, 10},
      {WC_EDIT, "", Dlg::kPersistenceTimeId, WS_VISIBLE | WS_GROUP | WS_TABSTOP, 0, 24, 144, 48, 14},
      {WC_BUTTON, "Grid", Dlg::kGridTitleId, group, 0, 96, 4, 68, 182},
      {WC_BUTTON, "On", Dlg::kGridOnId, check, 0, 104, 17, 23, 10},
      {WC_BUTTON, "Quantity", Dlg::kQuantityTitleId, group, 0, 103, 30, 54, 46},
      {WC_BUTTON, "1", Dlg::kQuantityRadioId, radio | WS_GROUP | WS_TABSTOP, 0, 108, 41, 30, 10},
      {WC_BUTTON, "2", Dlg::kTwoGridsId, radio, 0, 108, 52, 30, 10},
      {WC_BUTTON, "4", Dlg::kFourGridsId, radio, 0, 108, 63, 30, 10},
      {WC_BUTTON, "Intensity", Dlg::kIntensityTitleId, group | WS_GROUP, 0, 103, 80, 54, 100},
      {WC_STATIC, "100", Dlg::kHundredId, WS_VISIBLE, 0, 108, 93, 14, 8},
      {WC_STATIC, "0", Dlg::kZeroId, WS_VISIBLE, 0, 108, 164, 14, 8},
      {WC_EDIT, "", Dlg::kIntensityId, WS_VISIBLE | WS_TABSTOP, 0, 124, 89, 24, 88},
      {WC_BUTTON, "Annotations...", Dlg::kAnnotationsId, push, 0, 168, 156, 48, 14},
      {WC_BUTTON, "Colors...", Dlg::kColoursId, push, 0, 168, 172, 48, 14},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 168, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, push, 0, 168, 20, 31, 14},
      {WC_BUTTON, "?", 32301, push, 0, 200, 20, 16, 14},
  };
  return t;
}

// Both results keep the control visible: a setting that does not apply is greyed, not hidden.
int32_t State(bool enabled) {
  return enabled ? kDisplaySetupDlgShownEnabled : kDisplaySetupDlgShownGreyed;
}

}  // namespace

CDrawingDlg::CDrawingDlg(HWND parent) : CScopeDlg(kDisplaySetupDialogId, parent) {
  SetTemplate(DrawingTemplate());
  // A radio set has one row, under the id of its first button; the other buttons, such as Color
  // Grade and Vastview, appear only in the template. The last row is empty and closes the table.
  const sDlgCtrlEntry rows[] = {{&waveforms_, kWaveformsId, 0},
                                {&connectDots_, kConnectDotsId, 1},
                                {&modeTitle_, kModeTitleId, 0},
                                {&mode_, kModeRadioId, 1},
                                {&decayTitle_, kDecayTitleId, 0},
                                {&decay_, kDecayTimeId, 1},
                                {&persistenceTitle_, kPersistenceTitleId, 0},
                                {&accumulation_, kAccumulationTitleId, 0},
                                {&persistence_, kPersistenceRadioId, 1},
                                {&persistenceTime_, kPersistenceTimeId, 1},
                                {&gridTitle_, kGridTitleId, 0},
                                {&gridOn_, kGridOnId, 1},
                                {&quantityTitle_, kQuantityTitleId, 0},
                                {&quantity_, kQuantityRadioId, 1},
                                {&intensityTitle_, kIntensityTitleId, 0},
                                {&hundred_, kHundredId, 0},
                                {&zero_, kZeroId, 0},
                                {&intensity_, kIntensityId, 1},
                                {&annotations_, kAnnotationsId, 1},
                                {&colours_, kColoursId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CDrawingDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  annotations_.SetDialogToOpen(kAnnotationsDialogId);
  colours_.SetDialogToOpen(kColoursDialogId);
  // A null control stands for "everything may have changed", so the first pass sets every state
  // that depends on the mode or the persistence.
  OnControlChanged(nullptr);
  return TRUE;
}

// For example, with variable persistence stored and the mode switched to Vastview, the persistence
// controls and their time are greyed, the decay time is enabled and Connect Dots is greyed.
void CDrawingDlg::OnControlChanged(CScopeCtrl* changed) {
  const int32_t mode = GetControlInt(kGroupDisplay, display_item::kDisplayMode);
  const int32_t persistence = GetControlInt(kGroupDisplay, display_item::kPersistenceMode);
  const bool normal = mode == kDisplayModeNormal;
  // The time depends on two settings, so a change of either radio set must refresh it.
  if (!changed || changed == &persistence_ || changed == &mode_)
    persistenceTime_.Show(State(normal && persistence == kPersistVariable));
  if (!changed || changed == &mode_) {
    // The casts give the list a single element type; the titles and the radio set have different
    // classes, from which none could be deduced.
    for (CScopeCtrl* c : {static_cast<CScopeCtrl*>(&persistenceTitle_), static_cast<CScopeCtrl*>(&accumulation_),
                          static_cast<CScopeCtrl*>(&persistence_)})
      c->Show(State(normal));
    decayTitle_.Show(State(mode == kDisplayModeVastview));
    decay_.Show(State(mode == kDisplayModeVastview));
  }
  // The mask test's flag belongs to no control here, so it is read again on each call, whatever
  // changed.
  const bool maskDatabase = DisplaySettingsNeighbours().MaskDatabaseFlag();
  if (maskDatabase || !normal) {
    connectDots_.Show(kDisplaySetupDlgShownGreyed);
    // The message goes straight to the button and alters only the tick shown; BM_SETCHECK sends no
    // click notification, and nothing here writes the setting. The test covers a missing window
    // item.
    if (HWND box = ui::GetDlgItem(Hwnd(), kConnectDotsId)) ui::SendMessage(box, BM_SETCHECK, BST_UNCHECKED, 0);
  } else {
    connectDots_.Show(kDisplaySetupDlgShownEnabled);
  }
}
