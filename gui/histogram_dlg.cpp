/*
 * One window serves two modes by hiding controls and moving the others. It is built in the larger
 * waveform layout, where OnInitDialog measures the distances between controls; OnControlChanged
 * then compares the mode setting with waveformLayout_ and calls MoveForLayout when they differ.
 * The moves are relative, so waveformLayout_ must always agree with what is on screen. In
 * measurement mode the jitter displays also decide whether the jitter list can be used and the
 * "Analyze Jitter..." button shows.
 */
#include "gui/histogram_dlg.h"

#include <initializer_list>

#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/histogram_settings.h"

namespace {

// The gap the measurement layout leaves between the "Analyze Jitter..." button and the size
// field (pixels).
constexpr int32_t kSizeFieldGap = 40;
// Field styles: the limits are times and values with the plain arrow pair.
constexpr int32_t kHistogramFieldStyle = 0;
constexpr int32_t kModeless = 1;
// A list's selection field: its list drops below it when opened.
constexpr int32_t kHistogramListHeight = 12;

ui::DialogTemplate HistogramTemplate() {
  using Dlg = CHistogramDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  // An automatic radio button clears the others of its group, and WS_GROUP on "Waveform" and
  // "Vert" starts a new group. Without it on "Vert", choosing an axis would clear the mode.
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 308;
  t.cy = 160;
  t.caption = "Histogram";
  t.items = {
      {WC_BUTTON, "Histogram Source", Dlg::kSourceGroupId, v | BS_GROUPBOX, 0, 4, 4, 100, 96},
      {WC_BUTTON, "Enable Histogram", Dlg::kEnableId, v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 14,
       88, 10},
      {WC_BUTTON, "Waveform", Dlg::kModeId, radio | WS_GROUP | WS_TABSTOP, 0, 8, 28, 60, 10},
      {WC_BUTTON, "Measurement", Dlg::kMeasurementId, radio, 0, 8, 40, 60, 10},
      {WC_STATIC, "Jitter Measurement", Dlg::kJitterTitleId, v, 0, 8, 54, 80, 8},
      {WC_COMBOBOX, "", Dlg::kJitterId, combo, 0, 8, 63, 92, kHistogramListHeight},
      {WC_BUTTON, "Analyze Jitter...", Dlg::kAnalyzeJitterId, drawn, 0, 8, 80, 70, 14},
      {WC_BUTTON, "Orientation", Dlg::kOrientationGroupId, v | BS_GROUPBOX, 0, 108, 4, 150, 40},
      {WC_BUTTON, "Vert", Dlg::kAxisId, radio | WS_GROUP | WS_TABSTOP, 0, 112, 15, 30, 10},
      {WC_BUTTON, "Horz", Dlg::kHorzId, radio, 0, 112, 28, 30, 10},
      {WC_STATIC, "Vertical", Dlg::kVerticalTitleId, v, 0, 146, 16, 40, 8},
      {WC_STATIC, "Horizontal", Dlg::kHorizontalTitleId, v, 0, 146, 29, 40, 8},
      {WC_BUTTON, "Window", Dlg::kWindowGroupId, v | BS_GROUPBOX, 0, 108, 48, 150, 108},
      {WC_STATIC, "Scale Source", Dlg::kSourceTitleId, v, 0, 112, 59, 54, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 170, 57, 84, kHistogramListHeight},
      {WC_STATIC, "Left Limit (Ax)", Dlg::kAxTitleId, v, 0, 112, 75, 54, 8},
      {WC_EDIT, "", Dlg::kAxId, field, 0, 170, 73, 84, 14},
      {WC_STATIC, "Right Limit (Bx)", Dlg::kBxTitleId, v, 0, 112, 91, 54, 8},
      {WC_EDIT, "", Dlg::kBxId, field, 0, 170, 89, 84, 14},
      {WC_STATIC, "Bottom Limit (Ay)", Dlg::kAyTitleId, v, 0, 112, 107, 56, 8},
      {WC_EDIT, "", Dlg::kAyId, field, 0, 170, 105, 84, 14},
      {WC_STATIC, "Top Limit (By)", Dlg::kByTitleId, v, 0, 112, 123, 54, 8},
      {WC_EDIT, "", Dlg::kById, field, 0, 170, 121, 84, 14},
      {WC_BUTTON, "Default Window", Dlg::kDefaultWindowId, drawn, 0, 170, 139, 84, 13},
      {WC_STATIC, "Histogram Size", Dlg::kSizeTitleId, v, 0, 4, 121, 60, 8},
      {WC_EDIT, "", Dlg::kSizeId, field, 0, 4, 130, 70, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 262, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 262, 24, 25, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 288, 24, 15, 14},
  };
  return t;
}

RECT ScreenRectOf(const CScopeCtrl& c) {
  RECT r{};
  ui::GetWindowRect(c.Hwnd(), &r);
  return r;
}

bool JitterDisplaysOn() {
  // The setting is looked up first, so one that does not exist counts as off.
  auto on = [](int32_t id) {
    return FindControl(kGroupMeasureSetup, id) != nullptr &&
           GetControlInt(kGroupMeasureSetup, id) != 0;
  };
  return on(CHistogramDlg::kJitterTrendItem) || on(CHistogramDlg::kJitterSpectrumItem);
}

}  // namespace

CHistogramDlg::CHistogramDlg()
    : CScopeDlg(kHistogramDialogId, HWND()),
      ax_(kHistogramFieldStyle),
      bx_(kHistogramFieldStyle),
      ay_(kHistogramFieldStyle),
      by_(kHistogramFieldStyle),
      defaultWindow_(CScopeButton::kCaptionFixed),
      size_(kHistogramFieldStyle),
      analyzeJitter_(CScopeButton::kCaptionFixed) {
  SetTemplate(HistogramTemplate());
  // A radio pair has one row, under its first button's id; "Measurement" and "Horz" get none. The
  // empty row ends the table.
  const sDlgCtrlEntry rows[] = {{&enable_, kEnableId, 1},
                                {&mode_, kModeId, 1},
                                {&axis_, kAxisId, 1},
                                {&source_, kSourceId, 1},
                                {&ax_, kAxId, 1},
                                {&bx_, kBxId, 1},
                                {&ay_, kAyId, 1},
                                {&by_, kById, 1},
                                {&defaultWindow_, kDefaultWindowId, 1},
                                {&size_, kSizeId, 1},
                                {&jitter_, kJitterId, 1},
                                {&analyzeJitter_, kAnalyzeJitterId, 0},
                                {&orientationGroup_, kOrientationGroupId, 0},
                                {&windowGroup_, kWindowGroupId, 0},
                                {&sourceGroup_, kSourceGroupId, 0},
                                {&sizeTitle_, kSizeTitleId, 0},
                                {&sourceTitle_, kSourceTitleId, 0},
                                {&axTitle_, kAxTitleId, 0},
                                {&bxTitle_, kBxTitleId, 0},
                                {&ayTitle_, kAyTitleId, 0},
                                {&byTitle_, kByTitleId, 0},
                                {&verticalTitle_, kVerticalTitleId, 0},
                                {&horizontalTitle_, kHorizontalTitleId, 0},
                                {&jitterTitle_, kJitterTitleId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CHistogramDlg::OnInitDialog() {
  // Every window is built in the waveform layout of the template.
  waveformLayout_ = 1;
  CScopeDlg::OnInitDialog();
  InitControls();
  for (CScopeContinuous* f : {&ax_, &bx_, &ay_, &by_}) f->SetTextColor(kLimitTextColour);
  // These must be measured before the OnControlChanged call below, which may already move the
  // controls. Only differences are used, so screen coordinates will do.
  const RECT window = ScreenRectOf(windowGroup_), source = ScreenRectOf(sourceGroup_);
  const RECT size = ScreenRectOf(size_), analyze = ScreenRectOf(analyzeJitter_);
  // In template units this is 258 - 104 = 154, the width that the orientation and window groups
  // take up beyond the source group.
  dx_ = window.right - source.right;
  // The size field's bottom lies 50 template units below the button's (144 - 94). If that were 80
  // pixels, dy_ would be 40, leaving the other 40 as the gap.
  dy_ = size.bottom - analyze.bottom - kSizeFieldGap;
  dx2_ = size.left - analyze.left;
  analyzeJitter_.SetDialogToOpen(kAnalyzeJitterDialogId, kModeless);
  // Null stands for no particular control and forces a first layout; if the setting is already in
  // measurement mode, the window shrinks here.
  OnControlChanged(nullptr);
  return TRUE;
}

// A sign of 1 goes to the waveform layout and -1 to the measurement layout. Calls must alternate,
// since each one shifts from the present position.
void CHistogramDlg::MoveForLayout(int32_t sign) {
  for (int32_t id : {static_cast<int32_t>(IDOK), 32300, 32301})
    if (CScopeButton* b = StdButton(id)) {
      CScopeCtrl* const list[] = {b, nullptr};
      MoveControlsBy(list, sign * dx_, 0);
    }
  CScopeCtrl* const sizeList[] = {&sizeTitle_, &size_, nullptr};
  MoveControlsBy(sizeList, sign * dx2_, sign * dy_);
  // The height changes by the whole distance measured, the field by dy_ alone: with the 80 pixels
  // above, the field rises 40 and the dialog loses 80, so the gap is not counted as saved height.
  GrowDialog(sign * dx_, sign * (dy_ + kSizeFieldGap));
}

void CHistogramDlg::OnControlChanged(CScopeCtrl* changed) {
  // Changes of other controls have no effect on the layout. The mode is read from the setting
  // below, not from the control passed in.
  if (changed != nullptr && changed != &mode_ && changed != &enable_) return;
  const bool waveform =
      GetControlInt(kGroupHistogram, histogram_item::kMode) == histogram_item::kModeWaveform;
  const int32_t wave = waveform ? kShowLive : kShowHidden;
  const int32_t measure = waveform ? kShowHidden : kShowLive;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
           &orientationGroup_, &windowGroup_, &verticalTitle_, &horizontalTitle_, &sourceTitle_,
           &axTitle_, &bxTitle_, &ayTitle_, &byTitle_, &axis_, &source_, &ax_, &bx_, &ay_, &by_,
           &defaultWindow_})
    c->Show(wave);
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&jitterTitle_, &jitter_, &analyzeJitter_})
    c->Show(measure);
  mode_.Show(kShowLive);
  sourceGroup_.Show(kShowLive);
  // Moves only when the layout really changes; a second move the same way would push the buttons
  // out by another dx_. After OnInitDialog sets 1, a first run in waveform mode moves nothing.
  if (waveform && waveformLayout_ != 1) {
    MoveForLayout(1);
    waveformLayout_ = 1;
  } else if (!waveform && waveformLayout_ == 1) {
    MoveForLayout(-1);
    waveformLayout_ = 0;
  }
  // The jitter controls were hidden above, and the steps below would show them again.
  if (waveform) return;
  // While the jitter trend or spectrum shows, the measurement stays as it is.
  if (JitterDisplaysOn()) {
    jitter_.Show(kShowGreyed);
    // The button is hidden while the dialog it opens is already open. With no dialog manager it
    // counts as closed, so the button shows.
    const bool analysing = g_pDlgMgr != nullptr && g_pDlgMgr->IsDialogOpen(kAnalyzeJitterDialogId);
    analyzeJitter_.Show(analysing ? kShowHidden : kShowLive);
  } else {
    // With both displays off the list can be used, and the button that the loop above has just
    // shown is hidden again.
    jitter_.Show(kShowLive);
    analyzeJitter_.Show(kShowHidden);
  }
}

CScopeCtrl* CHistogramDlg::GetControlForRecord(sControl* record) {
  // OnControlChanged ignores controls other than mode_ and enable_, so these two records must map
  // to one of them for the jitter list and button to follow. Other records, and null, give null.
  if (record != nullptr && record->group == kGroupMeasureSetup &&
      (record->id == kJitterTrendItem || record->id == kJitterSpectrumItem))
    return &mode_;
  return nullptr;
}
