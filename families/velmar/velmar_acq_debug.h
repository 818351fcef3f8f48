// The Velmar board's acquisition debug controls of the service group (40; ids 70-91, 121-125,
// 127-154), which the "Velmar" debug dialog shows: a channel's front-end DACs and trigger paths,
// the board's debug latches (the trigger debug lines, the external 1 GHz clock, the calibration
// signal on the auxiliary trigger, which the start-up's digital loop-back switches on), the
// interpolator, the master memory controller's DI run, the calibrator's pulse DACs and level, the
// temperature sensors, the DAC chips, the measurement ADC, the board NVRAM, board memory and the
// debug register. Choosing a channel fills every field again; fields the board
// only shows after "Read" hold placeholders until then. Board memory is reached through the
// peek/poke tool, which refuses addresses outside the board's window; an address that is not a
// multiple of 4 is refused as well (nothing written, the value kept). "Cont Force Trig" starts and
// stops a thread that captures the interpolator every 100 ms; StopAcqDebugPolling ends it (the
// board's teardown calls it).
#pragma once
#include <cstdint>

struct sControl;

namespace Velmar {

constexpr int32_t kAcqDebugGroup = 40;
// Control ids.
enum eAcqDebugControl : int32_t {
  kAdOperation = 70,
  kAdChannel = 71,
  kAdExtClock = 72,
  kAdHexDisplay = 73,
  kAd20dB = 74,
  kAd15dBMode = 75,
  kAd6dB = 76,
  kAd1dB = 77,
  kAd4dB = 78,
  kAdVernier3dB = 79,
  kAdNullOffset = 80,
  kAdUserOffset = 81,
  kAdBandwidth = 82,
  kAdPosOverload = 83,
  kAdNegOverload = 84,
  kAdTrigPath = 85,
  kAdThreshPos = 86,
  kAdThreshNeg = 87,
  kAdHysteresis = 88,
  kAdTrigBypass = 89,
  kAdHysteresisOn = 90,
  kAdTrigPolarity = 91,
  kAdCalTextDump = 121,
  kAdLoadCalFactors = 122,
  kAdHesitation = 123,
  kAdCoarseCount = 124,
  kAdFineCount = 125,
  kAdTrigOnCalSig = 127,
  kAdUpdateValues = 128,
  kAdForceTrigger = 129,
  kAdVexDebug = 130,
  kAdVexTrigArm = 131,
  kAdDiRun = 132,
  kAdContForceTrig = 133,
  kAdContTrigger = 134,
  kAdTempSelect = 135,
  kAdTempValue = 136,
  kAdTempRead = 137,
  kAdDacSelect = 138,
  kAdDacChannel = 139,
  kAdDacValue = 140,
  kAdAdcTestPoint = 141,
  kAdAdcValue = 142,
  kAdAdcRead = 143,
  kAdNvramAddress = 144,
  kAdNvramValue = 145,
  kAdNvramRead = 146,
  kAdMemAddress = 147,
  kAdMemValue = 148,
  kAdMemRead = 149,
  kAdDebugRegValue = 150,
  kAdDebugRegRead = 151,
  kAdCalSwing = 152,
  kAdCalRiseTime = 153,
  kAdCalDcLevel = 154,
};

// The DAC channel selection that stands for the chip's offset.
constexpr int32_t kAdDacOffsetSelection = 32;
// What the read-back fields show until they are read.
constexpr double kAdTempPlaceholder = 4.2;
constexpr uint32_t kAdDacPlaceholder = 241;
constexpr double kAdAdcPlaceholder = 3.14159;
constexpr uint32_t kAdNvramPlaceholder = 2;
constexpr uint32_t kAdMemPlaceholder = 1, kAdDebugRegPlaceholder = 1;
// A new board-memory address shows this until "Read"; the debug register reads this.
constexpr uint32_t kAdNewAddressValue = 0x10101010;
constexpr uint32_t kAdDebugRegReadValue = 26;
// The board register the debug value goes to.
constexpr int32_t kAdDebugRegKey = 0xFFF8;
// The calibrator's pulse DACs: chip 3, channels 30 (swing) and 31 (rise time).
constexpr int32_t kAdCalDacChip = 3, kAdCalSwingChannel = 30, kAdCalRiseChannel = 31;
constexpr const char* kAdSetupPath = "c:\\scope\\cal\\setup.set";

// The controls, null-terminated, made on first use.
sControl* const* AcqDebugControls();
// A control's value as the dialog shows it (numbers and choices; 0 for another id).
double AcqDebugValue(int32_t id);

// "Select Channel": every field filled from the board again.
void RefreshAcqDebugValues();
// "Trig Sel": the trigger path's fields.
void RefreshAcqDebugTrigPath();

// The service group's handlers while the board is a Velmar board. Both first press "Extd
// Features" while the instrument starts. Reapply marks every control of the group changed; reset
// puts these controls back to their first values ("Display Mode" and "Hysteresis On" on, every
// other 0), the board latches of those it moved with them, and the group's other controls to
// their defaults.
void AcqDebugGroupReapply(int32_t group, int32_t force);
void AcqDebugGroupReset(int32_t group);

// The polling thread of "Cont Force Trig".
bool AcqDebugPolling();
void StopAcqDebugPolling();

}  // namespace Velmar
