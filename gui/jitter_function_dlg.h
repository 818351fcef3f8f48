// The "Jitter Function Setup" dialog (800): the display settings of one of the four internal
// analysis functions (function n = 0..3, control group 26 + n) that draw the recovered clock, the
// measurement trend and the jitter spectrum: smoothing, the vertical and horizontal scales, the
// FFT window, resolution and vertical scale. The view (or a menu command) sets n before it opens
// the dialog. The spectrum kinds show the spectrum block, the trend kinds the smoothing; with the
// function off its scales are hidden; the dialog widens while the horizontal block shows.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kJitterFunctionDialogId = 800;

class CJitterFunctionDlg : public CScopeDlg {
 public:
  static constexpr int32_t kFunctionCount = 4;
  static constexpr int32_t kDescriptionGroupId = 26038, kDescriptionId = 26048;
  static constexpr int32_t kSettingsId = 25267, kSmoothId = 53118, kPointsLabelId = 26001,
                           kPointsId = 49424;
  static constexpr int32_t kVerticalId = 25230, kVerticalModeId = 49416, kVerticalManualId = 25224,
                           kVScaleLabelId = 25226, kVScaleId = 49406, kOffsetLabelId = 25227,
                           kOffsetId = 49407;
  static constexpr int32_t kHorizontalId = 25231, kHorizontalModeId = 49418,
                           kHorizontalManualId = 25225, kHScaleLabelId = 25228, kHScaleId = 49408,
                           kPositionLabelId = 25229, kPositionId = 49409;
  static constexpr int32_t kWindowLabelId = 25238, kWindowId = 49419, kResolutionLabelId = 25518,
                           kResolutionId = 49420, kSpectrumScaleLabelId = 26683,
                           kSpectrumScaleId = 49429;
  // The dialog's width in pixels while the horizontal block is hidden.
  static constexpr int32_t kNarrowWidth = 315;

  CJitterFunctionDlg();

  // The function the dialog edits (0..3; others are ignored). Bound again when the window is up.
  void SetFunction(int32_t n);
  int32_t Function() const { return n_; }
  // The view's way of naming the function before it opens the dialog.
  void SelectChoice(int32_t item) override { SetFunction(item); }
  // The context help of the function's topic.
  int32_t HelpContextId() const;

  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  std::string Caption() const;
  CScopeTitle& Description() { return description_; }
  CScopeCheck& Smooth() { return smooth_; }
  CScopeTitle& PointsLabel() { return pointsLabel_; }
  CScopeContinuous& Points() { return points_; }
  CScopeTitle& Vertical() { return vertical_; }
  CScopeContinuous& VScale() { return vScale_; }
  CScopeContinuous& Offset() { return offset_; }
  CScopeTitle& Horizontal() { return horizontal_; }
  CScopeContinuous& HScale() { return hScale_; }
  CScopeTitle& PositionLabel() { return positionLabel_; }
  CScopeContinuous& Position() { return position_; }
  CScopeTitle& WindowLabel() { return windowLabel_; }
  CScopeComboBox& Window() { return window_; }
  CScopeContinuous& Resolution() { return resolution_; }
  CScopeComboBox& SpectrumScale() { return spectrumScale_; }

 private:
  // Every bound control to the records of group 26 + n.
  void BindToFunction();
  // The horizontal block shows or hides; the buttons move along and the width follows.
  void SetWide(bool wide);

  int32_t n_ = 0;
  bool wide_ = false;
  CScopeGroupTitle descriptionGroup_, settings_;
  CScopeTitle description_, pointsLabel_, vertical_, vScaleLabel_,
      offsetLabel_, horizontal_, hScaleLabel_, positionLabel_, windowLabel_, resolutionLabel_,
      spectrumScaleLabel_;
  CScopeCheck smooth_;
  CScopeRadio verticalMode_, horizontalMode_;
  CScopeContinuous points_, vScale_, offset_, hScale_, position_, resolution_;
  CScopeComboBox window_, spectrumScale_;
};
