// "Measurement Thresholds" (dialog 703): the thresholds the measurements use (group 35): for
// all waveforms or one source waveform, the threshold mode with its three custom levels (or a
// threshold level with hysteresis) and how top and base are found. The level fields are bound
// by the mode: absolute and hysteresis modes to (35, 33), (35, 32), (35, 34), the others to
// (35, 30), (35, 29), (35, 31); for individual waveforms they show the source's colour.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kDefineThreshDialogId = 703;

class CDefineThreshDlg : public CScopeDlg {
 public:
  static constexpr int32_t kApplyGroupId = 26052;
  static constexpr int32_t kApplyToId = 53085;        // (35, 85), with 25793
  static constexpr int32_t kIndividualId = 25793;
  static constexpr int32_t kSourceLabelId = 25792;
  static constexpr int32_t kSourceId = 53084;         // (35, 84)
  static constexpr int32_t kModeLabelId = 25791;
  static constexpr int32_t kModeId = 53035;           // (35, 35)
  static constexpr int32_t kCustomGroupId = 26051;
  static constexpr int32_t kUpperLabelId = 25037;
  static constexpr int32_t kUpperId = 53031;          // rebound by mode
  static constexpr int32_t kHysteresisId = 53109;     // (35, 109)
  static constexpr int32_t kMiddleLabelId = 25036;
  static constexpr int32_t kMiddleId = 53029;         // rebound by mode
  static constexpr int32_t kLowerLabelId = 25035;
  static constexpr int32_t kLowerId = 53030;          // rebound by mode
  static constexpr int32_t kHalfSwingId = 53112;      // (35, 112) "Set to 50% Vp-p"
  static constexpr int32_t kTopBaseGroupId = 25256;
  static constexpr int32_t kTopBaseId = 53027;        // (35, 27), with 25038, 16775, 16776
  static constexpr int32_t kTopLabelId = 25257;
  static constexpr int32_t kTopId = 53025;            // (35, 25)
  static constexpr int32_t kBaseLabelId = 25258;
  static constexpr int32_t kBaseId = 53026;           // (35, 26)
  static constexpr int32_t kDefaultX = 60;
  static constexpr int32_t kDefaultY = 100;

  explicit CDefineThreshDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeRadio& ApplyTo() { return applyTo_; }
  CScopeComboBox& Source() { return source_; }
  CScopeTitle& SourceLabel() { return sourceLabel_; }
  CScopeComboBox& Mode() { return mode_; }
  CScopeGroupTitle& CustomGroup() { return customGroup_; }
  CScopeTitle& UpperLabel() { return upperLabel_; }
  CScopeTitle& MiddleLabel() { return middleLabel_; }
  CScopeTitle& LowerLabel() { return lowerLabel_; }
  CScopeContinuous& Upper() { return upper_; }
  CScopeContinuous& Middle() { return middle_; }
  CScopeContinuous& Lower() { return lower_; }
  CScopeContinuous& Hysteresis() { return hysteresis_; }
  CScopeButton& HalfSwing() { return halfSwing_; }
  CScopeGroupTitle& TopBaseGroup() { return topBaseGroup_; }
  CScopeRadio& TopBase() { return topBase_; }
  CScopeContinuous& Top() { return top_; }
  CScopeContinuous& Base() { return base_; }

 private:
  CScopeGroupTitle applyGroup_;
  CScopeRadio applyTo_;
  CScopeTitle sourceLabel_;
  CScopeComboBox source_;
  CScopeTitle modeLabel_;
  CScopeComboBox mode_;
  CScopeGroupTitle customGroup_;
  CScopeTitle upperLabel_;
  CScopeContinuous upper_;
  CScopeContinuous hysteresis_;
  CScopeTitle middleLabel_;
  CScopeContinuous middle_;
  CScopeTitle lowerLabel_;
  CScopeContinuous lower_;
  CScopeButton halfSwing_;
  CScopeGroupTitle topBaseGroup_;
  CScopeRadio topBase_;
  CScopeTitle topLabel_;
  CScopeContinuous top_;
  CScopeTitle baseLabel_;
  CScopeContinuous base_;
};
