// The peek/poke controls of group 40: the host and hardware operations, their offsets and data
// fields, the access width, the memory space with the hardware region, the block size and the
// Execute button. The data fields are text controls holding the value in hex, with as many digits
// as the access reads (2, 4 or 8; the hardware is reached in 32-bit words). Execute runs the
// request through the one peek/poke tool, which refuses whatever lies outside its space.
#pragma once
#include <cstdint>

#include "settings/control.h"

class cPeekPoke;

// Item ids in group 40.
constexpr int32_t kHostOperationControl = 2;
constexpr int32_t kHardwareOperationControl = 3;
constexpr int32_t kHostOffsetControl = 4;
constexpr int32_t kHardwareOffsetControl = 5;
constexpr int32_t kHostDataControl = 6;
constexpr int32_t kHardwareDataControl = 7;
constexpr int32_t kAccessWidthControl = 8;
// 0 the host buffer; 1 + k the mapped window of hardware region k.
constexpr int32_t kMemorySpaceControl = 9;
constexpr int32_t kExecutePeekPokeControl = 10;
constexpr int32_t kBlockCountControl = 21;

// The controls, null-terminated, made on first use (they join the group's stand-ins).
sControl* const* PeekPokeControls();
// The tool the controls drive (its host buffer and the boards' region table).
cPeekPoke& PeekPokeTool();

// In host space, reads the value at the host offset with the current width into the host data
// field; in hardware space does nothing.
void PeekHostValue();
// Runs the chosen operation; false (nothing read or written) when the data field is no hex
// number or the tool refuses the access.
bool ExecutePeekPoke();
// The hex digits the current data field shows: 2, 4 or 8.
int32_t PeekPokeDataDigits();
