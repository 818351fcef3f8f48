/*
 * Builds the wizard's ten pages and turns what the user picks on them into instrument settings. A
 * constructor composes its page's dialog template and control table in memory and hands them to
 * SetPage, which adds the checklist. On activation Enter brings the page in line with the present
 * settings or refuses it by returning false, OnChoiceChanged shows and hides controls, and
 * OnApplyPage writes the settings. The pages share the measurement choice and the pending relevel
 * held by the dialog. The last page reads the displays back from the settings, so the display
 * pages have to be applied before it.
 */
#include "gui/jitter_wizard_pages.h"

#include <cstring>
#include <utility>

#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "gui/main_frame.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_slots.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/measure_setup.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/timebase.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"

namespace {

// Settings the pages read and write.
constexpr int32_t kJwMeasGroup = kGroupMeasureSetup;
// Ids in the measure-setup group. The threshold page and the grid plan read source 1 through id 5,
// while the selection page binds its first combo to 6 or 46, depending on whether the measurement
// shows a second source.
constexpr int32_t kJwClearAll = 0, kJwSource1 = 5, kJwSource1Pair = 6, kJwSource1Own = 46, kJwSource2 = 7;
// kJwAdd, like kJwClearAll and kJwFiftyPercent, is an action triggered through JwPress; the other
// ids are read, written or bound to a control.
constexpr int32_t kJwType = 13, kJwThresholdMode = 35, kJwAdd = 48, kJwLevelSource = 84;
constexpr int32_t kJwPerSource = 85, kJwFiftyPercent = 112;
constexpr int32_t kJwIndividualSources = 1;
constexpr int32_t kJwThresholdsRiseFall = 3, kJwThresholdsOwn = 4;
constexpr int32_t kJwFirstSlot = 0;
// The threshold page compares source 1 with this and leaves the levels alone on a match.
constexpr int32_t kJwNoSignal = -1;
// The smoothing points live in a group of their own, so JwRead and JwWrite with kJwMeasGroup do
// not reach them.
constexpr int32_t kJwTrendGroup = 28, kJwSmoothingPoints = 24;
constexpr int32_t kJwRun = 0;
constexpr int32_t kJwIdealConstant = 1, kJwIdealVariable = 2;
// Measurement types with their own pages' wording.
constexpr int32_t kJwRiseTime = 28, kJwFallTime = 29, kJwClockTie = 153, kJwDataTie = 154;
constexpr int32_t kJwSetupTime = 158, kJwHoldTime = 161;
// Selection layouts (kinds) of the measurement page.
constexpr int32_t kJwKindSingle = 1, kJwKindFromTo = 2, kJwKindNCycle = 7, kJwKindClockReferenced = 8;
// The unit rule of measurements in the sources' vertical unit (volts for the channels).
constexpr int32_t kJwUnitRuleVertical = 2;
// The measurement menu the selection button opens.
constexpr int32_t kJwMeasurementMenu = 651;

// Indexed by step - 1 and shared by all pages, so there are fewer names than pages: the two
// selection pages both stand at step 2, trend and smoothing both at step 5. A new name needs
// kStepCount, the mark ids given to checklist_ and the step numbers of the later pages to follow.
constexpr const char* kJwStepNames[CJitterWizardPage::kStepCount] = {
    "General Setup", "Measurement Selection", "Thresholds", "Measurement Histogram",
    "Measurement Trend", "Jitter Spectrum"};

// A setting that FindControl does not know is skipped, so a page can be applied where one of its
// settings is absent.
void JwWrite(int32_t group, int32_t id, int32_t value) {
  if (FindControl(group, id)) UiSetControlById(group, id, value);
}
// A number into a continuous setting in the setting's own type.
void JwWriteDouble(int32_t group, int32_t id, double value) {
  // The value's subtype decides which setter is used, so the record is needed here and not just
  // its id. A missing record, or one without a value, is left alone.
  sControl* c = FindControl(group, id);
  if (!c || !c->value) return;
  switch (c->value->continuous.subtype) {
    case kSubtypeDouble: UiSetControlDouble(c, value); break;
    case kSubtypeFloat: UiSetControlWordAlt(c, static_cast<float>(value)); break;
    // The cast drops the fraction: 2.9 is written as 2.
    default: UiSetControlValue(c, static_cast<int32_t>(value)); break;
  }
}
void JwPress(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) UiSetControl(c);
}
// Looks in the measure-setup group alone; the serial_id settings read through it are therefore
// looked up there too.
int32_t JwRead(int32_t id) { return GetControlInt(kJwMeasGroup, id); }
int32_t JwMeasType() { return JwRead(kJwType); }
bool JwIsRiseOrFall(int32_t type) { return type == kJwRiseTime || type == kJwFallTime; }

// The current measurement's name, each word capitalised.
std::string JwMeasName() {
  // Taken from the type setting and not from the wizard's choice, so the setting must already hold
  // the new measurement when a page asks for its name.
  const sMeasDef& d = GetMeasDef(JwMeasType());
  // The length is bounded by the size of the name field, so a name that fills it without a
  // terminator is not read past its end.
  return CapitaliseWords(std::string(d.name, strnlen(d.name, sizeof d.name)));
}

// ---- templates (dialog units). The checklist takes the left, the page's own controls the right.
constexpr int32_t kJwPageWidth = 300, kJwPageHeight = 172;
// The checklist texts end at 17 + 66 = 83, so a column starting at 90 clears them. Its right edge
// is 90 + 146 = 236, the same as that of the fields below, 152 + 84.
constexpr int32_t kJwX = 90, kJwWide = 146;  // the page's own column
constexpr int32_t kJwFieldX = 152, kJwFieldW = 84;
constexpr DWORD kJwV = WS_VISIBLE;
// The box toggles itself on a click, and the pages read its state when they are applied.
// BS_MULTILINE lets the longer captions take two lines in the boxes that are 18 high.
constexpr DWORD kJwCheck = kJwV | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE;
constexpr DWORD kJwField = kJwV | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kJwCombo = kJwV | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kJwDrawn = kJwV | WS_TABSTOP | BS_OWNERDRAW;
// No WS_GROUP or WS_TABSTOP here: JwRadios adds them to the first button of a group alone.
constexpr DWORD kJwRadio = kJwV | BS_AUTORADIOBUTTON;
constexpr int32_t kJwListHeight = 12;
// A text is 16 high, which leaves 4 units between steps. The sixth starts at 17 + 5 * 20 = 117 and
// ends at 133, inside the page height of 172.
constexpr int32_t kJwStepPitch = 20;  // a step's name takes up to two lines

ui::DialogTemplate JwPageTemplate(const char* caption) {
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = kJwPageWidth;
  t.cy = kJwPageHeight;
  t.caption = caption;
  return t;
}

void JwAddText(ui::DialogTemplate& t, int32_t id, const char* text, int32_t y, int32_t h,
          int32_t x = kJwX, int32_t w = kJwWide) {
  t.items.push_back({WC_STATIC, text, id, kJwV, 0, x, y, w, h});
}
// A label and its value field on one row.
void JwField(ui::DialogTemplate& t, int32_t labelId, const char* label, int32_t fieldId, int32_t y) {
  // The label is 8 high and the field 12, so 2 units down centres it on the row. Its width is 152
  // - 90 - 2 = 60, stopping just short of the field.
  JwAddText(t, labelId, label, y + 2, 8, kJwX, kJwFieldX - kJwX - 2);
  // The field is 64 wide and ends at 216. The 20 units given up make room for a check box on the
  // same row, as the clock row of the selection page has at 218.
  t.items.push_back({WC_EDIT, "", fieldId, kJwField, 0, kJwFieldX, y, kJwFieldW - 20, 12});
}
void JwCombo(ui::DialogTemplate& t, int32_t labelId, const char* label, int32_t comboId, int32_t y) {
  JwAddText(t, labelId, label, y + 2, 8, kJwX, kJwFieldX - kJwX - 2);
  t.items.push_back({WC_COMBOBOX, "", comboId, kJwCombo, 0, kJwFieldX, y, kJwFieldW, kJwListHeight});
}
// A radio group of the captions in a row (or a column), its leader `id`.
// The members take the ids from `memberBase` on.
void JwRadios(ui::DialogTemplate& t, int32_t id, int32_t memberBase,
            std::initializer_list<const char*> captions, int32_t x, int32_t y, int32_t w,
            bool column) {
  int32_t k = 0;
  for (const char* c : captions) {
    // WS_GROUP on the first button starts a new radio group, so choosing a button does not clear
    // those of the group before it. The tab key stops at this button and the arrow keys move
    // within the group.
    const DWORD style = kJwRadio | (k == 0 ? WS_GROUP | WS_TABSTOP : 0);
    // The first button takes the leader's id and the rest count on from memberBase, whose own
    // value stays unused. With base 27000 and three captions the ids are the leader's, 27001 and
    // 27002; in a row from x 152 with width 30 they stand at 152, 182 and 212.
    t.items.push_back({WC_BUTTON, c, k == 0 ? id : memberBase + k, style, 0,
                       column ? x : x + k * w, column ? y + 11 * k : y, w, 10});
    ++k;
  }
}

// The text of a description with the measurement named in place of "measurement results".
std::string JwNameInDescription(std::string text, const std::string& name) {
  static constexpr const char kWord[] = "measurement results";
  const std::string with = name + " measurements";
  // The search goes on behind the inserted text, so a name that itself contains the phrase cannot
  // make the loop run forever. With the name "Rise Time", "how measurement results are
  // distributed" becomes "how Rise Time measurements are distributed". The match is
  // case-sensitive, so "Measurement Histogram" in the same text stays as it is.
  for (size_t at = text.find(kWord); at != std::string::npos; at = text.find(kWord, at + with.size()))
    text.replace(at, sizeof kWord - 1, with);
  return text;
}

void JwShown(std::initializer_list<CScopeCtrl*> controls, int32_t state) {
  for (CScopeCtrl* c : controls) c->Show(state);
}
int32_t JwLiveIf(bool on) { return on ? kShowLive : kShowHidden; }

// Null when the dialog has no such page or it is of another class, so callers have to test the
// result.
CJitterWizard2* JwGeneralPage(CJitterWizardDlg* w) {
  return dynamic_cast<CJitterWizard2*>(w->Page(CJitterWizardDlg::kGeneral));
}

}  // namespace

// Does nothing before the box has its window, so an early call is lost. Setting the check this way
// sends no click notice: a caller whose page depends on the box has to run OnChoiceChanged itself.
void SetBoxChecked(CScopeCheck& box, bool checked) {
  if (box.Hwnd()) ui::SendMessage(box.Hwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- the page base

CJitterWizardPage::CJitterWizardPage(int32_t index, int32_t templateId, int32_t step,
                                     CJitterWizardDlg* wizard)
    : CScopePropPage(templateId, wizard), wizard_(wizard), index_(index), step_(step),
      checklist_({kFirstMarkId, kFirstMarkId + 1, kFirstMarkId + 2, kFirstMarkId + 3,
                  kFirstMarkId + 4, kFirstMarkId + 5}) {}

// Called last by the page constructors. Takes over the template and the page's own rows and adds
// the title, marks and step texts that the pages have in common.
void CJitterWizardPage::SetPage(ui::DialogTemplate tpl, std::vector<sDlgCtrlEntry> rows) {
  JwAddText(tpl, kChecklistTitleId, "Jitter Setup Checklist", 4, 8, 4, 84);
  for (int32_t k = 0; k < kStepCount; ++k) {
    tpl.items.push_back({WC_STATIC, "", kFirstMarkId + k, kJwV, 0, 4, 16 + kJwStepPitch * k, 11, 10});
    JwAddText(tpl, kFirstStepTextId + k, kJwStepNames[k], 17 + kJwStepPitch * k, 16, 17, 66);
  }
  SetTemplate(std::move(tpl));
  rows_ = std::move(rows);
  checklist_.AddRows(rows_, kChecklistTitleId);
  for (int32_t k = 0; k < kStepCount; ++k)
    rows_.push_back({&stepTexts_[static_cast<size_t>(k)], kFirstStepTextId + k, 0});
  // The table is passed on without a length, so this empty row marks its end and must stay the
  // last one.
  rows_.push_back({});
  // The base gets a bare pointer into rows_. Rows must not be added after this call, since growing
  // the vector could move its storage.
  SetControlTable(rows_.data());
}

uint32_t CJitterWizardPage::ChecklistBitmap(int32_t k) const {
  return CWizardChecklist::BitmapAt(k, step_);
}

void CJitterWizardPage::ShowChecklist() { checklist_.Show(step_); }

// The selection page has its own version, which holds Next back until a measurement is chosen.
LPARAM CJitterWizardPage::WizardButtons() const {
  if (index_ == 0) return PSWIZB_NEXT;
  if (index_ == CJitterWizardDlg::kPageCount - 1) return PSWIZB_BACK | PSWIZB_FINISH;
  return PSWIZB_BACK | PSWIZB_NEXT;
}

void CJitterWizardPage::UpdateWizardButtons() {
  // The buttons belong to the sheet and are shared by the pages. Without the test for the active
  // page, a page being initialised in the background would set them for the page on screen.
  if (Sheet() && Sheet()->Hwnd() && Sheet()->ActivePageIndex() == index_)
    ui::SendMessage(Sheet()->Hwnd(), PSM_SETWIZBUTTONS, 0, WizardButtons());
}

// Null passed to OnChoiceChanged means that no single control changed. Pages that filter by sender
// take it as a request for a full refresh, except the trend page, which acts on its own check box
// alone. The base call comes first, because the refresh works on the page's controls.
BOOL CJitterWizardPage::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  checklist_.OnInitDialog();
  ShowChecklist();
  OnChoiceChanged(nullptr);
  return TRUE;
}

BOOL CJitterWizardPage::OnSetActive() {
  // The sheet makes every page once as it opens: no page's rule runs for that.
  if (Sheet() && Sheet()->IsActivatingPages()) return TRUE;
  // A refusal leaves before the buttons, title and checklist are touched, so the sheet keeps those
  // of the page it was on. The parameters page refuses unless the measurement is a Data TIE, the
  // smoothing page unless the trend is switched on.
  if (!Enter()) return FALSE;
  if (Sheet() && Sheet()->Hwnd()) {
    ui::SendMessage(Sheet()->Hwnd(), PSM_SETWIZBUTTONS, 0, WizardButtons());
    ui::SendMessage(Sheet()->Hwnd(), PSM_SETTITLE, 0, reinterpret_cast<LPARAM>(Caption().c_str()));
  }
  ShowChecklist();
  return TRUE;
}

// ---- 0: Overview

CJitterWizard1::CJitterWizard1(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kOverview, 810, 0, wizard) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Overview");
  JwAddText(t, 26630,
       "This Wizard will help you to quickly set up a jitter measurement on your Lumetra "
       "Oscilloscope by walking you through all of the necessary steps.",
       4, 40);
  JwAddText(t, 26631,
       "Any selections or changes you make in the wizard will be undone if you press the Cancel "
       "button at the bottom of a page.",
       50, 32);
  JwAddText(t, 26632, "To begin setting up your jitter measurement, click the Next button.", 88, 24);
  SetPage(std::move(t), {{&texts_[0], 26630, 0}, {&texts_[1], 26631, 0}, {&texts_[2], 26632, 0}});
}

// ---- 1: General Setup

CJitterWizard2::CJitterWizard2(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kGeneral, 811, 1, wizard),
      autoscale_(CScopeButton::kCaptionFixed) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: General Setup");
  JwAddText(t, kIntroId,
       "To optimize the performance of the jitter measurements, several options should be set up "
       "prior to making a measurement. If you prefer not to have an option set for you, please "
       "uncheck the appropriate boxes below.",
       4, 48);
  t.items.push_back({WC_BUTTON, "Set Maximum Sample Rate", kMaxRateId, kJwCheck, 0, kJwX, 54, kJwWide, 10});
  t.items.push_back({WC_BUTTON, "Turn off Averaging", kAveragingOffId, kJwCheck, 0, kJwX, 66, kJwWide, 10});
  t.items.push_back({WC_BUTTON, "Set Time Range for Maximum\nMemory Depth", kTimeRangeId, kJwCheck, 0,
                     kJwX, 78, kJwWide, 18});
  t.items.push_back({WC_BUTTON, "Turn off Voltage Measurements to Improve Throughput",
                     kVoltageOffId, kJwCheck, 0, kJwX, 98, kJwWide, 18});
  JwAddText(t, kNoteId, "Set the vertical scale of the displayed channels for the signal:", 122, 16);
  t.items.push_back({WC_BUTTON, "Autoscale Vertical", kAutoscaleId, kJwDrawn, 0, kJwX, 142, 80, 14});
  SetPage(std::move(t), {{&intro_, kIntroId, 0},
                         {&maxRate_, kMaxRateId, 0},
                         {&averagingOff_, kAveragingOffId, 0},
                         {&timeRange_, kTimeRangeId, 0},
                         {&voltageOff_, kVoltageOffId, 0},
                         {&note_, kNoteId, 0},
                         {&autoscale_, kAutoscaleId, 0}});
}

BOOL CJitterWizard2::OnInitDialog() {
  // The base call has to come first: SetBoxChecked does nothing on a box without a window. The
  // time range starts unchecked, so the time base is left alone unless the user asks for the
  // change.
  CJitterWizardPage::OnInitDialog();
  SetBoxChecked(maxRate_, true);
  SetBoxChecked(averagingOff_, true);
  SetBoxChecked(timeRange_, false);
  SetBoxChecked(voltageOff_, true);
  return TRUE;
}

void CJitterWizard2::OnChoiceChanged(CScopeCtrl*) {
  // A hidden box may still be checked, which is why OnApplyPage also asks whether it is visible.
  timeRange_.Show(g_InstrumentInfo.IsKandorModel() ? kShowHidden : kShowLive);
  bool channelShown = false;
  // One displayed analog channel is enough to offer the vertical autoscale; with none shown, both
  // the note and the button go.
  for (int32_t ch = kFirstAnalogChannel; ch < kFirstAnalogChannel + kAnalogChannelCount; ++ch)
    channelShown = channelShown || IsSignalDisplayed(ch) != 0;
  JwShown({&note_, &autoscale_}, JwLiveIf(channelShown));
}

// The order of the steps counts: the sample rate is set before the time range is worked out,
// because the scale is computed from the rate read back from the settings.
void CJitterWizard2::OnApplyPage() {
  if (maxRate_.IsChecked()) {
    JwWrite(kGroupAcquisition, kAcqSamplingMode, 1);
    JwWrite(kGroupAcquisition, kAcqDecimation, 0);
    JwWrite(kGroupAcquisition, kAcqRateMode, 0);
    // Asked for after the three mode writes, so the table reflects what they changed. Without a
    // table the rate stays as it is; otherwise its highest index is turned into a rate through the
    // ladder.
    if (const cAcqSmplRate* rates = CurrentRateTable())
      JwWriteDouble(kGroupAcquisition, kAcqSampleRate, RateLadderAt(rates->MaxIndex()));
  }
  if (averagingOff_.IsChecked()) JwWrite(kGroupAcquisition, kAcqAveraging, 0);
  if (timeRange_.IsChecked() && timeRange_.IsVisible()) {
    JwWrite(kGroupAcquisition, kAcqDepthMode, 1);
    // Takes the largest depth the setting allows, while the trend page later uses the depth
    // actually set.
    const double depth = GetContinuousMax(FindControl(kGroupAcquisition, kAcqMemoryDepth));
    // For example 1,000,000 points at 20 GSa/s last 50 us, which is 5 us for each of the ten
    // divisions and already a 1-2-5 step. A rate that is not positive gives 0, and the test below
    // then keeps the present scale.
    const double scale =
        JitterTimeRangeScale(depth, GetControlDouble(kGroupAcquisition, kAcqSampleRate));
    if (scale > 0) JwWriteDouble(kGroupTimebase, kTbScale, scale);
  }
  if (voltageOff_.IsChecked()) {
    bool deleted = false;
    // Runs from the last slot down, so a deletion that moves later slots up cannot make the loop
    // pass over one. With no measurements it starts at -1 and ends at once.
    for (int32_t slot = MeasurementSlotCount() - 1; slot >= kJwFirstSlot; --slot) {
      const sMeasurementSlot* s = GetMeasurementSlot(slot);
      if (s && GetMeasDef(s->w.kind).unitRule == kJwUnitRuleVertical) {
        DeleteMeasurementSlot(slot);
        deleted = true;
      }
    }
    // The commit is made once after the loop, not per deletion, and is left out when nothing was
    // deleted. Clear-all is pressed only when no measurement of another unit is left.
    if (deleted) {
      if (MeasurementSlotCount() == 0) JwPress(kJwMeasGroup, kJwClearAll);
      CommitSettingChange(1);
    }
  }
}

// ---- 2: Measurement Selection

CJitterWizard3::CJitterWizard3(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kSelection, 812, 2, wizard),
      select_(CScopeButton::kCaptionFixed) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Measurement Selection");
  JwAddText(t, kIntroId, "Select the jitter measurement you would like to perform.", 4, 16);
  t.items.push_back({WC_BUTTON, "Select Measurement...", kSelectId, kJwDrawn, 0, kJwX, 22, 80, 14});
  t.items.push_back({WC_STATIC, "", kPictureId, kJwV, 0, 200, 18, 36, 22});
  JwAddText(t, kTitleId, "Measurement Not Selected!", 42, 8);
  // The y values from here down are home positions with every row present. LayOut starts from them
  // and closes the gaps of hidden rows, so the first two rows also set the pitch: their labels
  // stand at 56 and 69, 13 apart.
  JwCombo(t, kSource1LabelId, "From Source 1", kSource1Id, 54);
  JwAddText(t, kEdge1LabelId, "Edge", 69, 8, kJwX, 50);
  JwRadios(t, kEdge1Id, 27000, {"Rising", "Falling", "Either"}, kJwFieldX, 68, 30, false);
  JwCombo(t, kSource2LabelId, "Source 2", kSource2Id, 80);
  JwAddText(t, kEdge2LabelId, "Edge", 95, 8, kJwX, 50);
  JwRadios(t, kEdge2Id, 27010, {"Rising", "Falling", "Either"}, kJwFieldX, 94, 30, false);
  JwField(t, kNLabelId, "N", kNId, 106);
  JwField(t, kStartLabelId, "Start Cycle", kStartId, 120);
  JwField(t, kClockLabelId, "Ideal Clock Freq", kClockId, 134);
  // Starts at 152 + 84 - 18 = 218, two units right of the clock field, and shares that field's row
  // in LayOut.
  t.items.push_back({WC_BUTTON, "Automatic", kAutomaticId, kJwCheck, 0, kJwFieldX + kJwFieldW - 18, 135,
                     46, 10});
  JwAddText(t, kToLabelId, "To", 149, 8, kJwX, 50);
  JwRadios(t, kToId, 27020, {"Next", "Previous"}, kJwFieldX, 148, 40, false);
  JwAddText(t, kUnitsLabelId, "Units", 161, 8, kJwX, 50);
  JwRadios(t, kUnitsId, 27030, {"Second", "Unit Interval"}, kJwFieldX, 160, 45, false);
  SetPage(std::move(t), {{&intro_, kIntroId, 0},         {&select_, kSelectId, 0},
                         {&picture_, kPictureId, 0},     {&title_, kTitleId, 0},
                         {&source1Label_, kSource1LabelId, 0}, {&source1_, kSource1Id, 0},
                         {&edge1Label_, kEdge1LabelId, 0},     {&edge1_, kEdge1Id, 0},
                         {&source2Label_, kSource2LabelId, 0}, {&source2_, kSource2Id, 0},
                         {&edge2Label_, kEdge2LabelId, 0},     {&edge2_, kEdge2Id, 0},
                         {&nLabel_, kNLabelId, 0},             {&n_, kNId, 0},
                         {&startLabel_, kStartLabelId, 0},     {&start_, kStartId, 0},
                         {&clockLabel_, kClockLabelId, 0},     {&clock_, kClockId, 0},
                         {&automatic_, kAutomaticId, 0},       {&toLabel_, kToLabelId, 0},
                         {&to_, kToId, 0},                     {&unitsLabel_, kUnitsLabelId, 0},
                         {&units_, kUnitsId, 0}});
}

BOOL CJitterWizard3::OnInitDialog() {
  CJitterWizardPage::OnInitDialog();
  // The measurement's picture stays away until there is one to show.
  picture_.Show(kShowHidden);
  // With no measurement chosen this hides all the source and parameter rows and leaves the title
  // from the template standing.
  ShowChoice();
  return TRUE;
}

// ShowChoice calls UpdateWizardButtons after a choice, which is what brings Next back while the
// page is on screen.
LPARAM CJitterWizard3::WizardButtons() const {
  return Wizard()->Choice().Chosen() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK;
}

void CJitterWizard3::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != kSelectId) {
    CJitterWizardPage::OnStdButton(button, id);
    return;
  }
  // The measurement menu at the button; the menus hand the choice back to the wizard.
  RECT r{};
  // The rectangle is in screen coordinates, and the menu opens at the button's lower left corner.
  // It stays all zero if the button has no window.
  if (select_.Hwnd()) ui::GetWindowRect(select_.Hwnd(), &r);
  CMainFrame::TrackContextMenu(kJwMeasurementMenu, POINT{r.left, r.bottom});
}

// Brings the title, the buttons and the rows in line with the wizard's choice. The layout waits
// for the page's window; OnInitDialog calls this again once there is one.
void CJitterWizard3::ShowChoice() {
  const sJitterChoice& c = Wizard()->Choice();
  if (c.Chosen()) title_.SetText(JwMeasName());
  UpdateWizardButtons();
  if (Hwnd()) LayOut();
}

// Decides from the kind, the source count and the edge flags which rows apply, then stacks those
// from the top. It can be run again after each choice, as it starts from the home positions.
void CJitterWizard3::LayOut() {
  const sJitterChoice& c = Wizard()->Choice();
  const int32_t type = JwMeasType();
  const bool two = c.sources >= 2;
  // A kind outside these four shows none of the rows, even though the measurement counts as
  // chosen.
  const bool sourced = c.Chosen() && (c.kind == kJwKindSingle || c.kind == kJwKindFromTo ||
                                      c.kind == kJwKindNCycle || c.kind == kJwKindClockReferenced);
  const bool second = sourced && (c.kind == kJwKindFromTo || (c.kind == kJwKindSingle && two));
  const bool pairBinding = c.kind == kJwKindFromTo || (c.kind == kJwKindSingle && two);
  // The same combo serves both cases: measurements with a second source use the pair's record for
  // source 1, the rest a separate one. The binding has to follow the kind at each layout.
  source1_.BindControlRecord(FindControl(kJwMeasGroup, pairBinding ? kJwSource1Pair : kJwSource1Own),
                             true);
  // For setup and hold time the two sources have fixed roles, so these labels win over the ones
  // picked by kind.
  const bool serialPair = type == kJwSetupTime || type == kJwHoldTime;
  source1Label_.SetText(serialPair            ? "Data"
                        : c.kind == kJwKindFromTo ? "From Source 1"
                        : two                 ? "Source 1"
                                              : "Source");
  source2Label_.SetText(serialPair ? "Clock" : "Source 2");
  // A from-to measurement shows both edges whatever its flags say. For the others bit 0 and bit 1
  // decide: a single-layout measurement with two sources and edges = 1 shows the first edge row
  // and not the second.
  const bool edge1 = sourced && (c.kind == kJwKindFromTo || (c.edges & 1) != 0);
  const bool edge2 = second && (c.kind == kJwKindFromTo || (c.edges & 2) != 0);
  const bool clockRef = sourced && c.kind == kJwKindClockReferenced;
  // Rows in order; the hidden ones leave no gap.
  struct Row {
    std::vector<CScopeCtrl*> controls;
    bool shown;
  };
  const Row rows[] = {
      {{&source1Label_, &source1_}, sourced},
      {{&edge1Label_, &edge1_}, edge1},
      {{&source2Label_, &source2_}, second},
      {{&edge2Label_, &edge2_}, edge2},
      {{&nLabel_, &n_}, sourced && c.kind == kJwKindNCycle},
      {{&startLabel_, &start_}, sourced && c.kind == kJwKindNCycle},
      {{&clockLabel_, &clock_, &automatic_}, clockRef},
      {{&toLabel_, &to_}, clockRef && type == kJwClockTie},
      {{&unitsLabel_, &units_}, clockRef},
  };
  const int32_t top = source1Label_.GetHomeRect().top;
  const int32_t pitch = edge1Label_.GetHomeRect().top - top;
  int32_t y = top;
  for (const Row& row : rows) {
    // The distance from the row's home to the next free place. In an N-cycle layout without edge
    // rows the source label stays at 56, and the N label, at home on 108, goes to 69, so dy is
    // -39. Moving a whole row by one dy keeps label and field aligned.
    const int32_t dy = y - row.controls.front()->GetHomeRect().top;
    for (CScopeCtrl* ctrl : row.controls) {
      ctrl->Show(JwLiveIf(row.shown));
      if (!row.shown) continue;
      // Back to the home position first: MoveBy is relative, and repeated layouts would otherwise
      // add up their shifts.
      ctrl->MoveHomePos();
      ctrl->MoveBy(0, dy);
    }
    if (row.shown) y += pitch;
  }
}

void CJitterWizard3::OnApplyPage() {
  if (!Wizard()->Choice().Chosen()) return;
  // The menus hand their choice over without adding it, so the measurement is added here, when the
  // page is applied. The jitter slot is set after that.
  JwPress(kJwMeasGroup, kJwAdd);
  JwWrite(kJwMeasGroup, serial_id::kJitterSlot, kJwFirstSlot);
}

// ---- 3: Measurement Selection (parameters of a Data TIE)

CJitterWizard35::CJitterWizard35(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kParameters, 850, 2, wizard) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Measurement Selection");
  JwAddText(t, kIntroId, "Select the jitter measurement parameters.", 4, 8);
  JwAddText(t, kTitleId, "Measurement Not Selected!", 16, 8);
  t.items.push_back({WC_STATIC, "", kPictureId, kJwV, 0, 200, 4, 36, 22});
  t.items.push_back({WC_BUTTON, "Ideal Data Rate", kGroupId, kJwV | BS_GROUPBOX, 0, kJwX, 28, kJwWide, 36});
  // A column sets its members 11 units apart, here at 39 and 50. The second ends at 60, inside the
  // group box that spans 28 to 64.
  JwRadios(t, kIdealModeId, 27050, {"Constant Freq Clock", "Variable Freq Clock"}, kJwX + 6, 39, 100, true);
  JwField(t, kRateLabelId, "Nominal Data Rate", kRateId, 70);
  t.items.push_back({WC_BUTTON, "Automatic", kAutomaticId, kJwCheck, 0, kJwFieldX, 85, 60, 10});
  JwField(t, kBandwidthLabelId, "Loop Bandwidth", kBandwidthId, 100);
  JwAddText(t, kNoteId, "See Serial Data Dialog", 118, 8);
  SetPage(std::move(t), {{&intro_, kIntroId, 0},
                         {&title_, kTitleId, 0},
                         {&picture_, kPictureId, 0},
                         {&group_, kGroupId, 0},
                         {&idealMode_, kIdealModeId, 0},
                         {&rateLabel_, kRateLabelId, 0},
                         {&rate_, kRateId, 0},
                         {&automatic_, kAutomaticId, 0},
                         {&bandwidthLabel_, kBandwidthLabelId, 0},
                         {&bandwidth_, kBandwidthId, 0},
                         {&note_, kNoteId, 0}});
}

// The parameters apply to a Data TIE, so for another type the page refuses to open. The refresh
// picks up settings changed since the last visit.
bool CJitterWizard35::Enter() {
  if (JwMeasType() != kJwDataTie) return false;
  OnChoiceChanged(nullptr);
  return true;
}

void CJitterWizard35::OnChoiceChanged(CScopeCtrl* changed) {
  // The clock mode and the automatic box are the controls that alter which others are shown; a
  // change elsewhere on the page needs no refresh.
  if (changed && changed != &idealMode_ && changed != &automatic_) return;
  picture_.Show(kShowHidden);
  if (Wizard()->Choice().Chosen()) title_.SetText(JwMeasName());
  const int32_t mode = JwRead(serial_id::kIdealClockMode);
  const bool firstOrder = JwRead(serial_id::kMethod) == kMethodFirstOrderPll;
  const bool variablePll = mode == kJwIdealVariable && firstOrder;
  const bool constant = mode == kJwIdealConstant;
  // A variable clock with a first-order PLL needs a nominal rate, so the field is live. With
  // another recovery method it is hidden and the note shows instead. A constant clock shows it,
  // greyed while the fixed-clock setting is nonzero.
  const int32_t rate = variablePll        ? kShowLive
                       : !constant        ? kShowHidden
                       : JwRead(serial_id::kFixedClock) ? kShowGreyed
                                                      : kShowLive;
  // The label has two states: it stays live beside a greyed field and goes only when the field is
  // hidden.
  JwShown({&rateLabel_}, rate == kShowHidden ? kShowHidden : kShowLive);
  rate_.Show(rate);
  JwShown({&bandwidthLabel_, &bandwidth_}, JwLiveIf(variablePll));
  automatic_.Show(JwLiveIf(constant));
  note_.Show(JwLiveIf(mode == kJwIdealVariable && !firstOrder));
}

// ---- 4: Thresholds

CJitterWizard4::CJitterWizard4(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kThresholds, 813, 3, wizard),
      fifty_(CScopeButton::kCaptionFixed) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Thresholds");
  // The three texts share one place at y 4, and OnChoiceChanged keeps exactly one of them visible.
  JwAddText(t, kOneSourceTextId,
       "Set the voltage level where you want the measurement made. Adding hysteresis will "
       "prevent false edges due to noise.",
       4, 32);
  JwAddText(t, kTwoSourceTextId,
       "Set the voltage levels where you want the measurement made for each source. Adding "
       "hysteresis will prevent false edges due to noise.",
       4, 32);
  JwAddText(t, kLevelsTextId, "Set the voltage levels where you want the measurement made.", 4, 32);
  JwAddText(t, kApplyToLabelId, "Levels Apply To", 40, 8, kJwX, 54);
  JwRadios(t, kApplyToId, 27040, {"All Sources", "Individual Sources"}, kJwFieldX, 39, kJwFieldW, true);
  JwCombo(t, kLevelSourceLabelId, "Level Source", kLevelSourceId, 64);
  JwField(t, kMiddleLabelId, "Threshold Level", kMiddleId, 80);
  JwField(t, kLowerLabelId, "Lower Level", kLowerId, 94);
  JwField(t, kUpperLabelId, "Upper Level", kUpperId, 108);
  JwField(t, kHysteresisLabelId, "Hysteresis", kHysteresisId, 122);
  t.items.push_back({WC_BUTTON, "Set to 50% Vp-p", kFiftyId, kJwDrawn, 0, kJwFieldX, 140, 70, 14});
  SetPage(std::move(t), {{&oneSource_, kOneSourceTextId, 0},
                         {&twoSource_, kTwoSourceTextId, 0},
                         {&levels_, kLevelsTextId, 0},
                         {&applyToLabel_, kApplyToLabelId, 0},
                         {&applyTo_, kApplyToId, 0},
                         {&levelSourceLabel_, kLevelSourceLabelId, 0},
                         {&levelSource_, kLevelSourceId, 0},
                         {&middleLabel_, kMiddleLabelId, 0},
                         {&middle_, kMiddleId, 0},
                         {&lowerLabel_, kLowerLabelId, 0},
                         {&lower_, kLowerId, 0},
                         {&upperLabel_, kUpperLabelId, 0},
                         {&upper_, kUpperId, 0},
                         {&hysteresisLabel_, kHysteresisLabelId, 0},
                         {&hysteresis_, kHysteresisId, 0},
                         {&fifty_, kFiftyId, 0}});
}

CScopeTitle& CJitterWizard4::Text(int32_t id) {
  return id == kTwoSourceTextId ? twoSource_ : id == kLevelsTextId ? levels_ : oneSource_;
}

// Order matters: levels are made individual, the list of sources is brought up to date, and the
// level source is set to source 1 before the 50% action is pressed. Clearing the pending flag
// keeps a later return to the page from overwriting levels the user has set. With no source 1 the
// flag stays up for the next entry.
bool CJitterWizard4::Enter() {
  JwWrite(kJwMeasGroup, kJwPerSource, kJwIndividualSources);
  const int32_t source = JwRead(kJwSource1);
  if (source != kJwNoSignal) {
    UpdateThresholdSourceChoices();
    JwWrite(kJwMeasGroup, kJwLevelSource, source);
    if (Wizard()->RelevelPending()) {
      JwPress(kJwMeasGroup, kJwFiftyPercent);
      Wizard()->SetRelevelPending(false);
    }
  }
  OnChoiceChanged(nullptr);
  return true;
}

void CJitterWizard4::OnChoiceChanged(CScopeCtrl* changed) {
  if (changed && changed != &levelSource_ && changed != &applyTo_) return;
  const bool individual = JwRead(kJwPerSource) == kJwIndividualSources;
  JwShown({&levelSourceLabel_, &levelSource_}, JwLiveIf(individual));
  const int32_t type = JwMeasType();
  const bool riseFall = JwIsRiseOrFall(type);
  // Two sources take precedence over rise or fall time, whose wording applies only to a
  // measurement with fewer.
  const int32_t text = Wizard()->Choice().sources >= 2 ? kTwoSourceTextId
                       : riseFall                      ? kLevelsTextId
                                                       : kOneSourceTextId;
  for (int32_t id : {kOneSourceTextId, kTwoSourceTextId, kLevelsTextId})
    Text(id).Show(JwLiveIf(id == text));
  middleLabel_.SetText(riseFall ? "Middle Level" : "Threshold Level");
  // Rise and fall times are measured between a lower and an upper level, so they get those two
  // fields; the other types get one threshold with hysteresis.
  JwShown({&lowerLabel_, &lower_, &upperLabel_, &upper_}, JwLiveIf(riseFall));
  JwShown({&hysteresisLabel_, &hysteresis_}, JwLiveIf(!riseFall));
  fifty_.Show(JwLiveIf(!riseFall && individual));
  // The level fields in the colour of the source they set.
  const int32_t colour = individual ? GetSignalColorIndex(JwRead(kJwLevelSource)) : -1;
  if (colour >= 0)
    for (CScopeCtrl* f : {&middle_, &lower_, &upper_, &hysteresis_}) f->SetTextColor(colour);
}

void CJitterWizard4::OnApplyPage() {
  JwWrite(kJwMeasGroup, kJwThresholdMode, JwIsRiseOrFall(JwMeasType()) ? kJwThresholdsRiseFall : kJwThresholdsOwn);
}

// ---- 5, 6, 8: the displays

CJitterDisplayPage::CJitterDisplayPage(int32_t index, int32_t templateId, int32_t step,
                                       CJitterWizardDlg* wizard, int32_t checkId,
                                       const char* checkText, const char* description,
                                       int32_t settingId)
    : CJitterWizardPage(index, templateId, step, wizard), text_(description), settingId_(settingId) {
  // Indexed by page number - kHistogram: page 5 uses entry 0, page 6 entry 1 and page 8 entry 3.
  // Entry 2 holds the place of page 7, which has a class of its own, and must stay so that the
  // spectrum finds its caption.
  static constexpr const char* kCaptions[] = {
      "Jitter Wizard: Measurement Histogram", "Jitter Wizard: Measurement Trend", "",
      "Jitter Wizard: Jitter Spectrum"};
  ui::DialogTemplate t =
      JwPageTemplate(kCaptions[index - CJitterWizardDlg::kHistogram]);
  JwAddText(t, kDescriptionId, description, 4, 56);
  t.items.push_back({WC_BUTTON, checkText, checkId, kJwCheck, 0, kJwX, 66, kJwWide, 10});
  SetPage(std::move(t), {{&description_, kDescriptionId, 0}, {&check_, checkId, 0}});
}

bool CJitterDisplayPage::Enter() {
  // Starts from the description kept in text_, not from the text on screen. Going back and
  // choosing another measurement therefore replaces the earlier name.
  description_.SetText(JwNameInDescription(text_, JwMeasName()));
  return true;
}

// Writes 0 as well as 1, so an unchecked box switches off a display that was on before.
void CJitterDisplayPage::OnApplyPage() { JwWrite(kJwMeasGroup, settingId_, check_.IsChecked() ? 1 : 0); }

CJitterWizard5::CJitterWizard5(CJitterWizardDlg* wizard)
    : CJitterDisplayPage(CJitterWizardDlg::kHistogram, 814, 4, wizard, kCheckId,
                         "Turn on the Measurement Histogram",
                         "The Measurement Histogram shows how measurement results are "
                         "distributed. Use the Measurement Histogram to see the spread of the "
                         "measurement results over the acquired waveform.",
                         serial_id::kMeasHistogram) {}

CJitterWizard6::CJitterWizard6(CJitterWizardDlg* wizard)
    : CJitterDisplayPage(CJitterWizardDlg::kTrend, 815, 5, wizard, kCheckId,
                         "Turn on the Measurement Trend",
                         "The Measurement Trend plots measurement results time correlated to the "
                         "waveform being measured. Use the Measurement Trend to see how "
                         "measurement results change throughout the acquired waveform.",
                         serial_id::kMeasTrend) {}

void CJitterWizard6::OnChoiceChanged(CScopeCtrl* changed) {
  // Acts only when the user switches the trend on; a null sender or an unchecked box leaves
  // smoothing alone.
  if (changed != &Check() || !Check().IsChecked()) return;
  if (auto* smoothing = dynamic_cast<CJitterWizard7*>(Wizard()->Page(CJitterWizardDlg::kSmoothing))) {
    SetBoxChecked(smoothing->Check(), false);
    // The box was changed from code, so the smoothing page is told by hand and can hide its points
    // field.
    smoothing->OnChoiceChanged(&smoothing->Check());
  }
}

// With the trend on and the time-range option checked, works out the scale again from the memory
// depth now set; the general page used the largest depth allowed. The check box lives on the
// general page, hence the lookup and the test for null.
void CJitterWizard6::OnApplyPage() {
  CJitterDisplayPage::OnApplyPage();
  CJitterWizard2* general = JwGeneralPage(Wizard());
  if (!Check().IsChecked() || !general || !general->TimeRange().IsChecked())
    return;
  const double scale = JitterTimeRangeScale(GetControlDouble(kGroupAcquisition, kAcqMemoryDepth),
                                            GetControlDouble(kGroupAcquisition, kAcqSampleRate));
  if (scale > 0) JwWriteDouble(kGroupTimebase, kTbScale, scale);
}

CJitterWizard8::CJitterWizard8(CJitterWizardDlg* wizard)
    : CJitterDisplayPage(CJitterWizardDlg::kSpectrum, 817, 6, wizard, kCheckId,
                         "Turn on the Jitter Spectrum",
                         "The Jitter Spectrum plots the frequency content of the measurement "
                         "results. Use the Jitter Spectrum to see the spectral content of the "
                         "measurement results.",
                         serial_id::kJitterSpectrum) {}

// ---- 7: Measurement Trend Smoothing

CJitterWizard7::CJitterWizard7(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kSmoothing, 816, 5, wizard) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Measurement Trend Smoothing");
  JwAddText(t, 26173,
       "Smoothing averages neighbouring points of the Measurement Trend to show its slower "
       "changes.",
       4, 24);
  t.items.push_back({WC_BUTTON, "Turn on Smoothing of the\nMeasurement Trend", kCheckId, kJwCheck, 0,
                     kJwX, 32, kJwWide, 18});
  JwField(t, kPointsLabelId, "Smoothing Points", kPointsId, 56);
  SetPage(std::move(t), {{&text_, 26173, 0},
                         {&check_, kCheckId, 0},
                         {&pointsLabel_, kPointsLabelId, 0},
                         {&points_, kPointsId, 0}});
}

// Looks at the trend page's check box, so without the trend this page is refused. The points
// record is in the trend group, apart from the smoothing switch, and is bound by hand here.
bool CJitterWizard7::Enter() {
  auto* trend = dynamic_cast<CJitterWizard6*>(Wizard()->Page(CJitterWizardDlg::kTrend));
  if (!trend || !trend->Check().IsChecked()) return false;
  points_.BindControlRecord(FindControl(kJwTrendGroup, kJwSmoothingPoints), true);
  OnChoiceChanged(nullptr);
  return true;
}

void CJitterWizard7::OnChoiceChanged(CScopeCtrl* changed) {
  if (changed && changed != &check_) return;
  JwShown({&pointsLabel_, &points_}, JwLiveIf(check_.IsChecked()));
}

void CJitterWizard7::OnApplyPage() { JwWrite(kJwMeasGroup, serial_id::kSmoothData, check_.IsChecked() ? 1 : 0); }

// ---- 9: Complete

CJitterWizard9::CJitterWizard9(CJitterWizardDlg* wizard)
    : CJitterWizardPage(CJitterWizardDlg::kComplete, 818, kAllDone, wizard) {
  ui::DialogTemplate t = JwPageTemplate("Jitter Wizard: Complete");
  JwAddText(t, 26174,
       "Congratulations! You have set up Lumetra to make a jitter measurement. Click the Finish "
       "button to apply your settings.",
       4, 40);
  SetPage(std::move(t), {{&text_, 26174, 0}});
}

bool CJitterWizard9::Enter() {
  // Jitter mode goes on as the last page opens, before Finish is pressed.
  JwWrite(kJwMeasGroup, serial_id::kJitterMode, 1);
  return true;
}

void CJitterWizard9::OnApplyPage() {
  JwWrite(kGroupTimebase, kTbDelayedSweep, 0);
  sJitterDisplays d;
  // The displays come from the settings the earlier pages wrote, not from their check boxes.
  d.histogram = JwRead(serial_id::kMeasHistogram) != 0;
  d.trend = JwRead(serial_id::kMeasTrend) != 0;
  d.spectrum = JwRead(serial_id::kJitterSpectrum) != 0;
  // Source 2 is passed in either case; the flag tells the plan whether it counts, since the
  // setting may hold a signal that this measurement does not use.
  const sJitterGridPlan plan = PlanJitterGrids(JwRead(kJwSource1), JwRead(kJwSource2),
                                               Wizard()->Choice().sources >= 2, d);
  // The number of grids is set first, so that the grids named by the places below exist when
  // signals are moved into them.
  JwWrite(kGroupDisplay, display_item::kGridCount, plan.grids);
  for (const sJitterGridPlan::sPlace& p : plan.places) {
    // The two writes work as a pair: the first selects the signal being edited, the second gives
    // that signal its grid. Swapped, a grid would go to the signal of the round before.
    JwWrite(kGroupDisplay, display_item::kGridEditSignal, p.signal);
    JwWrite(kGroupDisplay, display_item::kEditedGrid, p.grid);
  }
  // Run comes last, so the acquisition starts with the grids already arranged.
  JwPress(kGroupRunActions, kJwRun);
}
