// What the serial data measurements (clock recovery, data TIE, de-emphasis, the 8b10b decode and
// the serial search) read of the serial data settings and the serial-decode tables.
#pragma once
#include <cstdint>

void InstallSerialDataContracts();

// The clock recovered on a source (the edges of its clock-recovery measurement), as the clock
// display and the database's eye folding read it: false without a recovery. `changed`: the edges differ from those read last for this source.
bool RecoveredClockEdgesOf(int32_t source, const double** times, int32_t* count, bool* changed);

// The database's eye of a source is the jitter library's while clock recovery follows the PCI
// Express method: that method's analysis is the library's compliance eye. The source needs a
// clock recovery of its own.
bool EyeLibraryModeOf(int32_t source);
bool ComplianceEyeSelected();
