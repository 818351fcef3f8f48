// What the marker records and the markers that follow a measurement need above the measurement
// engine: the marker objects of the display (moved by window, 0 main and 1 zoom, and by marker),
// the grids, the detent timer and the view's action codes, the clock of the readout throttle.
// The application installs the implementation; the defaults are an instrument without a display:
// nothing moves, one grid of 450 x 280 pixels, the clock stands still.
#pragma once
#include <cstdint>
#include <memory>

#include "core/time_stamp.h"
#include "signals/screen_rect.h"

// Which marker of a window's pair: A, B, or the general-purpose level marker.
constexpr int32_t kMarkerWhichA = 0;
constexpr int32_t kMarkerWhichB = 1;

class cMarkerObjectNeighbours {
 public:
  virtual ~cMarkerObjectNeighbours() = default;
  // Moves of the window's time (X) and level (Y) marker objects; 1 when something was redrawn.
  virtual int32_t MoveTimeMarker(int32_t /*window*/, int32_t /*which*/, int32_t /*x*/,
                                 int32_t /*signal*/, int32_t /*context*/) {
    return 0;
  }
  virtual int32_t MoveLevelMarker(int32_t /*window*/, int32_t /*which*/, int32_t /*y*/,
                                  int32_t /*signal*/, int32_t /*context*/) {
    return 0;
  }
  // The moves of markers that track a waveform (the glyph keeps the tracked point free).
  virtual int32_t TrackTimeMarker(int32_t /*window*/, int32_t /*which*/, int32_t /*x*/,
                                  int32_t /*signal*/, int32_t /*context*/, int32_t /*waveY*/) {
    return 0;
  }
  virtual int32_t TrackLevelMarker(int32_t /*window*/, int32_t /*which*/, int32_t /*y*/,
                                   int32_t /*signal*/, int32_t /*context*/, int32_t /*waveX*/) {
    return 0;
  }
  // The codes of a level above or below the signal's grid.
  virtual int32_t AboveAreaCode(int32_t /*signal*/, int32_t /*context*/) { return -50; }
  virtual int32_t BelowAreaCode(int32_t /*signal*/, int32_t /*context*/) { return -65; }
  // Moves the trigger-level line of trigger marker n (0-7, the level lines; the other eight
  // markers are the waveform window's drag handles) in a window; 1 when it was redrawn.
  virtual int32_t MoveTriggerMarker(int32_t /*window*/, int32_t /*n*/, int32_t /*y*/,
                                    int32_t /*signal*/, int32_t /*context*/) {
    return 0;
  }
  // Every marker reset and the plane cleared; the second form draws the trigger-level markers
  // and cursors again.
  virtual void ResetAllMarkers() {}
  virtual void ResetAndRedrawMarkers() {}
  // Erases both marker objects of pair n (0-7 the X and Y pairs, above the trigger markers).
  virtual void EraseMarkerPair(int32_t /*n*/) {}
  // Markers are drawn on the screen (the display state's marker bit).
  virtual bool MarkersDrawn() { return true; }
  // The screen rectangle of grid k (0-3).
  virtual sScreenRect GridBox(int32_t /*grid*/) { return sScreenRect{280, 0, 0, 450, 140.0f, 225.0f}; }
  // The detent at time zero: the timer (id 1) of the timer window, and the knob's step
  // acceleration cleared.
  virtual void StartDetentTimer(int32_t /*milliseconds*/) {}
  virtual void ClearKnobAcceleration() {}
  // An action code posted to the view (405 marker A moved, 406 marker B).
  virtual void PostViewAction(int32_t /*code*/) {}
  // The local time of the readout throttle.
  virtual sTimeStamp Now() { return sTimeStamp{}; }
  // User message n shown (13: no room for a marker record).
  virtual void ShowMessage(int32_t /*n*/) {}
};
cMarkerObjectNeighbours& MarkerObjectNeighbours();  // never null
void InstallMarkerObjectNeighbours(std::unique_ptr<cMarkerObjectNeighbours> impl);  // null: defaults
