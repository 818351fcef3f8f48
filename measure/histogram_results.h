// The results the histogram statistics hand from one histogram measurement type to the types
// that list it as a prerequisite, during one pass (the database statistics fill the total and
// peak for a database source). Nothing is reset between passes: a dependant whose prerequisite
// did not run reads the last stored values. Analyzer thread only.
#pragma once
#include <cstdint>

struct sHistogramResults {
  float totalHits = 0.0f;
  int32_t peak = 0;
  double mean = 0.0;
  double deviation = 0.0;
  int32_t hitsStatus = 4;
  int32_t peakStatus = 4;
  int32_t meanStatus = 4;
  int32_t deviationStatus = 4;
};
inline sHistogramResults g_HistogramResults{};
