/*
 * Lays out and wires four small settings dialogs from templates built in code. For each dialog a
 * template function lists the windows with their ids and positions, and the constructor passes
 * that template to SetTemplate and a table of control members and ids to SetControlTable. The id
 * is the only link between the two, so an id changed in one place must change in the other. Run
 * Options and the brightness slider also do work as they open: one sets its title, the other its
 * place.
 */
#include "gui/small_setting_dlgs.h"

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kRunOptionsCaption = "Run Options";
constexpr DWORD kSettingEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kSettingButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kSettingCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kSettingDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// The brightness pictures.
constexpr int32_t kBrightPicture = 746, kDimPicture = 747;

ui::DialogTemplate AccelTemplate() {
  ui::DialogTemplate t;
  t.style = kSettingDialogStyle;
  t.cx = 206;
  t.cy = 106;
  t.caption = "Acceleration";
  t.items = {
      {WC_BUTTON, "Close", IDOK, kSettingButton | BS_DEFPUSHBUTTON, 0, 156, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, kSettingButton, 0, 156, 24, 41, 14},
      {WC_BUTTON, "Fleetmeas", CAccelDlg::kFleetmeasId, kSettingButton, 0, 156, 86, 41, 14},
      {WC_BUTTON, "Acceleration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 4, 4, 144, 96},
  };
  // The fields fill the left column first, then the right: i / 3 picks the column and i % 3 the
  // row. Field 4, "Spin Rate", gets column 1 and row 1, so its edit stands at (80, 52), its label
  // at (80, 43) and its id is 46216. A seventh field would read past kColumns, since 6 / 3 is 2.
  constexpr const char* kLabels[CAccelDlg::kFieldCount] = {"Start Time", "Stop Time", "Amplitude",
                                                           "Knob Rate",  "Spin Rate", "Key Rate"};
  constexpr int kColumns[2] = {12, 80};
  constexpr int kRows[3] = {24, 52, 80};
  constexpr int kLabelAbove = 9;
  for (int32_t i = 0; i < CAccelDlg::kFieldCount; ++i) {
    const int x = kColumns[i / 3], y = kRows[i % 3];
    t.items.push_back({WC_STATIC, kLabels[i], -1, WS_VISIBLE, 0, x, y - kLabelAbove, 60, 8});
    t.items.push_back({WC_EDIT, "", CAccelDlg::kFirstFieldId + i, kSettingEdit, 0, x, y, 60, 14});
  }
  return t;
}

ui::DialogTemplate RunOptionsTemplate() {
  using Dlg = CRunOptionsDlg;
  // WS_GROUP on the first radio alone puts both radios in one group, so checking one clears the
  // other; the second has no tab stop and is reached with the arrow keys.
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.style = kSettingDialogStyle;
  t.cx = 184;
  t.cy = 109;
  t.caption = kRunOptionsCaption;
  t.items = {
      {WC_BUTTON, "Cancel", IDCANCEL, kSettingButton, 0, 140, 4, 41, 14},
      {WC_BUTTON, "Help", 32300, kSettingButton, 0, 140, 20, 25, 14},
      {WC_BUTTON, "?", 32301, kSettingButton, 0, 166, 20, 15, 14},
      {WC_BUTTON, "Start", IDOK, kSettingButton | BS_DEFPUSHBUTTON, 0, 4, 92, 50, 14},
      {WC_STATIC,
       "This application can be run on the scope monitor or the secondary monitor. To run on "
       "the secondary monitor, it must be set up and enabled using Windows Display Properties.",
       Dlg::kTextId, WS_VISIBLE, 0, 4, 4, 130, 44},
      {WC_BUTTON, "Monitor Selection", Dlg::kGroupBoxId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 52, 130, 36},
      {WC_BUTTON, "Use Secondary Monitor", Dlg::kMonitorRadioId, radio | WS_GROUP | WS_TABSTOP, 0, 8,
       64, 110, 10},
      {WC_BUTTON, "Use Scope Monitor", Dlg::kScopeMonitorId, radio, 0, 8, 76, 110, 10},
  };
  return t;
}

// The slider covers y 24 to 112 and the two pictures stand left of it near its ends, at y 28 and
// 100, so moving or resizing the slider means moving them too.
ui::DialogTemplate WaveBrightnessTemplate() {
  using Dlg = CWaveBrtDlg;
  ui::DialogTemplate t;
  t.style = kSettingDialogStyle;
  t.cx = 44;
  t.cy = 114;
  t.items = {
      {WC_STATIC, "Waveform\nBrightness", Dlg::kTitleId, WS_VISIBLE, 0, 4, 4, 40, 18},
      {TRACKBAR_CLASS, "", Dlg::kSliderId, WS_VISIBLE | WS_TABSTOP | TBS_VERT, 0, 16, 24, 24, 88},
      {WC_STATIC, "", Dlg::kTopPictureId, WS_VISIBLE, 0, 4, 28, 10, 10},
      {WC_STATIC, "", Dlg::kBottomPictureId, WS_VISIBLE, 0, 4, 100, 10, 10},
  };
  return t;
}

ui::DialogTemplate AnalyzerDebugTemplate() {
  using Dlg = CAnalyzerDebugDlg;
  ui::DialogTemplate t;
  t.style = kSettingDialogStyle;
  t.cx = 124;
  t.cy = 161;
  t.caption = "Analyzer Debug";
  t.items = {
      {WC_BUTTON, "Close", IDOK, kSettingButton | BS_DEFPUSHBUTTON, 0, 68, 4, 50, 14},
      {WC_BUTTON, "Help", 32300, kSettingButton, 0, 68, 25, 50, 14},
      {WC_STATIC, "Source", -1, WS_VISIBLE, 0, 4, 4, 40, 8},
      {WC_EDIT, "", Dlg::kSourceId, kSettingEdit, 0, 4, 13, 56, 14},
      {WC_STATIC, "Line", -1, WS_VISIBLE, 0, 4, 31, 40, 8},
      {WC_EDIT, "", Dlg::kLineId, kSettingEdit, 0, 4, 40, 56, 14},
      {WC_BUTTON, "Histogram", -1, WS_VISIBLE | BS_GROUPBOX, 0, 4, 64, 52, 92},
      {WC_BUTTON, "X Data", Dlg::kXDataId, kSettingCheck, 0, 8, 76, 44, 10},
      {WC_BUTTON, "Y Data", Dlg::kYDataId, kSettingCheck, 0, 8, 88, 44, 10},
      {WC_STATIC, "Debug Hist", -1, WS_VISIBLE, 0, 8, 100, 44, 8},
      {WC_EDIT, "", Dlg::kDebugHistId, kSettingEdit, 0, 8, 109, 44, 14},
      {WC_BUTTON, "Display", -1, WS_VISIBLE | BS_GROUPBOX, 0, 60, 88, 60, 68},
      {WC_BUTTON, "Autoscale", Dlg::kAutoscaleId, kSettingCheck, 0, 64, 100, 52, 10},
      {WC_BUTTON, "Plot Hist", Dlg::kPlotHistId, kSettingCheck, 0, 64, 112, 52, 10},
      {WC_BUTTON, "Meas Data", Dlg::kMeasDataId, kSettingCheck, 0, 64, 124, 52, 10},
      {WC_BUTTON, "Meas List", Dlg::kMeasListId, kSettingButton, 0, 64, 48, 52, 14},
      {WC_BUTTON, "Meas Desc", Dlg::kMeasDescId, kSettingButton, 0, 64, 66, 52, 14},
      {WC_STATIC, "Refresh Rate", -1, WS_VISIBLE, 0, 8, 128, 44, 8},
      {WC_EDIT, "", Dlg::kRefreshRateId, kSettingEdit, 0, 8, 137, 44, 14},
  };
  return t;
}

}  // namespace

// ---- Acceleration

CAccelDlg::CAccelDlg()
    : CScopeDlg(kAccelDialogId, HWND()), fleetmeas_(CScopeButton::kCaptionFromRecord) {
  SetTemplate(AccelTemplate());
  // One row for the button, six for the fields and the empty end row: eight in all. The fields
  // start at row 1, so row i + 1 holds fields_[i] with id kFirstFieldId + i, the id AccelTemplate
  // gave the same i.
  sDlgCtrlEntry rows[kFieldCount + 2];
  rows[0] = {&fleetmeas_, kFleetmeasId, 1};
  for (int32_t i = 0; i < kFieldCount; ++i) rows[i + 1] = {&fields_[i], kFirstFieldId + i, 1};
  rows[kFieldCount + 1] = {};
  SetControlTable(rows);
}

// ---- Run Options

CRunOptionsDlg::CRunOptionsDlg() : CScopeDlg(kRunOptionsDialogId, HWND()), caption_(kRunOptionsCaption) {
  SetTemplate(RunOptionsTemplate());
  const sDlgCtrlEntry rows[] = {{&monitor_, kMonitorRadioId, 1}, {&box_, kGroupBoxId, 0}, {&text_, kTextId, 0}, {}};
  SetControlTable(rows);
}

// Stores the title for the next OnInitDialog and leaves an open window's title alone. caption_ is
// never empty, as empty text falls back to the default here and the constructor starts with it.
void CRunOptionsDlg::SetRunOptionsCaption(const std::string& text) {
  caption_ = text.empty() ? kRunOptionsCaption : text;
}

// Null becomes an empty string first, because std::string must not be built from a null pointer.
void CRunOptionsDlg::SetRunOptionsCaption(const char* text) {
  SetRunOptionsCaption(std::string(text ? text : ""));
}

BOOL CRunOptionsDlg::OnInitDialog() {
  InitControls();
  FinishInit();
  SetKeepWindow(false);
  // The template got its title in the constructor, before any SetRunOptionsCaption call, so the
  // current caption has to be put on the window here.
  ui::SetWindowText(Hwnd(), caption_.c_str());
  OnControlChanged(nullptr);
  return TRUE;
}

// ---- Waveform brightness

CWaveBrtDlg::CWaveBrtDlg()
    : CScopeDlg(kWaveBrightnessDialogId, HWND()), top_(kBrightPicture), bottom_(kDimPicture) {
  SetTemplate(WaveBrightnessTemplate());
  const sDlgCtrlEntry rows[] = {{&title_, kTitleId, 0},
                                {&slider_, kSliderId, 1},
                                {&top_, kTopPictureId, 0},
                                {&bottom_, kBottomPictureId, 0},
                                {}};
  SetControlTable(rows);
}

// With the pointer at (500, 400) and a dialog 180 pixels high, the top left corner goes to (500,
// 220). The base class runs first so that the dialog is set up before it is measured and moved.
BOOL CWaveBrtDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  POINT pointer{};
  ui::GetCursorPos(&pointer);
  const RECT r = GetDialogRect();
  MoveDialog(pointer.x, pointer.y - (r.bottom - r.top));
  return TRUE;
}

// ---- Analyzer Debug

CAnalyzerDebugDlg::CAnalyzerDebugDlg() : CScopeDlg(kAnalyzerDebugDialogId, HWND()) {
  SetTemplate(AnalyzerDebugTemplate());
  // The empty last row ends the table, so new controls go before it.
  const sDlgCtrlEntry rows[] = {{&source_, kSourceId, 0},    {&xData_, kXDataId, 0},     {&yData_, kYDataId, 0},
                                {&debugHist_, kDebugHistId, 0}, {&autoscale_, kAutoscaleId, 0}, {&plotHist_, kPlotHistId, 0},
                                {&measList_, kMeasListId, 0},  {&measDesc_, kMeasDescId, 0},  {&line_, kLineId, 0},
                                {&refreshRate_, kRefreshRateId, 0}, {}};
  SetControlTable(rows);
}
