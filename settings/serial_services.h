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

// What the settings model needs of the serial data analysis. Installed by the application; the
// default builds nothing (no serial decode).
class cSerialServicesNeighbours {
 public:
  virtual ~cSerialServicesNeighbours() = default;
  // Builds the 8b10b symbol table's data symbols once; true on the call that built them.
  virtual bool BuildDecodeTables() { return false; }
};
cSerialServicesNeighbours& SerialServicesNeighbours();  // never null
void InstallSerialServicesNeighbours(
    std::unique_ptr<cSerialServicesNeighbours> impl);  // null: defaults

// The one-time set-up of the serial-decode tables (the measurement setup's after-init); later
// calls return at once. Returns true on the call that did the work.
bool InitSerialDecodeTables();
