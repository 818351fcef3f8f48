// The rules the hardware data strategy fetches by: how a signal's record in acquisition memory
// is reduced and read (decimation, the reducer mode the chip supports, the scaler's words, the
// aligned start and address), each a function of its inputs so that the strategy's fetch
// (signals/hw_data_strategy.cpp) stays a sequence of them.
#pragma once
#include <cstdint>

// Samples per point of a decimation type (0-11; 1 outside).
int32_t HwSamplesPerPoint(int32_t type);
// Data type code of a fetch for the effective mode and the display-scaled flag.
int32_t HwDataTypeCode(int32_t effectiveMode, bool scaled);
// Source class of a signal id: 0-3 itself, 4-19, 36-39 and 54 the first digital controller (4),
// every other id 5.
int32_t HwSourceClass(int32_t id);
// The chip source of a source class under the muxing mode (0 itself; 1: 0,0,2,2; 2: 1,1,3,3).
int32_t HwChipSource(int32_t sourceClass, int32_t muxingMode);

struct sHwDecimationInputs {
  int32_t requestedMode = 0;
  bool filtered = false;
  int32_t modeArgument = 0;
  double span = 0, interval = 1, pointSpacing = 0;
  int32_t recordLength = 0;
  bool roll = false;
  int32_t requestedCount = 0;
  bool analog = true;
  int32_t maxRollDecimation = 0;
};
// The overall decimation d (at least 1).
int32_t HwComputeDecimation(const sHwDecimationInputs& in);

struct sHwModeInputs {
  int32_t requestedMode = 0;
  int32_t d = 1;
  int32_t type = 0;        // the record's decimation type
  int32_t formatKind = 0;  // 2: HiRes shift in use
  bool filtered = false;
  int32_t modeArgument = 0;
  int32_t requestedCount = 0;
  int32_t capacity = 0;  // 16-bit words
  // Decimation per chip of the pairing categories 4 (peaks) and 5 (HiRes); 1 unpaired.
  int32_t perChipPeak = 1;
  int32_t perChipHiRes = 1;
};
// The reducer mode asked of the chip.
int32_t HwChooseHardwareMode(const sHwModeInputs& in);
// The chosen mode's effective mode: 0 and 8 read as the record's own type (0 as 1, 8 as 9).
int32_t HwEffectiveMode(int32_t chosen, int32_t type);
// The hardware decimation of d / k clamped into the reducer row of (type, mode).
int32_t HwHardwareDecimation(int32_t type, int32_t mode, int32_t dPerChip);
// 16-bit words per output point of (type, effective mode).
int32_t HwWordsPerPoint(int32_t type, int32_t mode);

// The scaler's Q14 gain word for gain g at range factor t; a word with zero low 16 bits is
// written as -1 (negative g) or 1.
int32_t HwScalerGainWord(double g, int32_t t);
// The scaler's range field for the headroom e (0 below 4, 1 below 16, 2 below 64, 3 below 256,
// else 4).
int32_t HwScalerRange(double e);
int16_t SaturateToInt16(double v, bool ceiling);

// The aligned first sample of a request (start phase included); a two-point pair request steps
// back while fewer than two points fit before the record end.
int32_t HwAlignStart(int32_t first, int32_t interpolation, int32_t d, int32_t filterLead,
                     int32_t startPhase, int32_t last, int32_t modeArgument, int32_t lastIndex);

struct sHwAddress {
  int32_t address = 0;
  double timeAdjust = 0;
  int32_t skipWords = 0;
};
// The read-out address of an aligned start: an odd address of a multi-word or HiRes read is
// rounded down and the first point moves one interval earlier; in roll mode the address is kept
// out of bits 4-6 reading 5-7.
sHwAddress HwStartAddress(int32_t recordStart, int32_t start, int32_t unitsPerPoint,
                          int32_t samplesPerPoint, int32_t wordsPerPoint, int32_t effectiveMode,
                          double interval, bool roll, int32_t d, int32_t portFactor);

// An address of a record within its read segment of `segmentWords` words (a ring: before the
// segment's start counts back from its end); unchanged when the segment is not known (0 or less).
int32_t HwWrapAddress(int64_t address, int64_t segmentWords);

// Packs one digital channel (bit `bit` of every 16-bit word) of a fetch's n words into `out`,
// LSB first: in mode 10 every (level, glitch) pair becomes a 3-bit code -- (0,0) 0, (1,0) 7,
// (0,1) 2, (1,1) 5 -- else one bit per word. Returns the bits written (3 per pair, 1 per word);
// `out` needs (bits + 15) / 16 words.
int32_t HwPackDigitalBits(const int16_t* in, int32_t n, int32_t mode, int32_t bit, uint16_t* out);
// The bit of a digital channel id in its controller's words: id - 4 on the first controller,
// id - 20 on the second.
int32_t HwDigitalBit(int32_t id);
