/*
 * Lays out a dialog at its full size and cuts it down when it opens. The constructor fills the
 * template and the control table, which lists the channel rows and then the rows that pods_ adds.
 * OnInitDialog binds and colours the fields, hides what the model lacks, measures a pod group on
 * screen and moves the buttons and the border by that size. Later changes go to pods_, which
 * refreshes the pod controls.
 */
#include "gui/set_thresholds_dlg.h"

#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"

namespace set_thresholds_dlg {

using Dlg = CSetThresholdsDlg;

constexpr int32_t kFirstChannelGroup = 9;
constexpr int32_t kTriggerLevelId = 17;
constexpr int32_t kLevelBack = 32;
constexpr int32_t kThirdChannel = 2, kFourthChannel = 3;
constexpr const char* kExternalCaption = "External";
// Layout: how much shorter the dialog gets without a third row of pods or without rows of
// channels, and the gap the pod columns leave, in pixels.
constexpr int32_t kPodRowCut = 16;
constexpr int32_t kTwoChannelPodCut = 16;
constexpr int32_t kTwoChannelCut = 24;
constexpr int32_t kPodColumnGap = 8;
constexpr int32_t kPodRowsAtFullHeight = 2;

// Holds four channel rows and four pod positions whatever the model, since OnInitDialog only
// hides, moves and shrinks. A field sits 11 below its label: 39 and 50 for "Channel 2".
ui::DialogTemplate SetThresholdsTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.cx = 296;
  t.cy = 149;
  t.caption = "Threshold Levels";
  static const char* const kCaptions[] = {"Channel 1", "Channel 2", "Channel 3", "Channel 4"};
  static const int32_t kRowY[] = {4, 39, 74, 109};
  for (int32_t n = 0; n < Dlg::kChannels; ++n) {
    t.items.push_back({WC_STATIC, kCaptions[n], Dlg::kChannelLabelIds[n], v, 0, 8, kRowY[n], 34, 8});
    t.items.push_back({WC_EDIT, "", Dlg::kLevelIds[n], field, 0, 8, kRowY[n] + 11, 64, 12});
  }
  cPodThresholdControls::AddTemplateItems(t, {POINT{164, 4}, POINT{84, 4}, POINT{164, 76},
                                              POINT{84, 76}});
  t.items.push_back({WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 248, 8, 41, 14});
  t.items.push_back({WC_BUTTON, "Help", 32300, v | WS_TABSTOP, 0, 248, 24, 25, 14});
  t.items.push_back({WC_BUTTON, "?", 32301, v | WS_TABSTOP, 0, 274, 24, 15, 14});
  return t;
}

}  // namespace set_thresholds_dlg

CSetThresholdsDlg::CSetThresholdsDlg(HWND parent) : CScopeDlg(kSetThresholdsDialogId, parent) {
  SetTemplate(set_thresholds_dlg::SetThresholdsTemplate());
  for (int32_t n = 0; n < kChannels; ++n) {
    rows_.push_back({&labels_[static_cast<size_t>(n)], kChannelLabelIds[n], 0});
    rows_.push_back({&levels_[static_cast<size_t>(n)], kLevelIds[n], 1});
  }
  pods_.AddRows(rows_);
  // The table is passed without a count, so this empty row marks its end. data() is taken after
  // the last push_back, because growth can move the rows.
  rows_.push_back({});
  SetControlTable(rows_.data());
}

BOOL CSetThresholdsDlg::OnInitDialog() {
  namespace s = set_thresholds_dlg;
  CScopeDlg::OnInitDialog();
  const bool two = g_InstrumentInfo.IsTwoChannel();
  const bool ext = g_InstrumentInfo.HasExtTriggerChannel();
  const bool mixed = g_InstrumentInfo.IsMixedSignal();
  const int32_t pods = InstalledPodCount();
  // The third channel (n = 2) binds to group 11. A channel without a record leaves its field
  // unbound.
  for (int32_t n = 0; n < kChannels; ++n)
    if (sControl* level = FindControl(s::kFirstChannelGroup + n, s::kTriggerLevelId))
      levels_[static_cast<size_t>(n)].BindControlRecord(level, true);
  for (int32_t n = 0; n < kChannels; ++n) {
    const auto k = static_cast<size_t>(n);
    const int32_t colour = GetSourceColorIndex(n);
    labels_[k].SetTextColor(colour);
    labels_[k].SetBkColor(s::kLevelBack, true);
    labels_[k].EnableHighlight(0);
    levels_[k].SetTextColor(colour);
    levels_[k].SetBkColor(s::kLevelBack, true);
  }
  // The fourth row stays when there is an external trigger channel, which borrows it; the third
  // row is hidden either way.
  if (two) {
    labels_[s::kThirdChannel].Show(kShowHidden);
    levels_[s::kThirdChannel].Show(kShowHidden);
    if (!ext) {
      labels_[s::kFourthChannel].Show(kShowHidden);
      levels_[s::kFourthChannel].Show(kShowHidden);
    }
  }
  if (ext) {
    labels_[s::kFourthChannel].SetText(s::kExternalCaption);
    levels_[s::kFourthChannel].SetHelpId(kExternalHelpItem, kHelpModeOwn);
  }
  pods_.ShowPods(pods);
  RECT group{};
  ui::GetWindowRect(pods_.Group(0).Hwnd(), &group);
  const int32_t groupWidth = group.right - group.left;
  const int32_t groupHeight = group.bottom - group.top;
  int32_t dy = 0;
  // With more than two pods dy stays 0, even on two channels. For a group 100 pixels high, two
  // channels without external trigger give -116 with one or two pods and -124 with none.
  if (pods <= s::kPodRowsAtFullHeight) {
    dy = -s::kPodRowCut;
    if (two && !ext) dy = -groupHeight - (pods > 0 ? s::kTwoChannelPodCut : s::kTwoChannelCut);
  }
  if (mixed) {
    if (dy != 0) GrowDialog(0, dy);
  } else {
    const int32_t dx = -(2 * groupWidth) - s::kPodColumnGap;
    // The buttons move by the same dx as the dialog narrows, so they keep their distance from its
    // right edge.
    for (int32_t id : {IDOK, kHelpButtonId, kContextHelpButtonId})
      if (CScopeButton* button = StdButton(id)) button->MoveBy(dx, 0);
    GrowDialog(dx, dy);
  }
  // Fills the pod controls for the first time; null will do because the handler ignores its
  // argument.
  OnControlChanged(nullptr);
  return TRUE;
}

void CSetThresholdsDlg::OnControlChanged(CScopeCtrl*) { pods_.UpdatePods(InstalledPodCount()); }

CScopeCtrl* CSetThresholdsDlg::GetControlForRecord(sControl* record) {
  return pods_.ControlForRecord(record);
}
