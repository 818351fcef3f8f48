// The interface preferences of group 18 that act at once when they change: the interface mode
// (two Momentary settings), the measurement toolbar, the minimise item, the dialog look and the
// dialog manager's settings, and the knob acceleration ramp. Their change handlers live here;
// what they change in the windows above the settings goes through cPreferenceNeighbours.
#pragma once
#include <cstdint>
#include <memory>

#include "settings/control.h"

// The preference ids of group 18.
constexpr int32_t kPrefDialogBackground = 0;
constexpr int32_t kPrefDialogMode = 1;
constexpr int32_t kPrefParentAccess = 2;
constexpr int32_t kPrefOptimizeSpace = 3;
constexpr int32_t kPrefDialogTimeout = 4;
constexpr int32_t kPrefAccelStartTime = 12;
constexpr int32_t kPrefAccelStopTime = 13;
constexpr int32_t kPrefAccelAmplitude = 14;
constexpr int32_t kPrefMeasToolbar = 22;
constexpr int32_t kPrefFullScreenInterface = 23;
constexpr int32_t kPrefGraphicalInterface = 24;
constexpr int32_t kPrefStopBeforeMin = 35;
constexpr int32_t kPrefAutoscaleChannels = 36;
constexpr int32_t kPrefFullScreenPreference = 37;

// What the handlers change above the settings. Defaults: nothing (no windows).
class cPreferenceNeighbours {
 public:
  virtual ~cPreferenceNeighbours() = default;
  // The interface mode: the graphical bit of the main frame cleared or set, colours applied.
  virtual void ShowFullScreenInterface() {}
  virtual void ShowGraphicalInterface() {}
  // The measurement toolbar shown (1) or hidden (0).
  virtual void ShowMeasToolbar(int32_t /*shown*/) {}
  // The minimise item of the main menu follows "Stop Before Min".
  virtual void SetMinimizeItem(int32_t /*value*/) {}
  // The dialog manager: look of every dialog, dialog mode, parent access, optimisation,
  // time-out index.
  virtual void ApplyDialogBackground(int32_t /*index*/) {}
  virtual void SetDialogMode(int32_t /*mode*/) {}
  virtual void SetParentAccess(int32_t /*allow*/) {}
  virtual void SetOptimizeSpace(int32_t /*space*/) {}
  virtual void SetDialogTimeout(int32_t /*index*/) {}
};
cPreferenceNeighbours& PreferenceNeighbours();  // never null
void InstallPreferenceNeighbours(std::unique_ptr<cPreferenceNeighbours> impl);  // null: defaults

// The change handler of preference `id` (null for one that has none).
ControlNotifyFn PreferenceHandler(int32_t id);
// The handlers themselves (each reads the setting's current value).
void OnFullScreenInterfacePressed(sControl* control, uint32_t flags);
void OnGraphicalInterfacePressed(sControl* control, uint32_t flags);
void OnMeasToolbarPrefChanged(sControl* control, uint32_t flags);
void OnStopBeforeMinChanged(sControl* control, uint32_t flags);
void OnDialogBackgroundChanged(sControl* control, uint32_t flags);
void OnDialogModeChanged(sControl* control, uint32_t flags);
void OnParentAccessChanged(sControl* control, uint32_t flags);
void OnOptimizeSpaceChanged(sControl* control, uint32_t flags);
void OnDialogTimeoutChanged(sControl* control, uint32_t flags);
void OnAccelStartTimeChanged(sControl* control, uint32_t flags);
void OnAccelStopTimeChanged(sControl* control, uint32_t flags);
