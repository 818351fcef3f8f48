// Flags of the 33 math operator kinds that the signal model consults. The math subsystem fills
// the table with its operator table; until then every flag is clear.
#pragma once
#include <cstdint>

constexpr int32_t kMathOperatorKindCount = 33;
// Bit 0 (kKindFlagAveraging of the math table): an averaging kind; waveform files and memories
// treat the records of such a data kind as averaged.
inline uint32_t g_OperatorKindFlags[kMathOperatorKindCount] = {};

inline bool OperatorKindHasFlag(int32_t kind, uint32_t flag) {
  return kind >= 0 && kind < kMathOperatorKindCount && (g_OperatorKindFlags[kind] & flag) != 0;
}
