/*
 * Holds one constant row per acquisition mode and the small calculations based on it. Granularity
 * and roll decimation reach the table through MemCtlModeRow, whose range check keeps a bad mode
 * from indexing past the array.
 */
#include "hardware/memctl/memctl_mode_table.h"

const sMemCtlModeRow g_MemCtlModeTable[kMemCtlModes] = {
    {1, 0, 0, 1, 1, 1, 1},
    {1, 0, 0, 1, 1, 0xFFFFFFFF, 1},
    {1, 0, 1, 2, 1, 0xFFFFFFFF, 1},
    {1, 56, 0, 4, 2, 0xFFFFFFFE, 2},
    {1, 57, 0, 4, 2, 0xFFFFFFFE, 2},
    {1, 48, 0, 4, 2, 0xFFFFFFFE, 2},
    {1, 40, 1, 8, 2, 0xFFFFFFFE, 4},
    {1, 41, 1, 8, 2, 0xFFFFFFFE, 4},
    {0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 1, 1, 0xFFFFFFFF, 1},
    {0, 52, 0, 4, 2, 0xFFFFFFFE, 2},
    {1, 120, 0, 1, 1, 1, 1},
};

const sMemCtlModeRow& MemCtlModeRow(int32_t mode) {
  return g_MemCtlModeTable[mode >= 0 && mode < kMemCtlModes ? mode : 1];
}

int32_t MemCtlGranularity(int32_t mode) {
  return static_cast<int32_t>(MemCtlModeRow(mode).granularity);
}

// Not the same as a granularity of 1: modes 2 and 11 have that too, yet answer false.
bool IsUnpackedMemCtlMode(int32_t mode) {
  return mode == 0 || mode == 1 || mode == 8 || mode == 9;
}

int32_t GetRollDecimationFactor(int32_t mode, int32_t n) {
  // 64 bits keep n x g from overflowing. In mode 6 (g = 4), n = 100 gives 400, rounded down to
  // 384, so the factor is 96.
  const int64_t g = MemCtlGranularity(mode);
  const int64_t p = static_cast<int64_t>(n > 0 ? n : 0) * g;
  const int64_t units = p <= 128 ? 128 : p / 128 * 128;
  return static_cast<int32_t>(units / g);
}

double GetChipBaseInterval(int32_t chipKind, int32_t portMode) {
  return chipKind == 2 || chipKind == 3 || (chipKind == 1 && portMode == 0) ? 1e-9 : 5e-10;
}
