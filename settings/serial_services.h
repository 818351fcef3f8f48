// What the settings model and the signals need of the serial data analysis: the mask-test and
// serial-decode switches read from their controls, and the one-time set-up of the serial-decode
// tables, which the serial data analysis above does through the contract below.
#pragma once
#include <cstdint>
#include <memory>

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
// Resets serial decoding: the math functions call it when a function loses an operand its list
// no longer offers, since a decode may have been shown on it.
void ResetSerialDecode();
// Takes the jitter setup up again after the recovered clock's source (internal function 0's
// first operand) changed.
void RefreshJitterSetup();
// True while the jitter setup re-applies the measurement trend and jitter spectrum switches
// (35/117, 35/119): the user functions then offer both as operands.
bool JitterSetupReapplying();

// What the settings model needs of the serial data analysis. Installed by the application; the
// default builds nothing (no serial decode).
class cSerialServicesNeighbours {
 public:
  virtual ~cSerialServicesNeighbours() = default;
  // Builds the 8b10b symbol table's data symbols once; true on the call that built them.
  virtual bool BuildDecodeTables() { return false; }
  // The serial settings' decode reset, jitter setup refresh and re-apply flag (nothing to reset
  // or refresh without them).
  virtual void ResetSerialDecode() {}
  virtual void RefreshJitterSetup() {}
  virtual bool JitterSetupReapplying() { return false; }
};
cSerialServicesNeighbours& SerialServicesNeighbours();  // never null
void InstallSerialServicesNeighbours(
    std::unique_ptr<cSerialServicesNeighbours> impl);  // null: defaults

// The one-time set-up of the serial-decode tables (the measurement setup's after-init); later
// calls return at once. Returns true on the call that did the work.
bool InitSerialDecodeTables();
