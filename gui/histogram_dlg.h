// The "Histogram" set-up dialog (659): on and off, waveform or measurement mode, the axis, the
// window source and its limits with the default window, the histogram size, and in measurement
// mode the jitter measurement the histogram follows. Every control is bound to its setting by
// item id; the dialog only shows the controls of the current mode and rearranges itself between
// the waveform layout (the template's) and the smaller measurement layout.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kHistogramDialogId = 659;
constexpr int32_t kAnalyzeJitterDialogId = 799;

class CHistogramDlg : public CScopeDlg {
 public:
  // Items bound by id: (group, id) = ((item - 39000) / 400, (item - 39000) mod 400).
  static constexpr int32_t kEnableId = 47400;       // (21, 0)
  static constexpr int32_t kModeId = 47401;         // (21, 1) "Waveform"
  static constexpr int32_t kMeasurementId = 26060;  // its second button
  static constexpr int32_t kAxisId = 47402;         // (21, 2) "Vert"
  static constexpr int32_t kHorzId = 25795;         // its second button
  static constexpr int32_t kSourceId = 47404;       // (21, 4)
  static constexpr int32_t kAxId = 47405, kBxId = 47406, kAyId = 47407, kById = 47408;
  static constexpr int32_t kDefaultWindowId = 47426;  // (21, 26)
  static constexpr int32_t kSizeId = 47427;           // (21, 27)
  static constexpr int32_t kJitterId = 53115;         // (35, 115)
  static constexpr int32_t kAnalyzeJitterId = 56983;
  static constexpr int32_t kOrientationGroupId = 25794, kWindowGroupId = 25797,
                           kSourceGroupId = 26057;
  static constexpr int32_t kSizeTitleId = 25796, kSourceTitleId = 25798, kAxTitleId = 25799,
                           kBxTitleId = 25800, kAyTitleId = 25801, kByTitleId = 25802,
                           kVerticalTitleId = 25804, kHorizontalTitleId = 25805,
                           kJitterTitleId = 26047;
  static constexpr int32_t kLimitTextColour = 29;
  // The jitter trend and jitter spectrum displays (group 35).
  static constexpr int32_t kJitterTrendItem = 117, kJitterSpectrumItem = 119;

  CHistogramDlg();
  BOOL OnInitDialog() override;
  // Lays the window out for the mode when no control, the mode or the on switch changed.
  void OnControlChanged(CScopeCtrl* changed) override;
  // The jitter trend and spectrum switches re-run the layout through the mode control.
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  // 1 while the window shows the waveform layout.
  int32_t WaveformLayout() const { return waveformLayout_; }
  CScopeCheck& Enable() { return enable_; }
  CScopeRadio& Mode() { return mode_; }
  CScopeComboBox& Jitter() { return jitter_; }
  CScopeButton& AnalyzeJitter() { return analyzeJitter_; }
  CScopeContinuous& Size() { return size_; }
  CScopeComboBox& Source() { return source_; }

 private:
  void MoveForLayout(int32_t sign);

  CScopeCheck enable_;
  CScopeRadio mode_;
  CScopeRadio axis_;
  CScopeComboBox source_;
  CScopeContinuous ax_, bx_, ay_, by_;
  CScopeButton defaultWindow_;
  CScopeContinuous size_;
  CScopeComboBox jitter_;
  CScopeButton analyzeJitter_;
  CScopeGroupTitle orientationGroup_, windowGroup_, sourceGroup_;
  CScopeTitle sizeTitle_, sourceTitle_, axTitle_, bxTitle_, ayTitle_, byTitle_, verticalTitle_,
      horizontalTitle_, jitterTitle_;
  int32_t waveformLayout_ = 1;
  // Measured at initialisation (screen pixels): the standard buttons' shift, and the size
  // field's shift to below the "Analyze Jitter..." button.
  int32_t dx_ = 0, dy_ = 0, dx2_ = 0;
};
