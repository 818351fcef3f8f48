// Four dialogs that only show settings through bound controls: "Acceleration" (206), "Run
// Options" (2304), the waveform brightness slider (748) and "Analyzer Debug" (210). The settings
// model does the work; a control whose setting does not exist stays unbound.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"
#include "gui/scope_slider.h"

constexpr int32_t kAccelDialogId = 206;
constexpr int32_t kRunOptionsDialogId = 2304;
constexpr int32_t kWaveBrightnessDialogId = 748;
constexpr int32_t kAnalyzerDebugDialogId = 210;

class CAccelDlg : public CScopeDlg {
 public:
  // Bound to (35, 75) and (18, 12)-(18, 17).
  static constexpr int32_t kFleetmeasId = 53075;
  static constexpr int32_t kFirstFieldId = 46212;
  static constexpr int32_t kFieldCount = 6;
  CAccelDlg();
  CScopeContinuous& Field(int32_t i) { return fields_[i]; }

 private:
  CScopeButton fleetmeas_;
  CScopeContinuous fields_[kFieldCount];
};

class CRunOptionsDlg : public CScopeDlg {
 public:
  static constexpr int32_t kMonitorRadioId = 46231;  // (18, 31)
  static constexpr int32_t kScopeMonitorId = 26178;
  static constexpr int32_t kGroupBoxId = 26180;
  static constexpr int32_t kTextId = 26179;
  CRunOptionsDlg();
  BOOL OnInitDialog() override;
  // The caption of the next opening; empty (or null) gives "Run Options".
  void SetRunOptionsCaption(const std::string& text);
  void SetRunOptionsCaption(const char* text);
  const std::string& Caption() const { return caption_; }
  CScopeRadio& Monitor() { return monitor_; }

 private:
  CScopeRadio monitor_;
  CScopeGroupTitle box_;
  CScopeTitle text_;
  std::string caption_;
};

class CWaveBrtDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTitleId = 25879;
  static constexpr int32_t kSliderId = 48625;  // (24, 25)
  static constexpr int32_t kTopPictureId = 25878, kBottomPictureId = 25877;
  CWaveBrtDlg();
  // The window opens above the pointer: its left edge at the pointer's x, its bottom at its y.
  BOOL OnInitDialog() override;

 private:
  CScopeTitle title_;
  CScopeSlider slider_;
  CScopePicture top_;
  CScopePicture bottom_;
};

class CAnalyzerDebugDlg : public CScopeDlg {
 public:
  // Bound to (40, 11)-(40, 19) and the histogram's refresh rate (21, 3).
  static constexpr int32_t kSourceId = 55011, kLineId = 55012, kAutoscaleId = 55013;
  static constexpr int32_t kXDataId = 55014, kYDataId = 55015, kPlotHistId = 55016;
  static constexpr int32_t kDebugHistId = 55017, kMeasListId = 55018, kMeasDescId = 55019;
  static constexpr int32_t kRefreshRateId = 47403;
  // A check box of its own: no control, no setting.
  static constexpr int32_t kMeasDataId = 55020;
  CAnalyzerDebugDlg();

 private:
  CScopeContinuous source_;
  CScopeCheck xData_;
  CScopeCheck yData_;
  CScopeContinuous debugHist_;
  CScopeCheck autoscale_;
  CScopeCheck plotHist_;
  CScopeButton measList_;
  CScopeButton measDesc_;
  CScopeContinuous line_;
  CScopeContinuous refreshRate_;
};
