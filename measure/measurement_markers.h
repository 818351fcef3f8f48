// Markers that follow a measurement. In the track-measurement marker mode the two time markers and
// the two level markers jump to the edges and levels a measurement used (the marker request its
// compute routine filled), and the cursor readouts show where they are: after each recorded result
// the times and levels become pixels of the source's grid, the marker objects move there and the
// readouts are posted.
#pragma once
#include <cstdint>

struct sMeasInstance;

// Cursor readout ids and the measurement types that give them their units; types 11-15 take the
// place of 6-10 while the measurement reports a non-zero marker status.
constexpr int32_t kReadoutCursorYA = 150;
constexpr int32_t kReadoutCursorYB = 151;
constexpr int32_t kReadoutCursorDY = 152;
constexpr int32_t kReadoutCursorXA = 155;
constexpr int32_t kReadoutCursorXB = 156;
constexpr int32_t kReadoutCursorDX = 157;
constexpr int32_t kReadoutCursorInverseDX = 158;
constexpr int32_t kCursorTypeX = 6;
constexpr int32_t kCursorTypeDX = 7;
constexpr int32_t kCursorTypeInverseDX = 8;
constexpr int32_t kCursorTypeY = 9;
constexpr int32_t kCursorTypeDY = 10;
constexpr int32_t kCursorTypeStatusShift = 5;  // 6-10 become 11-15
constexpr int32_t kCursorStatusNoValue = 4;
constexpr int32_t kCursorStatusSourceOff = 19;

// Pixel positions of a time marker left and right of the screen, and of a hidden marker.
constexpr int32_t kMarkerPixelLeft = -30;
constexpr int32_t kMarkerPixelRight = -40;
constexpr int32_t kMarkerPixelHidden = -10;

// Bits of an instance's marker-tracking word: the markers follow it, and its cursor readouts post.
constexpr uint32_t kTrackMarkersFollow = 1;
constexpr uint32_t kTrackMarkersPost = 2;

// Which markers SetTimeMarkers and SetLevelMarkers move.
constexpr int32_t kMoveTimeA = 1, kMoveTimeB = 2, kMoveLevelA = 4, kMoveLevelB = 8;

// The markers follow measurement slot `slot` (mode 1 without readouts, 3 with them) or stop
// following it (mode 0: the cursor readouts then post status 4, or 19 for a source not shown).
void SetSlotMarkerTracking(int32_t mode, int32_t slot);
// Tracking is on (a slot's instance carries the markers).
bool MarkersTrackMeasurement();
// The markers follow slot `slot`'s measurement: its walks record their extremes.
bool SlotMarkersFollow(int32_t slot);

// Moves the markers to a tracked measurement's result (nothing while tracking is off).
void TrackMeasurementWithMarkers(const sMeasInstance* instance);
// The tracked measurement lost its value: the markers and cursor readouts are reset once.
void ResetTrackedReadouts();

void SetTimeMarkers(int32_t sourceA, int32_t contextA, int32_t sourceB, int32_t contextB,
                    int32_t which, int32_t postReadouts, int32_t postDifference, int32_t xStatus,
                    double timeA, double timeB);
void SetLevelMarkers(int32_t sourceA, int32_t contextA, int32_t sourceB, int32_t contextB,
                     int32_t which, int32_t postReadouts, int32_t postDifference,
                     int32_t levelMode, float levelA, float levelB);

// The column of time t on the grid of (signal, context): -30 left of the window, -40 right of it.
int32_t TimeMarkerColumn(int32_t signal, int32_t context, double t);
// The row of level v on the grid of (signal, context), or the above or below code.
int32_t LevelMarkerRow(int32_t signal, int32_t context, double v);
