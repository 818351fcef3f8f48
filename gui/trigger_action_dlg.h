// The "Trigger Action Setup" dialog (25915): whether the instrument sends an e-mail or performs
// the Fleetmeas+ measurements on each trigger, and how many such actions it performs at most.
// The three values are settings of the utilities group; the Setup buttons open the e-mail setup
// and the Fleetmeas+ customisation.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CTriggerActionDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 25915;
  static constexpr int32_t kMailFrameId = 25919;
  static constexpr int32_t kMailOnTriggerId = 53822;  // (37, 22)
  static constexpr int32_t kMailSetupId = 56966;
  static constexpr int32_t kMeasFrameId = 25924;
  static constexpr int32_t kMeasOnTriggerId = 53823;  // (37, 23)
  static constexpr int32_t kMeasSetupId = 56961;
  static constexpr int32_t kMaxCaptionId = 25918;
  static constexpr int32_t kMaxActionsId = 53825;     // (37, 25)
  static constexpr int32_t kSpinPairStyle = 4;

  CTriggerActionDlg();
  BOOL OnInitDialog() override;

  CScopeCheck& MailOnTrigger() { return mailOnTrigger_; }
  CScopeCheck& MeasOnTrigger() { return measOnTrigger_; }
  CScopeButton& MailSetup() { return mailSetup_; }
  CScopeButton& MeasSetup() { return measSetup_; }
  CScopeContinuous& MaxActions() { return maxActions_; }

 private:
  CScopeGroupTitle mailFrame_;
  CScopeCheck mailOnTrigger_;
  CScopeButton mailSetup_;
  CScopeGroupTitle measFrame_;
  CScopeCheck measOnTrigger_;
  CScopeButton measSetup_;
  CScopeTitle maxCaption_;
  CScopeContinuous maxActions_;
};
