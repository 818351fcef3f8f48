// The histogram's working copies that the histogram settings write and the accumulation reads:
// the signal on whose screen the window is drawn, the window limits and the smoothing switch (the
// count-axis factors are the histogram signal's own). Written on the settings threads inside the
// pause-commit bracket, read on the analyzer thread, which never overlaps a change.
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
};
inline sHistogramWindow g_HistogramWindow;

inline bool IsWindowSource(int32_t id) { return id >= 0 && id < kFirstNonSource; }
