// The engine's record of the marker settings: the positions the markers stand at (copied from
// the marker position controls) and their time reference.
#pragma once
#include <cstdint>

constexpr int32_t kTriggerLevelMarkers = 16;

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
  int32_t sourcesSet = 0;       // 1 while both sources are signals (the sources read 0, 0 else)
  int32_t generalSource = -1;   // the general-purpose level marker's source
  struct sTriggerLevel {
    int32_t channel = -1;
    float level = 0.0f;
    int32_t second = 0;
  } triggerLevels[kTriggerLevelMarkers];          // per trigger-level marker
};
inline sMarkerState g_MarkerState;

// Markers whose bit is set are drawn again on the analyzer's next pass: 0 Ax, 1 Bx, 2 Ay, 3 By,
// 4-19 the trigger-level markers, 20 the general-purpose level marker.
constexpr uint32_t kRedrawAx = 1u << 0, kRedrawBx = 1u << 1, kRedrawAy = 1u << 2,
                   kRedrawBy = 1u << 3, kRedrawGeneral = 1u << 20;
// Trigger-level marker n's bit is kFirstTriggerMarkerBit + n.
constexpr int32_t kFirstTriggerMarkerBit = 4;
constexpr uint32_t kTriggerMarkerBits = ((1u << kTriggerLevelMarkers) - 1u)
                                        << kFirstTriggerMarkerBit;
inline uint32_t g_MarkerRedrawFlags = 0;
