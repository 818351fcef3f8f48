// The "Serial Data Wizard" (829): a wizard-mode sheet of ten pages that sets up the analysis of
// one serial data signal step by step: the source and clock recovery method, the method's
// details, the thresholds, a Data TIE measurement, the real-time eye, the recovered clock, the
// 8b/10b symbols and the acquisition. The bound controls write their settings at once; the rest
// is written page by page when Finish is pressed. Opening it keeps the setup of the moment and
// Cancel (or the close box) puts it back. A page whose rules refuse it is passed over in the
// direction of travel. Every page but the last shows the setup checklist with its progress.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_picture.h"
#include "gui/wizard_checklist.h"
#include "gui/scope_prop_sheet.h"

constexpr int32_t kSerialWizardDialogId = 829;

class CClockRecWizardDlg;

// A page of the wizard: the checklist, the wizard buttons and the page's rules.
class CClockRecWizardPage : public CScopePropPage {
 public:
  static constexpr int32_t kSteps = 7;
  static constexpr int32_t kChecklistTitleId = 26154;
  static constexpr std::array<int32_t, kSteps> kStepPictureIds = {26155, 26156, 26157, 26158,
                                                                  26159, 26160, 26751};
  // Checklist steps: none reached yet (the overview) and every step done (the end).
  static constexpr int32_t kNoStep = 0, kAllDone = kSteps + 1;

  // `step`: the checklist step the page stands for (1-7), or kNoStep / kAllDone.
  CClockRecWizardPage(int32_t templateId, CClockRecWizardDlg* sheet, int32_t step);

  BOOL OnInitDialog() override;
  // The wizard buttons, the checklist, then the page's rules; false has the page passed over.
  BOOL OnSetActive() override;

  CClockRecWizardDlg* Wizard() const { return wizard_; }
  int32_t Step() const { return step_; }
  // The checklist's picture of step k (0-based).
  CScopePicture& StepPicture(int32_t k) { return checklist_.Picture(k + 1); }

 protected:
  // The page's own rules when it becomes current; false when it is to be passed over.
  virtual bool Rules() { return true; }
  // Makes the page's control table from its own rows (ending with an empty row) and the
  // checklist's.
  void SetPageControls(const sDlgCtrlEntry* own);
  // The template with the checklist down its left side (unless the page shows none).
  static ui::DialogTemplate PageTemplate(const char* title, bool checklist);
  virtual uint32_t WizardButtons() const;

 private:
  void ShowChecklist();

  CClockRecWizardDlg* wizard_;
  int32_t step_;
  CWizardChecklist checklist_;
  std::vector<sDlgCtrlEntry> rows_;
};

// Page 0: the overview.
class CClockRecWizard1 : public CClockRecWizardPage {
 public:
  explicit CClockRecWizard1(CClockRecWizardDlg* sheet);
};

// Page 1: the data source and the clock recovery method.
class CClockRecWizard2 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kSourceId = 53136, kMethodId = 53121, kAutoscaleId = 56226;
  static constexpr int32_t kAutoscaleNoteId = 26759, kSourceLabelId = 26623;
  explicit CClockRecWizard2(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeButton& Autoscale() { return autoscale_; }
  CScopeTitle& AutoscaleNote() { return autoscaleNote_; }
  CScopeTitle& SourceLabel() { return sourceLabel_; }

 private:
  CScopeTitle sourceLabel_, methodLabel_, autoscaleNote_;
  CScopeComboBox source_, method_;
  CScopeButton autoscale_;
};

// Page 2: the method's details (rate, bandwidth, damping, edge).
class CClockRecWizard3 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kFcRateLabelId = 26627, kFcRateId = 53127;
  static constexpr int32_t kRateLabelId = 26625, kRateId = 53126;
  static constexpr int32_t kBandwidthLabelId = 26626, kBandwidthId = 53125, kSetToRateId = 53130;
  static constexpr int32_t kDampingLabelId = 26758, kDampingId = 53128;
  static constexpr int32_t kAutomaticId = 53129, kAutomaticNoteId = 26660;
  static constexpr int32_t kEdgeLabelId = 26667, kEdgeId = 53133;
  explicit CClockRecWizard3(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeComboBox& FcRate() { return fcRate_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeContinuous& Bandwidth() { return bandwidth_; }
  CScopeButton& SetToRate() { return setToRate_; }
  CScopeContinuous& Damping() { return damping_; }
  CScopeCheck& Automatic() { return automatic_; }
  CScopeTitle& AutomaticNote() { return automaticNote_; }
  CScopeComboBox& Edge() { return edge_; }

 protected:
  bool Rules() override;

 private:
  CScopeTitle fcRateLabel_, rateLabel_, bandwidthLabel_, dampingLabel_, automaticNote_, edgeLabel_;
  CScopeComboBox fcRate_, edge_;
  CScopeContinuous rate_, bandwidth_, damping_;
  CScopeButton setToRate_;
  CScopeCheck automatic_;
};

// Page 3: the threshold level and hysteresis.
class CClockRecWizard4 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kLevelId = 53032, kHysteresisId = 53109, kFiftyPercentId = 53112;
  explicit CClockRecWizard4(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;

  CScopeContinuous& Level() { return level_; }
  CScopeContinuous& Hysteresis() { return hysteresis_; }

 protected:
  bool Rules() override;

 private:
  CScopeTitle levelLabel_, hysteresisLabel_;
  CScopeContinuous level_, hysteresis_;
  CScopeButton fiftyPercent_;
};

// Page 4: the Data TIE measurement.
class CClockRecWizard5 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kTieId = 57037, kSourceLabelId = 26015, kSourceId = 53046;
  static constexpr int32_t kUnitsLabelId = 25823, kUnitsId = 53052;
  explicit CClockRecWizard5(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;

  CScopeCheck& Tie() { return tie_; }
  CScopeComboBox& Source() { return source_; }
  CScopeTitle& SourceLabel() { return sourceLabel_; }
  CScopeRadio& Units() { return units_; }
  CScopeTitle& UnitsLabel() { return unitsLabel_; }

 private:
  CScopeCheck tie_;
  CScopeTitle sourceLabel_, unitsLabel_;
  CScopeComboBox source_;
  CScopeRadio units_;
};

// Page 5: the real-time eye.
class CClockRecWizard6 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kEyeId = 57038, kColourGradeId = 57039, kPictureId = 26761;
  static constexpr int32_t kBitsLabelId = 26631, kBitsId = 48282;
  static constexpr uint32_t kPlainEyeBitmap = 842, kGradedEyeBitmap = 843;
  explicit CClockRecWizard6(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeCheck& Eye() { return eye_; }
  CScopeCheck& ColourGrade() { return colourGrade_; }
  CScopePicture& Picture() { return picture_; }
  CScopeRadio& Bits() { return bits_; }
  CScopeTitle& BitsLabel() { return bitsLabel_; }

 private:
  CScopeCheck eye_, colourGrade_;
  CScopePicture picture_;
  CScopeTitle bitsLabel_;
  CScopeRadio bits_;
};

// Page 6: the recovered clock on the display.
class CClockRecWizard7 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kClockId = 57040, kPictureId = 26768;
  static constexpr uint32_t kClockBitmap = 844;
  explicit CClockRecWizard7(CClockRecWizardDlg* sheet);
  CScopeCheck& Clock() { return clock_; }

 protected:
  bool Rules() override;

 private:
  CScopeCheck clock_;
  CScopePicture picture_;
};

// Page 7: the 8b/10b symbols on the display.
class CClockRecWizard75 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kSymbolsId = 57155, kFormatGroupId = 26748, kFormatId = 53141;
  static constexpr int32_t kStandardLabelId = 26747, kStandardId = 52600, kPictureId = 26769;
  static constexpr uint32_t kDecodeBitmap = 883;
  explicit CClockRecWizard75(CClockRecWizardDlg* sheet);
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeCheck& Symbols() { return symbols_; }
  CScopeComboBox& Standard() { return standard_; }
  CScopeRadio& Format() { return format_; }

 protected:
  bool Rules() override;

 private:
  CScopeCheck symbols_;
  CScopeGroupTitle formatGroup_;
  CScopeRadio format_;
  CScopeTitle standardLabel_;
  CScopeComboBox standard_;
  CScopePicture picture_;
};

// Page 8: the acquisition (its advice in gui/serial_wizard_advice.h).
class CClockRecWizard8 : public CClockRecWizardPage {
 public:
  static constexpr int32_t kAdviceId = 26633, kRateLabelId = 26655, kRateId = 39800;
  static constexpr int32_t kDepthLabelId = 26635, kDepthId = 39802;
  static constexpr int32_t kScaleNoteId = 26634, kScaleId = 40609;
  explicit CClockRecWizard8(CClockRecWizardDlg* sheet);
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeTitle& Advice() { return advice_; }
  CScopeTitle& ScaleNote() { return scaleNote_; }
  CScopeContinuous& Scale() { return scale_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeContinuous& Depth() { return depth_; }

 protected:
  bool Rules() override;

 private:
  // Works the advice out and writes it (the acquisition and the eye's timebase scale).
  void Recommend();
  void WriteEyeScale(int32_t source, double scale);

  CScopeTitle advice_, rateLabel_, depthLabel_, scaleNote_;
  CScopeContinuous rate_, depth_, scale_;
  std::string adviceTemplate_, scaleTemplate_;
};

// Page 9: the end.
class CClockRecWizard9 : public CClockRecWizardPage {
 public:
  explicit CClockRecWizard9(CClockRecWizardDlg* sheet);
  void OnApplyPage() override;

 protected:
  bool Rules() override;
  uint32_t WizardButtons() const override;
};

class CClockRecWizardDlg : public CScopePropSheet {
 public:
  static constexpr int32_t kPageCount = 10;
  // Cancel moves left by its width and this much; the sheet narrows by the same.
  static constexpr int32_t kCancelShift = 16;

  explicit CClockRecWizardDlg(HWND parent = HWND());
  ~CClockRecWizardDlg() override;

  bool ShowModeless(HWND parent) override;
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnControlRecordChanged(sControl* record) override;

  // The data source must be levelled again (the source or method changed since).
  bool RelevelPending() const { return relevelPending_; }
  void SetRelevelPending(bool pending) { relevelPending_ = pending; }
  // Set while the pages are made one by one at opening, and once the last page was reached
  // (the acquisition page then keeps what it worked out).
  bool BulkActivation() const { return IsActivatingPages() || keepAdvice_; }
  void KeepAdvice(bool keep) { keepAdvice_ = keep; }

  CClockRecWizard2& StandardPage() { return page2_; }
  CClockRecWizard3& DetailPage() { return page3_; }
  CClockRecWizard4& ThresholdPage() { return page4_; }
  CClockRecWizard5& TiePage() { return page5_; }
  CClockRecWizard6& EyePage() { return page6_; }
  CClockRecWizard7& ClockPage() { return page7_; }
  CClockRecWizard75& DecodePage() { return page75_; }
  CClockRecWizard8& AcquisitionPage() { return page8_; }
  CClockRecWizard9& CompletePage() { return page9_; }

 private:
  CClockRecWizard1 page1_;
  CClockRecWizard2 page2_;
  CClockRecWizard3 page3_;
  CClockRecWizard4 page4_;
  CClockRecWizard5 page5_;
  CClockRecWizard6 page6_;
  CClockRecWizard7 page7_;
  CClockRecWizard75 page75_;
  CClockRecWizard8 page8_;
  CClockRecWizard9 page9_;
  bool relevelPending_ = true;
  bool keepAdvice_ = false;
};

// The clock recovery method (35, 121) and the data source (35, 136) of the moment.
int32_t SerialWizardMethod();
// Sets the continuous setting (group, id) to `value` in its own number type, as the user would.
void SerialWizardSetNumber(int32_t group, int32_t id, double value);
int32_t SerialWizardSource();
