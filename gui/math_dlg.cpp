/*
 * Runs the setup dialog of the math functions, in which one set of controls serves whichever
 * function is selected. The template ids name the settings of one group, and Bind points the same
 * controls at the selected function's group. Each change goes to OnControlChanged, which has
 * ApplyVisibility choose the controls the operator needs and ApplySize fit the window, then
 * rewrites the summary row of every function. OnInitDialog must measure the window before any of
 * this, because the later sizes and button moves are computed from those measures. A timer keeps
 * the count of averages current through a mask of pending functions.
 */
#include "gui/math_dlg.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/source_names.h"
#include "gui/dlg_mgr.h"
#include "math/derived_defs.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/function_measurement.h"
#include "signals/base_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace math_dlg {

using Dlg = CMathDlg;

// Items bound by id name group (id - kBindBase) / 400, control (id - kBindBase) mod 400.
constexpr int32_t kBindBase = 39000, kBindGroupSpan = 400;
// The range covers groups 1 to 43: (39400 - 39000) / 400 = 1, and 56599 - 39000 = 17599 = 43 * 400
// + 399. Ids outside it are plain items and have no setting.
constexpr int32_t kFirstBoundItem = 39400, kLastBoundItem = 56599;
// The group the template's ids name and the signal id of function 0.
constexpr int32_t kTemplateGroup = 26;
constexpr int32_t kFirstFunctionSignal = 44;
// Field styles: the vertical scale's drawn up-down pair, the horizontal scale's side-by-side pair,
// the plain arrows of the others.
constexpr int32_t kVerticalFieldStyle = 4, kHorizontalFieldStyle = 5, kPlainFieldStyle = 0;
// How often the averages count follows the function while the dialog shows.
constexpr UINT_PTR kAveragesTimer = 7;
// In milliseconds, so the count is read about twice a second.
constexpr UINT kAveragesTimerMs = 500;
constexpr int32_t kListHeight = 12;
constexpr int32_t kTwoSources = 2;
// Row r of the summary stands at y = 142 + 8 * r. The fourth row starts at 166 and ends at 174,
// which is the template's height.
constexpr int32_t kRowHeight = 8, kFirstRowY = 142;
// The "Horizontal" group's edges (dialog units): the widened dialog reaches past its right edge.
constexpr int32_t kHorizontalGroupLeft = 254, kHorizontalGroupRight = 320;

ui::DialogTemplate MathTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD group = v | BS_GROUPBOX;
  ui::DialogTemplate t;
  // Made at the widened width, so that the "Horizontal" group's controls are made whole; the
  // initialisation narrows it.
  t.cx = kHorizontalGroupRight + Dlg::kWideMargin;
  t.cy = 174;
  t.caption = "Math / FFT Setup";
  // Only the first button starts a new group, so the arrow keys treat the function buttons as one
  // set.
  for (int32_t k = 0; k < Dlg::kFunctions; ++k)
    t.items.push_back({WC_BUTTON, "", Dlg::kFirstFunctionButtonId + k, drawn | (k == 0 ? WS_GROUP : 0),
                       0, 4 + 16 * k, 4, 14, 12});
  // Several controls share a place on purpose. The window, averages, smoothing and bandwidth
  // fields all stand at (10, 99), resolution and rise time at (70, 99), and the measurement list
  // covers both source lists. ApplyVisibility must therefore show at most one of each set; a new
  // operator field placed here needs a rule there.
  const std::vector<ui::DialogItemTemplate> rest = {
      {WC_BUTTON, "Function", Dlg::kFunctionGroupId, group | WS_GROUP, 0, 4, 22, 188, 102},
      {WC_BUTTON, "Display On", Dlg::kDisplayId, check, 0, 10, 33, 60, 10},
      {WC_STATIC, "Operator", Dlg::kOperatorTitleId, v, 0, 10, 46, 56, 8},
      {WC_COMBOBOX, "", Dlg::kOperatorId, combo, 0, 10, 55, 56, kListHeight},
      {WC_STATIC, "Source 1", Dlg::kSource1TitleId, v, 0, 70, 46, 56, 8},
      {WC_COMBOBOX, "", Dlg::kSource1Id, combo, 0, 70, 55, 56, kListHeight},
      {WC_STATIC, "Measurement", Dlg::kMeasurementTitleId, v, 0, 70, 46, 56, 8},
      {WC_COMBOBOX, "", Dlg::kMeasurementId, combo, 0, 70, 55, 116, kListHeight},
      {WC_STATIC, "Source 2", Dlg::kSource2TitleId, v, 0, 130, 46, 56, 8},
      {WC_COMBOBOX, "", Dlg::kSource2Id, combo, 0, 130, 55, 56, kListHeight},
      {WC_EDIT, "", Dlg::kConstant1Id, field, 0, 70, 71, 56, 14},
      {WC_EDIT, "", Dlg::kConstant2Id, field, 0, 130, 71, 56, 14},
      {WC_STATIC, "Window", Dlg::kWindowTitleId, v, 0, 10, 90, 56, 8},
      {WC_COMBOBOX, "", Dlg::kWindowId, combo, 0, 10, 99, 56, kListHeight},
      {WC_STATIC, "Resolution", Dlg::kResolutionTitleId, v, 0, 70, 90, 56, 8},
      {WC_EDIT, "", Dlg::kResolutionId, field, 0, 70, 99, 56, 14},
      {WC_STATIC, "# of Averages", Dlg::kAveragesTitleId, v, 0, 10, 90, 56, 8},
      {WC_EDIT, "", Dlg::kAveragesId, field, 0, 10, 99, 56, 14},
      {WC_STATIC, "Current #Avgs: 0", Dlg::kCurrentAveragesId, v, 0, 70, 102, 110, 8},
      {WC_STATIC, "Smoothing points", Dlg::kSmoothTitleId, v, 0, 10, 90, 56, 8},
      {WC_EDIT, "", Dlg::kSmoothId, field, 0, 10, 99, 56, 14},
      {WC_STATIC, "Bandwidth", Dlg::kBandwidthTitleId, v, 0, 10, 90, 56, 8},
      {WC_EDIT, "", Dlg::kBandwidthId, field, 0, 10, 99, 56, 14},
      {WC_STATIC, "Risetime", Dlg::kRiseTimeTitleId, v, 0, 70, 90, 56, 8},
      {WC_EDIT, "", Dlg::kRiseTimeId, field, 0, 70, 99, 56, 14},
      {WC_BUTTON, "Scaling", Dlg::kScalingId, check | WS_GROUP, 0, 8, 128, 50, 10},
      {WC_BUTTON, "Vertical", Dlg::kVerticalGroupId, group, 0, 196, 22, 54, 102},
      {WC_BUTTON, "Automatic", Dlg::kVerticalId, radio | WS_GROUP | WS_TABSTOP, 0, 200, 33, 46, 10},
      {WC_BUTTON, "Manual", Dlg::kVerticalManualId, radio, 0, 200, 45, 46, 10},
      {WC_STATIC, "Scale", Dlg::kVerticalScaleTitleId, v, 0, 200, 60, 46, 8},
      {WC_EDIT, "", Dlg::kVerticalScaleId, field, 0, 200, 69, 46, 14},
      {WC_STATIC, "Offset", Dlg::kOffsetTitleId, v, 0, 200, 88, 46, 8},
      {WC_EDIT, "", Dlg::kOffsetId, field, 0, 200, 97, 46, 14},
      {WC_BUTTON, "Horizontal", Dlg::kHorizontalGroupId, group, 0, kHorizontalGroupLeft, 38, kHorizontalGroupRight - kHorizontalGroupLeft, 88},
      {WC_BUTTON, "Automatic", Dlg::kHorizontalId, radio | WS_GROUP | WS_TABSTOP, 0, 258, 48, 58, 10},
      {WC_BUTTON, "Manual", Dlg::kHorizontalManualId, radio, 0, 258, 60, 58, 10},
      {WC_STATIC, "Scale", Dlg::kHorizontalScaleTitleId, v, 0, 258, 73, 58, 8},
      {WC_EDIT, "", Dlg::kHorizontalScaleId, field, 0, 258, 82, 58, 14},
      {WC_STATIC, "Position", Dlg::kPositionTitleId, v, 0, 258, 99, 60, 8},
      {WC_EDIT, "", Dlg::kPositionId, field, 0, 258, 108, 58, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 254, 4, 41, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, 254, 20, 25, 14},
      {WC_BUTTON, "", kContextHelpButtonId, drawn, 0, 280, 20, 15, 14},
  };
  t.items.insert(t.items.end(), rest.begin(), rest.end());
  // Each row gets a label, three texts for source, operator and source, and a measurement text
  // that lies over those three. RefreshSummaryRow shows either the three or the one.
  for (int32_t r = 0; r < Dlg::kFunctions; ++r) {
    const int32_t y = kFirstRowY + kRowHeight * r;
    const std::string label = " f" + std::to_string(r + 1) + "=";
    t.items.push_back({WC_STATIC, label, Dlg::kFirstRowLabelId + r, v, 0, 8, y, 16, kRowHeight});
    t.items.push_back({WC_STATIC, "S1", Dlg::kRowTextIds[r][0], v, 0, 24, y, 60, kRowHeight});
    t.items.push_back({WC_STATIC, "Op", Dlg::kRowTextIds[r][1], v, 0, 86, y, 28, kRowHeight});
    t.items.push_back({WC_STATIC, "S2", Dlg::kRowTextIds[r][2], v, 0, 116, y, 60, kRowHeight});
    t.items.push_back(
        {WC_STATIC, "Rise", Dlg::kFirstRowMeasurementId + r, v, 0, 24, y, 160, kRowHeight});
  }
  return t;
}

// Reads from the group of function n, which need not be the selected function; the summary rows
// depend on that.
int32_t Setting(int32_t n, int32_t id) { return GetControlInt(FunctionGroup(n), id); }
// Source lists hold signals and constants in one number range: values from kConstantEntry upward
// are constants, lower ones are sources.
bool IsConstant(int32_t operand) { return operand >= kConstantEntry; }

RECT ScreenRectOf(const CScopeCtrl& c) {
  RECT r{};
  ui::GetWindowRect(c.Hwnd(), &r);
  return r;
}

// Hidden wins over greyed: `enabled` counts only for a control that is shown.
int32_t StateOf(bool shown, bool enabled = true) {
  if (!shown) return kShowHidden;
  return enabled ? kShowLive : kShowGreyed;
}

// Whether function n keeps a horizontal scale of its own, by the operator and operands its
// controls hold.
bool OwnsHorizontalScale(int32_t n) {
  // Only the operator and the two operand kinds are filled in; the other fields stay zero. The
  // controls are read directly, so the answer follows what the dialog shows at this moment.
  sFuncSettings r{};
  r.operatorKind = Setting(n, kFnCtlOperator);
  // Without an operator there is no scale to own, and the operands are not looked at.
  if (r.operatorKind == kNoOperator) return false;
  r.operand1Kind = IsConstant(Setting(n, kFnCtlOperand1)) ? kOperandConstant : kOperandSignal;
  r.operand2Kind = IsConstant(Setting(n, kFnCtlOperand1 + 1)) ? kOperandConstant : kOperandSignal;
  return FunctionOwnsHorizontalScale(n, r);
}

}  // namespace math_dlg

CMathDlg::CMathDlg()
    : CScopeDlg(kDialogId, HWND()),
      constant1_(math_dlg::kPlainFieldStyle),
      constant2_(math_dlg::kPlainFieldStyle),
      verticalScale_(math_dlg::kVerticalFieldStyle),
      offset_(math_dlg::kPlainFieldStyle),
      horizontalScale_(math_dlg::kHorizontalFieldStyle),
      position_(math_dlg::kPlainFieldStyle),
      resolution_(math_dlg::kPlainFieldStyle),
      averages_(math_dlg::kPlainFieldStyle),
      smooth_(math_dlg::kPlainFieldStyle),
      bandwidth_(math_dlg::kPlainFieldStyle),
      riseTime_(math_dlg::kPlainFieldStyle) {
  // The buttons are elements of an array without an entry in the initialiser list, so their
  // caption mode is set here.
  for (CScopeButton& b : functionButtons_) b.SetDisplayMode(CScopeButton::kCaptionFixed);
  SetTemplate(math_dlg::MathTemplate());
  // A vector, because the summary rows are added in a loop below. The Close and help buttons are
  // not in it; ApplySize gets them through StdButton.
  std::vector<sDlgCtrlEntry> rows = {
      {&functionButtons_[0], kFirstFunctionButtonId, 1},
      {&functionButtons_[1], kFirstFunctionButtonId + 1, 1},
      {&functionButtons_[2], kFirstFunctionButtonId + 2, 1},
      {&functionButtons_[3], kFirstFunctionButtonId + 3, 1},
      {&functionGroup_, kFunctionGroupId, 0},
      {&display_, kDisplayId, 1},
      {&operator_, kOperatorId, 1},
      {&source1_, kSource1Id, 1},
      {&source2_, kSource2Id, 1},
      {&measurement_, kMeasurementId, 1},
      {&constant1_, kConstant1Id, 1},
      {&constant2_, kConstant2Id, 1},
      {&scaling_, kScalingId, 1},
      {&vertical_, kVerticalId, 1},
      {&verticalScale_, kVerticalScaleId, 1},
      {&offset_, kOffsetId, 1},
      {&horizontal_, kHorizontalId, 1},
      {&horizontalScale_, kHorizontalScaleId, 1},
      {&position_, kPositionId, 1},
      {&window_, kWindowId, 1},
      {&resolution_, kResolutionId, 1},
      {&averages_, kAveragesId, 1},
      {&smooth_, kSmoothId, 1},
      {&bandwidth_, kBandwidthId, 1},
      {&riseTime_, kRiseTimeId, 1},
      {&verticalGroup_, kVerticalGroupId, 0},
      {&horizontalGroup_, kHorizontalGroupId, 0},
      {&operatorTitle_, kOperatorTitleId, 0},
      {&source1Title_, kSource1TitleId, 0},
      {&source2Title_, kSource2TitleId, 0},
      {&measurementTitle_, kMeasurementTitleId, 0},
      {&verticalScaleTitle_, kVerticalScaleTitleId, 0},
      {&offsetTitle_, kOffsetTitleId, 0},
      {&horizontalScaleTitle_, kHorizontalScaleTitleId, 0},
      {&positionTitle_, kPositionTitleId, 0},
      {&windowTitle_, kWindowTitleId, 0},
      {&resolutionTitle_, kResolutionTitleId, 0},
      {&averagesTitle_, kAveragesTitleId, 0},
      {&currentAverages_, kCurrentAveragesId, 0},
      {&smoothTitle_, kSmoothTitleId, 0},
      {&bandwidthTitle_, kBandwidthTitleId, 0},
      {&riseTimeTitle_, kRiseTimeTitleId, 0},
  };
  // Column 0 is the label, 1 to 3 are the source, operator and source texts, and 4 is the
  // measurement text. The other methods use the same numbering.
  for (int32_t r = 0; r < kFunctions; ++r) {
    auto& row = rows_[static_cast<size_t>(r)];
    rows.push_back({&row[0], kFirstRowLabelId + r, 0});
    for (int32_t c = 0; c < 3; ++c) rows.push_back({&row[static_cast<size_t>(c + 1)], kRowTextIds[r][c], 0});
    rows.push_back({&row[4], kFirstRowMeasurementId + r, 0});
  }
  // Only a pointer is handed over, without a length, so this empty entry has to mark the end.
  rows.push_back({});
  SetControlTable(rows.data());
}

// Returns the first table entry with this id, or null when the table has none.
CScopeCtrl* CMathDlg::Item(int32_t id) {
  for (const sDlgCtrlEntry& e : ControlTable())
    if (e.control != nullptr && e.id == id) return e.control;
  return nullptr;
}

// Neither index is checked; the caller must stay within the rows and the five columns.
CScopeTitle& CMathDlg::RowTitle(int32_t row, int32_t column) {
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// A hidden text can still hold old words, because RefreshSummaryRow hides without clearing. Such a
// text is reported as empty.
std::string CMathDlg::RowText(int32_t row, int32_t column) {
  CScopeTitle& t = RowTitle(row, column);
  return t.IsVisible() ? t.GetText() : std::string();
}

BOOL CMathDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // A new window has its buttons at the template's places, so the state must start as narrow. With
  // an old value of true, ApplySize would leave out the first move.
  widened_ = false;
  for (int32_t k = 0; k < kFunctions; ++k) {
    const uint32_t image = kFirstFunctionImage + static_cast<uint32_t>(k);
    functionButtons_[static_cast<size_t>(k)].SetBitmaps(image, image, 0);
  }
  CScopeButton* const buttons[] = {&functionButtons_[0], &functionButtons_[1], &functionButtons_[2],
                                   &functionButtons_[3], nullptr};
  // The function buttons act as one group, and the null pointer ends the list.
  CScopeButton::GroupButtons(buttons);
  verticalScale_.SetArrowImages(kVerticalArrows[0], kVerticalArrows[1]);
  verticalScale_.SetArrowStates(kVerticalArrowsOff[0], kVerticalArrowsOff[1]);
  horizontalScale_.SetArrowImages(kHorizontalArrows[0], kHorizontalArrows[1]);
  horizontalScale_.SetArrowStates(kHorizontalArrowsOff[0], kHorizontalArrowsOff[1]);
  // The resolution is shown for information only; ApplyVisibility never makes it live.
  resolution_.ShowSpin(0);
  // Columns 1 and 3 get no colour here, since ShowSource colours them by their source each time.
  for (int32_t r = 0; r < kFunctions; ++r) {
    RowTitle(r, 0).SetTextColor(kFirstRowColour + r);
    RowTitle(r, 2).SetTextColor(kPlainColour);
    RowTitle(r, 4).SetTextColor(kPlainColour);
  }
  // Layout: the window's frame around the narrow client, and how far the standard buttons move
  // when the dialog widens to the "Horizontal" group's right edge plus the margin.
  const RECT window = GetDialogRect();
  RECT client{};
  ui::GetClientRect(Hwnd(), &client);
  // The frame is what the window has beyond its client area. A window 408 pixels wide with a
  // client area of 400 gives 8, which is added to each client width later.
  frameWidth_ = (window.right - window.left) - (client.right - client.left);
  frameHeight_ = (window.bottom - window.top) - (client.bottom - client.top);
  RECT narrow{0, 0, kNarrowWidth, 0};
  // Turns dialog units into pixels by the dialog's own font, so the result cannot be a constant.
  ui::MapDialogRect(Hwnd(), &narrow);
  narrowWidth_ = narrow.right + frameWidth_;
  // The distance between the two client widths. With 480 and 400 pixels the buttons move by 80;
  // the lower bound of 0 keeps them from moving left when the dialog widens.
  buttonShift_ = std::max(0, WideClientWidth() - narrow.right);
  // Narrowed here to match widened_ being false. The height is still the template's; ApplySize
  // corrects it.
  ResizeDialog(narrowWidth_, window.bottom - window.top);
  // A function chosen earlier is kept, even when SelectFunction was called before the window
  // existed.
  const int32_t n = function_ == kNoFunction ? kFirstFunction : function_;
  function_ = n;
  Bind();
  pendingAverages_ |= 1u << static_cast<uint32_t>(function_);
  // Any control of the layout set would do here. Bind has to come first, so that the controls
  // already hold the selected function's records.
  OnControlChanged(&scaling_);
  // With no callback given, the ticks arrive as WM_TIMER messages and OnDialogMessage picks them
  // up.
  ui::SetTimer(Hwnd(), math_dlg::kAveragesTimer, math_dlg::kAveragesTimerMs, nullptr);
  return TRUE;
}

// Points the controls at the records of function_. It changes neither visibility nor size, so its
// callers follow it with OnControlChanged.
void CMathDlg::Bind() {
  using namespace math_dlg;
  for (int32_t k = 0; k < kFunctions; ++k)
    functionButtons_[static_cast<size_t>(k)].SetCheck(kFirstFunction + k == function_ ? 1 : 0);
  for (const sDlgCtrlEntry& e : ControlTable()) {
    // The scaling switch is left out because it is common to the functions: ApplyVisibility always
    // reads it from group FunctionGroup(0).
    if (e.control == nullptr || e.id < kFirstBoundItem || e.id > kLastBoundItem || e.id == kScalingId)
      continue;
    if ((e.id - kBindBase) / kBindGroupSpan != kTemplateGroup) continue;
    // The remainder is the setting's id inside the group. For item 49405, 10405 / 400 gives group
    // 26 and remainder 5, so the control is bound to setting 5 of the selected function's group.
    const int32_t id = (e.id - kBindBase) % kBindGroupSpan;
    e.control->BindControlRecord(FindControl(FunctionGroup(function_), id), e.control->IsWindow());
  }
}

// Ignores numbers outside the functions and the function already selected, so a second click
// causes no rebinding.
void CMathDlg::SelectFunction(int32_t n) {
  if (n < kFirstFunction || n >= kFirstFunction + kFunctions || n == function_) return;
  function_ = n;
  // Without a window the choice is only remembered; OnInitDialog binds it when the dialog opens.
  if (!Hwnd() || !ui::IsWindow(Hwnd())) return;
  Bind();
  OnControlChanged(nullptr);
}

// Function buttons carry no setting, so their clicks end here. The rest goes to the base class.
void CMathDlg::OnStdButton(CScopeButton* button, int32_t id) {
  for (int32_t k = 0; k < kFunctions; ++k)
    if (button == &functionButtons_[static_cast<size_t>(k)]) {
      SelectFunction(kFirstFunction + k);
      return;
    }
  CScopeDlg::OnStdButton(button, id);
}

void CMathDlg::OnControlChanged(CScopeCtrl* changed) {
  if (!Hwnd()) return;
  // These controls can change which fields are needed or how wide the dialog is. A change of a
  // plain value, such as a scale or a constant, skips that work.
  const bool layout = changed == nullptr || changed == &scaling_ || changed == &display_ ||
                      changed == &vertical_ || changed == &horizontal_ || changed == &source1_ ||
                      changed == &source2_ || changed == &measurement_ || changed == &operator_;
  if (layout && function_ != kNoFunction) ApplyVisibility();
  // The rows are rewritten for each function on any change, not only for the selected one.
  for (int32_t r = 0; r < kFunctions; ++r) RefreshSummaryRow(r);
  // Marked after ApplyVisibility has run, since RefreshCurrentAverages checks whether the averages
  // field is visible.
  if (function_ != kNoFunction) pendingAverages_ |= 1u << static_cast<uint32_t>(function_);
  RefreshCurrentAverages();
}

void CMathDlg::ApplyVisibility() {
  using math_dlg::Setting;
  using math_dlg::StateOf;
  const int32_t n = function_;
  const int32_t op = Setting(n, kFnCtlOperator);
  const bool scaling = GetControlInt(FunctionGroup(0), kFnCtlScaling) != 0;
  const bool displayOn = Setting(n, kFnCtlDisplay) != 0;
  // The scale groups need both the common scaling switch and this function's display.
  const bool scales = scaling && displayOn;
  const int32_t operand1 = Setting(n, kFnCtlOperand1), operand2 = Setting(n, kFnCtlOperand1 + 1);

  // The caption and the function's colour.
  const bool user = n >= kFirstFunction && n < kFirstFunction + kFunctions;
  // Numbered from 1: kFirstFunction itself gives "Function 1".
  functionGroup_.SetText(user ? "Function " + std::to_string(n - kFirstFunction + 1) : "Function");
  const int32_t colour = user ? n + kFunctionColourBase : kPlainColour;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&functionGroup_, &verticalScale_,
                                                          &horizontalScale_, &resolution_})
    c->SetTextColor(colour);
  const bool fft = op == kKindFftMagnitude || op == kKindFftPhase;
  positionTitle_.SetText(fft ? "Center Frequency" : "Position");

  // The controls only some operators use.
  bool window = false, resolution = false, averages = false, smooth = false, bandwidth = false,
       rise = false, optional = true;
  // A case marks the operator as one with its own field. The default clears `optional`, which is
  // what lets a second source appear further down.
  switch (op) {
    case kKindFftMagnitude:
    case kKindFftPhase:
      window = true;
      // Unlike the window list, the resolution also disappears when scaling or the display is off.
      resolution = scales;
      break;
    case kKindAverage:
      averages = true;
      break;
    case kKindSmoothing:
      smooth = true;
      break;
    case kKindLowPass:
      bandwidth = rise = true;
      break;
    case kKindHighPass:
      bandwidth = true;
      break;
    default:
      optional = false;
  }
  windowTitle_.Show(StateOf(window));
  window_.Show(StateOf(window));
  resolutionTitle_.Show(StateOf(resolution));
  // The second argument keeps the field greyed whenever it is shown.
  resolution_.Show(StateOf(resolution, false));
  averagesTitle_.Show(StateOf(averages));
  averages_.Show(StateOf(averages));
  currentAverages_.Show(StateOf(averages && displayOn));
  smoothTitle_.Show(StateOf(smooth));
  smooth_.Show(StateOf(smooth));
  bandwidthTitle_.Show(StateOf(bandwidth));
  bandwidth_.Show(StateOf(bandwidth));
  riseTimeTitle_.Show(StateOf(rise));
  riseTime_.Show(StateOf(rise));

  const bool measurement = op == kKindMeasurement;
  const int32_t slot = Setting(n, kFnCtlMeasurement);
  // Operators with a field of their own and measurements never show a second source, whatever the
  // source count says.
  const bool twoSources =
      !optional && !measurement && GetOperatorSourceCount(op, slot) >= math_dlg::kTwoSources;
  source2Title_.Show(StateOf(twoSources));
  source2_.Show(StateOf(twoSources));
  // The constant's field stands below its source list, so it needs that list to be shown and set
  // to a constant.
  constant2_.Show(StateOf(twoSources && math_dlg::IsConstant(operand2)));
  measurementTitle_.Show(StateOf(measurement));
  measurement_.Show(StateOf(measurement));
  // The measurement list takes the place of source 1, so these two are exact opposites.
  source1Title_.Show(StateOf(!measurement));
  source1_.Show(StateOf(!measurement));
  constant1_.Show(StateOf(!measurement && math_dlg::IsConstant(operand1)));

  // The scales.
  const bool verticalManual = Setting(n, kFnCtlVerticalMode) != 0;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&verticalGroup_, &vertical_,
                                                          &verticalScaleTitle_, &offsetTitle_})
    c->Show(StateOf(scales));
  // In automatic mode the values remain readable but greyed; only manual mode makes them live.
  verticalScale_.Show(StateOf(scales, verticalManual));
  offset_.Show(StateOf(scales, verticalManual));
  // The short-circuit leaves the operator and operands unread when the scales are hidden anyway.
  const bool ownHorizontal = scales && math_dlg::OwnsHorizontalScale(n);
  const bool horizontalManual = Setting(n, kFnCtlHorizontalMode) != 0;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
           &horizontalGroup_, &horizontal_, &horizontalScaleTitle_, &positionTitle_})
    c->Show(StateOf(ownHorizontal));
  horizontalScale_.Show(StateOf(ownHorizontal, horizontalManual));
  position_.Show(StateOf(ownHorizontal, horizontalManual));
  // The window is widened only when the "Horizontal" group is shown, so this follows the group's
  // own state.
  ApplySize(ownHorizontal);
}

void CMathDlg::ApplySize(bool wide) {
  // The buttons move by a relative distance, so they may move only when the state flips. Without
  // this test each refresh would push them further.
  if (wide != widened_) {
    const int32_t sign = wide ? 1 : -1;
    for (int32_t id : {static_cast<int32_t>(IDOK), kHelpButtonId, kContextHelpButtonId})
      if (CScopeButton* b = StdButton(id)) {
        // MoveControlsBy takes a list that ends with null, here with a single button in it.
        CScopeCtrl* const list[] = {b, nullptr};
        MoveControlsBy(list, sign * buttonShift_, 0);
      }
    widened_ = wide;
  }
  // Narrow: the template's width; wide: to the "Horizontal" group's right edge and the margin.
  const int32_t width = widened_ ? WideClientWidth() + frameWidth_ : narrowWidth_;
  // Gives the top of the client area in screen coordinates, to match the rectangle of the scaling
  // box. With the top at 130, the box ending at 400, a margin of 80 and a frame of 28, the height
  // is 400 + 80 - 130 + 28 = 378 pixels.
  POINT origin{0, 0};
  ui::ClientToScreen(Hwnd(), &origin);
  const RECT scaling = math_dlg::ScreenRectOf(scaling_);
  const int32_t height =
      scaling.bottom + ui::DialogUnitsToPixelsY(kScalingBottomMargin) - origin.y + frameHeight_;
  ResizeDialog(width, height);
}

// Needs the window to exist, since the conversion uses its font. OnInitDialog and ApplySize share
// this width, so that the button shift matches the change of size.
int32_t CMathDlg::WideClientWidth() const {
  RECT wide{0, 0, math_dlg::kHorizontalGroupRight + kWideMargin, 0};
  ui::MapDialogRect(Hwnd(), &wide);
  return wide.right;
}

void CMathDlg::ShowSource(CScopeTitle& text, int32_t source) {
  if (math_dlg::IsConstant(source)) {
    text.SetText("C");
    text.SetTextColor(kPlainColour);
  } else {
    // Preset to the plain colour in case the lookup leaves it as it is.
    uint8_t colour = static_cast<uint8_t>(kPlainColour);
    const char* name = GetSourceName(source, &colour, false);
    text.SetText(name != nullptr ? name : "");
    text.SetTextColor(colour);
  }
  text.Show(kShowLive);
}

// Rebuilds one row from the settings of its function. Texts that do not apply are hidden, not
// cleared.
void CMathDlg::RefreshSummaryRow(int32_t row) {
  using math_dlg::Setting;
  const int32_t n = kFirstFunction + row;
  auto& texts = rows_[static_cast<size_t>(row)];
  if (Setting(n, kFnCtlDisplay) == 0) {
    for (CScopeTitle& t : texts) t.Show(kShowHidden);
    return;
  }
  texts[0].SetTextColor(kFirstRowColour + row);
  texts[0].Show(kShowLive);
  const int32_t op = Setting(n, kFnCtlOperator);
  // A measurement has no operands to show, so its single text replaces the three columns.
  if (op == kKindMeasurement) {
    for (size_t c = 1; c < 4; ++c) texts[c].Show(kShowHidden);
    const sMeasurementEntryText e = MeasurementEntryText(Setting(n, kFnCtlMeasurement));
    texts[4].SetText(e.text);
    texts[4].SetTextColor(e.displayCode);
    texts[4].Show(kShowLive);
    return;
  }
  texts[4].Show(kShowHidden);
  // An operator without an entry leaves the text empty; the pointer is tested before its label is
  // used.
  const sOperatorKind* kind = OperatorKind(op);
  texts[2].SetText(kind != nullptr ? kind->label : "");
  texts[2].Show(kShowLive);
  const int32_t operand1 = Setting(n, kFnCtlOperand1), operand2 = Setting(n, kFnCtlOperand1 + 1);
  // With one source the operand goes after the operator, into column 3, and column 1 is filled
  // with blanks, so the row reads label, operator, source. With two it reads source, operator,
  // source.
  if (GetOperatorSourceCount(op, Setting(n, kFnCtlMeasurement)) < math_dlg::kTwoSources) {
    texts[1].SetText("   ");
    texts[1].Show(kShowLive);
    ShowSource(texts[3], operand1);
  } else {
    ShowSource(texts[1], operand1);
    ShowSource(texts[3], operand2);
  }
}

void CMathDlg::RefreshCurrentAverages() {
  if (function_ == kNoFunction || !Hwnd()) return;
  // One bit for each function number, so the number must stay below 32.
  const uint32_t bit = 1u << static_cast<uint32_t>(function_);
  // The text is rewritten only if the selected function is marked, displayed, and its averages
  // field is visible.
  if ((pendingAverages_ & bit) != 0 && math_dlg::Setting(function_, kFnCtlDisplay) != 0 &&
      averages_.IsVisible()) {
    // Stays 0 when there is no signal manager or no signal for the function.
    int32_t count = 0;
    if (g_pSignalMgr != nullptr)
      if (cScopeSignal* s = g_pSignalMgr->Signal(math_dlg::kFirstFunctionSignal + function_))
        count = s->GetAcquisitionCount();
    currentAverages_.SetText(kAveragesCaption + std::to_string(count));
  }
  // Clears every mark, even if nothing was written. Each caller has to set the mark again before
  // the next refresh.
  pendingAverages_ = 0;
}

// Only this dialog's own timer is handled; for other messages it returns false and leaves the
// result untouched.
bool CMathDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  if (msg != WM_TIMER || wParam != math_dlg::kAveragesTimer) return false;
  FollowAverages();
  *result = 0;
  return true;
}

// Setting the mark first is needed, because RefreshCurrentAverages writes nothing for an unmarked
// function.
void CMathDlg::FollowAverages() {
  if (function_ != kNoFunction) pendingAverages_ |= 1u << static_cast<uint32_t>(function_);
  RefreshCurrentAverages();
}

// Lets code outside the dialog refresh the count at once. It does nothing when the dialog is
// closed or there is no manager.
void RefreshOpenMathDialog() {
  if (g_pDlgMgr == nullptr || !g_pDlgMgr->IsDialogOpen(CMathDlg::kDialogId)) return;
  if (auto* dlg = dynamic_cast<CMathDlg*>(g_pDlgMgr->GetDialog(CMathDlg::kDialogId)))
    dlg->FollowAverages();
}
