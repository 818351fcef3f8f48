// The Velmar models' "Channel Setup" dialog (1503): one page of settings shown for one channel at
// a time, chosen with the four channel buttons at its top (the Setup menu's Channel 1-4 choose it
// before the dialog opens). It shows the channel's display switch, scale, offset, skew and label,
// the labels' display switch, and opens the channel's page of the "Probe Setup" sheet and the
// "Trigger Setup" dialog.
#pragma once
#include <array>
#include <cstdint>

#include "gui/probe_setup_dlg.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_label_combo.h"

class CVelmarChannelDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1503;
  static constexpr int32_t kChannels = 4;
  static constexpr int32_t kFirstChannelButtonId = 56648;  // 56648-56651
  static constexpr int32_t kChannelTitleId = 12300;
  static constexpr int32_t kScaleTitleId = 12301, kOffsetTitleId = 12302, kSkewTitleId = 12303;
  static constexpr int32_t kOnId = 56642, kScaleId = 56643, kOffsetId = 56644, kSkewId = 56712;
  static constexpr int32_t kLabelsOnId = 48623;  // (24, 23), the labels' display switch
  static constexpr int32_t kLabelsTitleId = 12333, kLabelId = 56982;
  static constexpr int32_t kProbesId = 56690, kTriggerId = 56689;
  // The channel buttons' pictures, plain and selected, from channel 1's.
  static constexpr uint32_t kFirstChannelBitmap = 395, kFirstSelectedChannelBitmap = 399;
  // The scale's arrows.
  static constexpr uint32_t kScaleLeaderArrow = 215, kScalePartnerArrow = 216;
  // The settings of channel n are group n + 9; the ids the page shows of it.
  static constexpr int32_t kOnCtl = 0, kScaleCtl = 3, kOffsetCtl = 4, kSkewCtl = 31, kLabelCtl = 48;
  static constexpr int32_t kLabelsStateGroup = 24, kLabelsStateCtl = 23;
  // The entries' styles: arrow pairs, and the skew's with its middle button.
  static constexpr int32_t kEntryStyle = 4, kSkewEntryStyle = 261;
  // Channel n's titles take its colour (palette n + 21) on the field background while it is on.
  static constexpr int32_t kFirstChannelColour = 21, kFieldBkColour = 32;
  static constexpr int32_t kDefaultTextColour = -1, kDefaultBkColour = 255;
  // The "Trigger..." button's state: shown and enabled, or hidden.
  static constexpr int32_t kTriggerEnabled = 3, kTriggerHidden = 0;
  static constexpr const char* kProbeNotice = kProbeDialogsNotice;

  CVelmarChannelDlg();
  BOOL OnInitDialog() override;
  // The channel (0-3) the Setup menu chose.
  void SelectChoice(int32_t item) override { SelectChannel(item); }
  // Shows channel n (0-3); choosing the shown channel changes nothing.
  void SelectChannel(int32_t channel);
  int32_t SelectedChannel() const { return channel_; }
  // The "Trigger..." button shown or hidden, kept for the next opening.
  void EnableTriggerEntry() { SetTriggerState(kTriggerEnabled); }
  void DisableTriggerEntry() { SetTriggerState(kTriggerHidden); }
  int32_t TriggerState() const { return triggerState_; }

  // The channel title, and the titles' colours by the channel's and the labels' switches.
  void OnControlChanged(CScopeCtrl* changed) override;
  // A channel button shows its channel.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Before "Probes..." opens the sheet: the notice while the probe dialogs are disabled.
  void OnBeforeOpenDialog(CScopeButton* button) override;
  // After it opened: the sheet shows the channel's page.
  int32_t OnAfterOpenDialog(CScopeButton* button, int32_t result) override;

  CScopeButton& ChannelButton(int32_t n) { return channelButtons_[static_cast<size_t>(n)]; }
  CScopeGroupTitle& ChannelTitle() { return channelTitle_; }
  CScopeTitle& ScaleTitle() { return scaleTitle_; }
  CScopeTitle& LabelsTitle() { return labelsTitle_; }
  CScopeCheck& On() { return on_; }
  CScopeContinuous& Scale() { return scale_; }
  CScopeContinuous& Offset() { return offset_; }
  CScopeContinuous& Skew() { return skew_; }
  CScopeLabelCombo& Label() { return label_; }
  CScopeButton& Probes() { return probes_; }
  CScopeButton& Trigger() { return trigger_; }

 private:
  void BindChannel();
  void SetTriggerState(int32_t state);

  std::array<CScopeButton, kChannels> channelButtons_;
  CScopeGroupTitle channelTitle_;
  CScopeTitle scaleTitle_, offsetTitle_, skewTitle_, labelsTitle_;
  CScopeCheck on_, labelsOn_;
  CScopeContinuous scale_, offset_, skew_;
  CScopeLabelCombo label_;
  CScopeButton probes_, trigger_;
  int32_t channel_ = 0;
  int32_t triggerState_ = kTriggerEnabled;
};
