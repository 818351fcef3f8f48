// The sample under a marker time: places a 16-bit sample iterator over a signal's current record
// on the sample at or before a time (the binary readout of logic signals reads the digital word
// there).
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"

class cDigitalMarkerIter final : public cMeasIter<short> {
 public:
  // fractions: per-sample time fractions in 1/65536 sample (bit 0 also marks a sample that holds
  // data), or null; skipValue: when not 0, samples equal to it hold no data.
  cDigitalMarkerIter(cScopeSignal* signal, const uint16_t* fractions, double time,
                     int32_t skipValue);
  // The word of the last sample at or before the position that holds data (two words for
  // {first value, changed bits} data); false when the position lies outside the record or no
  // such sample exists.
  bool ReadWordAtMarker();

  // The sample position under the time: -1 before the record, the sample count + 1 after it; a
  // time earlier than its sample's own fractional time belongs to the sample before.
  double position = 0.0;
  uint16_t word1 = 0;
  uint16_t word2 = 0;
  const uint16_t* fractions;
  int32_t skipValue;
};
