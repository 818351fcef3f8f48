// Routines over profiles: arrays of 32-bit hit counts (a row or column profile of the colour-grade
// database, a histogram record). Every index range is inclusive and is clipped to the profile, so
// a range that reaches past either end reads only what is there.
#pragma once
#include <cstdint>
#include <span>

using tProfile = std::span<const uint32_t>;

// A run of values above a threshold (a lobe or hump).
struct sProfileRun {
  int32_t first = 0;      // first index above the threshold
  int32_t last = 0;       // last index above the threshold
  int32_t peakIndex = 0;  // index of the largest value
  uint32_t peak = 0;      // the largest value
  double sum = 0.0;       // sum of the values first..last
};

// A run ends after more than this many values at or below the threshold.
constexpr int32_t kRunGap = 9;

// The next run from `from` to `to` whose largest value exceeds `floor`: runs whose peak stays at
// or below the floor are passed over. False when none was found.
bool FindRun(tProfile values, double threshold, int32_t from, int32_t to, double floor,
             sProfileRun* run);

// The mean of first..last without the empty values at both ends, and the largest value divided by
// `divisor`; false (both 0) when all are empty.
bool RangeMeanAndPeak(tProfile values, int32_t first, int32_t last, double divisor, double* mean,
                      double* peak);

// The count-weighted mean index of first..last and the sample standard deviation (n - 1) of the
// indexes; both 0 for an empty range, the deviation 0 for a single count.
void HistogramMeanDev(tProfile values, int32_t first, int32_t last, double* mean,
                      double* deviation);

// The first index from `from` at which the running sum reaches half of `sum` (the last index of
// the profile when it never does).
int32_t HalfSumIndex(tProfile values, int32_t from, double sum);

// The first index from `first` at which the cumulative count reaches total x percent / 100.
int32_t HistogramPercentileBin(tProfile bins, int32_t first, double total, double percent);
