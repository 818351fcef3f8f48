// What the interface preferences change in the windows: the interface mode of the main frame,
// the measurement toolbar, the minimise item, and the dialog manager's look and settings. The
// application installs it as the preferences' neighbours (settings/interface_preferences.h).
#pragma once
#include <cstdint>

#include "settings/interface_preferences.h"

// The user preferences dialog, reopened when a dialog-mode change closed it.
constexpr int32_t kUserPreferencesDialogId = 25731;

class cGuiPreferenceActions : public cPreferenceNeighbours {
 public:
  void ShowFullScreenInterface() override;
  void ShowGraphicalInterface() override;
  void ShowMeasToolbar(int32_t shown) override;
  void SetMinimizeItem(int32_t value) override;
  void ApplyDialogBackground(int32_t index) override;
  void SetDialogMode(int32_t mode) override;
  void SetParentAccess(int32_t allow) override;
  void SetOptimizeSpace(int32_t space) override;
  void SetDialogTimeout(int32_t index) override;
};

// The dialog-mode change: the dialog manager takes the mode (closing the other dialogs unless it
// is modeless); the user preferences dialog is opened again when the change closed it. The
// answer of the reopening, else the old mode.
int32_t ChangeDialogMode(int32_t mode);
