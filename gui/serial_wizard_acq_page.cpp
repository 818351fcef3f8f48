// The serial data wizard's acquisition page: the advice on sample rate and memory depth, written
// into the acquisition settings, and the timebase scale that folds the real-time eye.
#include <initializer_list>

#include "core/signal_categories.h"
#include "gui/serial_wizard.h"
#include "gui/serial_wizard_advice.h"
#include "measure/serial_analysis_options.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"

namespace serial_wizard_acq_page {

constexpr int32_t kSerial = kGroupMeasureSetup;
// Acquisition (group 2) settings the advice writes.
constexpr int32_t kSampleRate = 0, kRateAutomatic = 1, kMemoryDepth = 2, kDepthAutomatic = 3;
// The first three are control ids, but kRealTime is a value: Recommend writes it to kSamplingMode.
// It shares the number 1 with the id kRateAutomatic, so the two must not be mixed up.
constexpr int32_t kSamplingMode = 4, kAveraging = 5, kDecimation = 6, kRealTime = 1;
// Timebase, memory and function scales.
constexpr int32_t kTimebaseScale = 9, kTimebasePosition = 10;
// Ids of the first memory; memory n adds n to both, so n = 2 has its scale at 8 and its position
// at 12. The scale ids run into the position ids once n reaches 4.
constexpr int32_t kMemoryScale = 6, kMemoryPosition = 10;
// These ids stay the same for each function, because FunctionGroup gives a function its own group.
// The memories instead share one group and differ by id.
constexpr int32_t kFunctionOwnTimebase = 18, kFunctionScale = 8, kFunctionPosition = 9;
constexpr int32_t kDecodeStandardGroup = kGroupSerialData, kDecodeStandard = 0;

// The phrases "120ns", "20 GSa/s" and "200 Mpoints" are searched for literally by the advice code
// and replaced with computed values. If the wording here changes without the search strings, the
// sample numbers stay on the page as if they were the advice.
constexpr const char* kAdviceText =
    "Based upon the specified loop bandwidth, it will take 120ns for the clock to lock to the "
    "data. It is recommended that you fix the sample rate to 20 GSa/s and set the memory depth "
    "to 200 Mpoints.";
// Shown as it stands, with nothing replaced. The 2 unit intervals must agree with
// kEyeUnitIntervals, which SerialEyeScale uses to compute the scale.
constexpr const char* kScaleText =
    "The main timebase scale determines the interval for folding the data for the real time eye "
    "display. The scale should be set to 2 unit intervals to give a nice display. Time zero is "
    "the position of the recovered clock.";
constexpr const char* kClockText =
    "Because it takes a while for the recovered clock to lock, the recovered clock is not "
    "displayed during the first portion of the waveform. The timebase reference will be set to "
    "right so that the recovered clock can be seen.";

void SetDouble(int32_t group, int32_t id, double value) { SerialWizardSetNumber(group, id, value); }

// The (group, id) of a source's horizontal scale.
void ScaleControlOf(int32_t source, int32_t* group, int32_t* id) {
  switch (SignalCategoryOfId(source)) {
    case kCategoryAnalog:
      *group = kGroupTimebase, *id = kTimebaseScale;
      return;
    case kCategoryMemory:
      *group = kGroupFiles, *id = kMemoryScale + (source - kFirstMemory);
      return;
    default:
      *group = FunctionGroup(source >= kFirstFunction && source < kFirstFunction + kFunctionCount
                                 ? source - kFirstFunction
                                 : 0),
      *id = kFunctionScale;
      return;
  }
}

}  // namespace serial_wizard_acq_page

namespace acq = serial_wizard_acq_page;

CClockRecWizard8::CClockRecWizard8(CClockRecWizardDlg* sheet)
    : CClockRecWizardPage(837, sheet, 7), rate_(4), depth_(4), scale_(4) {
  // Left edge and width of the page's text column. The two fields side by side fit in it: the
  // second starts at 108 + 66 = 174 and ends at 234, inside the right edge of 236.
  constexpr int32_t x = 108, w = 128;
  const DWORD field = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t = PageTemplate("Serial Data Wizard: Acquisition", true);
  t.items.push_back({WC_STATIC, acq::kAdviceText, kAdviceId, WS_VISIBLE, 0, x, 4, w, 48});
  t.items.push_back({WC_STATIC, "Sample Rate", kRateLabelId, WS_VISIBLE, 0, x, 54, 60, 8});
  t.items.push_back({WC_EDIT, "", kRateId, field, 0, x, 64, 60, 14});
  t.items.push_back({WC_STATIC, "Memory Depth", kDepthLabelId, WS_VISIBLE, 0, x + 66, 54, 60, 8});
  t.items.push_back({WC_EDIT, "", kDepthId, field, 0, x + 66, 64, 60, 14});
  t.items.push_back({WC_STATIC, acq::kScaleText, kScaleNoteId, WS_VISIBLE, 0, x, 84, w, 56});
  t.items.push_back({WC_EDIT, "", kScaleId, field, 0, x, 142, 60, 14});
  SetTemplate(t);
  // Ties each member to the template item with the same id, so an item added above needs a row
  // here. The scale field's record depends on the chosen source, which is why OnControlChanged
  // binds it later.
  const sDlgCtrlEntry rows[] = {{&advice_, kAdviceId, 0},       {&rateLabel_, kRateLabelId, 0},
                                {&rate_, kRateId, 1},           {&depthLabel_, kDepthLabelId, 0},
                                {&depth_, kDepthId, 1},         {&scaleNote_, kScaleNoteId, 0},
                                {&scale_, kScaleId, 0},         {}};
  SetPageControls(rows);
}

BOOL CClockRecWizard8::OnInitDialog() {
  CClockRecWizardPage::OnInitDialog();
  // Both texts are kept before Recommend or OnControlChanged overwrites them. Recommend must start
  // from the untouched sentence each time, since a filled-in one no longer holds the phrases to
  // replace.
  adviceTemplate_ = advice_.GetText();
  scaleTemplate_ = scaleNote_.GetText();
  return TRUE;
}

bool CClockRecWizard8::Rules() {
  // The explicit clock needs no acquisition advice: the page is passed over both ways (but made
  // with the others when the wizard opens).
  if (Wizard()->IsActivatingPages()) return true;
  if (SerialWizardMethod() == kMethodExplicitClock) return false;
  // In a bulk activation the page counts as applicable, but the acquisition settings are left
  // alone.
  if (Wizard()->BulkActivation()) return true;
  // The settings are written first, so that the refresh after it shows the page in its final
  // state. The null argument asks OnControlChanged for the full refresh; with a control it returns
  // at once.
  Recommend();
  OnControlChanged(nullptr);
  return true;
}

// Collects the wizard's choices, lets AdviseSerialAcquisition compute from them, shows the
// sentence and then writes the settings. The sentence is shown even when nothing is written.
void CClockRecWizard8::Recommend() {
  CClockRecWizardDlg& w = *Wizard();
  advice_.SetText(adviceTemplate_);
  sSerialAdviceChoices c;
  c.method = SerialWizardMethod();
  c.dataRate = GetControlDouble(acq::kSerial, serial_id::kIdealDataRate);
  c.loopBandwidth = GetControlDouble(acq::kSerial, serial_id::kLoopBandwidth);
  c.fcRate = GetControlInt(acq::kSerial, serial_id::kFcRate);
  c.automaticRate = w.DetailPage().Automatic().IsChecked();
  c.decodeStandard = GetControlInt(acq::kDecodeStandardGroup, acq::kDecodeStandard);
  // Needs decodeStandard from the line before, since the symbol count depends on the standard.
  c.symbols = SerialSymbolCount(w.DecodePage().Symbols().IsChecked(), c.decodeStandard);
  c.clockRecoveryUi = SerialAnalysisOptions().clockRecoveryUi;
  c.trackFreqToMemory = SerialAnalysisOptions().trackFreqToMemory;
  // Read before the depth is written below. The constant method's manual advice hands this value
  // back as its depth, which leaves the memory depth as the user had it.
  c.lastDepth = GetControlInt(kGroupAcquisition, acq::kMemoryDepth);
  cSerialAdviceAcq acq;
  const sSerialAdvice a = AdviseSerialAcquisition(c, acq, adviceTemplate_);
  advice_.SetText(a.text);
  // A recalled setup with a data rate or bandwidth of 0 leaves the acquisition as it is.
  if (!a.write) return;
  // Real-time sampling without averaging or decimation, and both automatic modes off, before the
  // explicit depth and rate are written.
  for (const auto& [id, value] : {std::pair{acq::kSamplingMode, acq::kRealTime}, {acq::kAveraging, 0},
                                  {acq::kDecimation, 0}, {acq::kRateAutomatic, 0}, {acq::kDepthAutomatic, 0}})
    UiSetControlById(kGroupAcquisition, id, value);
  acq::SetDouble(kGroupAcquisition, acq::kMemoryDepth, static_cast<double>(a.depth));
  acq::SetDouble(kGroupAcquisition, acq::kSampleRate, a.rate);
  ::UpdateControls(0, kControlGroupCount);
  const int32_t source = SerialWizardSource();
  const double scale = SerialEyeScale(c.dataRate);
  // The eye scale follows the data rate control. With the constant method on automatic that rate
  // is not the one the advice uses, so the scale stays as it is, and OnControlChanged hides its
  // field under the same condition.
  if (w.EyePage().Eye().IsChecked() && !(c.method == kMethodConstant && c.automaticRate) &&
      source != kUnsetSource && scale > 0.0)
    WriteEyeScale(source, scale);
}

// Writes the scale where the source keeps it and centres it at position 0. At 2.5 Gb/s the scale
// is 80 ps per division, so ten divisions hold 800 ps, two unit intervals of 400 ps.
void CClockRecWizard8::WriteEyeScale(int32_t source, double scale) {
  switch (SignalCategoryOfId(source)) {
    case kCategoryMemory: {
      const int32_t n = source - kFirstMemory;
      acq::SetDouble(kGroupFiles, acq::kMemoryScale + n, scale);
      acq::SetDouble(kGroupFiles, acq::kMemoryPosition + n, 0.0);
      return;
    }
    case kCategoryFunction: {
      const int32_t group = FunctionGroup(source - kFirstFunction);
      // The function is switched to its own timebase before its scale and position are written.
      UiSetControlById(group, acq::kFunctionOwnTimebase, 1);
      acq::SetDouble(group, acq::kFunctionScale, scale);
      acq::SetDouble(group, acq::kFunctionPosition, 0.0);
      return;
    }
    default:
      acq::SetDouble(kGroupTimebase, acq::kTimebaseScale, scale);
      acq::SetDouble(kGroupTimebase, acq::kTimebasePosition, 0.0);
      return;
  }
}

void CClockRecWizard8::OnControlChanged(CScopeCtrl* changed) {
  if (changed) return;
  CClockRecWizardDlg& w = *Wizard();
  const int32_t source = SerialWizardSource();
  // Without a source the field keeps the record it was last bound to.
  if (source != kUnsetSource) {
    int32_t group = 0, id = 0;
    acq::ScaleControlOf(source, &group, &id);
    scale_.BindControlRecord(FindControl(group, id), true);
  }
  // A memory holds a finished record, so sample rate and depth have no bearing on it and their
  // controls are hidden. A function counts as acquired.
  const bool acquired = source != kUnsetSource && SignalCategoryOfId(source) != kCategoryMemory;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&advice_, &depthLabel_, &depth_,
                                                           &rateLabel_, &rate_})
    c->Show(acquired ? kShowLive : kShowHidden);
  const bool automatic =
      SerialWizardMethod() == kMethodConstant && w.DetailPage().Automatic().IsChecked();
  // The eye takes precedence when both the eye and the clock are chosen: its note is shown and the
  // clock's is not.
  if (w.EyePage().Eye().IsChecked()) {
    // Puts the eye's note back, since the clock branch writes its own text into the same control.
    // An empty template, as before OnInitDialog has read it, leaves the text alone.
    if (!scaleTemplate_.empty()) scaleNote_.SetText(scaleTemplate_);
    scaleNote_.Show(automatic ? kShowHidden : kShowLive);
    scale_.Show(automatic ? kShowHidden : kShowLive);
  } else if (w.ClockPage().Clock().IsChecked()) {
    scaleNote_.SetText(acq::kClockText);
    scaleNote_.Show(kShowLive);
    scale_.Show(kShowHidden);
  } else {
    scaleNote_.Show(kShowHidden);
    scale_.Show(kShowHidden);
  }
}
