// The automask: a mask made from the waveform on screen, an upper polygon above it and a lower
// polygon below it, each following the waveform's envelope widened by a horizontal and a
// vertical tolerance. The create action (23, 22).
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kAutomaskMaxColumns = 639;
constexpr int32_t kMsgAutomaskNoData = 42;  // "Please turn on and acquire % before you perform this operation."
inline constexpr const char* kAutomaskTitle = "Automask";

// One column of the envelope: its time and the highest and lowest values within the horizontal
// tolerance around it, each a value, clipped (beyond the screen) or missing.
enum class eEnvelope : uint8_t { kValue, kClippedHigh, kClippedLow, kMissing };
struct sAutomaskColumn {
  double time = 0.0;
  double high = 0.0, low = 0.0;
  eEnvelope highState = eEnvelope::kMissing, lowState = eEnvelope::kMissing;
};
// Where the envelope goes in mask units, and the vertical tolerance.
struct sAutomaskFrame {
  double x1 = 0.0, xDelta = 1.0;
  double zeroLevel = 0.0, oneLevel = 1.0;
  double verticalTolerance = 0.0;
};
// Polygons 1 (upper) and 2 (lower) from the columns (the first 639): each has the columns'
// vertices between two closing edges along the screen's edge, N + 3 vertices in all.
void BuildAutomaskPolygons(const std::vector<sAutomaskColumn>& columns, const sAutomaskFrame& frame);

// The create action: the mask from the automask source's waveform with the tolerances of the
// automask settings, scaled to the middle of the screen.
void CreateAutomask();
