/*
 * Edits four functions through one set of controls by rebinding them to the records of whichever
 * function is selected. SetFunction stores the number, BindToFunction attaches the records, and
 * OnControlChanged decides from the function's operator, display switch and modes which controls
 * are hidden, greyed or live. That last step also drives SetWide, which resizes the dialog and
 * shifts its buttons. The number may be set before the window exists; OnInitDialog then does the
 * binding and the first refresh. n_ also indexes the help and description tables, so it must stay
 * within 0 to kFunctionCount - 1.
 */
#include "gui/jitter_function_dlg.h"

#include <utility>

#include "core/signal_categories.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/serial_settings.h"

namespace {

using JfDlg = CJitterFunctionDlg;

// Operators of the internal functions: the spectrum kinds and the trend kinds.
constexpr int32_t kJfSpectrumA = 19, kJfSpectrumB = 21, kJfTrendA = 22, kJfTrendB = 23;
// Tested against both the vertical and the horizontal mode record; with another value there, the
// scale fields are at most greyed, not live.
constexpr int32_t kJfManual = 1;
// The resolution is drawn in the colour of its function.
constexpr int32_t kJfFirstFunctionColour = 21;
// The controls that move right while the horizontal block shows: Close, Help, context help.
constexpr int32_t kJfMovingButtons[] = {IDOK, kHelpButtonId, kContextHelpButtonId};
// The horizontal block's width (dialog units) and the Close column's place without it.
constexpr int32_t kJfBlockWidth = 96, kJfButtonsX = 160;
// Indexed by n_: function 0 opens topic 26597 and function 3 topic 26596.
constexpr int32_t kJfHelpIds[JfDlg::kFunctionCount] = {26597, 26594, 26595, 26596};

// Same order as kJfHelpIds. Functions 1 and 2 carry the same text, just as Caption() gives them
// the same title.
constexpr const char* kJfDescriptions[JfDlg::kFunctionCount] = {
    "Clock recovery extracts a clock from a data stream. Enter the clock frequency and the "
    "frequency above which to track the data stream.",
    "The Measurement Trend plots measurement results time correlated to the waveform being "
    "measured. Use the Measurement Trend to see how measurement results change throughout the "
    "acquired waveform.",
    "The Measurement Trend plots measurement results time correlated to the waveform being "
    "measured. Use the Measurement Trend to see how measurement results change throughout the "
    "acquired waveform.",
    "The Jitter Spectrum plots the frequency content of the Measurement Trend. Use the Jitter "
    "Spectrum to see the spectral content of the measurement results."};

ui::DialogTemplate JitterFunctionTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  // The Close and Help buttons share this left edge but sit higher, ending at y = 36, while the
  // horizontal settings start at y = 68. SetWide later moves only the buttons.
  const int32_t hx = kJfButtonsX;  // the horizontal block, shown beside the settings
  ui::DialogTemplate t;
  // Wide enough for the horizontal block; the dialog narrows as it opens.
  t.cx = hx + kJfBlockWidth;
  t.cy = 208;
  t.caption = "Jitter Function Setup";
  t.items = {
      {WC_BUTTON, "", JfDlg::kDescriptionGroupId, v | BS_GROUPBOX, 0, 4, 2, 152, 58},
      {WC_STATIC, "", JfDlg::kDescriptionId, v, 0, 8, 12, 144, 46},
      {WC_BUTTON, "Settings", JfDlg::kSettingsId, v | BS_GROUPBOX, 0, 4, 62, 152, 142},
      {WC_BUTTON, "Smooth Data", JfDlg::kSmoothId, v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 72, 80, 10},
      {WC_STATIC, "Smoothing Points", JfDlg::kPointsLabelId, v, 0, 8, 87, 60, 8},
      {WC_EDIT, "", JfDlg::kPointsId, field, 0, 76, 85, 70, 12},
      {WC_STATIC, "Vertical", JfDlg::kVerticalId, v, 0, 8, 102, 60, 8},
      {WC_BUTTON, "Automatic", JfDlg::kVerticalModeId, radio | WS_GROUP | WS_TABSTOP, 0, 8, 112, 50, 10},
      {WC_BUTTON, "Manual", JfDlg::kVerticalManualId, radio, 0, 76, 112, 50, 10},
      {WC_STATIC, "Scale", JfDlg::kVScaleLabelId, v, 0, 8, 127, 60, 8},
      {WC_EDIT, "", JfDlg::kVScaleId, field, 0, 76, 125, 70, 12},
      {WC_STATIC, "Offset", JfDlg::kOffsetLabelId, v, 0, 8, 141, 60, 8},
      {WC_EDIT, "", JfDlg::kOffsetId, field, 0, 76, 139, 70, 12},
      {WC_STATIC, "Window", JfDlg::kWindowLabelId, v, 0, 8, 157, 60, 8},
      {WC_COMBOBOX, "", JfDlg::kWindowId, combo, 0, 76, 155, 70, 12},
      {WC_STATIC, "Vertical Scale", JfDlg::kSpectrumScaleLabelId, v, 0, 8, 172, 60, 8},
      {WC_COMBOBOX, "", JfDlg::kSpectrumScaleId, combo, 0, 76, 170, 70, 12},
      {WC_STATIC, "Resolution", JfDlg::kResolutionLabelId, v, 0, 8, 187, 60, 8},
      {WC_EDIT, "", JfDlg::kResolutionId, field | ES_READONLY, 0, 76, 185, 70, 12},
      {WC_STATIC, "Horizontal", JfDlg::kHorizontalId, v, 0, hx, 68, 60, 8},
      {WC_BUTTON, "Automatic", JfDlg::kHorizontalModeId, radio | WS_GROUP | WS_TABSTOP, 0, hx, 78, 44, 10},
      {WC_BUTTON, "Manual", JfDlg::kHorizontalManualId, radio, 0, hx + 46, 78, 40, 10},
      {WC_STATIC, "Scale", JfDlg::kHScaleLabelId, v, 0, hx, 94, 86, 8},
      {WC_EDIT, "", JfDlg::kHScaleId, field, 0, hx, 103, 86, 12},
      {WC_STATIC, "Position", JfDlg::kPositionLabelId, v, 0, hx, 120, 86, 8},
      {WC_EDIT, "", JfDlg::kPositionId, field, 0, hx, 129, 86, 12},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, hx, 6, 41, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, hx, 22, 25, 14},
      {WC_BUTTON, "", kContextHelpButtonId, drawn, 0, hx + 26, 22, 15, 14},
  };
  return t;
}

bool IsSpectrumOperator(int32_t op) { return op == kJfSpectrumA || op == kJfSpectrumB; }
bool IsTrendOperator(int32_t op) { return op == kJfTrendA || op == kJfTrendB; }

// A function computed from a channel or a memory has a waveform source; one made from another
// function or from measurement results (the jitter spectrum of the trend) has none.
bool HasWaveformSource(int32_t group) {
  // A negative operand counts as no waveform source, whatever category the lookup gives for it.
  const int32_t source = GetControlInt(group, kFnCtlOperand1);
  const int32_t category = SignalCategoryOfId(source);
  return source >= 0 && (category == kCategoryAnalog || category == kCategoryDigital ||
                         category == kCategoryMemory);
}

}  // namespace

CJitterFunctionDlg::CJitterFunctionDlg() : CScopeDlg(kJitterFunctionDialogId, HWND()) {
  SetTemplate(JitterFunctionTemplate());
  // The two Manual radio buttons have no row: verticalMode_ and horizontalMode_ are attached to
  // the Automatic button, the first of each pair.
  const sDlgCtrlEntry rows[] = {{&descriptionGroup_, kDescriptionGroupId, 0},
                                {&description_, kDescriptionId, 0},
                                {&settings_, kSettingsId, 0},
                                {&smooth_, kSmoothId, 1},
                                {&pointsLabel_, kPointsLabelId, 0},
                                {&points_, kPointsId, 1},
                                {&vertical_, kVerticalId, 0},
                                {&verticalMode_, kVerticalModeId, 1},
                                {&vScaleLabel_, kVScaleLabelId, 0},
                                {&vScale_, kVScaleId, 1},
                                {&offsetLabel_, kOffsetLabelId, 0},
                                {&offset_, kOffsetId, 1},
                                {&windowLabel_, kWindowLabelId, 0},
                                {&window_, kWindowId, 1},
                                {&spectrumScaleLabel_, kSpectrumScaleLabelId, 0},
                                {&spectrumScale_, kSpectrumScaleId, 1},
                                {&resolutionLabel_, kResolutionLabelId, 0},
                                {&resolution_, kResolutionId, 1},
                                {&horizontal_, kHorizontalId, 0},
                                {&horizontalMode_, kHorizontalModeId, 1},
                                {&hScaleLabel_, kHScaleLabelId, 0},
                                {&hScale_, kHScaleId, 1},
                                {&positionLabel_, kPositionLabelId, 0},
                                {&position_, kPositionId, 1},
                                {}};
  SetControlTable(rows);
}

// Out-of-range numbers leave the current function in place, which keeps n_ valid as a table index.
// Without a window only the number is stored, and OnInitDialog picks it up later.
void CJitterFunctionDlg::SetFunction(int32_t n) {
  if (n < 0 || n >= kFunctionCount) return;
  n_ = n;
  if (!Hwnd()) return;
  BindToFunction();
  OnControlChanged(nullptr);
}

int32_t CJitterFunctionDlg::HelpContextId() const { return kJfHelpIds[n_]; }

// The answer for function 0 is an empty string, and OnControlChanged puts it in the title bar in
// place of the template's caption.
std::string CJitterFunctionDlg::Caption() const {
  return n_ == 0 ? "" : n_ == kFunctionCount - 1 ? "Jitter Spectrum" : "Measurement Trend";
}

// Each control's own id determines its record through ItemIdControl, so changing one of these ids
// in the header would bind that control to a different record. smooth_ is left out because the
// smoothing switch lies in the measurement setup group, outside the function's own group.
void CJitterFunctionDlg::BindToFunction() {
  const int32_t group = FunctionGroup(n_);
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
           &points_, &verticalMode_, &vScale_, &offset_, &window_, &spectrumScale_, &resolution_,
           &horizontalMode_, &hScale_, &position_})
    c->BindControlRecord(FindControl(group, ItemIdControl(c->Id())), true);
}

BOOL CJitterFunctionDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The resolution follows the window and the record; it is read here, not typed.
  resolution_.ShowSpin(0);
  BindToFunction();
  OnControlChanged(nullptr);
  return TRUE;
}

// Help is handled here because its topic depends on the selected function; the return keeps the
// base class from handling the same press again.
void CJitterFunctionDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kHelpButtonId) {
    ShowDialogHelp(HelpContextId());
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

// Sets the width on every call but moves the buttons only when the state changes. Without a window
// nothing happens and wide_ keeps its value, so it still describes where the buttons really are.
void CJitterFunctionDlg::SetWide(bool wide) {
  if (!Hwnd()) return;
  // The block's width is in dialog units and has to become pixels before it is added to
  // kNarrowWidth. With a base unit 6 pixels wide, 96 units map to 96 x 6 / 4 = 144 pixels, and the
  // wide dialog measures 315 + 144 = 459.
  RECT block{0, 0, kJfBlockWidth, 0};
  ui::MapDialogRect(Hwnd(), &block);
  const RECT r = GetDialogRect();
  // The template puts the buttons where the narrow dialog has them.
  ResizeDialog(wide ? kNarrowWidth + block.right : kNarrowWidth, r.bottom - r.top);
  // This test must follow the resize: the template is created at the wide size while wide_ starts
  // false, so the first narrow call still has to shrink the dialog. It must precede the moves
  // because they are relative, and a repeated call would shift the buttons again.
  if (wide == wide_) return;
  const int32_t dx = wide ? block.right : -block.right;
  for (int32_t id : kJfMovingButtons) {
    const HWND b = ui::GetDlgItem(Hwnd(), id);
    if (!b) continue;
    RECT r{};
    ui::GetWindowRect(b, &r);
    // GetWindowRect answers in screen coordinates, while a child window is positioned in its
    // parent's client coordinates, hence the conversion before dx is added.
    POINT corner{r.left, r.top};
    ui::ScreenToClient(Hwnd(), &corner);
    ui::SetWindowPos(b, HWND(), corner.x + dx, corner.y, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
  wide_ = wide;
}

// Works out the whole layout from the records each time, keeping no display state apart from
// wide_. Null asks for a full refresh, binding included. Of the controls, only the two mode
// selectors and the smoothing box affect what is visible, so changes from others return at once.
void CJitterFunctionDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &verticalMode_ && changed != &horizontalMode_ && changed != &smooth_)
    return;
  if (!changed) BindToFunction();
  if (Hwnd()) ui::SetWindowText(Hwnd(), Caption().c_str());
  const int32_t group = FunctionGroup(n_);
  const bool on = GetControlInt(group, kFnCtlDisplay) != 0;
  const int32_t op = GetControlInt(group, kFnCtlOperator);
  const auto set = [](std::initializer_list<CScopeCtrl*> cs, int32_t state) {
    for (CScopeCtrl* c : cs) c->Show(state);
  };
  // Three-way state for the scale fields: hidden while the function is off, live in manual mode,
  // greyed in automatic. A function that is on with vertical mode 1 therefore gets live scale and
  // offset fields; switching it off hides them whatever the mode.
  const auto by = [on](bool manual) { return !on ? kShowHidden : manual ? kShowLive : kShowGreyed; };
  set({&vertical_, &verticalMode_, &vScaleLabel_, &offsetLabel_}, on ? kShowLive : kShowHidden);
  const int32_t vertical = by(GetControlInt(group, kFnCtlVerticalMode) == kJfManual);
  set({&vScale_, &offset_}, vertical);

  // Stays false for the trend and for unknown operators, so only a spectrum can open the
  // horizontal block.
  bool horizontalShown = false;
  // The spectrum's window, scale and resolution controls show even while the function is off; only
  // the vertical and horizontal blocks depend on the display switch.
  if (IsSpectrumOperator(op)) {
    // One field serves both kinds of function, so its label has to be set again whenever the
    // operator may have changed.
    positionLabel_.SetText("Center Frequency");
    set({&windowLabel_, &window_, &spectrumScaleLabel_, &spectrumScale_, &resolutionLabel_},
        kShowLive);
    resolution_.Show(kShowGreyed);
    // Function 3, for example, is drawn in colour 21 + 3 = 24.
    resolution_.SetTextColor(kJfFirstFunctionColour + n_);
    set({&smooth_, &pointsLabel_, &points_}, kShowHidden);
    // A spectrum computed directly from a channel or memory keeps the dialog narrow; one computed
    // from another function widens it while switched on.
    horizontalShown = on && !HasWaveformSource(group);
  } else if (IsTrendOperator(op)) {
    positionLabel_.SetText("Position");
    smooth_.Show(kShowLive);
    // The switch is common to all the functions, whereas the number of points is bound to the
    // selected function's group. With smoothing off the points stay visible but greyed.
    const bool smoothing = GetControlInt(kGroupMeasureSetup, serial_id::kSmoothData) != 0;
    set({&pointsLabel_, &points_}, smoothing ? kShowLive : kShowGreyed);
    set({&windowLabel_, &window_, &spectrumScaleLabel_, &spectrumScale_, &resolutionLabel_,
         &resolution_},
        kShowHidden);
  } else {
    set({&smooth_, &pointsLabel_, &points_, &windowLabel_, &window_, &spectrumScaleLabel_,
         &spectrumScale_, &resolutionLabel_, &resolution_},
        kShowHidden);
  }
  set({&horizontal_, &horizontalMode_, &hScaleLabel_, &positionLabel_},
      horizontalShown ? kShowLive : kShowHidden);
  // Hidden takes precedence over the mode: a manual horizontal mode still gives no fields when the
  // block itself is not shown.
  const int32_t horizontal =
      !horizontalShown ? kShowHidden
      : GetControlInt(group, kFnCtlHorizontalMode) == kJfManual ? kShowLive
                                                               : kShowGreyed;
  set({&hScale_, &position_}, horizontal);
  SetWide(horizontalShown);

  description_.SetText(kJfDescriptions[n_]);
}
