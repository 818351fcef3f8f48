// The marker positions of the marker group: the times Ax and Bx (controls 4 and 5), the levels
// Ay, By and the general-purpose level (6, 7 and 23), the read-only differences (8 and 9), the
// refresh events (10-13), the tracked-marker moves (14 and 15) and the time reference (18). Their
// units and limits follow the markers' sources; a position whose source is none keeps its value.
#pragma once
#include <cstdint>
#include <memory>

#include "core/units.h"
#include "settings/control.h"

constexpr int32_t kMarkerAx = 4, kMarkerBx = 5, kMarkerAy = 6, kMarkerBy = 7;
constexpr int32_t kMarkerDeltaX = 8, kMarkerDeltaY = 9;
constexpr int32_t kMarkerRefreshX = 10, kMarkerRefreshY = 11;
constexpr int32_t kMarkerRefreshXAlways = 12, kMarkerRefreshYAlways = 13;
constexpr int32_t kMarkerTrackedAMoved = 14, kMarkerTrackedBMoved = 15;
constexpr int32_t kMarkerReference = 18;
constexpr int32_t kMarkerGeneralLevel = 23;

// Static limits before any source is known.
constexpr double kXLimit = 1e12, kXResolution = 1e-12;
constexpr double kDeltaXLimit = 1.7976931348623157e308;
constexpr float kYLimit = 1e12f, kYResolution = 1e-15f, kYStep = 1e-12f;
constexpr float kDeltaYLimit = 3.4028235e38f;
// The sources of the markers (A, B and the general-purpose marker): what the positions need of
// them. The defaults read the marker source controls (20, 2), (20, 3) and (20, 24), the signals
// and the timebase; tests install their own.
class cMarkerPositionNeighbours {
 public:
  virtual ~cMarkerPositionNeighbours() = default;
  // The source of marker 0 (A), 1 (B) or 2 (general purpose); -1 for none.
  virtual int32_t Source(int32_t which);
  // The effective marker mode: 0 off, 1 manual, 2 track waveforms, 3 track measurements, 4
  // histogram, 5 mask.
  virtual int32_t MarkerMode();
  // The source's signal kind (14: held as a percentage of the screen) and data kind.
  virtual int32_t SignalKind(int32_t source);
  virtual int32_t DataKind(int32_t source);
  virtual sUnits HorizontalUnits(int32_t source);
  virtual sUnits VerticalUnits(int32_t source);
  // A channel source's vertical centre and division; false for other sources.
  virtual bool VerticalCentreAndDivision(int32_t source, double* centre, double* division);
  // The start and span of the time window the source is shown in.
  virtual void TimeWindow(int32_t source, double* start, double* span);
  // The source's own horizontal centre and scale (functions and memories).
  virtual void HorizontalCentreAndScale(int32_t source, double* centre, double* scale);
};
cMarkerPositionNeighbours& MarkerPositionNeighbours();  // never null
void InstallMarkerPositionNeighbours(std::unique_ptr<cMarkerPositionNeighbours> impl);

// The controls of the positions and events, null-terminated (the marker group's owned list).
sControl* const* MarkerPositionControls();
// The units record of a position control (4-9, 23); null for another id.
sUnits* MarkerPositionUnits(int32_t id);
// Back to the static defaults (start-up, default setup).
void ResetMarkerPositionLimits();

// The units-and-limits hooks of the x and y position controls (histogram and mask-test
// positions take them too).
void UpdateXPositionLimits(sControl* control);
void UpdateYPositionLimits(sControl* control);
// The time base's position limits widened to what the screen shows for the reference (0 left,
// 1 centre, 2 right): a division is the scale rounded to 6 digits, each bound rounded to 15.
void WidenForTimeReference(int32_t reference, double scale, double* min, double* max);
// A held percentage of the screen turns into a time of the source (channels: the window start +
// span x p / 100; functions and memories: centre + scale x (p / 10 - 5); others 0).
double PercentToTime(int32_t source, double percent);
// The positions the tracked measurement gave the markers become the position controls' values.
void CopyTrackedMarkerPositions();
