/*
 * Builds the calibration dialog in memory and fills its status part from the calibration manager's
 * results. The constructor hands the template and the table of bound controls to the base class;
 * OnInitDialog then fits the layout to the instrument's channel count and ends in RefreshStatus,
 * which writes the texts and cells and calls ShowDetails. Items outside the table are plain window
 * items, reached by id through SetItemText and ShowItem, which do nothing while the dialog is
 * closed. A change of the output list or the details check comes back through OnControlChanged.
 * The calibration manager pointer may be null, so RefreshStatus and ShowDetails test it before
 * they use it.
 */
#include "gui/cal_dlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "calibration/cal_mgr.h"
#include "core/date_text.h"
#include "core/instrument_info.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/cal_controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace cal_dlg {

constexpr int32_t kProgressLow = 0, kProgressHigh = 100, kProgressStep = 2;
constexpr int32_t kDetailsOn = 1;
// This size serves the date, the temperature difference and the headings of the details alike, so
// a longer text in one of them needs it raised.
constexpr int32_t kDateChars = 64;
// The failed-step masks of the details: main, vertical, trigger and secondary steps.
constexpr int32_t kMainMask = 1, kVerticalMask = 2, kTriggerMask = 4, kSecondaryMask = 8;
constexpr int32_t kTwoChannels = 2;
// The output list's field, in dialog units (its list drops below it as tall as its choices).
constexpr int32_t kOutputFieldHeight = 12;

// Places and sizes are in dialog units. The progress title, the bar and the details text have no
// WS_VISIBLE, so they stay hidden until ShowProgress or ShowDetails shows them.
ui::DialogTemplate CalTemplate() {
  using Dlg = CCalDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD push = v | WS_TABSTOP;
  const DWORD check = push | BS_AUTOCHECKBOX;
  const DWORD group = v | BS_GROUPBOX;
  const DWORD cell = v | SS_CENTER;
  ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 196;
  t.caption = "Calibration";
  t.items = {
      {WC_BUTTON, "Start", Dlg::kStartId, push, 0, 6, 6, 48, 14},
      {WC_BUTTON, "Aux Output", Dlg::kAuxOutputId, group, 0, 60, 2, 130, 44},
      {WC_COMBOBOX, "", Dlg::kOutputId, push | CBS_DROPDOWNLIST, 0, 66, 12, 118, kOutputFieldHeight},
      {WC_STATIC, "Level", Dlg::kLevelTitleId, v, 0, 66, 30, 24, 8},
      {WC_EDIT, "", Dlg::kLevelId, push | ES_READONLY, 0, 92, 28, 60, 12},
      {WC_BUTTON, "Cal Memory Protect", Dlg::kMemProtectId, check, 0, 6, 50, 90, 10},
      {WC_BUTTON, "Details", Dlg::kDetailsId, check, 0, 100, 50, 50, 10},
      {WC_BUTTON, "Calibration Status", Dlg::kStatusFrameId, group, 0, 6, 62, 184, 72},
      {WC_STATIC, "Channel", Dlg::kChannelTitleId, v, 0, 10, 72, 30, 8},
      {WC_STATIC, "Vertical", Dlg::kVerticalTitleId, v, 0, 44, 72, 50, 8},
      {WC_STATIC, "Trigger", Dlg::kTriggerTitleId, v, 0, 98, 72, 50, 8},
      // The channel numbers are lines of one text: the cells' rows are a line (8 units) apart.
      {WC_STATIC, "1\n2\n3\n4", Dlg::kChannelLabelsId, v, 0, 14, 82, 10, 32},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kVerticalCellIds[0], cell, 0, 44, 82, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kVerticalCellIds[1], cell, 0, 44, 90, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kVerticalCellIds[2], cell, 0, 44, 98, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kVerticalCellIds[3], cell, 0, 44, 106, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kTriggerCellIds[0], cell, 0, 98, 82, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kTriggerCellIds[1], cell, 0, 98, 90, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kTriggerCellIds[2], cell, 0, 98, 98, 50, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kTriggerCellIds[3], cell, 0, 98, 106, 50, 8},
      {WC_STATIC, "Common", Dlg::kCommonTitleId, v, 0, 152, 72, 34, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kMainCellId, cell, 0, 152, 82, 34, 8},
      {WC_STATIC, "Aux Trigger", Dlg::kAuxTrigTitleId, v, 0, 152, 98, 34, 8},
      {WC_STATIC, Dlg::kEmptyCell, Dlg::kSecondaryCellId, cell, 0, 152, 106, 34, 8},
      {WC_STATIC, "Calibration Status:\nCalibration Temp:\nCalibration Date:", Dlg::kLabelBlockId,
       v, 0, 6, 138, 80, 28},
      {WC_STATIC, "", Dlg::kStatusTextId, v, 0, 88, 138, 100, 8},
      {WC_STATIC, "", Dlg::kTempDiffId, v, 0, 88, 147, 100, 8},
      {WC_STATIC, "", Dlg::kDateId, v, 0, 88, 156, 100, 8},
      {WC_STATIC, "Calibration Progress:", Dlg::kProgressTitleId, 0, 0, 6, 168, 90, 8},
      {PROGRESS_CLASS, "", Dlg::kProgressId, 0, 0, 98, 168, 140, 8},
      {WC_STATIC, "Probe calibration is accessed via the Channel Dialogs", Dlg::kProbeNoteId, v, 0,
       6, 182, 200, 8},
      {WC_STATIC, "", Dlg::kDetailsTextId, 0, 0, 196, 62, 100, 104},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 246, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, push, 0, 246, 20, 31, 14},
      {WC_BUTTON, "?", 32301, push, 0, 278, 20, 16, 14},
  };
  return t;
}

// A state without a text of its own falls to the blank cell, the same text the template starts
// with.
const char* CellText(eCalCellState state) {
  switch (state) {
    case eCalCellState::kPassed: return "Passed";
    case eCalCellState::kFailed: return "Failed";
    case eCalCellState::kCalibrating: return "Calibrating";
    default: return CCalDlg::kEmptyCell;
  }
}

eCalCellState Passed(int32_t passed) {
  return passed ? eCalCellState::kPassed : eCalCellState::kFailed;
}

// Keeps the result within 1 to 4, so callers can index the four-entry cell id arrays with it. A
// count of 2 gives 2, while 0 or 8 gives 4.
int32_t ChannelsShown() {
  const int32_t n = g_InstrumentInfo.GetAnalogChannelCount();
  return n > 0 && n < CCalDlg::kChannels ? n : CCalDlg::kChannels;
}

// Reads the calibration control itself and not the dialog's item, so the answer does not depend on
// what the window shows.
int32_t CalValue(int32_t id) { return GetOneOfNValue(FindControl(kGroupCalibration, id)); }

// The names of the failed steps of `mask` under their heading; nothing when none failed.
void AppendFailed(std::string* out, const char* heading, int32_t channel, int32_t mask) {
  std::vector<std::string> names;
  // The manager is used untested here; ShowDetails makes sure it exists before its first call.
  g_pCalMgr->ListFailedSteps(channel, mask, &names);
  // Returning before the heading is added keeps a heading from standing over an empty list.
  if (names.empty()) return;
  *out += heading;
  *out += "\n";
  for (const std::string& n : names) *out += "  " + n + "\n";
}

}  // namespace cal_dlg

CCalDlg::CCalDlg(HWND parent) : CScopeDlg(kCalDialogId, parent) {
  SetTemplate(cal_dlg::CalTemplate());
  // The empty last row ends the table. The cells and status texts are not listed, since they are
  // written by id.
  const sDlgCtrlEntry rows[] = {{&start_, kStartId, 1},
                                {&auxOutput_, kAuxOutputId, 0},
                                {&output_, kOutputId, 1},
                                {&levelTitle_, kLevelTitleId, 0},
                                {&level_, kLevelId, 1},
                                {&memProtect_, kMemProtectId, 1},
                                {&details_, kDetailsId, 1},
                                {&progress_, kProgressId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CCalDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // Hides the cells past the last channel: with two channels these are indices 2 and 3 of both
  // columns.
  for (int32_t c = ChannelsShownCount(); c < kChannels; ++c) {
    ShowItem(kVerticalCellIds[c], false);
    ShowItem(kTriggerCellIds[c], false);
  }
  // The channel numbers are one text item and cannot be hidden singly, so the two-channel layout
  // replaces the whole text.
  if (cal_dlg::ChannelsShown() == cal_dlg::kTwoChannels) {
    SetItemText(kChannelLabelsId, "1\n2");
    SetItemText(kAuxTrigTitleId, "Ext Trigger");
  }
  ShowProgress(false, 0);
  ShowLevelForOutput();
  RefreshStatus();
  return TRUE;
}

int32_t CCalDlg::ChannelsShownCount() { return cal_dlg::ChannelsShown(); }

void CCalDlg::OnControlChanged(CScopeCtrl* changed) {
  // The handlers read the bound control's value, so that control must hold the new choice by the
  // time this is called.
  if (changed == &output_) ShowLevelForOutput();
  if (changed == &details_) ShowDetails();
}

// The level and its title are shown only for the DC output. The mode is read afresh, so the same
// call serves the opening and later changes.
void CCalDlg::ShowLevelForOutput() {
  const bool dc = cal_dlg::CalValue(kCalOutput) == kCalOutputDc;
  ShowItem(kLevelId, dc);
  ShowItem(kLevelTitleId, dc);
}

void CCalDlg::RefreshStatus() {
  if (!IsOpen() || !g_pCalMgr) return;
  cCalMgr& mgr = *g_pCalMgr;
  // Both records are made before the header's date and the temperatures are read, so the texts
  // below reflect whatever they update.
  mgr.RecordTemperature();
  mgr.RecordDate();
  sTimeStamp date;
  mgr.GetHeaderDate(&date);
  // A byte-for-byte match with the marker date means there is no calibration to date or to compare
  // temperatures with, so both texts are emptied.
  if (std::memcmp(&date, &kNeverCalibratedDate, sizeof date) == 0) {
    SetItemText(kStatusTextId, "Default");
    SetItemText(kDateId, "");
    SetItemText(kTempDiffId, "");
  } else {
    SetItemText(kStatusTextId, mgr.AllCalsPassed() ? "Calibrated" : "Uncalibrated");
    // One buffer serves both texts: SetItemText has taken the date into a string and passed it on
    // before the temperature overwrites it.
    char text[cal_dlg::kDateChars];
    SetItemText(kDateId, FormatDateTime(&date, text, sizeof text));
    // Current minus header temperature: 31.5 against 28.0 shows "3.5 C", and a cooler instrument
    // shows a negative number.
    std::snprintf(text, sizeof text, "%.1f C",
                  static_cast<double>(mgr.GetCurrentTemperature() - mgr.GetHeaderTemperature()));
    SetItemText(kTempDiffId, text);
  }
  for (int32_t c = 0; c < cal_dlg::ChannelsShown(); ++c) {
    ShowCell(eCalCell::kVertical, c, cal_dlg::Passed(mgr.ChannelVerticalPassed(c)));
    ShowCell(eCalCell::kTrigger, c, cal_dlg::Passed(mgr.ChannelTriggerPassed(c)));
  }
  // The common and the auxiliary trigger cells are single items, so ShowCell ignores the channel
  // given here.
  ShowCell(eCalCell::kMain, -1, cal_dlg::Passed(mgr.MainPassed()));
  ShowCell(eCalCell::kExternal, -1, cal_dlg::Passed(mgr.SecondaryPassed()));
  // Refreshed last, so that an open list of failed steps follows the cells just written.
  ShowDetails();
}

void CCalDlg::ShowCell(eCalCell cell, int32_t channel, eCalCellState state) {
  const char* text = cal_dlg::CellText(state);
  switch (cell) {
    case eCalCell::kMain: SetItemText(kMainCellId, text); return;
    case eCalCell::kExternal: SetItemText(kSecondaryCellId, text); return;
    case eCalCell::kVertical:
    case eCalCell::kTrigger: {
      // Both columns are indexed by the channel from 0: channel 2 of the vertical column is item
      // 25244.
      const int32_t* ids = cell == eCalCell::kVertical ? kVerticalCellIds : kTriggerCellIds;
      // A negative channel writes all four cells, hidden ones included; a channel of 4 or more
      // matches none.
      for (int32_t c = 0; c < kChannels; ++c)
        if (channel < 0 || channel == c) SetItemText(ids[c], text);
      return;
    }
  }
}

void CCalDlg::ShowDetails() {
  if (!IsOpen()) return;
  // Without a manager there is nothing to list, so the window is hidden just as when the details
  // are off.
  if (cal_dlg::CalValue(kCalDetails) != cal_dlg::kDetailsOn || !g_pCalMgr) {
    ShowItem(kDetailsTextId, false);
    return;
  }
  // The list is rebuilt from nothing on each call, so steps that pass by now drop out.
  std::string text;
  cal_dlg::AppendFailed(&text, "Main errors", 0, cal_dlg::kMainMask);
  char heading[cal_dlg::kDateChars];
  for (int32_t c = 0; c < cal_dlg::ChannelsShown(); ++c) {
    // Channels count from 0 in the manager's calls and from 1 in the headings. The buffer can be
    // reused because AppendFailed copies it into the text.
    std::snprintf(heading, sizeof heading, "Chan %d Vertical errors", c + 1);
    cal_dlg::AppendFailed(&text, heading, c, cal_dlg::kVerticalMask);
    std::snprintf(heading, sizeof heading, "Chan %d Trigger errors", c + 1);
    cal_dlg::AppendFailed(&text, heading, c, cal_dlg::kTriggerMask);
  }
  cal_dlg::AppendFailed(&text,
                        cal_dlg::ChannelsShown() == cal_dlg::kTwoChannels ? "Ext Trig errors"
                                                                          : "Aux Trig errors",
                        0, cal_dlg::kSecondaryMask);
  // When no step failed the text is empty, yet the window is still shown, because the details are
  // on.
  SetItemText(kDetailsTextId, text);
  ShowItem(kDetailsTextId, true);
}

// The range is set again with each shown position, so a call needs no earlier setup. When hiding,
// the percentage is ignored.
void CCalDlg::ShowProgress(bool shown, int32_t percent) {
  if (!IsOpen()) return;
  ShowItem(kProgressTitleId, shown);
  ShowItem(kProgressId, shown);
  if (shown) progress_.SetRange(cal_dlg::kProgressLow, cal_dlg::kProgressHigh, percent,
                                cal_dlg::kProgressStep);
}

// While the dialog is closed the text is dropped, not kept for later; OnInitDialog calls
// RefreshStatus to fill a new window.
void CCalDlg::SetItemText(int32_t id, const std::string& text) {
  if (IsOpen()) ui::SetDlgItemText(Hwnd(), id, text.c_str());
}

void CCalDlg::ShowItem(int32_t id, bool shown) {
  if (!IsOpen()) return;
  if (HWND item = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

std::string CCalDlg::ItemText(int32_t id) const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}

bool CCalDlg::ItemShown(int32_t id) const {
  if (!IsOpen()) return false;
  // An id without an item counts as not shown.
  HWND item = ui::GetDlgItem(Hwnd(), id);
  return item && ui::IsWindowVisible(item);
}
