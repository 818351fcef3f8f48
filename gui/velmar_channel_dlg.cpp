/*
 * Shows four channels through one set of controls by binding the same entries again to the chosen
 * channel's settings. A click on a channel button goes from OnStdButton to SelectChannel, which
 * stores the number, has BindChannel attach the controls and has OnControlChanged redo the titles.
 * The channel number and the trigger button's state outlive the window: both can be set while the
 * dialog is closed, and OnInitDialog applies them at the next opening. The two hooks around
 * opening a dialog act for "Probes..." alone.
 */
#include "gui/velmar_channel_dlg.h"

#include <string>

#include "gui/dlg_mgr.h"
#include "gui/probe_setup_dlg.h"
#include "gui/trigger_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace velmar_channel_dlg {

// The controls' default colours.
constexpr int32_t kOwnColours = -1;

ui::DialogTemplate ChannelTemplate() {
  using Dlg = CVelmarChannelDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD entry = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 166;
  t.cy = 150;
  t.caption = "Channel Setup";
  // The buttons stand at x = 4, 18, 32 and 46. Only the first carries WS_GROUP, and the next item
  // with that style, the channel's frame, ends the group, so the four form one group for the arrow
  // keys.
  for (int32_t n = 0; n < Dlg::kChannels; ++n)
    t.items.push_back({WC_BUTTON, "", Dlg::kFirstChannelButtonId + n, drawn | (n == 0 ? WS_GROUP : 0), 0,
                       4 + 14 * n, 4, 12, 14});
  // The caption "Channel 1" is only a start value, which OnControlChanged replaces with the shown
  // channel's number.
  const std::vector<ui::DialogItemTemplate> rest = {
      {WC_BUTTON, "Channel 1", Dlg::kChannelTitleId, v | BS_GROUPBOX | WS_GROUP, 0, 4, 22, 112, 124},
      {WC_BUTTON, "On", Dlg::kOnId, check | WS_GROUP, 0, 10, 34, 40, 10},
      {WC_STATIC, "Scale", Dlg::kScaleTitleId, v, 0, 10, 48, 40, 8},
      {WC_EDIT, "", Dlg::kScaleId, entry, 0, 10, 57, 100, 14},
      {WC_STATIC, "Offset", Dlg::kOffsetTitleId, v, 0, 10, 74, 40, 8},
      {WC_EDIT, "", Dlg::kOffsetId, entry, 0, 10, 83, 100, 14},
      {WC_STATIC, "Skew", Dlg::kSkewTitleId, v, 0, 10, 100, 40, 8},
      {WC_EDIT, "", Dlg::kSkewId, entry, 0, 10, 109, 100, 14},
      {WC_STATIC, "Labels", Dlg::kLabelsTitleId, v, 0, 10, 129, 26, 8},
      {WC_BUTTON, "On", Dlg::kLabelsOnId, check, 0, 38, 128, 22, 10},
      {WC_COMBOBOX, "", Dlg::kLabelId, v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 62, 127, 48, 12},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 121, 4, 41, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, 121, 20, 25, 14},
      {WC_BUTTON, "", kContextHelpButtonId, drawn, 0, 147, 20, 15, 14},
      {WC_BUTTON, "Probes...", Dlg::kProbesId, drawn, 0, 121, 112, 41, 14},
      {WC_BUTTON, "Trigger...", Dlg::kTriggerId, drawn, 0, 121, 130, 41, 14},
  };
  t.items.insert(t.items.end(), rest.begin(), rest.end());
  return t;
}

// Channels count from 0 and their groups follow one another, so the same id in the next group is
// the next channel's setting.
sControl* ChannelControl(int32_t channel, int32_t id) {
  return FindControl(kGroupFirstChannel + channel, id);
}

}  // namespace velmar_channel_dlg

CVelmarChannelDlg::CVelmarChannelDlg()
    : CScopeDlg(kDialogId, HWND()),
      scale_(kEntryStyle),
      offset_(kEntryStyle),
      skew_(kSkewEntryStyle),
      probes_(CScopeButton::kCaptionFixed),
      trigger_(CScopeButton::kCaptionFixed) {
  // The array's buttons are built without arguments, so they get here the mode that the other two
  // buttons get in the initializer list.
  for (CScopeButton& b : channelButtons_) b.SetDisplayMode(CScopeButton::kCaptionFixed);
  SetTemplate(velmar_channel_dlg::ChannelTemplate());
  // The empty last row marks the end, since no row count is passed. Titles carry 0 in the third
  // field, the controls a user operates carry 1.
  const sDlgCtrlEntry rows[] = {
      {&channelButtons_[0], kFirstChannelButtonId, 1},     {&channelButtons_[1], kFirstChannelButtonId + 1, 1},
      {&channelButtons_[2], kFirstChannelButtonId + 2, 1}, {&channelButtons_[3], kFirstChannelButtonId + 3, 1},
      {&channelTitle_, kChannelTitleId, 0},                {&scaleTitle_, kScaleTitleId, 0},
      {&offsetTitle_, kOffsetTitleId, 0},                  {&skewTitle_, kSkewTitleId, 0},
      {&on_, kOnId, 1},                                    {&scale_, kScaleId, 1},
      {&offset_, kOffsetId, 1},                            {&skew_, kSkewId, 1},
      {&labelsOn_, kLabelsOnId, 1},                        {&labelsTitle_, kLabelsTitleId, 0},
      {&label_, kLabelId, 1},                              {&probes_, kProbesId, 1},
      {&trigger_, kTriggerId, 1},                          {}};
  SetControlTable(rows);
}

BOOL CVelmarChannelDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  for (int32_t n = 0; n < kChannels; ++n)
    channelButtons_[static_cast<size_t>(n)].SetBitmaps(kFirstChannelBitmap + static_cast<uint32_t>(n),
                                                       kFirstSelectedChannelBitmap + static_cast<uint32_t>(n), 1);
  scale_.SetArrowImages(kScaleLeaderArrow, kScalePartnerArrow);
  // The null pointer ends the list for GroupButtons.
  CScopeButton* const group[] = {&channelButtons_[0], &channelButtons_[1], &channelButtons_[2],
                                 &channelButtons_[3], nullptr};
  CScopeButton::GroupButtons(group);
  probes_.SetDialogToOpen(static_cast<uint32_t>(kProbeSetupDialogId), 1);
  trigger_.SetDialogToOpen(static_cast<uint32_t>(kTriggerSetupDialogId), 1);
  BindChannel();
  // Applies a state that was set while the button had no window.
  trigger_.Show(triggerState_);
  OnControlChanged(nullptr);
  return TRUE;
}

// Attaches the entries to the settings of channel_, which must be set before the call. The labels'
// switch is left out because its setting is shared by all channels and stays the same when the
// channel changes.
void CVelmarChannelDlg::BindChannel() {
  using velmar_channel_dlg::ChannelControl;
  for (int32_t n = 0; n < kChannels; ++n) channelButtons_[static_cast<size_t>(n)].SetCheck(n == channel_ ? 1 : 0);
  on_.BindControlRecord(ChannelControl(channel_, kOnCtl), on_.IsWindow());
  scale_.BindControlRecord(ChannelControl(channel_, kScaleCtl), scale_.IsWindow());
  offset_.BindControlRecord(ChannelControl(channel_, kOffsetCtl), offset_.IsWindow());
  skew_.BindControlRecord(ChannelControl(channel_, kSkewCtl), skew_.IsWindow());
  label_.BindControlRecord(ChannelControl(channel_, kLabelCtl), label_.IsWindow());
}

void CVelmarChannelDlg::SelectChannel(int32_t channel) {
  if (channel < 0 || channel >= kChannels || channel == channel_) return;
  channel_ = channel;
  // Without a live window only the number is kept, and OnInitDialog binds it later.
  if (!Hwnd() || !ui::IsWindow(Hwnd())) return;
  BindChannel();
  OnControlChanged(nullptr);
}

// The state is stored first, so a call while the dialog is closed still counts at the next
// opening.
void CVelmarChannelDlg::SetTriggerState(int32_t state) {
  triggerState_ = state;
  if (trigger_.IsWindow()) trigger_.Show(state);
}

// Redoes all the titles whichever control changed, reading the settings themselves and not the
// controls. With the third channel shown, channel_ is 2 and the title reads "Channel 3"; while it
// is on, the text colour is 21 + 2 = 23.
void CVelmarChannelDlg::OnControlChanged(CScopeCtrl* /*changed*/) {
  using velmar_channel_dlg::kOwnColours;
  channelTitle_.SetText("Channel " + std::to_string(channel_ + 1));
  const bool channelOn = GetControlInt(kGroupFirstChannel + channel_, kOnCtl) != 0;
  const int32_t text = channelOn ? kFirstChannelColour + channel_ : kOwnColours;
  const int32_t back = channelOn ? kFieldBkColour : kOwnColours;
  for (CScopeTitle* title : {&scaleTitle_, &offsetTitle_, &skewTitle_}) {
    title->SetTextColor(text);
    title->SetBkColor(back);
  }
  // The labels' title follows the labels' switch alone, so it can be coloured while the channel is
  // off.
  const bool labelsOn = GetControlInt(kLabelsStateGroup, kLabelsStateCtl) != 0;
  labelsTitle_.SetTextColor(labelsOn ? kFirstChannelColour + channel_ : kOwnColours);
  labelsTitle_.SetBkColor(labelsOn ? kFieldBkColour : kOwnColours);
}

void CVelmarChannelDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Buttons are told apart by address; one that is not a channel button goes on to the base class.
  for (int32_t n = 0; n < kChannels; ++n)
    if (button == &channelButtons_[static_cast<size_t>(n)]) {
      SelectChannel(n);
      return;
    }
  CScopeDlg::OnStdButton(button, id);
}

void CVelmarChannelDlg::OnBeforeOpenDialog(CScopeButton* button) {
  if (button != &probes_) return;
  NoticeWhileProbeDialogsDisabled(Hwnd());
}

int32_t CVelmarChannelDlg::OnAfterOpenDialog(CScopeButton* button, int32_t /*result*/) {
  if (button != &probes_) return 0;
  // Runs after the opening because the page can only be chosen in a sheet that exists. The
  // opening's result is not looked at.
  SelectProbeSetupPageOf(Manager(), channel_);
  return 0;
}
