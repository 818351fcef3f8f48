// A threshold crossing narrowed on the upsampled waveform: the main reconstruction filter,
// selected for the source, interpolates the samples around a whole sample by 16 / factor, and
// the crossing is the pair of interpolated points that straddles the level. The measurement
// engine reaches it through its crossing refiner, which the application installs.
#pragma once
#include <cstdint>

// The interpolated pair that straddles a level: record positions and codes.
struct sRefinedCrossing {
  double pBefore = 0.0, pAfter = 0.0;
  double cBefore = 0.0, cAfter = 0.0;
};

constexpr int32_t kRefineNoCrossing = 37;
// How far from its first sample the search may walk, in samples.
constexpr int32_t kRefineMaxDrift = 10;

// Whether the source's record can be refined: a 16-bit record in memory and a main filter.
bool HasCrossingRefineFilter(int32_t source);
// The source's interpolation-factor flags; the records here carry none (factor 1).
uint32_t CrossingRefineRateFlags(int32_t source);
// The crossing of `level` (codes) near whole sample b on a rising (slope 2) or falling (3)
// edge, upsampled by `upsample` (1, 2, 4, 8 or 16), in `record` (`count` samples) or, when it is
// null, in the source's own record. Returns 0 with the pair, or 37.
int32_t RefineCrossingOnFilter(int32_t source, const int16_t* record, int32_t count,
                               int32_t slope, double level, int32_t b, int32_t upsample,
                               sRefinedCrossing* out);
