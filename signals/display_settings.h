// Display settings the signal model reads: the zoom window's span and start relative to the main
// window (window 2 span = window 1 span x ratio, window 2 start = window 1 span x offset ratio +
// window 1 start). The timebase settings write them.
#pragma once
#include <cstdint>

inline double g_ZoomRatio = 1.0;
inline double g_ZoomOffsetRatio = 0.0;

// The display's colour-grade flag (colour-grade display mode on).
inline int32_t g_ColorGradeFlag = 0;
