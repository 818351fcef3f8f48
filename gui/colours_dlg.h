// The "Display Colors" dialog (130): the colour to edit, its hue, saturation and luminosity, the
// two default buttons and "Apply", all bound to display settings 24/10-17. Edits change the
// palette at once; "Apply" (greyed until something is edited) takes them to the traces, and
// closing the dialog with an edit not yet applied applies it.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kColoursDialogId = 130;

class CColorsDlg : public CScopeDlg {
 public:
  static constexpr int32_t kColourTitleId = 25263;
  static constexpr int32_t kHueTitleId = 25264;
  static constexpr int32_t kSaturationTitleId = 25265;
  static constexpr int32_t kLuminosityTitleId = 25266;
  static constexpr int32_t kEditColourId = 48610;
  static constexpr int32_t kPreviewId = 56697;
  static constexpr int32_t kHueId = 48611;
  static constexpr int32_t kSaturationId = 48612;
  static constexpr int32_t kLuminosityId = 48613;
  static constexpr int32_t kDefaultColourId = 48616;
  static constexpr int32_t kDefaultAllId = 48615;
  static constexpr int32_t kApplyId = 48617;

  explicit CColorsDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  int32_t Close(int32_t code) override;
  // The hue, saturation and luminosity fields report their edits too.
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  CScopeContinuous& Hue() { return hue_; }
  CScopeButton& ApplyButton() { return apply_; }
  CScopeButton& DefaultAll() { return defaultAll_; }
  bool ApplyEnabled() const { return applyEnabled_; }

 private:
  void GreyApply();
  CScopeTitle colourTitle_, hueTitle_, saturationTitle_, luminosityTitle_;
  CScopeComboBox colour_;
  CScopeTitle preview_;
  CScopeContinuous hue_, saturation_, luminosity_;
  CScopeButton defaultColour_, defaultAll_, apply_;
  bool applyEnabled_ = false;
};
