// The trigger register debug screen: items of the board service group (40) whose notify
// routines read and write the trigger chips directly: the primary chip's four banks (32-35), any
// register, three named bit fields, the configuration fields, the pattern words, the qualifier
// counters and delays of the secondary chip (37-69), and any register of the logic trigger
// (92-96). "Refresh" (31) reloads them from the chips. The items only hold values; the dialogs
// that show the screen bind their controls to them.
//
// Without the secondary-chip driver the secondary chip's items change nothing and "Reg Num" and
// "Reg Data" fall back to the logic trigger, whose registers end at 49: larger numbers there show
// "Invalid register number!" and write nothing.
#pragma once
#include <cstdint>

#include "settings/control.h"

class cKrnSecondaryTrigger;

namespace trig_debug {
constexpr int32_t kGroup = 40;
constexpr int32_t kRefresh = 31, kBank0 = 32, kRegNum = 37, kRegData = 38, kBitName = 39,
                  kBitData = 40, kWrite = 41, kClockSrc = 42, kDataSrc = 43, kQual1Output = 44,
                  kQual2Output = 45, kQual1Mode = 46, kQual2Mode = 47, kPatSrc = 48,
                  kPatMode = 49, kPatLowFirst = 50, kPatHighFirst = 57, kQual1GtHigh = 64,
                  kQual1GtLow = 65, kQual1LtHigh = 66, kQual1LtLow = 67, kQual1Delay = 68,
                  kQual2Delay = 69, kLtAddr = 92, kLtData = 93, kLtReadBack = 94,
                  kLtWriteData = 95, kLtReadData = 96;
constexpr int32_t kLastItem = 96;
}  // namespace trig_debug

// The screen's items, null-terminated, made on first use.
sControl* const* TrigDebugControls();
// The item of an id (null for ids that are not items).
sControl* TrigDebugItem(int32_t id);
// The value an item holds (0 for ids that are not items).
uint32_t TrigDebugValue(int32_t id);
// Copies the banks' cached words into items 32-35.
void RefreshBanks();
// The full refresh of the secondary chip's items.
void RefreshTrigDebug();
// Every item takes its default; no notify runs.
void ResetTrigDebugValues();
// The secondary chip the screen works on: the secondary-chip driver's model, else the one a
// family published; null without the chip.
cKrnSecondaryTrigger* TrigDebugSecondaryChip();
