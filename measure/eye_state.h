// The eye of the colour-grade database as the eye routines hand it to each other during one pass:
// the eye settings they read, the database top-base results (lobes of the row profile), the eye
// top-base record (inside the eye window), the crossing record (the eye crossings found by the
// crossing search) and the eye period record. Each is overwritten by its writer on every pass and
// read by the dependants in the same pass. Analyzer thread only.
//
// Database coordinates: column c is the time c x sample interval + origin; display row r (from
// the bottom) the level (r - rows / 2) x increment + offset.
#pragma once
#include <cstdint>

// Eye types: 0 none, 1 (eye height, Q, extinction ratio, crossing % and duty-cycle distortion
// are defined for it), 2, 3. The type and the eye window are the measurement settings' (mode61,
// window56/57); the eye mode (2 and 3 change the crossing search) and the eye-jitter form are
// kept here until their controls arrive.
inline int32_t g_EyeMode = 0;
inline int32_t g_EyeJitterForm = 0;  // 0 one deviation, 1 six deviations
int32_t EyeType();
// Crossings wanted per period: 0, 2, 2, 3 for eye types 0-3; 3 in eye mode 3.
int32_t WantedCrossings();

// Database top-base results: the lobes of the row profile (display rows).
struct sDatabaseTopBase {
  int32_t topFirst = 0, topLast = 0;
  int32_t baseFirst = 0, baseLast = 0;
  int32_t topRow = 0, baseRow = 0;
  float topSpread = 0.0f, baseSpread = 0.0f;  // volts
  int32_t status = 4;                         // 0, 20 top, 21 base, 22 both at the grid, 35 flat
  float crossingRow = 0.0f;                   // eye type 2: the row the crossing lies on
};
inline sDatabaseTopBase g_DatabaseTopBase{};

// The eye top and base inside the eye window.
struct sEyeTopBase {
  int32_t status = 30;
  float top = 0.0f, base = 0.0f;                // volts
  float topSigma = 0.0f, baseSigma = 0.0f;      // volts
  float windowStart = 0.0f, windowStop = 0.0f;  // times
};
inline sEyeTopBase g_EyeTopBase{};

constexpr int32_t kMaxCrossings = 10;
struct sEyeCrossing {
  int32_t first = 0, centre = 0, last = 0;
  float sum = 0.0f;
};
struct sCrossingRecord {
  uint16_t count = 0;
  int32_t status = 30;  // 0, 1 fewer than wanted, 2/3 row near the band's lower/upper row, 4+ none
  int32_t row = 0;      // display row of the crossing level
  float spread = 0.0f;  // columns
  sEyeCrossing crossings[kMaxCrossings];
};
inline sCrossingRecord g_CrossingRecord{};

struct sEyePeriod {
  int32_t status = 30;
  double period = 0.0;
  int32_t firstCentre = 0, lastCentre = 0;
  float level = 0.0f, level2 = 0.0f;
};
inline sEyePeriod g_EyePeriod{};

// Statuses of the eye routines.
constexpr int32_t kEyeTooClose = 10;
constexpr int32_t kEyeNone = 30;
constexpr int32_t kEyeWrongType = 31;
constexpr int32_t kEyeDarkCalibration = 32;
constexpr int32_t kEyeChannelCount = 33;
