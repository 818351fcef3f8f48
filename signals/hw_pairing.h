// Paired records: when two channels share their converters, a source's samples lie on two
// memory-controller chips. These rules say how many chips hold a record, how the decimation and
// the addresses split between them, and how the partner's words merge into the main chip's.
#pragma once
#include <cstdint>

// One entry of the pairing table.
struct sHwPairing {
  int32_t chips = 1;  // 1: no partner
  int32_t decimationPerChip = 1;
  int32_t unitsPerPoint = 1;  // address units per point
  int32_t mergeFactor = 1;    // output words per word read from one chip
  int32_t partnerOffset = 0;  // 1: the chips sample half a decimation interval apart
};

// Record class: 3 with a pairing sub-mode; else 1 for types 3, 4, 6, 7, 2 for type 5, 0 others.
int32_t HwRecordClass(int32_t pairingSubMode, int32_t type);
// Pairing category of the effective mode (mode 1 splits by the overall decimation d and type).
int32_t HwPairingCategory(int32_t effectiveMode, int32_t d, int32_t type);
// The table's entry; an unpaired signal always gets (1, 1, 1, 1, 0), and the merge factor is 1
// when the chip reconstructs in hardware.
sHwPairing HwPairingEntry(int32_t category, int32_t recordClass, bool paired, bool hwRecon);

// How the partner's words merge into the main chip's.
struct sHwMerge {
  int32_t effectiveMode = 1;
  bool hwRecon = false;   // the chip reconstructs: the two streams add
  bool oddChip = false;   // the main chip holds the odd samples
  bool hwScaled = false;  // the words are the scaler's rows (larger row first)
  int32_t mergeFactor = 1;
};
// Merges `words` words read from each chip: x (main, in place) and y (partner). `bits` holds one
// pattern bit per word (mode 2) or per quadruple (modes 6, 7) and may be null for the other
// modes. x must hold words x merge factor words; an interleave writes at most `limit` of them.
// Returns the words written into x.
int32_t HwMergePaired(const sHwMerge& m, int16_t* x, const int16_t* y, int32_t words,
                      const uint8_t* bits, int32_t limit);
