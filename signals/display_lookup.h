// The read side of a display look-up table: any signed 16-bit sample code to its screen row (or,
// for the x axis of an XY display, its column) with two memory reads. The code space is cut into
// 128 blocks of 512 codes (block b = code >> 9, -64 .. 63, at index b + 64); each block points at
// an array of 2048 rows, and the entry is ((unsigned code) >> shift) - 1024, taken modulo 2048.
// Blocks outside the shown code range point at shared arrays of one edge row; the reserved codes
// 0x7A00 (not acquired), 0x7C00 (below range) and 0x7E00 (above range) have blocks of their own.
//
// The waveform display builds the tables (cDispLkThruTable); the data strategies read them to
// turn fetched codes into rows. A row of -999 means no point.
#pragma once
#include <cstdint>

constexpr int32_t kLookUpBlocks = 128;
constexpr int32_t kLookUpEntries = 2048;
constexpr int16_t kNoPointRow = -999;
constexpr int16_t kCodeNotAcquired = 0x7A00;
constexpr int16_t kCodeBelowRange = 0x7C00;
constexpr int16_t kCodeAboveRange = 0x7E00;

struct sDisplayLookupTable {
  const int16_t* blocks[kLookUpBlocks] = {};  // index: block + 64
  uint8_t shift = 0;                          // 0 .. 5
};

// The row of a code. The table must have been built (every block pointer set).
inline int16_t CodeToY(const sDisplayLookupTable& table, int16_t code) {
  const uint32_t entry =
      ((static_cast<uint32_t>(static_cast<uint16_t>(code)) >> table.shift) - 1024u) &
      static_cast<uint32_t>(kLookUpEntries - 1);
  return table.blocks[(code >> 9) + 64][entry];
}
