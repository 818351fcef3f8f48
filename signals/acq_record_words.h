// What the acquisition loops leave in each signal about its record in acquisition memory: the
// ids that tell fresh data from stale, where the record starts and how it was stored. The data
// strategies read it when the signal's samples are fetched. One entry per signal id.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// The status word's bit of a record that is an average of acquisitions; the record's signals
// carry it as their averaged flag.
constexpr uint32_t kRecordAveraged = 0x4000;
// The status word's bits of an acquired record, and of one read from the acquisition memory. A
// record acquired but not read from the memory is an explicit (equivalent-time) record: the
// loop built it in the signal's own buffers from many triggers, at an interval finer than the
// hardware's samples, and it is taken as it stands (no reconstruction between its points).
constexpr uint32_t kRecordAcquired = 0x20;
constexpr uint32_t kRecordFromMemory = 0x400;

struct sAcqRecordWords {
  uint32_t acquisitionId = 0;
  uint32_t dataId = 0;
  int32_t startAddress = 0;
  // Words of the read segment the record was taken in (0: not known): a window computed since may
  // have resized the read segment for the next record while this one is still held.
  int64_t segmentWords = 0;
  // The seven acquisition words: rate word, processing mode, segment word, dither amount (the
  // byte), the memory controller's global word, the decimation type and the paired flag.
  int32_t rateWord = 0;
  int32_t processingMode = 0;
  int32_t segmentWord = 0;
  uint8_t ditherAmount = 0;
  int32_t globalWord = 0;
  int32_t decimationType = 0;
  // The pairing mode: 0 unpaired; 1-4 the source shares its converters with its neighbour and
  // its samples are spread over both chips.
  int32_t pairedFlag = 0;
  // Roll mode: the largest decimation and how often the reducer's and the second seed's
  // sequences wrapped since the record started.
  int32_t rollDecimation = 0;
  int32_t rollWrapA = 0, rollWrapB = 0;
  // How the record was read into memory: the muxing mode (0-2) that picks the chip, the
  // reducer's PRBS seed and the compressor's second seed, the record format kind (2 HiRes shift
  // in use, 3 digital), the pairing sub-mode, the HiRes shift byte and the reconstruction
  // filter's lead and offset words.
  int32_t muxingMode = 0;
  uint32_t prbsSeed = 0;
  uint32_t secondSeed = 0;
  int32_t formatKind = 0;
  int32_t pairingSubMode = 0;
  uint8_t hiResShift = 0;
  int32_t filterLead = 0;
  int32_t filterOffset = 0;
  uint32_t statusWord = 0;  // bits as the signal flags carry them (kRecordAveraged among them)
  int32_t postProcessing = 0;
};

inline sAcqRecordWords g_AcqRecordWords[kSignalCount];

// The entry of a signal id; ids outside the table share a scratch entry.
inline sAcqRecordWords& AcqRecordWords(int32_t id) {
  static sAcqRecordWords scratch;
  return id >= 0 && id < kSignalCount ? g_AcqRecordWords[id] : scratch;
}

inline bool IsExplicitRecord(int32_t id) {
  return (AcqRecordWords(id).statusWord & (kRecordAcquired | kRecordFromMemory)) == kRecordAcquired;
}
