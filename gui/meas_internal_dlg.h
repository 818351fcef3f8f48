// "Internal Meas" (dialog 2274): any measurement type on any source, the effective-bits
// frequency, and "Start Measurement", which places the measurement of these settings as the
// measurement menu does. Every item edits its setting of the measurement setup (group 35).
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kMeasInternalDialogId = 2274;

class CMeasInternalDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTypeTitleId = 26014, kTypeId = 53013;
  static constexpr int32_t kSourceTitleId = 26015, kSourceId = 53005;
  static constexpr int32_t kFrequencyTitleId = 25979, kFrequencyId = 53086;
  static constexpr int32_t kStartId = 53048;

  CMeasInternalDlg();

  CScopeComboBox& Type() { return type_; }
  CScopeComboBox& Source() { return source_; }
  CScopeButton& Start() { return start_; }

 private:
  CScopeTitle typeTitle_, sourceTitle_, frequencyTitle_;
  CScopeComboBox type_, source_;
  CScopeContinuous frequency_;
  CScopeButton start_{CScopeButton::kCaptionFixed};
};
