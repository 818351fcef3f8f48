/*
 * Puts measurement markers on a waveform's grid at the positions held in g_MarkerState.
 * DrawPlacedMarkers handles the time and level pair and the general-purpose level marker, each
 * under its own condition, so one call can place both, either or nothing. Trigger-level lines are
 * drawn apart from these, singly or from a set of redraw bits, and do not depend on the marker
 * mode.
 */
#include "measure/placed_markers.h"

#include "measure/marker_neighbours.h"
#include "measure/marker_state.h"
#include "measure/measurement_markers.h"

namespace {

constexpr int32_t kModeManual = 1, kModeHistogram = 4, kModeMask = 5;
constexpr int32_t kMainWindow = 0;
constexpr int32_t kWhichGeneral = 2;
constexpr int32_t kHighestSignal = 54;
// Trigger markers 0-7 are the level lines (first and second level of channels 1-4).
constexpr int32_t kTriggerLineMarkers = 8;

bool IsSignal(int32_t s) { return s >= 0 && s <= kHighestSignal; }

}  // namespace

bool MarkersArePlaced(int32_t mode) {
  return mode == kModeManual || mode == kModeHistogram || mode == kModeMask;
}

bool DrawPlacedMarkers(int32_t signal, int32_t context) {
  const sMarkerState& m = g_MarkerState;
  bool placed = false;
  if (MarkersArePlaced(m.mode) && m.sourcesSet != 0 &&
      (signal == m.sourceA || signal == m.sourceB)) {
    // Both markers move (each on its own source's grid) so that the differences are posted from
    // one pair of positions; a marker that did not move leaves the plane alone.
    const int32_t post = context == kMainWindow ? 1 : 0;
    SetTimeMarkers(m.sourceA, context, m.sourceB, context, kMoveTimeA | kMoveTimeB, post, 1, 0,
                   m.x1, m.x2);
    SetLevelMarkers(m.sourceA, context, m.sourceB, context, kMoveLevelA | kMoveLevelB, post, 1, 0,
                    m.y1, m.y2);
    placed = true;
  }
  // This marker ignores the mode and needs its redraw bit instead; the bit is only read here, not
  // cleared.
  if ((g_MarkerRedrawFlags & kRedrawGeneral) != 0 && signal == m.generalSource &&
      IsSignal(signal)) {
    MarkerObjectNeighbours().MoveLevelMarker(context, kWhichGeneral,
                                             LevelMarkerRow(signal, context, m.generalLevel),
                                             signal, context);
    placed = true;
  }
  return placed;
}

bool DrawTriggerLevelMarker(int32_t signal, int32_t context, int32_t n) {
  // The range test has to come first because n indexes triggerLevels below.
  if (n < 0 || n >= kTriggerLineMarkers || !IsSignal(signal)) return false;
  const sMarkerState::sTriggerLevel& t = g_MarkerState.triggerLevels[n];
  if (t.channel != signal) return false;
  MarkerObjectNeighbours().MoveTriggerMarker(context, n, LevelMarkerRow(signal, context, t.level),
                                             signal, context);
  return true;
}

void DrawFlaggedTriggerMarkers(int32_t signal, int32_t context, uint32_t flags) {
  for (int32_t n = 0; n < kTriggerLineMarkers; ++n)
    if (flags & (1u << (kFirstTriggerMarkerBit + n))) DrawTriggerLevelMarker(signal, context, n);
}
