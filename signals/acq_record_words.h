// What the acquisition loops leave in each signal about its record in acquisition memory: the
// ids that tell fresh data from stale, where the record starts and how it was stored. The data
// strategies read it when the signal's samples are fetched. One entry per signal id.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

struct sAcqRecordWords {
  uint32_t acquisitionId = 0;
  uint32_t dataId = 0;
  int32_t startAddress = 0;
  // The seven acquisition words: rate word, processing mode, segment word, dither amount (the
  // byte), the memory controller's global word, the decimation type and the paired flag.
  int32_t rateWord = 0;
  int32_t processingMode = 0;
  int32_t segmentWord = 0;
  uint8_t ditherAmount = 0;
  int32_t globalWord = 0;
  int32_t decimationType = 0;
  int32_t pairedFlag = 0;
  // Roll mode: the decimation factor and the two dither-sequence phases.
  int32_t rollDecimation = 0;
  int32_t ditherPhaseA = 0, ditherPhaseB = 0;
  uint32_t statusWord = 0;
  int32_t postProcessing = 0;
};

inline sAcqRecordWords g_AcqRecordWords[kSignalCount];

// The entry of a signal id; ids outside the table share a scratch entry.
inline sAcqRecordWords& AcqRecordWords(int32_t id) {
  static sAcqRecordWords scratch;
  return id >= 0 && id < kSignalCount ? g_AcqRecordWords[id] : scratch;
}
