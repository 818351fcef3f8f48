// The tab help button at the lower right of the screen (dialog 25660), which the bottom bar shows
// while it offers tabs: a press pops up the help of the bar's active tab. Beside it the "Select
// Help Language" dialog (827), whose list is the help language setting (18, 19).
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kTabHelpDialogId = 25660;
constexpr int32_t kHelpLanguageDialogId = 827;
// The help file whose popups hold the tabs' help.
constexpr const char* kTabHelpFile = "c:\\scope\\bin\\corvane7123x.hlp";

class CTabHelpDlg : public CScopeDlg {
 public:
  static constexpr int32_t kButtonId = 56912;
  static constexpr uint32_t kButtonImage = 704;
  static constexpr int32_t kDefaultX = 617, kDefaultY = 416;

  CTabHelpDlg();
  BOOL OnInitDialog() override;
  // Any button: the popup of the active tab's topic.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl*) override {}

 private:
  CScopeButton button_{CScopeButton::kCaptionFixed};
};

// The help topic of a bottom-bar tab (1-9; 0 for any other value).
int32_t TabHelpTopic(int32_t activeTab);

class CHelpLanguageDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTitleId = 25533, kLanguageId = 46219;

  CHelpLanguageDlg();
  void OnControlChanged(CScopeCtrl*) override {}

 private:
  CScopeTitle title_;
  CScopeComboBox language_;
};
