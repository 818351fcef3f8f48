// The memory-controller mode table: how the chips store samples in each acquisition mode (0-11),
// with the decimation ratios the mode can reach and the samples each memory unit holds. Modes 0,
// 1, 8 and 9 store one sample per unit (unpacked); 8-10 are the digital modes.
#pragma once
#include <cstdint>

struct sMemCtlModeRow {
  uint32_t flag;
  uint32_t reducerCode;
  uint32_t ditherEnable;
  uint32_t minRatio;
  uint32_t ratioStep;
  uint32_t maxRatio;  // 0xFFFFFFFF and 0xFFFFFFFE: unlimited
  uint32_t granularity;
};

constexpr int32_t kMemCtlModes = 12;
extern const sMemCtlModeRow g_MemCtlModeTable[kMemCtlModes];

// The row of a mode; modes outside 0-11 read as mode 1.
const sMemCtlModeRow& MemCtlModeRow(int32_t mode);
// Samples per memory unit of a mode (1, 2 or 4).
int32_t MemCtlGranularity(int32_t mode);
// Modes 0, 1, 8 and 9: one sample per memory unit.
bool IsUnpackedMemCtlMode(int32_t mode);
// The roll decimation factor for n points per displayed point in `mode`: with g the mode's
// granularity, (128 when n x g <= 128, else n x g rounded down to a multiple of 128) / g.
int32_t GetRollDecimationFactor(int32_t mode, int32_t n);
// The base sample interval of a chip: 1 ns for kinds 2 and 3 and for kind 1 in port mode 0,
// else 500 ps.
double GetChipBaseInterval(int32_t chipKind, int32_t portMode);
