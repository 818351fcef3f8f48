// What the settings model and the signals need of the serial data analysis, until that subsystem
// is built: the mask-test and serial-decode switches read from their controls, and the one-time
// table set-up. The serial data analysis takes these routines over (this file then goes).
#pragma once
#include <cstdint>

// True while the mask-test run switch (23/81) is on.
bool IsMaskTestOn();
// True while the mask test runs or a serial decode or analysis setting needs the acquisition
// (35/120, 35/134 "High Speed Decode", 35/135 "Low Speed Decode").
bool IsMaskOrSerialActive();
// The serial-decode display flag (no serial decode is shown yet).
bool IsSerialDecodeShown();
// Recomputes whether serial decoding is allowed in the current acquisition modes.
void UpdateSerialDecodeEnable();
// Rebuilds the available clock-recovery methods (none yet).
void RebuildClockRecoveryMethods();
// The one-time set-up of the serial-decode tables; later calls return at once. Returns true on
// the call that did the work.
bool InitSerialDecodeTables();
