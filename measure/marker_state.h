// The engine's record of the marker settings: the positions the markers stand at (copied from
// the marker position controls) and their time reference.
#pragma once
#include <cstdint>

struct sMarkerState {
  int32_t mode = 0;
  int32_t sourceA = 0;
  int32_t sourceB = 0;
  double x1 = 0.0;
  double x2 = 0.0;
  float y1 = 0.0f;
  float y2 = 0.0f;
  float generalLevel = 0.0f;
  int32_t reference = 0;  // 0 the trigger, 1 the reference plane
};
inline sMarkerState g_MarkerState;

// Markers whose bit is set are drawn again on the analyzer's next pass: 0 Ax, 1 Bx, 2 Ay, 3 By,
// 4-19 the trigger-level markers, 20 the general-purpose level marker.
constexpr uint32_t kRedrawAx = 1u << 0, kRedrawBx = 1u << 1, kRedrawAy = 1u << 2,
                   kRedrawBy = 1u << 3, kRedrawGeneral = 1u << 20;
inline uint32_t g_MarkerRedrawFlags = 0;
