// The histogram's working copies that the histogram settings write and the accumulation reads:
// the signal on whose screen the window is drawn, the window limits, the smoothing switch and the
// count-axis factors. Written on the settings threads inside the pause-commit bracket, read on the
// analyzer thread, which never overlaps a change.
#pragma once
#include <cstdint>

constexpr int32_t kHistogramDefinition = 8;
constexpr int32_t kDatabaseDefinitionId = 9;
// Window sources at or above this (and -1) are none.
constexpr int32_t kFirstNonSource = 55;

struct sHistogramWindow {
  int32_t source = 0;
  double ax = 0.0;
  double bx = 0.0;
  float ay = 0.0f;
  float by = 0.0f;
  int32_t smoothing = 0;
  // The count axis: vertical span = b x largest bin and centre = a x largest bin + span / 2
  // (linear), or span b and centre a x largest bin (logarithmic).
  float scaleFactor = 1.0f;
  float offsetFactor = 0.0f;
};
inline sHistogramWindow g_HistogramWindow;

inline bool IsWindowSource(int32_t id) { return id >= 0 && id < kFirstNonSource; }
