/*
 * Walks the user through serial data analysis in a ten-page wizard and turns the choices into
 * settings. The page constructors build a template and a control table through the page base. On
 * activation the base sets the wizard buttons and title, then asks Rules(), where false refuses
 * the page and some pages also write settings. Choices that must wait stay in check boxes until
 * OnApplyPage, the last page doing so for the eye, clock and symbols. The sheet holds the pages
 * and their shared relevel mark, which a changed choice sets and the thresholds page uses up.
 */
#include "gui/serial_wizard.h"

#include <initializer_list>

#include "core/instrument_info.h"
#include "core/signal_categories.h"
#include "display/display_manager.h"
#include "gui/view_meas_commands.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"

namespace serial_wizard {

constexpr int32_t kSerial = kGroupMeasureSetup;
// Group 35 records the pages write.
constexpr int32_t kThresholdLevel = 32, kMeasThresholdMode = 35, kThresholdSource = 84;
constexpr int32_t kThresholdSourceMode = 85, kHysteresis = 109, kMeasType = 13;
constexpr int32_t kMeasSource = 5, kFiftyPercent = 112;
constexpr int32_t kMeasThresholdsUser = 4, kVariableIdealClock = 2;
constexpr double kPciLevel = 0.0, kPciHysteresis = 0.1;
// Group 23 and 24 and 4.
constexpr int32_t kEyeDisplay = 81, kDisplayMode = 7, kTimebaseReference = 3;
constexpr int32_t kDisplayNormal = 0, kDisplayColourGrade = 1;
constexpr int32_t kReferenceCentre = 1, kReferenceRight = 2;

// Page and checklist layout, dialog units.
constexpr int32_t kPageWidth = 300, kPageHeight = 172;
constexpr int32_t kContentX = 108, kContentWidth = 128;
constexpr int32_t kStepX = 24, kStepY = 22, kStepPitch = 20;
// The checklist's 16-pixel pictures and the 96 x 64 illustrations, in dialog units.
constexpr int32_t kStepPictureWidth = 11, kStepPictureHeight = 10;
constexpr int32_t kIllustrationWidth = 64, kIllustrationHeight = 40;
constexpr const char* kStepTexts[] = {"Serial Standard", "Thresholds", "Time Interval Measurement",
                                      "Real Time Eye",   "Display Clock", "Display Decode",
                                      "Acquisition"};

int32_t Int(int32_t group, int32_t id) { return GetControlInt(group, id); }
double Double(int32_t group, int32_t id) { return GetControlDouble(group, id); }
void Set(int32_t group, int32_t id, int32_t value) { UiSetControlById(group, id, value); }
void SetDouble(int32_t group, int32_t id, double value) { SerialWizardSetNumber(group, id, value); }
void Press(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) UiSetControl(c);
}

void ShowAll(std::initializer_list<CScopeCtrl*> controls, int32_t state) {
  for (CScopeCtrl* c : controls) c->Show(state);
}

int32_t LiveIf(bool live) { return live ? kShowLive : kShowHidden; }

bool Checked(const CScopeCheck& box) { return box.IsChecked(); }
// BM_SETCHECK changes the mark without a click notification, so the page's own update does not
// follow from it. A box whose window is not made yet is left alone.
void SetChecked(CScopeCheck& box, bool on) {
  if (box.Hwnd()) ui::SendMessage(box.Hwnd(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

using Item = ui::DialogItemTemplate;
const DWORD kVisible = WS_VISIBLE;
// Combos are as tall as their field: the list drops below it.
constexpr int32_t kComboHeight = 12;
const DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
const DWORD kField = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE;
// Neither WS_GROUP nor WS_TABSTOP is set here: the first button of a set adds both, which makes
// the set one group and one tab stop.
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kText = WS_VISIBLE;

Item Text(const char* text, int32_t id, int32_t y, int32_t height, int32_t x = kContentX,
          int32_t width = kContentWidth) {
  return {WC_STATIC, text, id, kText, 0, x, y, width, height};
}

}  // namespace serial_wizard

namespace sw = serial_wizard;

// Lets callers pass a double whatever number type the record holds. A record that is missing or
// has no value is left alone.
void SerialWizardSetNumber(int32_t group, int32_t id, double value) {
  sControl* c = FindControl(group, id);
  if (!c || !c->value) return;
  // The request carries the value in the record's own number type.
  switch (c->value->continuous.subtype) {
    case kSubtypeDouble:
      UiSetControlDouble(c, value);
      return;
    case kSubtypeFloat:
      UiSetControlWordAlt(c, static_cast<float>(value));
      return;
    case kSubtypeUInt:
      UiSetControlUnsigned(c, static_cast<uint32_t>(value));
      return;
    // The cast cuts toward zero, so 0.1 would reach an integer record as 0.
    default:
      UiSetControlValue(c, static_cast<int32_t>(value));
      return;
  }
}

int32_t SerialWizardMethod() { return sw::Int(sw::kSerial, serial_id::kMethod); }
// The same record is read whether the chosen signal carries data or is the clock itself. Under the
// explicit-clock method it is the clock, and page 834 takes the data signal from the measurement
// source instead.
int32_t SerialWizardSource() { return sw::Int(sw::kSerial, serial_id::kExplicitClock); }

// ---- the page base

CClockRecWizardPage::CClockRecWizardPage(int32_t templateId, CClockRecWizardDlg* sheet,
                                         int32_t step)
    : CScopePropPage(templateId, sheet), wizard_(sheet), step_(step),
      checklist_(std::vector<int32_t>(kStepPictureIds.begin(), kStepPictureIds.end())) {}

// Without the checklist only the empty frame and its caption come back. With it, step k sits at y
// = 22 + 20 * k, so step 2 has its picture at 62 and its text 2 units lower, at 64.
ui::DialogTemplate CClockRecWizardPage::PageTemplate(const char* title, bool checklist) {
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = sw::kPageWidth;
  t.cy = sw::kPageHeight;
  t.caption = title;
  if (!checklist) return t;
  t.items.push_back(sw::Text("Setup Checklist", kChecklistTitleId, 6, 8, 4, 90));
  for (int32_t k = 0; k < kSteps; ++k) {
    const int32_t y = sw::kStepY + k * sw::kStepPitch;
    t.items.push_back({WC_STATIC, "", kStepPictureIds[static_cast<size_t>(k)], sw::kVisible, 0, 4,
                       y, sw::kStepPictureWidth, sw::kStepPictureHeight});
    t.items.push_back(sw::Text(sw::kStepTexts[k], -1, y + 2, 16, sw::kStepX, 78));
  }
  return t;
}

// Copies the caller's rows up to the first one without a control, because the constructors pass
// local arrays that are gone when they return. Null means the page has no controls of its own. The
// checklist rows and the empty end row must be in before the data pointer is handed over, as a
// later push_back could move the storage.
void CClockRecWizardPage::SetPageControls(const sDlgCtrlEntry* own) {
  rows_.clear();
  for (const sDlgCtrlEntry* r = own; r && r->control; ++r) rows_.push_back(*r);
  if (step_ != kAllDone) {
    checklist_.AddRows(rows_, kChecklistTitleId);
  }
  rows_.push_back({});
  SetControlTable(rows_.data());
}

void CClockRecWizardPage::ShowChecklist() {
  if (step_ != kAllDone) checklist_.Show(step_);
}

// The first page has nothing to go back to. The last page overrides this to offer Finish.
uint32_t CClockRecWizardPage::WizardButtons() const {
  return Wizard()->IndexOf(this) == 0 ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT;
}

// The base call comes first, since the pictures need their windows before they can be fitted. The
// fitting loop also meets the empty end row: a dynamic_cast of its null control gives null and the
// row is skipped. The closing null change asks the page for a full update.
BOOL CClockRecWizardPage::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  if (step_ != kAllDone) checklist_.OnInitDialog();
  // The illustrations take their bitmaps' sizes as the checklist's pictures do.
  for (const sDlgCtrlEntry& row : rows_)
    if (auto* picture = dynamic_cast<CScopePicture*>(row.control)) FitPictureToBitmap(*picture);
  ShowChecklist();
  OnControlChanged(nullptr);
  return TRUE;
}

// The template caption doubles as the sheet's title, so each activation copies it up. Rules() runs
// last and is more than a question: the thresholds page changes settings in it, so a second call
// here would repeat those writes.
BOOL CClockRecWizardPage::OnSetActive() {
  if (HWND sheet = Wizard()->Hwnd()) {
    ui::SendMessage(sheet, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(WizardButtons()));
    ui::SetWindowText(sheet, Template().caption.c_str());
  }
  ShowChecklist();
  return Rules() ? TRUE : FALSE;
}

// ---- page 0: overview

CClockRecWizard1::CClockRecWizard1(CClockRecWizardDlg* sheet) : CClockRecWizardPage(830, sheet, kNoStep) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Overview", true);
  t.items.push_back(sw::Text("This Wizard will help you to quickly perform serial data analysis on "
                         "your Lumetra Oscilloscope by walking you through all of the necessary "
                         "steps.",
                         26620, 6, 40));
  t.items.push_back(sw::Text("If you wish to perform mask testing, cancel this wizard and select "
                         "Analyze, Mask Test from the main menu. Loading a mask will perform all "
                         "of the setup required.",
                         26621, 50, 40));
  t.items.push_back(sw::Text("Any selections or changes you make in the wizard will be undone if you "
                         "press the Cancel button at the bottom of a page.",
                         26622, 94, 32));
  t.items.push_back(
      sw::Text("To begin setting up serial data analysis, click the Next button.", 26624, 130, 24));
  SetTemplate(t);
  SetPageControls(nullptr);
}

// ---- page 1: source and method

CClockRecWizard2::CClockRecWizard2(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(831, sheet, 1), autoscale_(CScopeButton::kCaptionFixed) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Serial Standard", true);
  t.items.push_back(sw::Text("Select the data signal to recover the clock from.", kSourceLabelId, 6, 16));
  t.items.push_back({WC_COMBOBOX, "", kSourceId, sw::kCombo, 0, sw::kContentX, 24, 90, sw::kComboHeight});
  t.items.push_back(sw::Text("Select the clock recovery method.", 26624, 48, 8));
  t.items.push_back({WC_COMBOBOX, "", kMethodId, sw::kCombo, 0, sw::kContentX, 58, 110, sw::kComboHeight});
  t.items.push_back(sw::Text("Press Autoscale Vertical to set the vertical scale and offset of the "
                         "data signal.",
                         kAutoscaleNoteId, 84, 24));
  t.items.push_back({WC_BUTTON, "Autoscale Vertical", kAutoscaleId, sw::kPush, 0, sw::kContentX, 110, 80, 14});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&sourceLabel_, kSourceLabelId, 0}, {&source_, kSourceId, 1},
                                {&methodLabel_, 26624, 0},          {&method_, kMethodId, 1},
                                {&autoscaleNote_, kAutoscaleNoteId, 0},
                                {&autoscale_, kAutoscaleId, 1},     {}};
  SetPageControls(rows);
}

// A new source or method marks a relevel as pending, and the thresholds page acts on that later.
// The autoscale button shows only for an analog channel; the unset source is ruled out before its
// category is asked for.
void CClockRecWizard2::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &source_ || changed == &method_) Wizard()->SetRelevelPending(true);
  const int32_t source = SerialWizardSource();
  const bool channel = source != kUnsetSource && SignalCategoryOfId(source) == kCategoryAnalog;
  sw::ShowAll({&autoscaleNote_, &autoscale_}, sw::LiveIf(channel));
  sourceLabel_.SetText(SerialWizardMethod() == kMethodExplicitClock
                           ? "Select the clock signal."
                           : "Select the data signal to recover the clock from.");
}

// ---- page 2: the method's details

CClockRecWizard3::CClockRecWizard3(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(832, sheet, 1), rate_(4), bandwidth_(4), damping_(4),
      setToRate_(CScopeButton::kCaptionFixed) {
  // The fibre channel rate, the nominal rate and the clock edge all start at y = 6 and overlap in
  // the template. OnControlChanged keeps at most one of these sets visible, so controls for a
  // further method have to fit into that choice.
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Serial Standard", true);
  t.items.push_back(sw::Text("Select the data rate.", kFcRateLabelId, 6, 8));
  t.items.push_back({WC_COMBOBOX, "", kFcRateId, sw::kCombo, 0, sw::kContentX, 16, 80, sw::kComboHeight});
  t.items.push_back(sw::Text("Enter the nominal data rate of your signal.", kRateLabelId, 6, 16));
  t.items.push_back({WC_EDIT, "", kRateId, sw::kField, 0, sw::kContentX, 24, 70, 14});
  t.items.push_back({WC_BUTTON, "Automatic", kAutomaticId, sw::kCheck, 0, sw::kContentX + 76, 26, 50, 10});
  t.items.push_back(sw::Text("With Automatic on, the data rate is measured from the signal.",
                         kAutomaticNoteId, 42, 16));
  t.items.push_back(sw::Text("Enter the loop bandwidth of the phase locked loop, or set it to the "
                         "data rate / 1667.",
                         kBandwidthLabelId, 62, 24));
  t.items.push_back({WC_EDIT, "", kBandwidthId, sw::kField, 0, sw::kContentX, 88, 70, 14});
  t.items.push_back({WC_BUTTON, "Set to data rate / 1667", kSetToRateId, sw::kPush, 0, sw::kContentX, 104,
                     96, 14});
  t.items.push_back(
      sw::Text("Enter the damping factor for the second order PLL.", kDampingLabelId, 124, 16));
  t.items.push_back({WC_EDIT, "", kDampingId, sw::kField, 0, sw::kContentX, 142, 70, 14});
  t.items.push_back(sw::Text("Clock Edge Dir", kEdgeLabelId, 6, 8));
  t.items.push_back({WC_COMBOBOX, "", kEdgeId, sw::kCombo, 0, sw::kContentX, 16, 80, sw::kComboHeight});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {
      {&fcRateLabel_, kFcRateLabelId, 0},       {&fcRate_, kFcRateId, 1},
      {&rateLabel_, kRateLabelId, 0},           {&rate_, kRateId, 1},
      {&automatic_, kAutomaticId, 1},           {&automaticNote_, kAutomaticNoteId, 0},
      {&bandwidthLabel_, kBandwidthLabelId, 0}, {&bandwidth_, kBandwidthId, 1},
      {&setToRate_, kSetToRateId, 1},           {&dampingLabel_, kDampingLabelId, 0},
      {&damping_, kDampingId, 1},               {&edgeLabel_, kEdgeLabelId, 0},
      {&edge_, kEdgeId, 1},                     {}};
  SetPageControls(rows);
}

// PCI Express and SATA have nothing to enter here: OnControlChanged would hide all the page's own
// controls for them.
bool CClockRecWizard3::Rules() {
  const int32_t m = SerialWizardMethod();
  return m != kMethodPciExpress && m != kMethodSata;
}

void CClockRecWizard3::OnControlChanged(CScopeCtrl*) {
  const int32_t m = SerialWizardMethod();
  const bool fc = m == kMethodFibreChannel, constant = m == kMethodConstant;
  const bool loop = m == kMethodFirstOrderPll || m == kMethodSecondOrderPll;
  const bool automatic = sw::Int(sw::kSerial, serial_id::kFixedClock) != 0;
  sw::ShowAll({&fcRateLabel_, &fcRate_}, sw::LiveIf(fc));
  // Both PLL methods need the rate typed in. With a constant clock it is greyed while Automatic is
  // on, so the field stays in view but cannot be edited; the other methods hide it.
  sw::ShowAll({&rateLabel_, &rate_},
          loop || constant ? (constant && automatic ? kShowGreyed : kShowLive) : kShowHidden);
  sw::ShowAll({&bandwidthLabel_, &bandwidth_, &setToRate_}, sw::LiveIf(loop));
  sw::ShowAll({&dampingLabel_, &damping_}, sw::LiveIf(m == kMethodSecondOrderPll));
  sw::ShowAll({&automatic_, &automaticNote_}, sw::LiveIf(constant));
  sw::ShowAll({&edgeLabel_, &edge_}, sw::LiveIf(m == kMethodExplicitClock));
}

// ---- page 3: thresholds

CClockRecWizard4::CClockRecWizard4(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(833, sheet, 2), level_(4), hysteresis_(4),
      fiftyPercent_(CScopeButton::kCaptionFixed) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Thresholds", true);
  t.items.push_back(sw::Text("Enter the threshold level at which the data crosses, and the "
                         "hysteresis around it.",
                         26628, 6, 24));
  t.items.push_back(sw::Text("Threshold Level", 26629, 36, 8));
  t.items.push_back({WC_EDIT, "", kLevelId, sw::kField, 0, sw::kContentX, 46, 70, 14});
  t.items.push_back(sw::Text("Hysteresis", 26630, 66, 8));
  t.items.push_back({WC_EDIT, "", kHysteresisId, sw::kField, 0, sw::kContentX, 76, 70, 14});
  t.items.push_back({WC_BUTTON, "Set to 50% Vp-p", kFiftyPercentId, sw::kPush, 0, sw::kContentX, 98, 70, 14});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&levelLabel_, 26629, 0},     {&level_, kLevelId, 1},
                                {&hysteresisLabel_, 26630, 0}, {&hysteresis_, kHysteresisId, 1},
                                {&fiftyPercent_, kFiftyPercentId, 1}, {}};
  SetPageControls(rows);
}

// Prepares the thresholds on arrival, even when the page is then refused. PCI Express gets the
// fixed level 0.0 and hysteresis 0.1 and no page; the other methods get one 50% press if a relevel
// is pending. With no source chosen only the eye display and the source mode are written.
bool CClockRecWizard4::Rules() {
  sw::Set(kGroupMaskTest, sw::kEyeDisplay, 0);
  sw::Set(sw::kSerial, sw::kThresholdSourceMode, 1);
  const int32_t source = SerialWizardSource();
  const int32_t m = SerialWizardMethod();
  if (source != kUnsetSource) {
    // The source is written before the level or the 50% press so that those follow the source just
    // chosen, not the previous one.
    sw::Set(sw::kSerial, sw::kThresholdSource, source);
    if (m == kMethodPciExpress) {
      sw::SetDouble(sw::kSerial, sw::kThresholdLevel, sw::kPciLevel);
      sw::SetDouble(sw::kSerial, sw::kHysteresis, sw::kPciHysteresis);
    } else if (Wizard()->RelevelPending()) {
      sw::Press(sw::kSerial, sw::kFiftyPercent);
      // Cleared after the writes, because a one-of-N change that reaches the sheet sets the mark
      // again. Until it is next set, coming back here does not press 50% again.
      Wizard()->SetRelevelPending(false);
    }
  }
  OnControlChanged(nullptr);
  return m != kMethodPciExpress;
}

// Only the full update recolours the fields, using the source signal's colour index or -1 when no
// source is chosen. Rules() asks for it on each arrival, as the source may have changed since the
// last one.
void CClockRecWizard4::OnControlChanged(CScopeCtrl* changed) {
  if (changed) return;
  const int32_t source = SerialWizardSource();
  const int32_t colour = source != kUnsetSource ? GetSignalColorIndex(source) : -1;
  level_.SetTextColor(colour);
  hysteresis_.SetTextColor(colour);
}

// The switch to user thresholds waits until the page is applied; merely visiting the page or
// editing the levels does not make it.
void CClockRecWizard4::OnApplyPage() { sw::Set(sw::kSerial, sw::kMeasThresholdMode, sw::kMeasThresholdsUser); }

// ---- page 4: Data TIE

CClockRecWizard5::CClockRecWizard5(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(834, sheet, 3), units_(1) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Time Interval Measurement", true);
  t.items.push_back({WC_BUTTON,
                     "Turn on a Time Interval Error measurement relative to the recovered clock.",
                     kTieId, sw::kCheck, 0, sw::kContentX, 6, sw::kContentWidth, 26});
  t.items.push_back(sw::Text("Measurement Source", kSourceLabelId, 40, 8));
  t.items.push_back({WC_COMBOBOX, "", kSourceId, sw::kCombo, 0, sw::kContentX, 50, 90, sw::kComboHeight});
  t.items.push_back(sw::Text("Units", kUnitsLabelId, 74, 8));
  t.items.push_back({WC_BUTTON, "Second", kUnitsId, sw::kRadio | WS_GROUP | WS_TABSTOP, 0, sw::kContentX,
                     84, 70, 10});
  t.items.push_back({WC_BUTTON, "Unit Interval", 26632, sw::kRadio, 0, sw::kContentX, 96, 70, 10});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&tie_, kTieId, 0},           {&sourceLabel_, kSourceLabelId, 0},
                                {&source_, kSourceId, 1},     {&unitsLabel_, kUnitsLabelId, 0},
                                {&units_, kUnitsId, 1},       {}};
  SetPageControls(rows);
}

// Only the measurement box and a full update matter here. The source list is for the explicit
// clock, where the wizard's source is the clock and the measured signal must be named separately;
// other methods hide it, since OnApplyPage reuses their source.
void CClockRecWizard5::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &tie_) return;
  const bool on = sw::Checked(tie_);
  const bool explicitClock = SerialWizardMethod() == kMethodExplicitClock;
  sw::ShowAll({&unitsLabel_, &units_}, on ? kShowLive : kShowGreyed);
  sw::ShowAll({&sourceLabel_, &source_},
          explicitClock ? (on ? kShowLive : kShowGreyed) : kShowHidden);
}

// Adds nothing unless the box is ticked. The measurement type is set and the controls are updated
// before the clock mode and source are written, and the add comes last, when the setup is
// complete.
void CClockRecWizard5::OnApplyPage() {
  if (!sw::Checked(tie_)) return;
  sw::Set(sw::kSerial, sw::kMeasType, kTypeDataTie);
  ::UpdateControls(0, kControlGroupCount);
  sw::Set(sw::kSerial, serial_id::kIdealClockMode, sw::kVariableIdealClock);
  const int32_t source =
      SerialWizardMethod() == kMethodExplicitClock ? sw::Int(sw::kSerial, sw::kMeasSource) : SerialWizardSource();
  sw::Set(sw::kSerial, sw::kMeasSource, source);
  // The view's add path presses the add-measurement control itself: pressing it again here would
  // add the same measurement twice.
  AddMeasurementFromMenu(kTypeDataTie, source);
}

// ---- page 5: real-time eye

CClockRecWizard6::CClockRecWizard6(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(835, sheet, 4), picture_(static_cast<int32_t>(kPlainEyeBitmap)), bits_(1) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Real Time Eye", true);
  t.items.push_back({WC_BUTTON, "Turn on real time eye display", kEyeId, sw::kCheck, 0, sw::kContentX, 6,
                     sw::kContentWidth, 10});
  t.items.push_back({WC_BUTTON, "Use a color graded display", kColourGradeId, sw::kCheck, 0,
                     sw::kContentX + 8, 20, 120, 10});
  t.items.push_back({WC_STATIC, "", kPictureId, sw::kVisible, 0, sw::kContentX + 8, 34,
                     sw::kIllustrationWidth, sw::kIllustrationHeight});
  t.items.push_back(sw::Text("PCI Express: Select which bits to include", kBitsLabelId, 84, 16));
  t.items.push_back({WC_BUTTON, "Both", kBitsId, sw::kRadio | WS_GROUP | WS_TABSTOP, 0, sw::kContentX + 8,
                     102, 70, 10});
  t.items.push_back({WC_BUTTON, "De-emphasis", 26762, sw::kRadio, 0, sw::kContentX + 8, 114, 70, 10});
  t.items.push_back({WC_BUTTON, "Transition", 26763, sw::kRadio, 0, sw::kContentX + 8, 126, 70, 10});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&eye_, kEyeId, 0},         {&colourGrade_, kColourGradeId, 0},
                                {&picture_, kPictureId, 0}, {&bitsLabel_, kBitsLabelId, 0},
                                {&bits_, kBitsId, 1},       {}};
  SetPageControls(rows);
}

// Updates two independent parts: the eye box drives the options, the colour box drives the
// picture, and null does both. Example: with PCI Express, a channel source and the eye box clear,
// the colour and bit choices are greyed; ticking the eye makes both live. A memory source hides
// the colour choice whatever the box says. With no source chosen the options stay as they are.
void CClockRecWizard6::OnControlChanged(CScopeCtrl* changed) {
  if (!changed || changed == &eye_) {
    const int32_t source = SerialWizardSource();
    if (source != kUnsetSource) {
      const bool memory = SignalCategoryOfId(source) == kCategoryMemory;
      const bool pci = SerialWizardMethod() == kMethodPciExpress;
      if (sw::Checked(eye_) && !memory) {
        colourGrade_.Show(kShowLive);
        sw::ShowAll({&bitsLabel_, &bits_}, sw::LiveIf(pci));
        // The eye excludes the clock and symbol displays, whose pages are refused while it is
        // ticked. Their boxes are cleared as well because the last page reads them without looking
        // at the eye.
        sw::SetChecked(Wizard()->ClockPage().Clock(), false);
        sw::SetChecked(Wizard()->DecodePage().Symbols(), false);
      } else {
        colourGrade_.Show(memory ? kShowHidden : kShowGreyed);
        sw::ShowAll({&bitsLabel_, &bits_}, pci ? kShowGreyed : kShowHidden);
      }
    }
  }
  if (!changed || changed == &colourGrade_)
    picture_.SetBitmap(static_cast<int32_t>(sw::Checked(colourGrade_) ? kGradedEyeBitmap : kPlainEyeBitmap),
                       true);
}

// ---- page 6: recovered clock

CClockRecWizard7::CClockRecWizard7(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(836, sheet, 5), picture_(static_cast<int32_t>(kClockBitmap)) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Display Clock", true);
  t.items.push_back({WC_BUTTON, "Display recovered clock", kClockId, sw::kCheck, 0, sw::kContentX, 6,
                     sw::kContentWidth, 10});
  t.items.push_back({WC_STATIC, "", kPictureId, sw::kVisible, 0, sw::kContentX + 8, 24,
                     sw::kIllustrationWidth, sw::kIllustrationHeight});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&clock_, kClockId, 0}, {&picture_, kPictureId, 0}, {}};
  SetPageControls(rows);
}

// Asks the eye page's box, not the eye setting, which is not switched on before the last page
// applies.
bool CClockRecWizard7::Rules() { return !sw::Checked(Wizard()->EyePage().Eye()); }

// ---- page 7: symbols

CClockRecWizard75::CClockRecWizard75(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(882, sheet, 6), format_(1), picture_(static_cast<int32_t>(kDecodeBitmap)) {
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Display Decode", true);
  t.items.push_back({WC_BUTTON, "Display serial symbols", kSymbolsId, sw::kCheck, 0, sw::kContentX, 6,
                     sw::kContentWidth, 10});
  t.items.push_back({WC_STATIC, "", kPictureId, sw::kVisible, 0, sw::kContentX + 8, 20,
                     sw::kIllustrationWidth, sw::kIllustrationHeight});
  t.items.push_back(sw::Text("Decode Standard", kStandardLabelId, 68, 8));
  t.items.push_back({WC_COMBOBOX, "", kStandardId, sw::kCombo, 0, sw::kContentX, 78, 90, sw::kComboHeight});
  t.items.push_back({WC_BUTTON, "Symbol Format", kFormatGroupId, sw::kVisible | BS_GROUPBOX, 0,
                     sw::kContentX, 96, 90, 58});
  t.items.push_back({WC_BUTTON, "Hexadeicmal", kFormatId, sw::kRadio | WS_GROUP | WS_TABSTOP, 0,
                     sw::kContentX + 6, 108, 70, 10});
  t.items.push_back({WC_BUTTON, "10 Bit", 26764, sw::kRadio, 0, sw::kContentX + 6, 119, 70, 10});
  t.items.push_back({WC_BUTTON, "Symbol", 26765, sw::kRadio, 0, sw::kContentX + 6, 130, 70, 10});
  t.items.push_back({WC_BUTTON, "Decimal", 26766, sw::kRadio, 0, sw::kContentX + 6, 141, 70, 10});
  SetTemplate(t);
  const sDlgCtrlEntry rows[] = {{&symbols_, kSymbolsId, 0},          {&picture_, kPictureId, 0},
                                {&standardLabel_, kStandardLabelId, 0}, {&standard_, kStandardId, 1},
                                {&formatGroup_, kFormatGroupId, 0},  {&format_, kFormatId, 1},
                                {}};
  SetPageControls(rows);
}

// The instrument model can rule this page out as well as the eye.
bool CClockRecWizard75::Rules() {
  return !sw::Checked(Wizard()->EyePage().Eye()) && !g_InstrumentInfo.IsKandorModel();
}

// The box is the master switch: while it is clear, the decode standard and symbol format stay
// visible but greyed. Changes of those two return early, as nothing else on the page depends on
// them.
void CClockRecWizard75::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &symbols_) return;
  sw::ShowAll({&formatGroup_, &format_, &standardLabel_, &standard_},
          sw::Checked(symbols_) ? kShowLive : kShowGreyed);
}

// ---- page 9: the end

CClockRecWizard9::CClockRecWizard9(CClockRecWizardDlg* sheet) : CClockRecWizardPage(838, sheet, kAllDone) {
  // The false here and the kAllDone step belong together: for that step the base skips the
  // checklist, because this template has no items for it.
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Complete", false);
  t.items.push_back(sw::Text("Congratulations! You have set up Lumetra to perform serial data "
                         "analysis. Click the Finish button to apply your settings.",
                         26636, 20, 32, 20, 200));
  SetTemplate(t);
  SetPageControls(nullptr);
}

uint32_t CClockRecWizard9::WizardButtons() const { return PSWIZB_BACK | PSWIZB_FINISH; }

// The page is always accepted. An activation during the sheet's own pass over its pages leaves the
// advice mark alone, and a new opening starts with the mark cleared.
bool CClockRecWizard9::Rules() {
  // Going back from here keeps the acquisition page's advice as it stands.
  if (!Wizard()->IsActivatingPages()) Wizard()->KeepAdvice(true);
  return true;
}

// Turns the boxes of the three display pages into settings in one go. Example: eye off, clock on
// and symbols off writes eye 0, display mode normal, clock 1, the timebase reference to the right
// and decode 0.
void CClockRecWizard9::OnApplyPage() {
  CClockRecWizardDlg& w = *Wizard();
  const bool clock = sw::Checked(w.ClockPage().Clock());
  const bool symbols = sw::Checked(w.DecodePage().Symbols());
  if (sw::Checked(w.EyePage().Eye())) {
    sw::Set(kGroupMaskTest, sw::kEyeDisplay, 1);
    sw::Set(kGroupDisplay, sw::kDisplayMode,
        sw::Checked(w.EyePage().ColourGrade()) ? sw::kDisplayColourGrade : sw::kDisplayNormal);
  } else {
    sw::Set(kGroupMaskTest, sw::kEyeDisplay, 0);
    // With neither clock nor symbols wanted, the display mode is left as it was.
    if (clock || symbols) sw::Set(kGroupDisplay, sw::kDisplayMode, sw::kDisplayNormal);
  }
  sw::Set(sw::kSerial, serial_id::kDisplayClock, clock ? 1 : 0);
  // Written in both cases: without the clock the reference goes to the centre, whatever it was
  // before.
  sw::Set(kGroupTimebase, sw::kTimebaseReference, clock ? sw::kReferenceRight : sw::kReferenceCentre);
  sw::Set(sw::kSerial, serial_id::kHighSpeedDecode, symbols ? 1 : 0);
}

// ---- the sheet

CClockRecWizardDlg::CClockRecWizardDlg(HWND parent)
    : CScopePropSheet(kSerialWizardDialogId, parent, "Serial Data Wizard"),
      page1_(this), page2_(this), page3_(this), page4_(this), page5_(this), page6_(this),
      page7_(this), page75_(this), page8_(this), page9_(this) {
  SetWizard(true);
  // The order of this list is the order of the walk, and page1_ has to lead it: WizardButtons
  // takes index 0 as the page without Back. The pages receive the sheet's pointer while it is
  // still under construction, so their constructors may store it but must not reach for other
  // pages through it.
  for (CScopePropPage* p : std::initializer_list<CScopePropPage*>{
           &page1_, &page2_, &page3_, &page4_, &page5_, &page6_, &page7_, &page75_, &page8_, &page9_})
    AddPage(p);
}

CClockRecWizardDlg::~CClockRecWizardDlg() = default;

BOOL CClockRecWizardDlg::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  NarrowWizardButtons(kCancelShift);
  // A null change marks a relevel as pending too, so the first visit to the thresholds page can
  // level the source.
  OnControlChanged(nullptr);
  return TRUE;
}

// Any call counts, null included. The mark is set before the base handles the change, so it
// already stands during that handling.
void CClockRecWizardDlg::OnControlChanged(CScopeCtrl* changed) {
  relevelPending_ = true;
  CScopePropSheet::OnControlChanged(changed);
}

// Only one-of-N records set the mark. A number record such as the level or hysteresis does not
// call for a new 50% press through this path, and a null record is just passed on.
void CClockRecWizardDlg::OnControlRecordChanged(sControl* record) {
  // A changed choice asks for the source to be levelled again, as a changed control does.
  if (record && record->kind == kControlOneOfN) relevelPending_ = true;
  CScopePropSheet::OnControlRecordChanged(record);
}

// On a first opening the boxes may have no windows yet, and SetChecked then skips them. Source,
// method and levels are not reset here, so a new walk starts from the settings in force.
bool CClockRecWizardDlg::ShowModeless(HWND parent) {
  keepAdvice_ = false;
  // Every opening starts a new walk: a kept window forgets the choices of the last one.
  for (CScopeCheck* box : {&page5_.Tie(), &page6_.Eye(), &page6_.ColourGrade(), &page7_.Clock(),
                           &page75_.Symbols()})
    sw::SetChecked(*box, false);
  return CScopePropSheet::ShowModeless(parent);
}
