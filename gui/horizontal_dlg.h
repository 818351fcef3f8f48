// The "Horizontal Setup" dialog (124): main scale and position, the reference point, roll mode,
// the external reference clock (one board family only) and the delayed sweep with its own scale
// and position. Every field is bound to its timebase setting by item id. The dialog shows its
// "Delayed" section only while the delayed sweep is on: it shrinks by the section's height when
// the sweep goes off and grows back when it comes on.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

constexpr int32_t kHorizontalDialogId = 124;

class CHorizontalDlg : public CScopeDlg {
 public:
  // Items bound by id: (group, id) = ((item - 39000) / 400, (item - 39000) mod 400).
  static constexpr int32_t kMainScaleId = 40609;       // (4, 9)
  static constexpr int32_t kMainPositionId = 40610;    // (4, 10)
  static constexpr int32_t kDelayedScaleId = 40604;    // (4, 4)
  static constexpr int32_t kDelayedPositionId = 40605; // (4, 5)
  static constexpr int32_t kReferenceId = 40603;       // (4, 3)
  static constexpr int32_t kRollModeId = 39405;        // (1, 5)
  static constexpr int32_t kDelayedOnId = 40602;       // (4, 2)
  static constexpr int32_t kDelayedButtonId = 40617;   // (4, 17)
  static constexpr int32_t kExternalClockId = 40618;   // (4, 18)
  static constexpr int32_t kMainGroupId = 25260;
  static constexpr int32_t kMainScaleTitleId = 25261;
  static constexpr int32_t kMainPositionTitleId = 25287;
  static constexpr int32_t kLeftTitleId = 25489;
  static constexpr int32_t kCenterTitleId = 25490;
  static constexpr int32_t kRightTitleId = 25491;
  static constexpr int32_t kLeftPictureId = 25486;
  static constexpr int32_t kCenterPictureId = 25487;
  static constexpr int32_t kRightPictureId = 25488;
  static constexpr int32_t kDelayedGroupId = 25027;
  static constexpr int32_t kDelayedScaleTitleId = 25029;
  static constexpr int32_t kDelayedPositionTitleId = 25028;
  // Faces and colours.
  static constexpr int32_t kFieldTextColour = 53;
  static constexpr int32_t kFieldBkColour = 32;
  static constexpr uint32_t kScaleArrowLeft = 217;
  static constexpr uint32_t kScaleArrowRight = 218;
  static constexpr uint32_t kScaleArrowLeftDisabled = 292;
  static constexpr uint32_t kScaleArrowRightDisabled = 295;
  static constexpr int32_t kReferenceSelectedImage = 545;
  static constexpr int32_t kReferenceNormalImage = 544;
  static constexpr int32_t kDelayedButtonBkColour = 14;
  static constexpr int32_t kDefaultColour = -1;

  explicit CHorizontalDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  // Acts on no control or the "Delayed" box: lays the window out for the sweep's state.
  void OnControlChanged(CScopeCtrl* changed) override;

  // The delayed-sweep state the window's size shows, and the Delayed section's height (pixels;
  // -1 until the window is measured).
  int32_t LaidOutDelayed() const { return laidOutDelayed_; }
  int32_t DelayedSectionHeight() const { return delayedHeight_; }

  CScopeContinuous& MainScale() { return mainScale_; }
  CScopeContinuous& MainPosition() { return mainPosition_; }
  CScopeContinuous& DelayedScale() { return delayedScale_; }
  CScopeContinuous& DelayedPosition() { return delayedPosition_; }
  CScopePictureCycle& Reference() { return reference_; }
  CScopeCheck& RollMode() { return rollMode_; }
  CScopeCheck& DelayedOn() { return delayedOn_; }
  CScopeCheck& ExternalClock() { return externalClock_; }
  CScopeButton& DelayedButton() { return delayedButton_; }

 private:
  CScopeContinuous mainScale_;
  CScopeContinuous mainPosition_;
  CScopeContinuous delayedScale_;
  CScopeContinuous delayedPosition_;
  CScopePictureCycle reference_;
  CScopeCheck rollMode_;
  CScopeCheck delayedOn_;
  CScopeButton delayedButton_;
  CScopeCheck externalClock_;
  CScopeGroupTitle mainGroup_;
  CScopeGroupTitle delayedGroup_;
  CScopeTitle mainScaleTitle_, mainPositionTitle_, leftTitle_, centerTitle_, rightTitle_;
  CScopeTitle delayedScaleTitle_, delayedPositionTitle_;
  int32_t laidOutDelayed_ = 1;
  static constexpr int32_t kNotMeasured = -1;
  int32_t delayedHeight_ = kNotMeasured;
};
