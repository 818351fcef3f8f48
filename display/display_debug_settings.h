// The display strategies' tuning settings (the service controls of the display debug dialog),
// written by their controls and read when a signal display builds or checks its strategy.
#pragma once
#include <cstdint>

// Dim-peaks modes.
constexpr int32_t kTaviNone = 0;
constexpr int32_t kTaviJustPeak = 1;
constexpr int32_t kTaviDimPeaks1 = 2;
constexpr int32_t kTaviDimPeaks2 = 3;
// Digital drawing styles.
constexpr int32_t kDigitalStyleVertical = 0;
constexpr int32_t kDigitalStylePoints = 1;

struct sDisplayDebugSettings {
  int32_t taviMode = kTaviDimPeaks1;
  int32_t taviThreshold = 4;
  int32_t digitalStyle = kDigitalStyleVertical;
  int32_t twoColours = 0;  // "Just Peak Data" dots: the second values dimmed
  float taviSlope = 1.6f;
  int32_t displaySize = 4001;
};

inline sDisplayDebugSettings g_DisplayDebug;
