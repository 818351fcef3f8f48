// The "Probe Calibration" sheet (854): one page per input showing the probe's calibration state,
// the choice between default and calibrated attenuation/offset and skew (probe controls 11 and
// 12) and the buttons that start the two probe calibrations (controls 9 and 10). A page is a view
// over its input's probe controls; the status text comes from probes/probe_page_texts.h. The
// probe dialog interface (cProbeDlgV01IF) refreshes an open page after a calibration run.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_prop_sheet.h"
#include "gui/scope_text_window.h"
#include "probes/probe_blocks.h"
#include "probes/probe_controls.h"

constexpr int32_t kProbeCalDialogId = 854;

class CProbeChanCalDlg : public CScopePropPage {
 public:
  static constexpr int32_t kWarmUpId = 25936;
  static constexpr int32_t kAttenGroupId = 26603;
  static constexpr int32_t kSkewGroupId = 26604;
  static constexpr int32_t kCalibratedAttenId = 26522;
  static constexpr int32_t kNoSkewId = 2264;
  static constexpr int32_t kCalibratedSkewId = 26521;
  static constexpr int32_t kStatusIds[kProbeInputs] = {26598, 26599, 26600, 26601};
  static constexpr int32_t kHeadTitleIds[kProbeInputs] = {26259, 26315, 26402, 26463};
  static constexpr int32_t kTemplateIds[kProbeInputs] = {2387, 2369, 2370, 2371};
  // The status window's right margin.
  static constexpr int32_t kStatusMargin = 12;

  CProbeChanCalDlg(int32_t input, CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  // The page update: with the changed control, or null for all of it.
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  int32_t Input() const { return input_; }
  CScopeButton& StartAtten() { return startAtten_; }
  CScopeButton& StartSkew() { return startSkew_; }
  CScopeTitle& WarmUp() { return warmUp_; }
  CScopeTextWindow& Status() { return status_; }
  // The status window's lines as shown (markup taken out).
  const std::vector<std::string>& StatusLines() const { return shown_; }

 private:
  void Lay();
  void WriteStatus();

  int32_t input_;
  CScopeTitle warmUp_;
  CScopeGroupTitle attenGroup_;
  CScopeButton startAtten_{CScopeButton::kCaptionFixed};
  CScopeRadio attenSource_;
  CScopeGroupTitle skewGroup_;
  CScopeButton startSkew_{CScopeButton::kCaptionFixed};
  CScopeRadio skewSource_;
  CScopeTextWindow status_{CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog};
  CScopeTitle headTitle_;
  CScopeComboBox head_;
  std::vector<std::string> shown_;
  std::vector<sDlgCtrlEntry> rows_;
};

class CProbeCalDlg : public CScopePropSheet {
 public:
  static constexpr int32_t kDefaultX = 8;
  static constexpr int32_t kDefaultY = 40;

  explicit CProbeCalDlg(HWND parent = HWND());
  ~CProbeCalDlg() override;
  BOOL OnInitDialog() override;

  // The page of an input (null when the sheet has none); the active page's input (0: none).
  CProbeChanCalDlg* FindCalPage(int32_t input) const;
  bool SelectCalPage(int32_t input);
  int32_t GetActiveCalPageInput() const;
  // The input whose page the sheet shows when it opens next (once; -1: the last one).
  void SetStartInput(int32_t input) { startInput_ = input; }
  // The inputs the pages show, in tab order.
  std::vector<int32_t> PageInputs() const;

 private:
  std::vector<std::unique_ptr<CProbeChanCalDlg>> pages_;
  int32_t startInput_ = -1;
};

// The inputs the probe sheets show: four; on a two-channel model whose external trigger input
// works as a channel inputs 1, 2 and 4; else 1 and 2.
std::vector<int32_t> ProbeSheetInputs();
// Tabs become the blanks to the next stop of eight columns.
std::string ExpandProbeTextTabs(const std::string& line);

// The probe dialog interface over the dialog manager's probe sheets.
class cProbeDlgV01IF : public cProbeDlgIF {
 public:
  void RefreshCalPage(int32_t n) override;
  void RefreshSetupPage(int32_t n) override;
};
