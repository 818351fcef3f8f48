// "User Preferences" (dialog 25731): autoscale channels, vertical expansion, the dialogs' look
// and mode, the measurement toolbar and stop-on-minimise, each a bound setting, and the button
// that opens the desktop's mouse settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/preference_actions.h"
#include "gui/scope_dlg.h"

class CUserPreferenceDlg : public CScopeDlg {
 public:
  static constexpr int32_t kAutoscaleTitleId = 26672, kAutoscaleId = 46236, kDisplayedOnlyId = 26673;
  static constexpr int32_t kVerticalTitleId = 25733, kVerticalId = 39818, kAboutGroundId = 25734;
  static constexpr int32_t kDialogsTitleId = 25737, kBackgroundTitleId = 25739;
  static constexpr int32_t kBackgroundId = 46200, kTranslucentId = 25740, kTransparentId = 25741;
  static constexpr int32_t kMultipleDialogsId = 46201, kMeasToolbarId = 46222, kStopOnMinimizeId = 46235;
  static constexpr int32_t kMouseId = 57034;

  CUserPreferenceDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

 private:
  CScopeTitle autoscaleTitle_, verticalTitle_, dialogsTitle_, backgroundTitle_;
  CScopeRadio autoscale_, vertical_, background_;
  CScopeCheck multipleDialogs_, measToolbar_, stopOnMinimize_;
  CScopeButton mouse_{CScopeButton::kCaptionFixed};
};

// The desktop's mouse settings as a program and its arguments (through the program map).
std::vector<std::string> MousePropertiesCommand();
