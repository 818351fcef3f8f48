// Markers placed by hand: in manual placement (and while the markers follow the histogram window
// or the mask-test region) the time and level markers stand at the positions the marker settings
// hold (sMarkerState). When one of their sources is analysed or redisplayed, the markers are put
// on the grids of their sources and the cursor readouts posted (main window only); the
// general-purpose level marker stands on its own source.
#pragma once
#include <cstdint>

// The effective marker modes whose markers stand at set positions.
bool MarkersArePlaced(int32_t mode);

// Puts the placed markers of `signal` (marker A, B or the general-purpose marker on it) on its
// grid of `context` (0 main, 1 zoom); nothing when the mode places no markers or the signal is
// no marker source. Returns true when something was placed.
bool DrawPlacedMarkers(int32_t signal, int32_t context);

// Puts the trigger-level line of trigger marker n on the grid of `context` at the level the
// marker state holds for it, when `signal` is its channel. Returns true when it was placed.
bool DrawTriggerLevelMarker(int32_t signal, int32_t context, int32_t n);
// The trigger-level lines whose redraw bits (4 + n) are set in `flags`, each on `signal`'s grid
// of `context` when it is the line's channel.
void DrawFlaggedTriggerMarkers(int32_t signal, int32_t context, uint32_t flags);
