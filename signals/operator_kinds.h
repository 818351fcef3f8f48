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

// Whether a waveform record of signal kind `kind` carries an explicit X block: the explicit-X kinds
// 1 and 3 always do. Kinds 0 and 2 would by their operator kind, but no operator kind of the math
// table produces explicit X data (its flag bit 0 marks the averaging kinds, which carry none), so
// a channel or digital record never does: its file is the header and the samples.
inline bool RecordHasXBlock(int32_t kind, int32_t /*operatorKind*/) { return kind == 1 || kind == 3; }
