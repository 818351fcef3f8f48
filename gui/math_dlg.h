// The "Math / FFT Setup" dialog (128): the user's four functions, Function 1 to 4, set up one at a
// time. Its controls are bound to the records of the selected function's group (26 + n for
// function number n, 4-7) except "Scaling", which all functions share; every edit goes through the
// control database and the math code computes the function. The dialog shows only the controls the
// function's operator uses, widens while the function keeps a horizontal scale of its own, lists
// all four functions in one summary row each, and counts the acquisitions an averaging function
// has collected.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CMathDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 128;
  static constexpr int32_t kFunctions = 4;
  static constexpr int32_t kFirstFunction = 4;  // Function 1's function number
  static constexpr int32_t kNoFunction = 8;     // before the first selection
  static constexpr int32_t kFirstFunctionButtonId = 56778;  // 56778-56781
  static constexpr uint32_t kFirstFunctionImage = 502;      // 502-505
  // Items bound by id to group 26, control (id - 39000) mod 400; all but "Scaling" follow the
  // selected function's group.
  static constexpr int32_t kDisplayId = 49400, kOperatorId = 49405, kSource1Id = 49401,
                           kSource2Id = 49402, kMeasurementId = 49423, kConstant1Id = 49411,
                           kConstant2Id = 49412, kScalingId = 49421, kVerticalId = 49416,
                           kVerticalManualId = 25224, kVerticalScaleId = 49406, kOffsetId = 49407,
                           kHorizontalId = 49418, kHorizontalManualId = 25225,
                           kHorizontalScaleId = 49408, kPositionId = 49409, kWindowId = 49419,
                           kResolutionId = 49420, kAveragesId = 49422, kSmoothId = 49424,
                           kBandwidthId = 49427, kRiseTimeId = 49426;
  static constexpr int32_t kFunctionGroupId = 25267, kVerticalGroupId = 25230,
                           kHorizontalGroupId = 25231;
  static constexpr int32_t kOperatorTitleId = 25223, kSource1TitleId = 25194,
                           kSource2TitleId = 25222, kMeasurementTitleId = 25906,
                           kVerticalScaleTitleId = 25226, kOffsetTitleId = 25227,
                           kHorizontalScaleTitleId = 25228, kPositionTitleId = 25229,
                           kWindowTitleId = 25238, kResolutionTitleId = 25518,
                           kAveragesTitleId = 25240, kCurrentAveragesId = 25750,
                           kSmoothTitleId = 26001, kBandwidthTitleId = 26617,
                           kRiseTimeTitleId = 26618;
  // The summary rows: label, first source, operator, second source, measurement name.
  static constexpr int32_t kFirstRowLabelId = 25482;  // 25482-25485
  static constexpr int32_t kRowTextIds[kFunctions][3] = {
      {25232, 25233, 25234}, {25235, 25236, 25237}, {25476, 25477, 25478}, {25479, 25480, 25481}};
  static constexpr int32_t kFirstRowMeasurementId = 25908;  // 25908-25911
  // The spin arrows of the scale fields and their disabled looks.
  static constexpr uint32_t kVerticalArrows[2] = {215, 216}, kVerticalArrowsOff[2] = {294, 293};
  static constexpr uint32_t kHorizontalArrows[2] = {217, 218},
                            kHorizontalArrowsOff[2] = {292, 295};
  // Palette indexes: Function n's colour is n + 17; the summary's fixed texts and a constant.
  static constexpr int32_t kFunctionColourBase = 17, kPlainColour = 19, kFirstRowColour = 21;
  // Dialog units: the narrow width, the margin right of the widened "Horizontal" group and the
  // height below the "Scaling" box.
  static constexpr int32_t kNarrowWidth = 297, kWideMargin = 12, kScalingBottomMargin = 36;
  static constexpr const char* kAveragesCaption = "Current #Avgs: ";

  CMathDlg();
  BOOL OnInitDialog() override;
  // The view's Function 1-4 commands choose 0-3 (function numbers 4-7).
  void SelectChoice(int32_t item) override { SelectFunction(kFirstFunction + item); }
  // Binds the dialog to function n (4-7) when it differs from the selected one; any other number
  // selects nothing.
  void SelectFunction(int32_t n);
  int32_t SelectedFunction() const { return function_; }
  // The visibility rules (for no control, "Scaling", "Display On", the scale modes, the sources,
  // "Measurement" and "Operator"), then the summary rows and the averages count.
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // Rewrites "Current #Avgs: " when the selected function is marked, then clears the marks.
  void RefreshCurrentAverages();
  // Marks the selected function and rewrites its count (the periodic call while the dialog is open).
  void FollowAverages();

  bool Widened() const { return widened_; }
  CScopeGroupTitle& FunctionBox() { return functionGroup_; }
  CScopeCtrl* Item(int32_t id);
  std::string RowText(int32_t row, int32_t column);  // 0 label, 1-3 S1/Op/S2, 4 measurement
  CScopeTitle& RowTitle(int32_t row, int32_t column);

 private:
  void Bind();
  void ApplyVisibility();
  void ApplySize(bool wide);
  void RefreshSummaryRow(int32_t row);
  int32_t WideClientWidth() const;
  void ShowSource(CScopeTitle& text, int32_t source);

  std::array<CScopeButton, kFunctions> functionButtons_;
  CScopeGroupTitle functionGroup_, verticalGroup_, horizontalGroup_;
  CScopeCheck display_, scaling_;
  CScopeComboBox operator_, source1_, source2_, measurement_, window_;
  CScopeContinuous constant1_, constant2_, verticalScale_, offset_, horizontalScale_, position_,
      resolution_, averages_, smooth_, bandwidth_, riseTime_;
  CScopeRadio vertical_, horizontal_;
  CScopeTitle operatorTitle_, source1Title_, source2Title_, measurementTitle_,
      verticalScaleTitle_, offsetTitle_, horizontalScaleTitle_, positionTitle_, windowTitle_,
      resolutionTitle_, averagesTitle_, currentAverages_, smoothTitle_, bandwidthTitle_,
      riseTimeTitle_;
  // Per summary row: label, first source, operator, second source, measurement.
  std::array<std::array<CScopeTitle, 5>, kFunctions> rows_;
  int32_t function_ = kNoFunction;
  // Functions whose averages count waits to be rewritten (bit n).
  uint32_t pendingAverages_ = 0;
  bool widened_ = false;
  // Pixels: the window's narrow width and how far the standard buttons move when it widens.
  int32_t narrowWidth_ = 0, frameWidth_ = 0, frameHeight_ = 0, buttonShift_ = 0;
};

// The open math dialog's averages count rewritten (the view's periodic call); nothing while it is
// closed.
void RefreshOpenMathDialog();
