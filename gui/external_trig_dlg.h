// The "External Trigger Setup" dialog (510) of the two-channel models, whose external trigger
// input is served like a channel by the fourth channel group: bandwidth limit, range, coupling
// and input impedance, and the way to the input's probe setup.
#pragma once
#include <cstdint>

#include "gui/probe_setup_dlg.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

class CExternalTrigDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 510;
  static constexpr int32_t kFrameId = 25534;
  static constexpr int32_t kRangeCaptionId = 25536;
  static constexpr int32_t kBwLimitId = 43812;   // (12, 12)
  static constexpr int32_t kRangeId = 43847;     // (12, 47)
  static constexpr int32_t kCouplingId = 43814;  // (12, 14)
  static constexpr int32_t kInputId = 43815;     // (12, 15)
  static constexpr int32_t kProbeId = 56690;
  static constexpr int32_t kCouplingDcPictureId = 25215, kCouplingAcPictureId = 25216;
  static constexpr int32_t kInput50PictureId = 25217, kInput1MPictureId = 25218;
  // The Probe Setup sheet and the page of the fourth input, where the external input's probe is.
  static constexpr int32_t kProbeSetupDialogId = 853;
  static constexpr int32_t kExternalInputPage = 3;
  // The external trigger's colour on the field background.
  static constexpr int32_t kExternalColour = 55;
  static constexpr int32_t kFieldBkColour = 32;
  static constexpr int32_t kSpinPairStyle = 4;
  static constexpr const char* kProbeNotice = kProbeDialogsNotice;

  CExternalTrigDlg();
  BOOL OnInitDialog() override;
  // Before "Probe..." opens the sheet: the notice when the probe dialogs are disabled.
  void OnBeforeOpenDialog(CScopeButton* button) override;
  // After it opened: the sheet shows the external input's page.
  int32_t OnAfterOpenDialog(CScopeButton* button, int32_t result) override;
  // The lit and plain images of both cycle buttons, then their values.
  void SetCycleImages();

  CScopeCheck& BwLimit() { return bwLimit_; }
  CScopeContinuous& Range() { return range_; }
  CScopePictureCycle& Coupling() { return coupling_; }
  CScopePictureCycle& Input() { return input_; }
  CScopeButton& Probe() { return probe_; }
  CScopeGroupTitle& Frame() { return frame_; }

 private:
  CScopeGroupTitle frame_;
  CScopeTitle rangeCaption_;
  CScopeCheck bwLimit_;
  CScopeContinuous range_;
  CScopePictureCycle coupling_;
  CScopePictureCycle input_;
  CScopeButton probe_;
};
