// The credits dialog (592, shown only after the keypad's hidden phrase) and the two notices that
// an upgrade exists: "New Hardware Available" (694) and "New Software Available" (695), with their
// power-up notification boxes and the buttons to the maker's pages (utility settings of group 37).
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kCreditsDialogId = 592;
constexpr int32_t kNewHardwareDialogId = 694;
constexpr int32_t kNewSoftwareDialogId = 695;

// What the notices name: the new software's version and the date of the last hardware check
// (both empty until an upgrade check gives them).
void SetNewSoftwareVersion(const std::string& version);
void SetLastHardwareCheck(const std::string& date);

class CCreditsDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTitleId = 25597;
  static constexpr int32_t kFirstColumnId = 25598;  // four columns, 25598-25601
  static constexpr int32_t kColumns = 4;

  CCreditsDlg();

 private:
  CScopeTitle title_, columns_[kColumns];
};

class CNewHardwareDlg : public CScopeDlg {
 public:
  static constexpr int32_t kNotifyId = 53830, kDataSheetsId = 53835, kTextId = 25929;

  CNewHardwareDlg();
  void OnControlChanged(CScopeCtrl* changed) override;

 private:
  CScopeCheck notify_;
  CScopeButton dataSheets_{CScopeButton::kCaptionFixed};
  CScopeTitle text_;
};

class CNewSoftwareDlg : public CScopeDlg {
 public:
  static constexpr int32_t kNotifyId = 53829, kReleaseNotesId = 53833, kUpgradeId = 53834,
                           kTextId = 25927;

  CNewSoftwareDlg();
  void OnControlChanged(CScopeCtrl* changed) override;

 private:
  CScopeCheck notify_;
  CScopeButton releaseNotes_{CScopeButton::kCaptionFixed}, upgrade_{CScopeButton::kCaptionFixed};
  CScopeTitle text_;
};

// The notices' texts.
std::string NewHardwareText();
std::string NewSoftwareText();
