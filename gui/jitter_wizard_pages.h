// The pages of the jitter setup wizard (gui/jitter_wizard.h). Each shows the checklist of the six
// set-up steps beside its own controls (an arrow at its step, a check mark at the earlier ones),
// runs its rule when it becomes current (refusing skips it in the direction of travel), follows
// the changes of its controls and, on Finish, applies what it set.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/jitter_wizard.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_picture.h"
#include "gui/scope_prop_sheet.h"
#include "gui/wizard_checklist.h"

class CJitterWizardPage : public CScopePropPage {
 public:
  static constexpr int32_t kStepCount = 6;
  static constexpr int32_t kChecklistTitleId = 26154, kFirstMarkId = 26155, kFirstStepTextId = 26140;
  // The checklist step of a page: 0 none reached (all blank), 1..6, kAllDone every step checked.
  static constexpr int32_t kAllDone = kStepCount + 1;

  CJitterWizardPage(int32_t index, int32_t templateId, int32_t step, CJitterWizardDlg* wizard);

  BOOL OnInitDialog() override;
  // The wizard buttons, the checklist and the page's caption; then the page's own rule.
  BOOL OnSetActive() override;
  void OnControlChanged(CScopeCtrl* changed) override { OnChoiceChanged(changed); }
  // After the page refreshed its controls: the changed control, or null for all of them.
  virtual void OnChoiceChanged(CScopeCtrl* /*changed*/) {}

  int32_t Index() const { return index_; }
  int32_t Step() const { return step_; }
  // The picture at checklist step k (1..6) of this page.
  uint32_t ChecklistBitmap(int32_t k) const;
  CScopePicture& Mark(int32_t k) { return checklist_.Picture(k); }
  // The PSWIZB_* buttons the page offers.
  virtual LPARAM WizardButtons() const;
  const std::string& Caption() const { return Template().caption; }

 protected:
  // The page's rule when it becomes current; false skips it. Not run while the sheet makes its
  // pages at opening.
  virtual bool Enter() { return true; }
  CJitterWizardDlg* Wizard() const { return wizard_; }
  // The page's own controls, then the checklist's; the template gets the checklist's items.
  void SetPage(ui::DialogTemplate tpl, std::vector<sDlgCtrlEntry> rows);
  void ShowChecklist();
  // The sheet's wizard buttons follow the page.
  void UpdateWizardButtons();

 private:
  CJitterWizardDlg* wizard_;
  int32_t index_;
  int32_t step_;
  CWizardChecklist checklist_;
  std::array<CScopeTitle, kStepCount> stepTexts_;
  std::vector<sDlgCtrlEntry> rows_;
};

// 0, "Overview".
class CJitterWizard1 : public CJitterWizardPage {
 public:
  explicit CJitterWizard1(CJitterWizardDlg* wizard);

 private:
  std::array<CScopeTitle, 3> texts_;
};

// 1, "General Setup": the acquisition's preparations.
class CJitterWizard2 : public CJitterWizardPage {
 public:
  static constexpr int32_t kIntroId = 26636, kMaxRateId = 56972, kAveragingOffId = 56973,
                           kVoltageOffId = 56974, kTimeRangeId = 56975, kNoteId = 26637,
                           kAutoscaleId = 56226;
  explicit CJitterWizard2(CJitterWizardDlg* wizard);
  BOOL OnInitDialog() override;
  void OnChoiceChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;

  CScopeCheck& MaxRate() { return maxRate_; }
  CScopeCheck& AveragingOff() { return averagingOff_; }
  CScopeCheck& TimeRange() { return timeRange_; }
  CScopeCheck& VoltageOff() { return voltageOff_; }
  CScopeTitle& Note() { return note_; }
  CScopeButton& Autoscale() { return autoscale_; }

 private:
  CScopeTitle intro_, note_;
  CScopeCheck maxRate_, averagingOff_, timeRange_, voltageOff_;
  CScopeButton autoscale_;
};

// 2, "Measurement Selection": the measurement the menus hand over and its sources.
class CJitterWizard3 : public CJitterWizardPage {
 public:
  static constexpr int32_t kIntroId = 26600, kSelectId = 53104, kPictureId = 25504,
                           kTitleId = 25505, kSource1LabelId = 26601, kSource1Id = 56658,
                           kSource2LabelId = 26602, kSource2Id = 53007, kEdge1LabelId = 26603,
                           kEdge1Id = 53024, kEdge2LabelId = 26604, kEdge2Id = 53105,
                           kNLabelId = 26605, kNId = 53069, kStartLabelId = 26606,
                           kStartId = 53070, kToLabelId = 26607, kToId = 53106,
                           kClockLabelId = 26608, kClockId = 53108, kAutomaticId = 53129,
                           kUnitsLabelId = 26611, kUnitsId = 53052;
  explicit CJitterWizard3(CJitterWizardDlg* wizard);
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnApplyPage() override;
  LPARAM WizardButtons() const override;
  // The wizard's choice: the title, the sources' binding and the layout follow it.
  void ShowChoice();

  CScopeTitle& Title() { return title_; }
  CScopeComboBox& Source1() { return source1_; }
  CScopeComboBox& Source2() { return source2_; }
  CScopeTitle& Source1Label() { return source1Label_; }
  CScopeTitle& Source2Label() { return source2Label_; }
  CScopeRadio& Edge1() { return edge1_; }
  CScopeRadio& Edge2() { return edge2_; }
  CScopeContinuous& N() { return n_; }
  CScopeContinuous& Start() { return start_; }
  CScopeRadio& To() { return to_; }
  CScopeContinuous& Clock() { return clock_; }
  CScopeCheck& Automatic() { return automatic_; }

 private:
  void LayOut();

  CScopeTitle intro_, title_, source1Label_, source2Label_, edge1Label_, edge2Label_, nLabel_,
      startLabel_, toLabel_, clockLabel_, unitsLabel_;
  CScopeButton select_;
  CScopePicture picture_;
  CScopeComboBox source1_, source2_;
  CScopeRadio edge1_, edge2_, to_, units_;
  CScopeContinuous n_, start_, clock_;
  CScopeCheck automatic_;
};

// 3, "Measurement Selection" (parameters): only for a Data TIE.
class CJitterWizard35 : public CJitterWizardPage {
 public:
  static constexpr int32_t kIntroId = 26612, kTitleId = 25506, kPictureId = 25507,
                           kGroupId = 26613, kIdealModeId = 53107, kRateLabelId = 26609,
                           kRateId = 53126, kBandwidthLabelId = 26610, kBandwidthId = 53125,
                           kAutomaticId = 53129, kNoteId = 26663;
  explicit CJitterWizard35(CJitterWizardDlg* wizard);
  void OnChoiceChanged(CScopeCtrl* changed) override;

  CScopeTitle& RateLabel() { return rateLabel_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeTitle& BandwidthLabel() { return bandwidthLabel_; }
  CScopeContinuous& Bandwidth() { return bandwidth_; }
  CScopeCheck& Automatic() { return automatic_; }
  CScopeTitle& Note() { return note_; }

 protected:
  bool Enter() override;

 private:
  CScopeTitle intro_, title_, rateLabel_, bandwidthLabel_, note_;
  CScopeGroupTitle group_;
  CScopePicture picture_;
  CScopeRadio idealMode_;
  CScopeContinuous rate_, bandwidth_;
  CScopeCheck automatic_;
};

// 4, "Thresholds".
class CJitterWizard4 : public CJitterWizardPage {
 public:
  static constexpr int32_t kOneSourceTextId = 26166, kTwoSourceTextId = 26177,
                           kLevelsTextId = 26282, kApplyToLabelId = 26167, kApplyToId = 53085,
                           kLevelSourceLabelId = 25792, kLevelSourceId = 53084,
                           kMiddleLabelId = 26168, kMiddleId = 53032, kLowerLabelId = 26169,
                           kLowerId = 53033, kUpperLabelId = 26170, kUpperId = 53034,
                           kHysteresisLabelId = 26171, kHysteresisId = 53109, kFiftyId = 53112;
  explicit CJitterWizard4(CJitterWizardDlg* wizard);
  void OnChoiceChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;

  CScopeTitle& Text(int32_t id);
  CScopeTitle& LevelSourceLabel() { return levelSourceLabel_; }
  CScopeComboBox& LevelSource() { return levelSource_; }
  CScopeTitle& MiddleLabel() { return middleLabel_; }
  CScopeContinuous& Middle() { return middle_; }
  CScopeContinuous& Lower() { return lower_; }
  CScopeContinuous& Upper() { return upper_; }
  CScopeContinuous& Hysteresis() { return hysteresis_; }
  CScopeButton& Fifty() { return fifty_; }

 protected:
  bool Enter() override;

 private:
  CScopeTitle oneSource_, twoSource_, levels_, applyToLabel_, levelSourceLabel_, middleLabel_,
      lowerLabel_, upperLabel_, hysteresisLabel_;
  CScopeRadio applyTo_;
  CScopeComboBox levelSource_;
  CScopeContinuous middle_, lower_, upper_, hysteresis_;
  CScopeButton fifty_;
};

// 5, 6 and 8: one display switched on or off, with its description naming the measurement.
class CJitterDisplayPage : public CJitterWizardPage {
 public:
  static constexpr int32_t kDescriptionId = 26172;
  CJitterDisplayPage(int32_t index, int32_t templateId, int32_t step, CJitterWizardDlg* wizard,
                     int32_t checkId, const char* checkText, const char* description,
                     int32_t settingId);
  void OnApplyPage() override;

  CScopeCheck& Check() { return check_; }
  CScopeTitle& Description() { return description_; }

 protected:
  bool Enter() override;

 private:
  CScopeTitle description_;
  CScopeCheck check_;
  std::string text_;
  int32_t settingId_;
};

class CJitterWizard5 : public CJitterDisplayPage {
 public:
  static constexpr int32_t kCheckId = 56976;
  explicit CJitterWizard5(CJitterWizardDlg* wizard);
};

class CJitterWizard6 : public CJitterDisplayPage {
 public:
  static constexpr int32_t kCheckId = 56977;
  explicit CJitterWizard6(CJitterWizardDlg* wizard);
  void OnChoiceChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;
};

// 7, "Measurement Trend Smoothing": only while the trend is on.
class CJitterWizard7 : public CJitterWizardPage {
 public:
  static constexpr int32_t kCheckId = 56978, kPointsLabelId = 26001, kPointsId = 49424;
  explicit CJitterWizard7(CJitterWizardDlg* wizard);
  void OnChoiceChanged(CScopeCtrl* changed) override;
  void OnApplyPage() override;

  CScopeCheck& Check() { return check_; }
  CScopeTitle& PointsLabel() { return pointsLabel_; }
  CScopeContinuous& Points() { return points_; }

 protected:
  bool Enter() override;

 private:
  CScopeTitle text_, pointsLabel_;
  CScopeCheck check_;
  CScopeContinuous points_;
};

class CJitterWizard8 : public CJitterDisplayPage {
 public:
  static constexpr int32_t kCheckId = 56979;
  explicit CJitterWizard8(CJitterWizardDlg* wizard);
};

// 9, "Complete": jitter mode on; Finish arranges the grids and presses Run.
class CJitterWizard9 : public CJitterWizardPage {
 public:
  explicit CJitterWizard9(CJitterWizardDlg* wizard);
  void OnApplyPage() override;

 protected:
  bool Enter() override;

 private:
  CScopeTitle text_;
};

// The checked state of a box that no setting holds.
void SetBoxChecked(CScopeCheck& box, bool checked);
