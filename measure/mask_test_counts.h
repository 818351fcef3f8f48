// The counters of the mask test and the colour-grade accumulation, kept here for the measurement
// types that only report them ("wfms", "samples", "thits", "percent", "Polygon1" to "Polygon8",
// "pulses", "fail pulses") and for the placeholders "Clock Rec" and "MaskFolding", whose work is
// done elsewhere. The mask test writes the counters within the analysis pass on the analyzer
// thread; until it runs they stay 0 with every region undefined, so every count reads 0.
#pragma once
#include <cstdint>

struct sMeasInstance;

constexpr int32_t kMaskRegionCount = 8;
// The status of a polygon type whose counts cannot be shown.
constexpr int32_t kMeasCountsUnavailable = 36;

struct sMaskTestCounts {
  int32_t countsUnavailable = 0;
  int32_t countStatus1 = 0, countStatus2 = 0, countStatus3 = 0;
  uint32_t regionHits[kMaskRegionCount] = {};
  uint32_t regionTotals[kMaskRegionCount] = {};
  uint32_t sampleCount = 0, hitCount = 0;
  uint32_t waveformCount = 0, failedWaveformCount = 0;
  uint32_t pulseCount = 0, failedPulseCount = 0;
  float percentValue = 0.0f;
  // Per region: defined by the loaded mask, and enabled by its setting.
  bool regionDefined[kMaskRegionCount] = {};
  bool regionEnabled[kMaskRegionCount] = {};
};
inline sMaskTestCounts MaskTestCounts{};

// The compute routine of every count type (81-92, 101-104, 168, 169) and of the placeholders
// (172, 180, 181): the status and value the counters give for the instance's type.
int32_t ComputeMaskTestCount(sMeasInstance* instance, int32_t* status, double* value,
                             uint32_t newData);
