// The display configuration switches (control group 1): six switches that say whether a single
// trigger is armed and whether the mask test, any math function, the colour-grade display, the
// histogram mode or roll mode is on. Each is written by the feature's owner (roll mode also by
// the user) and read by everybody else, so that other settings can depend on the configuration
// without knowing its owner. Also here: the roll flags the acquisition loops and strategies use.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "settings/control_db.h"

constexpr int32_t kCfgSingleTrig = 0;
constexpr int32_t kCfgMaskTest = 1;
constexpr int32_t kCfgAnyFunctions = 2;
constexpr int32_t kCfgColorGrade = 3;  // 0 "Normal", 1 "Color Grade", 2 "Vastview"
constexpr int32_t kCfgHistMode = 4;
constexpr int32_t kCfgRollMode = 5;

const sGroupTag* DisplaySwitchesGroupDescriptor();
// The group's settings block: six 32-bit words by control id (current, shadow, defaults).
int32_t* DisplaySwitchWords(int32_t which);  // 0 current, 1 shadow, 2 defaults

// What roll mode switches in the trigger and marker subsystems. The application installs their
// implementation at start-up; until it does, the defaults do nothing. (The run loop's roll hook
// is the acquisition's, registered directly.)
class cDisplaySwitchNeighbours {
 public:
  virtual ~cDisplaySwitchNeighbours() = default;
  // Roll mode takes the trigger-level markers away until it ends.
  virtual void ResetTriggerIndicators() {}
  virtual void EnterRollTrigger() {}
  virtual void LeaveRollTrigger() {}
  virtual void RefreshTriggerPanel() {}
  // The marker readouts' roll flag. The default is right: nothing reads that flag, the readouts
  // follow a rolling record through their own records.
  virtual void SetMarkerRollFlag(int32_t /*on*/) {}
};
cDisplaySwitchNeighbours& DisplaySwitchNeighbours();  // never null
// Null puts the defaults back.
void InstallDisplaySwitchNeighbours(std::unique_ptr<cDisplaySwitchNeighbours> impl);

// Notifies of "Cfg Any Functions" and "Cfg RollMode".
void AnyFunctionsChanged(sControl* control, uint32_t requestFlags);
void RollModeChanged(sControl* control, uint32_t requestFlags);

// The roll flags (shared with the acquisition thread).
int32_t GetRollStartFlag();
int32_t GetRollDisplayFlag();
void SetRollDisplayFlag(int32_t value);
int32_t GetRollRecordFlag();
void SetRollRecordFlag(int32_t value);
// g_RollStopFlag (acquisition/acq_cycles.h) is raised when roll mode is switched off.
// The roll hook registered with the inner loop (null while roll mode is off).
void* GetRollHookHandle();
// Clears the start and record flags (the analysis-table initialisation).
void ClearRollFlags();
