// The Velmar models' "Acquisition Setup" dialog (1504) over the acquisition settings (group 2):
// memory depth and sample rate with their automatic/manual modes, averaging, interpolation,
// peak detect and the enhanced bandwidth. The controls bind by their item ids; the dialog sets
// the states that depend on other settings after every change: the advanced trigger mode fixes
// depth and rate ("Trigger Control"), averaging off greys its count, and a bandwidth value of
// 7.75 GHz and above shows the note below the rate, for which the dialog grows.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CVelmarAcquireDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1504;
  static constexpr int32_t kDepthGroupId = 12315, kDepthModeId = 39803, kDepthId = 39802;
  static constexpr int32_t kDepthNoteId = 12318;
  static constexpr int32_t kAveragingGroupId = 12319, kAverageCountTitleId = 12320;
  static constexpr int32_t kAveragingId = 39805, kAverageCountId = 39808;
  static constexpr int32_t kRateGroupId = 12321, kRateModeId = 39801, kRateId = 39800;
  static constexpr int32_t kRateNoteId = 12324;
  static constexpr int32_t kInterpolationId = 39812, kSinXId = 39813, kPeakDetectId = 39806;
  static constexpr int32_t kBandwidthGroupId = 12340, kBandwidthModeId = 39819, kBandwidthId = 39820;
  static constexpr int32_t kBandwidthNoteId = 12343;
  // The radios' second and third buttons.
  static constexpr int32_t kDepthManualId = 12316, kRateManualId = 12322;
  static constexpr int32_t kBandwidthIncreasedId = 12341, kBandwidthReductionId = 12342;
  // The trigger's advanced sub-mode that fixes depth and rate.
  static constexpr int32_t kRateFixingSubMode = 5;
  // Help of the mode radios with the trigger fixing them and without; of "Peak Detect".
  static constexpr int32_t kDepthFixedHelp = 26770, kRateFixedHelp = 26771;
  static constexpr int32_t kPeakDetectHelp = 39807;
  // The bandwidth value from which the note shows, and the mode whose value is greyed.
  static constexpr float kBandwidthNoteFrom = 7.75e9f;
  static constexpr int32_t kIncreasedBandwidthMode = 1;
  // Control states: hidden, greyed, read-only, enabled.
  static constexpr int32_t kHidden = 0, kGreyed = 1, kReadOnly = 2, kEnabled = 3;

  CVelmarAcquireDlg();
  BOOL OnInitDialog() override;
  // The bandwidth value's record shows in its entry.
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  // The states that follow the settings (all of them for null).
  void OnControlChanged(CScopeCtrl* changed) override;

  // The layout shown: with the bandwidth note, or without it.
  bool FullLayout() const { return fullLayout_; }
  RECT FullLayoutRect() const { return fullRect_; }
  RECT NoNoteRect() const { return noNoteRect_; }

  CScopeRadio& DepthMode() { return depthMode_; }
  CScopeContinuous& Depth() { return depth_; }
  CScopeTitle& DepthNote() { return depthNote_; }
  CScopeRadio& RateMode() { return rateMode_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeTitle& RateNote() { return rateNote_; }
  CScopeCheck& Averaging() { return averaging_; }
  CScopeTitle& AverageCountTitle() { return averageCountTitle_; }
  CScopeContinuous& AverageCount() { return averageCount_; }
  CScopeComboBox& Interpolation() { return interpolation_; }
  CScopeCheck& SinX() { return sinX_; }
  CScopeCheck& PeakDetect() { return peakDetect_; }
  CScopeRadio& BandwidthMode() { return bandwidthMode_; }
  CScopeContinuous& Bandwidth() { return bandwidth_; }
  CScopeTitle& BandwidthNote() { return bandwidthNote_; }

 private:
  void TakeLayout(bool full);

  CScopeGroupTitle depthGroup_, averagingGroup_, rateGroup_, bandwidthGroup_;
  CScopeRadio depthMode_, rateMode_, bandwidthMode_;
  CScopeContinuous depth_, averageCount_, rate_, bandwidth_;
  CScopeTitle depthNote_, averageCountTitle_, rateNote_, bandwidthNote_;
  CScopeCheck averaging_, sinX_, peakDetect_;
  CScopeComboBox interpolation_;
  RECT initialRect_{}, fullRect_{}, noNoteRect_{};
  bool fullLayout_ = false;
  bool layoutsMeasured_ = false;
};
