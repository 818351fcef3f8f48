// The memory-controller chip's fixed tables: chip kinds, the compressor's decimation types with
// their interval limits, the compressor's rate-range thresholds, the ADC-slice partner delays,
// and the small rules the blocks share (high-resolution shift, bit de-interleaving).
#pragma once
#include <cstdint>

// Chip kinds (the family decides a slot's kind).
enum : int32_t {
  kQuillonOneChannel = 0,     // "1 Ch Anlg"
  kQuillonTwoChannel = 1,     // "2 Ch Anlg": its port mode selects the use
  kQuillonPairedChannel = 2,  // "2-1 Ch Anlg"
  kQuillonDigital = 3,        // "16 Ch Dig"
};
constexpr int32_t kQuillonKinds = 4;
// The kind's name ("" outside 0-3).
const char* QuillonKindName(int32_t kind);

// The chip name of a slot: "QUILLON_A1" to "QUILLON_A4" (analog), "QUILLON_D1", "QUILLON_D2"
// (digital); "" outside 0-5.
const char* QuillonChipName(int32_t slot);

// A row of the compressor's decimation type table.
struct sCompressorType {
  const char* name;
  int32_t analog;    // 1: a type of analog chips; 0: of the digital chip
  int32_t code;      // the type-code latch value
  int32_t prbs;      // 1: needs non-zero PRBS seeds
  uint32_t minimum;  // interval limits
  uint32_t step;
  uint32_t maximum;
  uint32_t divisor;  // delay divisor: the largest delay is interval x (8 / divisor) - 1
};
constexpr int32_t kCompressorTypes = 12;
// The row of a type; null outside 0-11.
const sCompressorType* CompressorType(int32_t type);

// The compressor types that keep peaks: "PD", "PD Overlap", "Kandor", "Kandor Overlap".
bool IsPeakOrKandorType(int32_t type);

// The analog source (0-3) whose chip serves `source` in a pairing mode (0 none, 1 and 2 the
// two pairings); any other source or mode is its own.
int32_t MapSourceForMode(int32_t source, int32_t mode);

// Two-channel setup: kind 2 or 3, or kind 1 in port mode 0.
bool IsTwoChannelSetup(int32_t kind, int32_t portMode);

// The high-resolution shift of (type, interval); *bits (may be null) gets the shift base.
int32_t ComputeHiResShift(int32_t type, uint32_t interval, int32_t* bits);
// Result bit i = bit 2i of v, bit 16 + i = bit 2i + 1 (i = 0-15).
uint32_t DeinterleaveBits(uint32_t v);
// ceil(log2 n), 0 for n <= 1.
int32_t CeilLog2(uint64_t n);

// The compressor's rate-range thresholds (samples per second) for a one- or two-channel setup and
// the memory's device count; 0.0 outside the table.
double RateRangeLow(bool twoChannel, int32_t deviceCount);
double RateRangeHigh(bool twoChannel, int32_t deviceCount);

// ADC-slice delays.
constexpr int32_t kSliceDelays = 22;
constexpr int32_t kSlicePhases = 8;
// The partner delay of an index (0 -> 13, 5..12 -> 14..21), or -1.
int32_t SlicePartner(int32_t index);
// The partner's phase for a written phase, by the family's slice variant (negative, zero,
// positive); -1 without a partner or for a phase outside 0-7.
int32_t SlicePartnerPhase(int32_t index, int32_t variant, int32_t phase);
