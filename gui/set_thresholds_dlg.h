// "Threshold Levels" (dialog 2271): the trigger level of each analog channel (fields bound at
// opening to the channel's trigger level (9 + n, 17)) and, on mixed-signal models, the logic
// family and threshold of each digital pod. The dialog shrinks to what the model has: a
// two-channel model shows two channels (and "External" with an external trigger channel); a
// model without digital channels loses the pod columns, its buttons moving left with them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "gui/pod_threshold_controls.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kSetThresholdsDialogId = 2271;

class CSetThresholdsDlg : public CScopeDlg {
 public:
  static constexpr int32_t kChannels = 4;
  static constexpr int32_t kChannelLabelIds[kChannels] = {25089, 25090, 25091, 25092};
  static constexpr int32_t kLevelIds[kChannels] = {56609, 56610, 56611, 56612};
  // The help of the external trigger's field.
  static constexpr int32_t kExternalHelpItem = 40332;

  explicit CSetThresholdsDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  CScopeTitle& ChannelLabel(int32_t n) { return labels_[static_cast<size_t>(n)]; }
  CScopeContinuous& Level(int32_t n) { return levels_[static_cast<size_t>(n)]; }
  cPodThresholdControls& Pods() { return pods_; }

 private:
  static constexpr int32_t kLevelStyle = 4;
  std::array<CScopeTitle, kChannels> labels_;
  std::array<CScopeContinuous, kChannels> levels_{
      {CScopeContinuous(kLevelStyle), CScopeContinuous(kLevelStyle), CScopeContinuous(kLevelStyle),
       CScopeContinuous(kLevelStyle)}};
  cPodThresholdControls pods_;
  std::vector<sDlgCtrlEntry> rows_;
};
