// The acquisition control record: what the trigger settings tell the acquisition about the
// trigger in use. The serial trigger is evaluated by the acquisition in software from its fields.
// Written by the trigger settings while the acquisition is paused; read by the acquisition thread.
#pragma once
#include <cstdint>

constexpr int32_t kSerialSymbolCount = 6;

struct sAcqControlRecord {
  int32_t triggerMode = 0;
  int32_t serialTrigger = 0;  // 1 while the serial trigger is the trigger in use
  int32_t serialSource = 0;
  int32_t serialInvertedKind = 0;  // 1 for the return-to-zero kind
  int32_t serialSymbols[kSerialSymbolCount] = {};  // +1, 0 or -1
  int32_t serialCount = 0;
  int32_t serialPosition = 0;  // 1-based symbol the trigger lies after
  double serialBitTime = 0;
  double serialTimeOffset = 0;  // seconds from the trigger to the record's time zero
};

sAcqControlRecord& AcqControlRecord();
