// What the acquisition cycles leave for the signals with each new record: the geometry of the
// last acquired record of every channel group (0-3 the analog channels, 4 and 5 the two digital
// pods) in each window, and the set of signals whose analysis is forced after the record.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

struct sRecordGeometry {
  double sampleInterval = 0.0;
  double firstSampleTime = 0.0;  // time of sample 0
  int32_t lastIndex = 0;
  int32_t padCount = 0;
};

constexpr int32_t kRecordGeometryGroups = 6;
// [channel group][window]; written by the acquisition cycle, read by AcceptNewRecord.
inline sRecordGeometry g_RecordGeometry[kRecordGeometryGroups][2];

// Signals whose next AcceptNewRecord reports a change whatever their change bits say (each is
// taken out of the set when it does).
inline sSignalSet g_ForcedAnalysisSet{kSignalCount};
