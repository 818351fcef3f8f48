// "Binary RdOut" (types 164 and 165): the logic states of the analog channels, the digital
// channels and the two buses at marker X1 or X2, as a hexadecimal and a binary text per row. The
// texts go into the binary readout table (one entry a row, the hex text in its first half and the
// binary text in its second), which the readout shows as eight lines.
//
// Statuses: 1 without digital channel data (the value is then the marker time), else 0; a row
// without members, or whose sample could not be read, ends with 4, which the last row turns into
// 1 when no row had a member and 0 otherwise.
#pragma once
#include <cstdint>
#include <memory>

#include "measure/readout_bits.h"

struct sMeasInstance;

constexpr int32_t kReadoutTextEntrySize = 80;
constexpr int32_t kReadoutHalfEntry = kReadoutTextEntrySize / 2;
constexpr int32_t kReadoutLines = 2 * kReadoutRows;

// The table of the last binary readout: [row][0..39] hex text, [row][40..79] binary text, each
// zero-terminated and at most 39 characters.
extern char g_BinaryReadoutTexts[kReadoutRows][kReadoutTextEntrySize];
// Fills row `group` (0-3; nothing for another) from the state word: a binary text longer than a
// half-entry is cut to 39 characters.
void StoreBinaryReadoutTexts(uint32_t validMask, int32_t group, int32_t bitCount,
                             uint32_t valueBits, uint32_t changingBits);
// Readout line 0-7: row 0 hex, row 0 binary, row 1 hex, ... row 3 binary (empty outside).
const char* BinaryReadoutLine(int32_t line);

// What the readout needs of the markers, the channels and the readout above the engine. The
// defaults: both markers at time 0, no channel or bus in use, thresholds of 0 V, nothing posted.
class cBinaryReadoutNeighbours {
 public:
  virtual ~cBinaryReadoutNeighbours() = default;
  // The time of marker X1 (0) or X2 (1), or of the measurement marker block the markers show.
  virtual double MarkerTime(int32_t /*marker*/) { return 0.0; }
  // The members the rows are made of.
  virtual sReadoutSources Sources() { return sReadoutSources{}; }
  // Analog channel `channel`'s logic threshold in volts.
  virtual double LogicThreshold(int32_t /*channel*/) { return 0.0; }
  // The eight lines of the table, posted from the measurement's readout.
  virtual void PostLines(int32_t /*type*/, const char* const* /*lines*/) {}
};
cBinaryReadoutNeighbours& BinaryReadoutNeighbours();  // never null
void InstallBinaryReadoutNeighbours(std::unique_ptr<cBinaryReadoutNeighbours> impl);

// A bus row's value: from bit 16 down to bit 0, each bit of the mask takes the word's bit there,
// the first one becoming the most significant.
uint32_t BusBitsOfWord(uint32_t word, uint32_t mask);

int32_t ComputeBinaryReadout(sMeasInstance* instance, int32_t* status, double* value,
                             uint32_t newData);
