// "High Speed Serial Data" (dialog 828): the clock recovery settings and the serial-analysis
// displays (recovered clock, real-time eye, 8B/10B symbols), every control bound to its group-35
// (or group-23) record, with the buttons that open the related dialogs and the serial data
// wizard. What shows follows the clock recovery method; "Add TIE Data Meas..." adds a Data TIE
// measurement whose source the user picks.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kClockRecoveryDialogId = 828;

class CClockRecoveryDlg : public CScopeDlg {
 public:
  static constexpr int32_t kRecoveryGroupId = 26616, kAnalysisGroupId = 26613;
  static constexpr int32_t kMethodLabelId = 26611, kMethodId = 53121;
  static constexpr int32_t kSourceLabelId = 26666, kSourceId = 53136;
  static constexpr int32_t kEdgeLabelId = 26667, kEdgeId = 53133;
  static constexpr int32_t kBandwidthLabelId = 26614, kBandwidthId = 53125;
  static constexpr int32_t kRateLabelId = 26615, kRateId = 53126;
  static constexpr int32_t kFcRateId = 53127;
  static constexpr int32_t kDampingLabelId = 26757, kDampingId = 53128;
  static constexpr int32_t kMultiplierLabelId = 26774, kMultiplierId = 53152;
  static constexpr int32_t kAutomaticId = 53129, kFirstOrderId = 53153, kAlignId = 53132;
  static constexpr int32_t kSscId = 53151;
  static constexpr int32_t kDisplayClockId = 53120, kEyeId = 48281, kEyeSetupId = 57151;
  static constexpr int32_t kDecodeId = 53134, kDecodeSetupId = 57153, kSerialSetupId = 57154;
  static constexpr int32_t kThresholdsId = 56967, kMaskTestId = 57036, kWizardId = 57035;
  static constexpr int32_t kAddTieId = 57037;
  // The dialogs the buttons open.
  static constexpr uint32_t kEyeSetupDialog = 865, kDecodeSetupDialog = 867;
  static constexpr uint32_t kSerialSetupDialog = 881, kThresholdsDialog = 703;
  static constexpr uint32_t kMaskTestDialog = 668, kWizardDialog = 829;
  // "Display Clock" while the recovered clock shows.
  static constexpr int32_t kClockOnText = 21, kClockOnBack = 32;

  explicit CClockRecoveryDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  // Acts for none, the method, "Automatic", the Fibre Channel rate, "Display Clock" and
  // "Real Time Eye".
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  CScopeComboBox& Method() { return method_; }
  CScopeComboBox& Source() { return source_; }
  CScopeTitle& SourceLabel() { return sourceLabel_; }
  CScopeComboBox& Edge() { return edge_; }
  CScopeContinuous& Bandwidth() { return bandwidth_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeTitle& RateLabel() { return rateLabel_; }
  CScopeComboBox& FcRate() { return fcRate_; }
  CScopeContinuous& Damping() { return damping_; }
  CScopeContinuous& Multiplier() { return multiplier_; }
  CScopeCheck& Automatic() { return automatic_; }
  CScopeCheck& DisplayClock() { return displayClock_; }
  CScopeCheck& Eye() { return eye_; }
  CScopeButton& EyeSetup() { return eyeSetup_; }
  CScopeCheck& Decode() { return decode_; }
  CScopeButton& DecodeSetup() { return decodeSetup_; }
  CScopeButton& SerialSetup() { return serialSetup_; }
  CScopeButton& Wizard() { return wizard_; }
  CScopeButton& AddTie() { return addTie_; }
  CScopeCheck& FirstOrder() { return firstOrder_; }

 private:
  void ShowByMethod(int32_t method);
  void ApplyDecodeRule();

  CScopeGroupTitle recoveryGroup_, analysisGroup_;
  CScopeTitle methodLabel_, sourceLabel_, edgeLabel_, bandwidthLabel_, rateLabel_, dampingLabel_,
      multiplierLabel_;
  CScopeComboBox method_, source_, edge_, fcRate_;
  CScopeContinuous bandwidth_, rate_, damping_, multiplier_;
  CScopeCheck automatic_, firstOrder_, align_, ssc_, displayClock_, eye_, decode_;
  CScopeButton eyeSetup_, decodeSetup_, serialSetup_, thresholds_, maskTest_, wizard_, addTie_;
};
