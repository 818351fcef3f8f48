/*
 * Switches the markers between off, manual placement, waveform tracking, measurement tracking and
 * the two overrides that follow the histogram window or the mask test region. A stored mode or
 * override passes ApplyMode, then NotifyMode, ModeChanged and Enter, which undoes the mode being
 * left and sets up the new one through the neighbours object. The control cells hold what the user
 * chose, g_MarkerState holds what the drawing code reads, and g_state remembers the last mode and
 * which trackers are attached. Source, switch and key notifiers adjust a running mode without
 * leaving it. PlaceMarkerModeCells must point the value records at the group's block before
 * settings are loaded.
 */
#include "settings/marker_modes.h"

#include <cmath>
#include <vector>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/number_format.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/marker_objects.h"
#include "display/text_win.h"
#include "math/derived_defs.h"
#include "math/histogram_window.h"
#include "math/operator_kinds.h"
#include "measure/marker_state.h"
#include "measure/marker_tracks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/measurement_markers.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/histogram_settings.h"
#include "settings/marker_positions.h"
#include "settings/marker_readouts.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "settings/timebase.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kSignals = 55;          // signal ids 0-54
// The 56 counts 55 possible signals plus the closing "none". The table itself has one spare entry
// beyond this.
constexpr int32_t kSourceEntries = 56;    // the signals and the closing "none"
constexpr int32_t kNone = -1;
constexpr int32_t kFirstDigital = 4, kLastBus = 39;
constexpr int32_t kLastMemory = 43;
constexpr int32_t kMarkerModesVersusKind = 4, kHiddenDisplayKind = 7;
constexpr int32_t kPercentSignalKind = 14;
constexpr int32_t kPodMode3 = 3;
constexpr int32_t kStatusNoValue = 4, kStatusSourceOff = 19;
constexpr uint16_t kResultRefused = 4, kResultRefusedChecked = 5;
constexpr int32_t kTrackingDivision = 3;  // tenths of a division
constexpr int32_t kPlacementDigits = 6;
constexpr int32_t kReferenceLeft = 0, kReferenceRight = 2;
// Half of a screen ten divisions wide, used to get from a left or right reference to the centre.
constexpr double kHalfScreen = 5.0;
constexpr int32_t kMaskTestOnId = 81;
constexpr int32_t kGroupSystemEvents = 43, kAnalyzeSetId = 9;
constexpr uint32_t kPairBits = kRedrawAx | kRedrawBx | kRedrawAy | kRedrawBy;
constexpr uint32_t kWindowBit = 1u << 21;
constexpr int32_t kWhichGeneral = 2;
constexpr int32_t kMarkerOnA = 1, kMarkerOnB = 2, kMarkerOnBoth = 3;

// The cells of the group's own controls, in the order setups keep them in the group's block
// (the mode, the readout switch and the override first).
struct sMarkerModesCells {
  // The field order is the layout of the block in a setup, so a field that is moved or inserted
  // shifts the stored values after it. The nine 4-byte cells take 36 bytes, the smallest block
  // PlaceMarkerModeCells accepts.
  int32_t mode = kMarkersTrackMeasurements;
  int32_t readout = 1;
  int32_t override = 0;
  int32_t sourceA = kNone, sourceB = kNone, general = kNone;
  int32_t on = 0;
  int32_t generalState = 0;
  int32_t digital = 0;
};
// Until the group is given its block the cells are these.
sMarkerModesCells g_ownCells[3];
// Current, shadow and default copies in that order. Code goes through Cur, Shadow and Def instead
// of holding references, because PlaceMarkerModeCells redirects these pointers to the group's
// block.
sMarkerModesCells* g_cells[3] = {&g_ownCells[0], &g_ownCells[1], &g_ownCells[2]};
sMarkerModesCells& Cur() { return *g_cells[0]; }
sMarkerModesCells& Shadow() { return *g_cells[1]; }
sMarkerModesCells& Def() { return *g_cells[2]; }

// Module state.
struct sModeState {
  // The effective mode that the next ModeChanged treats as the one being left. It includes the
  // overrides, so it can differ from the mode cell.
  int32_t previous = kMarkersOff;
  // Cleared until ApplyMode has run once; that first call takes "previous" from the cells instead
  // of from the initial value here.
  bool initialised = false;
  // True when the last mode or override request that was not a query came without kReqQuiet.
  // Default placement of the markers depends on it.
  bool interactive = false;
  // The sources the tracking was attached to, which may lag behind the source cells. Detaching
  // goes by these, since by the time a source notifier runs the cell already names the new source.
  int32_t trackedA = kNone, trackedB = kNone;
  // Bit mask of the tracked markers: 1 for A, 2 for B, 3 for both. Zero means StopWave has nothing
  // to detach.
  int32_t trackedOn = 0;
  int32_t lastOn = 0;  // control 21 before its last change
};
sModeState g_state;

cContract<cMarkerModeNeighbours> g_markerModeNeighbours;
cMarkerModeNeighbours& MarkerModesN() { return MarkerModeNeighbours(); }

cScopeSignal* SignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

bool IsSignal(int32_t s) { return s >= 0 && s < kSignals; }
// Manual placement and tracking treat the two sources as a pair: with one of them at "none"
// neither marker is started.
bool BothSet() { return Cur().sourceA != kNone && Cur().sourceB != kNone; }
// The readout status of a marker that has no value yet: a displayed source gives 4, a hidden one
// or "none" gives 19.
int32_t StatusOf(int32_t source) {
  return source != kNone && MarkerModesN().IsDisplayed(source) ? kStatusNoValue : kStatusSourceOff;
}

// ---- entries

const char* const eMarkerModesOff = "off";
const char* const eMarkerModesOn = "on";
const char* const eMarkerModesManual = "Manual Placement";
const char* const eTrackWaveforms = "Track Waveforms";
const char* const eTrackMeasurements = "Track Measurements";
const char* const eHistogram = "histogram";
const char* const eMaskTest = "mask test";
const char* const eOne = " 1 ";
const char* const eTwo = " 2 ";
const char* const eBoth = "both";
const char* const eMarkerModesNone = "none";
const char* const eNoneKeyword = "NONE";  // the remote interface's word for it
const char* const nMode = "mode";
const char* const nReadout = "readout";
const char* const nX1Y1 = "X1-Y1 Source";
const char* const nX2Y2 = "X2-Y2 Source";
const char* const nASource = "A Source";
const char* const nBSource = "B Source";
const char* const nGpSignal = "GP Signal";
const char* const nGpState = "GP State";
const char* const nDigital = "Digital Marker Sig";

sOneOfNEntry g_modeEntries[] = {{0, 0, 0, &eMarkerModesOff, nullptr},
                                {1, 0, 0, &eMarkerModesManual, nullptr},
                                {2, 0, 0, &eTrackWaveforms, nullptr},
                                {3, 0, 0, &eTrackMeasurements, nullptr}};
sOneOfNEntry g_overrideEntries[] = {{0, 0, 0, &eMarkerModesOff, nullptr},
                                    {1, 0, 0, &eHistogram, nullptr},
                                    {2, 0, 0, &eMaskTest, nullptr}};
sOneOfNEntry g_onEntries[] = {{0, 0, 0, &eMarkerModesOff, nullptr},
                              {1, 0, 0, &eOne, nullptr},
                              {2, 0, 0, &eTwo, nullptr},
                              {3, 0, 0, &eBoth, nullptr}};
sOneOfNEntry g_offOnEntries[] = {{0, 0, 0, &eMarkerModesOff, nullptr},
                                 {1, 0, 0, &eMarkerModesOn, nullptr}};
sOneOfNEntry g_digitalEntries[] = {{0, 0, 0, &eMarkerModesOff, nullptr},
                                   {1, 0, 0, &eMarkerModesOn, nullptr}};
// The signal list, the digital marker signal as "none" and the closing "none" (not counted).
sOneOfNEntry g_sourceEntries[kSourceEntries + 1] = {};
int32_t g_sourceCount = 0;

sSignalSet g_markerModesModeAllowed(4, 4);
sSignalSet g_sourceAllowed[3] = {sSignalSet(kSignals), sSignalSet(kSignals), sSignalSet(kSignals)};

// Fills the table shared by the three source controls. With signals 0-3 listed, entries 0-3 hold
// them, entry 4 is the digital marker signal shown as "none", entry 5 is the closing -1 and
// g_sourceCount is 5. Ids outside the signal range are dropped, and the count stops at 55, which
// leaves room for the closing entry.
void MarkerModesBuildSourceEntries() {
  int32_t ids[kSignals];
  const int32_t n = MarkerModesN().SignalList(ids, kSignals);
  int32_t count = 0;
  bool hasDigitalMarker = false;
  for (int32_t i = 0; i < n && count < kSignals; ++i) {
    if (!IsSignal(ids[i])) continue;
    hasDigitalMarker = hasDigitalMarker || ids[i] == kDigitalMarkerSignal;
    g_sourceEntries[count++] = sOneOfNEntry{ids[i], 0, 0, nullptr, nullptr};
  }
  // A list that already names the digital marker signal keeps its own entry; otherwise the signal
  // is added under the text "none", so that it can still be selected.
  if (!hasDigitalMarker && count < kSignals)
    g_sourceEntries[count++] =
        sOneOfNEntry{kDigitalMarkerSignal, 0, 0, &eMarkerModesNone, &eNoneKeyword};
  g_sourceEntries[count] = sOneOfNEntry{kNone, 0, 0, &eMarkerModesNone, &eNoneKeyword};
  g_sourceCount = count;
}

// Looks only at the counted entries, so the closing "none" is not found here. ApplySource
// therefore handles that value before it asks.
bool Listed(int32_t value) {
  for (int32_t i = 0; i < g_sourceCount; ++i)
    if (g_sourceEntries[i].value == value) return true;
  return false;
}

// The sources a marker may take in the current mode.
sSignalSet AllowedSources() {
  // Judged by the mode cell, not by Effective: a histogram or mask override leaves the choice of
  // sources as the underlying mode has it.
  sSignalSet allowed(kSignals);
  const int32_t mode = Cur().mode;
  for (int32_t i = 0; i < g_sourceCount; ++i) {
    const int32_t s = g_sourceEntries[i].value;
    if (!IsSignal(s)) continue;
    const bool digital = s >= kFirstDigital && s <= kLastBus;
    // Manual placement and waveform tracking need a displayed signal outside ids 4-39. The other
    // modes accept hidden signals and digital channels too, and leave out just the buses.
    if (mode == kMarkersManual || mode == kMarkersTrackWaveforms) {
      if (digital || !MarkerModesN().IsDisplayed(s)) continue;
      // Tracking drops two display kinds more than manual placement does. For a memory the kind of
      // the signal it holds is checked as well, while other signals use -1 there, which matches
      // neither excluded kind.
      if (mode == kMarkersTrackWaveforms) {
        const int32_t kind = MarkerModesN().DisplayKind(s);
        if (kind == kHiddenDisplayKind || kind == kMarkerModesVersusKind) continue;
        const bool memory = s >= kFirstMemory && s <= kLastMemory;
        const int32_t held = memory ? MarkerModesN().SignalKind(s) : -1;
        if (held == kMarkerModesVersusKind || held == kPercentSignalKind) continue;
      }
    } else if (s >= kFirstBus && s <= kLastBus) {
      continue;
    }
    allowed.Add(s);
  }
  // With nothing else to offer, a model with digital channels and a pod in mode 3 still gets the
  // digital marker signal, so the set is not left empty.
  if (allowed.IsEmpty() && MarkerModesN().HasDigitalChannels() && MarkerModesN().AnyPodInMode3())
    allowed.Add(kDigitalMarkerSignal);
  return allowed;
}

// Rebuilds the entries first, because the allowed set is filtered from them. Callers run this
// right before they use the list, since signals may have been shown or hidden since the last call.
void RefreshSourceAllowed() {
  MarkerModesBuildSourceEntries();
  const sSignalSet allowed = AllowedSources();
  for (sSignalSet& s : g_sourceAllowed) s = allowed;
}

// While the mask test is on just "off" and manual placement can be chosen. The set is rebuilt on a
// mode request, because nothing here is told when the mask test is switched.
void RefreshModeAllowed() {
  g_markerModesModeAllowed = sSignalSet(4);
  g_markerModesModeAllowed.Add(kMarkersOff).Add(kMarkersManual);
  if (!MarkerModesN().MaskTestOn())
    g_markerModesModeAllowed.Add(kMarkersTrackWaveforms).Add(kMarkersTrackMeasurements);
}

// The mode that counts: an override hides the mode cell without changing it, so clearing the
// override brings the chosen mode back. With mode 2 and override 1 the result is the histogram
// mode, and with override 0 it is waveform tracking again.
int32_t Effective() {
  if (Cur().override == 1) return kMarkersHistogram;
  if (Cur().override == 2) return kMarkersMask;
  return Cur().mode;
}

double ControlDouble(int32_t id) { return GetControlDouble(kGroupMarkers, id); }

void MarkerModesSetFloat(int32_t id, double value) {
  sControl* c = FindControl(kGroupMarkers, id);
  if (c == nullptr) return;
  sControlRequest r{};
  r.value.f = static_cast<float>(value);
  SetControl(c, &r);
}

// ---- the state record

void SourcesToState() {
  // Under an override the state record belongs to FollowWindow, and the sources of the cells must
  // not replace the window's source.
  if (Effective() == kMarkersHistogram || Effective() == kMarkersMask) return;
  const bool set = BothSet();
  // With one source missing both are written as 0, which is also a valid signal id. Readers have
  // to check sourcesSet before they use either.
  g_MarkerState.sourceA = set ? Cur().sourceA : 0;
  g_MarkerState.sourceB = set ? Cur().sourceB : 0;
  g_MarkerState.sourcesSet = set ? 1 : 0;
}

// An override overwrites the record's positions with its window, while the position controls keep
// theirs. Leaving the override reads them back from the controls, then the sources from the cells;
// the latter works because Effective has already left the override by then.
void CopyPositions() {
  g_MarkerState.x1 = ControlDouble(kMarkerAx);
  g_MarkerState.x2 = ControlDouble(kMarkerBx);
  g_MarkerState.y1 = static_cast<float>(ControlDouble(kMarkerAy));
  g_MarkerState.y2 = static_cast<float>(ControlDouble(kMarkerBy));
  SourcesToState();
}

// When both markers sit on one signal it is requested once; the bits cover both markers in either
// case.
void RedrawPair(int32_t a, int32_t b) {
  if (IsSignal(a)) MarkerModesN().RequestRedraw(a, kPairBits);
  if (IsSignal(b) && b != a) MarkerModesN().RequestRedraw(b, kPairBits);
}

// ---- the actions of a mode change

// The markers that are on track their sources (after an override ends they stay as they were).
void RestartWave() {
  // Without a full pair nothing is attached and g_state stays as it was, so a later StopWave does
  // not detach trackers that were never started.
  if (!BothSet()) return;
  MarkerModesN().StartWaveformTracking(Cur().on, Cur().sourceA, Cur().sourceB,
                                       ControlDouble(kMarkerAx), ControlDouble(kMarkerBx));
  // Recorded at the moment of attaching, so that StopWave and RetrackMarker detach exactly these
  // sources even after the cells have changed.
  g_state.trackedA = Cur().sourceA;
  g_state.trackedB = Cur().sourceB;
  g_state.trackedOn = Cur().on;
  RedrawPair(Cur().sourceA, Cur().sourceB);
  MarkerModesN().UpdatePanels();
}
void StartWave() {
  // Written straight into the current and shadow cells, without a control request. RestartWave
  // reads the current cell right after this and attaches both markers.
  Cur().on = Shadow().on = kMarkerOnBoth;
  RestartWave();
}
void StopWave() {
  // Detaches what was attached, not what the cells name now, and then forgets it. A second call
  // does nothing because trackedOn is already 0.
  if (g_state.trackedOn != 0)
    MarkerModesN().StopWaveformTracking(g_state.trackedOn, g_state.trackedA, g_state.trackedB);
  g_state.trackedA = g_state.trackedB = kNone;
  g_state.trackedOn = 0;
}
void StartMeas() { MarkerModesN().StartMeasurementTracking(Cur().readout != 0); }
void StopMeas() { MarkerModesN().StopMeasurementTracking(); }
void StartManual() {
  // The readouts are posted even when a source is missing, so that they show the reason; the
  // drawing below needs the pair.
  MarkerModesN().PostCursorReadouts(StatusOf(Cur().sourceA), StatusOf(Cur().sourceB));
  if (!BothSet()) return;
  MarkerModesN().MarkMarkerSources(Cur().sourceA, Cur().sourceB, true);
  // Leaving manual placement for another mode dropped the sources from the state record; the
  // placed markers are drawn only while it holds them.
  SourcesToState();
  RedrawPair(Cur().sourceA, Cur().sourceB);
  MarkerModesN().UpdatePanels();
}
// With the default neighbours this also clears sourcesSet and resets the markers, so code that
// draws placed markers afterwards has to fill the state record again, as StartManual does.
void StopManual() { MarkerModesN().MarkMarkerSources(Cur().sourceA, Cur().sourceB, false); }
void Status(int32_t n) { MarkerModesN().PostCursorReadouts(n, n); }
void StatusBySources() { Status(BothSet() ? kStatusNoValue : kStatusSourceOff); }
void Off() { MarkerModesN().CloseKnobDialog(); }
void Panels() { MarkerModesN().UpdatePanels(); }
void MarkersOnOff() { Cur().on = Shadow().on = 0; }

// The window of an override becomes the markers' positions on its source.
void FollowWindow(bool histogram) {
  double x1 = 0.0, x2 = 0.0;
  float y1 = 0.0f, y2 = 0.0f;
  int32_t source = kNone;
  // With the histogram or the mask test off there is no window, and the state record keeps its
  // contents. When there is a window but its source is no signal, the positions are taken over
  // while the recorded sources stay.
  const bool found = histogram ? MarkerModesN().HistogramWindow(&x1, &x2, &y1, &y2, &source)
                               : MarkerModesN().MaskTestRegion(&x1, &x2, &y1, &y2, &source);
  if (!found) return;
  g_MarkerState.x1 = x1;
  g_MarkerState.x2 = x2;
  g_MarkerState.y1 = y1;
  g_MarkerState.y2 = y2;
  if (!IsSignal(source)) return;
  // Both markers belong to the window's single source. sourcesSet has to be raised here, because
  // stopping manual placement may have cleared it just before.
  g_MarkerState.sourceA = g_MarkerState.sourceB = source;
  g_MarkerState.sourcesSet = 1;
  MarkerModesN().RequestRedraw(source, kPairBits);
}

// A marker without a source takes the first signal it may follow, so that markers placed by
// default are drawn: a default setup has none.
void GiveSourcesForPlacement() {
  // Fills just the cells that are "none". With channels 1 and 2 displayed, A at "none" and B on 2,
  // A becomes 1 and B keeps 2; with both at "none" they share signal 1. If no displayed signal
  // qualifies the cells stay empty, and the placement functions then return without moving a
  // marker.
  if (BothSet()) return;
  RefreshSourceAllowed();
  int32_t first = kNone;
  for (int32_t i = 0; i < g_sourceCount && first == kNone; ++i) {
    const int32_t s = g_sourceEntries[i].value;
    if (IsSignal(s) && s != kDigitalMarkerSignal && g_sourceAllowed[0].Contains(s) &&
        MarkerModesN().IsDisplayed(s))
      first = s;
  }
  if (first == kNone) return;
  for (int32_t id : {kMarkerSourceAId, kMarkerSourceBId}) {
    int32_t& cell = id == kMarkerSourceAId ? Cur().sourceA : Cur().sourceB;
    if (cell != kNone) continue;
    // The cell is written directly, so the control is marked changed by hand; otherwise the change
    // would bypass the control database.
    cell = first;
    (id == kMarkerSourceAId ? Shadow().sourceA : Shadow().sourceB) = first;
    if (sControl* c = FindControl(kGroupMarkers, id)) MarkControlChanged(c);
  }
  SourcesToState();
}

void MarkerModesDefaults(bool tracking) {
  // A mode stored with kReqQuiet keeps the stored positions and sources. Sources come before
  // placement, because the placement functions return at once while one is missing.
  if (!g_state.interactive) return;
  GiveSourcesForPlacement();
  if (tracking) PlaceMarkersForTracking();
  else PlaceMarkersForManual();
}

// Leaving an override: the marker bits of the window's source go.
void LeaveOverride(int32_t next) {
  // Reads the window's source from the state record, so this must run before Enter, whose
  // CopyPositions replaces it with the sources of the cells.
  const int32_t source = g_MarkerState.sourcesSet ? g_MarkerState.sourceA : kNone;
  const bool window = next == kMarkersOff || next == kMarkersHistogram || next == kMarkersMask;
  if (IsSignal(source)) {
    if (sSignalAnalysisRecord* r = SignalAnalysisRecord(source)) r->markerFlags &= ~(kPairBits | kWindowBit);
  }
  // The window bit of the global flags goes just when the next mode is off or another override.
  // The source's own flag loses it in each case.
  g_MarkerRedrawFlags &= ~(kPairBits | (window ? kWindowBit : 0u));
}

// One branch for each pair of old mode p and new mode n. The usual order is: place the markers,
// stop the old mode, start the new one. Placement comes first because starting a tracker hands it
// the x positions the controls hold at that moment. "set" is taken on entry, so sources filled in
// by MarkerModesDefaults are not reflected in it; the start functions check the pair again
// themselves.
void Enter(int32_t p, int32_t n) {
  const bool set = BothSet();
  switch (n) {
    case kMarkersOff:
      if (p == kMarkersManual) {
        Off();
        StatusBySources();
        StopManual();
      } else if (p == kMarkersTrackWaveforms) {
        Off();
        StopWave();
        MarkersOnOff();
      } else if (p == kMarkersTrackMeasurements) {
        Off();
        StopMeas();
        MarkersOnOff();
        Panels();
      } else if (p == kMarkersHistogram || p == kMarkersMask) {
        Off();
        Status(kStatusNoValue);
        // Puts the user's own positions and sources back in the record in place of those of the
        // window.
        CopyPositions();
        MarkersOnOff();
      }
      break;
    case kMarkersManual:
      if (p == kMarkersOff) {
        MarkerModesDefaults(false);
        StartManual();
      } else if (p == kMarkersTrackWaveforms) {
        // Tracking has moved the x positions, and they are kept. The levels are given a default
        // one division either side of the centre of their source.
        if (g_state.interactive) PlaceLevelDefaults();  // x stays where it tracked
        StopWave();
        StartManual();
      } else if (p == kMarkersTrackMeasurements) {
        MarkerModesDefaults(false);
        StopMeas();
        StartManual();
        MarkerModesN().MakeMarkersPanelOwner(false);
      } else if (p == kMarkersHistogram || p == kMarkersMask) {
        CopyPositions();
        StartManual();
      }
      break;
    case kMarkersTrackWaveforms:
      if (p == kMarkersOff) {
        MarkerModesDefaults(true);
        StartWave();
      } else if (p == kMarkersManual) {
        // With a source missing, neither the old marks are removed nor is tracking started; the
        // readouts just report that the source is off.
        if (set) {
          StopManual();
          Status(kStatusNoValue);
          StartWave();
        } else {
          Status(kStatusSourceOff);
        }
      } else if (p == kMarkersTrackWaveforms) {
        // Reached when tracking is requested while it already runs. The trackers are restarted if
        // the switch cell differs from the value last recorded, and StartWave then turns both
        // markers on.
        if (g_state.lastOn != Cur().on) {
          StopWave();
          StartWave();
        }
      } else if (p == kMarkersTrackMeasurements) {
        MarkerModesDefaults(true);
        StopMeas();
        StartWave();
        MarkerModesN().MakeMarkersPanelOwner(false);
      } else {
        // Coming from an override, RestartWave is used instead of StartWave, so a marker that was
        // switched off before the override stays off.
        CopyPositions();
        RestartWave();
      }
      break;
    case kMarkersTrackMeasurements:
      // Measurement tracking that already runs is left alone, without even a panel update.
      if (p == kMarkersTrackMeasurements) break;
      Panels();
      if (p == kMarkersOff) {
        if (set) {
          // Clears the marks and the recorded sources before the measurement takes over the
          // markers.
          MarkerModesN().MarkMarkerSources(Cur().sourceA, Cur().sourceB, false);
          StartMeas();
          MarkerModesN().MakeMarkersPanelOwner(false);
        }
      } else if (p == kMarkersManual) {
        if (set) {
          StopManual();
          StartMeas();
          MarkerModesN().MakeMarkersPanelOwner(true);
        }
      } else if (p == kMarkersTrackWaveforms) {
        StopWave();
        StartMeas();
        MarkerModesN().MakeMarkersPanelOwner(false);
      } else {
        CopyPositions();
        StartMeas();
      }
      break;
    case kMarkersHistogram:
    case kMarkersMask: {
      const bool histogram = n == kMarkersHistogram;
      if (p == n) break;
      // From one override straight to the other there are no trackers or manual marks to remove,
      // and LeaveOverride has already dropped the old window's bits.
      if (p == kMarkersHistogram || p == kMarkersMask) {
        Off();
        Status(kStatusNoValue);
        FollowWindow(histogram);
        break;
      }
      Panels();
      if (p == kMarkersManual) {
        StatusBySources();
        StopManual();
      } else {
        if (p == kMarkersTrackWaveforms) StopWave();
        if (p == kMarkersTrackMeasurements) StopMeas();
        Status(kStatusNoValue);
      }
      // Must come last: stopping manual placement clears sourcesSet and resets the markers, which
      // would undo the window's values if it ran afterwards.
      FollowWindow(histogram);
      break;
    }
    default: break;
  }
}

// Compares the effective mode with the one left last and runs the transition between them. Mode
// and override controls share it, so setting an override or clearing it is a mode change like any
// other.
void ModeChanged(sControl* c) {
  // Track waveforms ends an override.
  if (c != nullptr && c->id == kMarkerModeId && Cur().mode == kMarkersTrackWaveforms)
    Cur().override = Shadow().override = 0;
  const int32_t p = g_state.previous;
  const int32_t n = Effective();
  g_MarkerState.mode = n;
  // Done before Enter, which stops the measurement tracking these positions come from.
  if (p == kMarkersTrackMeasurements) CopyTrackedMarkerPositions();
  // An unchanged mode needs no transition, except for waveform tracking, where Enter still
  // compares the marker switch.
  if (p != n || n == kMarkersTrackWaveforms) {
    if (p == kMarkersHistogram || p == kMarkersMask) LeaveOverride(n);
    Enter(p, n);
  }
  g_state.previous = n;
  // Read after Enter, which may have switched both markers on or off by writing the cell.
  g_state.lastOn = Cur().on;
  MarkerModesN().RefreshGraticuleBottom(GetMarkerIndicatorIndex());
  // Limits are recomputed last, when the mode and the sources of the markers are settled.
  for (int32_t id : {kMarkerAx, kMarkerBx}) UpdateXPositionLimits(FindControl(kGroupMarkers, id));
  for (int32_t id : {kMarkerAy, kMarkerBy, kMarkerGeneralLevel})
    UpdateYPositionLimits(FindControl(kGroupMarkers, id));
}

// ---- callbacks

void NameSources() {
  sControl* a = FindControl(kGroupMarkers, kMarkerSourceAId);
  sControl* b = FindControl(kGroupMarkers, kMarkerSourceBId);
  // Goes by the effective mode: under an override the controls bear the X1-Y1 and X2-Y2 names even
  // if the mode cell says waveform tracking.
  const bool tracking = Effective() == kMarkersTrackWaveforms;
  if (a != nullptr) a->name = tracking ? &nASource : &nX1Y1;
  if (b != nullptr) b->name = tracking ? &nBSource : &nX2Y2;
}

uint16_t ApplyMode(sControl* c, sControlRequest* r) {
  if (c->id == kMarkerModeId) RefreshModeAllowed();
  // A query leaves the flag alone, so reading the mode between a store and its notifier does not
  // change how the markers are placed.
  if (!(r->flags & kReqQuery)) g_state.interactive = (r->flags & kReqQuiet) == 0;
  // Read before the store overwrites the cell. The defaults hold measurement tracking, so a first
  // store of "off" counts as leaving that mode, not as off to off, which would skip the
  // transition.
  const int32_t old = Effective();
  const uint16_t result = StoreOneOfNValue(c, r);
  if (!g_state.initialised) {
    g_state.initialised = true;
    g_state.previous = old;
  }
  return result;
}

void NotifyMode(sControl* c, uint32_t) {
  // The acquisition is paused before the transition attaches or detaches trackers; the other
  // notifiers that touch them keep the same order.
  MarkerModesN().PauseAcquisition();
  ModeChanged(c);
  NameSources();
}

void NotifyReadout(sControl*, uint32_t) { MarkerModesN().UpdatePanels(); }

// Stores a marker source after checking it against the fresh list and the allowed set. "None" is
// always accepted. A refused value leaves the cell as it was: a quiet request gets "unchanged", a
// request with kReqSourceCheck gets code 5, and others get code 4.
uint16_t ApplySource(sControl* c, sControlRequest* r) {
  RefreshSourceAllowed();
  if (r->flags & kReqQuery) return StoreOneOfNValue(c, r);
  int32_t value = r->value.i;
  // A request for the stored value does not use its own value field, so the check below has to
  // look at the shadow cell.
  if (r->flags & kReqUseStored) value = *c->value->oneofn.shadow;
  const int32_t which = c->id == kMarkerSourceAId ? 0 : c->id == kMarkerSourceBId ? 1 : 2;
  // "none" closes the list: always there (a recalled setup may hold it), never counted.
  if (value == kNone) {
    sOneOfNValue& v = c->value->oneofn;
    const bool changed = *v.current != kNone;
    *v.current = kNone;
    if (v.shadow != nullptr) *v.shadow = kNone;
    // kReqForce reports a change even if the source was "none" already, so that the notifier's
    // work can be repeated.
    return changed || (r->flags & kReqForce) ? kResultChanged : kResultUnchanged;
  }
  if (!Listed(value) || !g_sourceAllowed[which].Contains(value)) {
    if (r->flags & kReqQuiet) return kResultUnchanged;
    return (r->flags & kReqSourceCheck) ? kResultRefusedChecked : kResultRefused;
  }
  return StoreOneOfNValue(c, r);
}

// Tracking moves from the old source of a marker to its new one.
void RetrackMarker(int32_t which) {
  // Moves one marker while the other keeps tracking undisturbed. A marker that is switched off is
  // skipped, and so is one whose tracked source already equals the new one.
  const int32_t bit = which == 0 ? kMarkerOnA : kMarkerOnB;
  if ((Cur().on & bit) == 0) return;
  int32_t& tracked = which == 0 ? g_state.trackedA : g_state.trackedB;
  const int32_t source = which == 0 ? Cur().sourceA : Cur().sourceB;
  if (tracked == source) return;
  if (tracked != kNone)
    MarkerModesN().StopWaveformTracking(bit, which == 0 ? tracked : kNone,
                                        which == 1 ? tracked : kNone);
  tracked = source;
  if (source == kNone) return;
  MarkerModesN().StartWaveformTracking(bit, Cur().sourceA, Cur().sourceB, ControlDouble(kMarkerAx),
                                       ControlDouble(kMarkerBx));
  g_state.trackedOn |= bit;
  MarkerModesN().RequestRedraw(source, kPairBits);
}

// Shared by A, B and the general marker. In manual mode the pair is marked and redrawn, and in
// waveform tracking the tracker of the changed marker moves over. In the other modes the cells
// change, and the state record follows them unless an override owns it.
void NotifySource(sControl* c, uint32_t) {
  MarkerModesN().PauseAcquisition();
  const int32_t mode = Effective();
  if (mode == kMarkersManual) {
    MarkerModesN().PostCursorReadouts(StatusOf(Cur().sourceA), StatusOf(Cur().sourceB));
    if (BothSet()) {
      MarkerModesN().MarkMarkerSources(Cur().sourceA, Cur().sourceB, true);
      RedrawPair(Cur().sourceA, Cur().sourceB);
    }
  } else if (mode == kMarkersTrackWaveforms && c->id != kMarkerGeneralSourceId) {
    RetrackMarker(c->id == kMarkerSourceAId ? 0 : 1);
  }
  SourcesToState();
  g_MarkerState.generalSource = Cur().general;
  // The general marker has a level but no x position, so it returns before the x limits and panels
  // of the pair.
  if (c->id == kMarkerGeneralSourceId) {
    UpdateYPositionLimits(FindControl(kGroupMarkers, kMarkerGeneralLevel));
    if (Cur().generalState != 0 && IsSignal(Cur().general))
      MarkerModesN().RequestRedraw(Cur().general, kRedrawGeneral);
    return;
  }
  const int32_t which = c->id == kMarkerSourceAId ? 0 : 1;
  UpdateXPositionLimits(FindControl(kGroupMarkers, which == 0 ? kMarkerAx : kMarkerBx));
  UpdateYPositionLimits(FindControl(kGroupMarkers, which == 0 ? kMarkerAy : kMarkerBy));
  MarkerModesN().UpdatePanels();
}

void NotifyMarkersOn(sControl*, uint32_t) {
  // Recorded in each mode, even those that do nothing more with the switch.
  g_state.lastOn = Cur().on;
  if (Effective() != kMarkersTrackWaveforms) return;
  MarkerModesN().PauseAcquisition();
  // Works on the difference between attached and wanted markers. Attached 3 and wanted 1 gives
  // gone 2 and came 0, so B stops and A runs on; attached 1 and wanted 3 gives came 2, so just B
  // starts. Markers are stopped on the sources they were attached to and started on those of the
  // cells.
  const int32_t gone = g_state.trackedOn & ~Cur().on;
  const int32_t came = Cur().on & ~g_state.trackedOn;
  if (gone != 0) MarkerModesN().StopWaveformTracking(gone, g_state.trackedA, g_state.trackedB);
  if (came != 0 && BothSet())
    MarkerModesN().StartWaveformTracking(came, Cur().sourceA, Cur().sourceB,
                                         ControlDouble(kMarkerAx), ControlDouble(kMarkerBx));
  // With an incomplete pair nothing was started, so the record must not claim that a marker is
  // attached.
  g_state.trackedOn = BothSet() ? Cur().on : 0;
  g_state.trackedA = Cur().sourceA;
  g_state.trackedB = Cur().sourceB;
  RedrawPair(Cur().sourceA, Cur().sourceB);
  MarkerModesN().UpdatePanels();
}

void NotifyGeneralState(sControl*, uint32_t) {
  MarkerModesN().PauseAcquisition();
  g_MarkerState.generalSource = Cur().general;
  if (Cur().generalState != 0) {
    if (IsSignal(Cur().general)) MarkerModesN().RequestRedraw(Cur().general, kRedrawGeneral);
    return;
  }
  // The pending redraw is withdrawn from the global flags and from the source's record before the
  // marker is erased.
  g_MarkerRedrawFlags &= ~kRedrawGeneral;
  if (IsSignal(Cur().general))
    if (sSignalAnalysisRecord* r = SignalAnalysisRecord(Cur().general)) r->markerFlags &= ~kRedrawGeneral;
  MarkerModesN().EraseGeneralMarker();
}

void NotifyDigital(sControl*, uint32_t) {
  MarkerModesN().ShowDigitalMarkerSignal(Cur().digital != 0);
}

void NotifyPanels(sControl*, uint32_t) { MarkerModesN().UpdatePanels(); }
void NotifyLogic(sControl*, uint32_t) { UpdateLogicReadout(); }

// The tracked markers' readouts brought up to date: the acquisition behind both sources made
// fresh, then one pass of each shown source with the markers held at their x positions.
void NotifyPostTracked(sControl*, uint32_t) {
  cMarkerModeNeighbours& n = MarkerModesN();
  // Read before the switch to tracking below, whose default placement may move the x controls. The
  // readouts and the one pass use the positions the markers had when this was called.
  const double x[2] = {ControlDouble(kMarkerAx), ControlDouble(kMarkerBx)};
  auto post = [&](int32_t m, int32_t type, int32_t status, double value) {
    n.PostMarkerReadout(m, type, status, value, Cur().sourceA, Cur().sourceB);
  };
  auto postMarker = [&](int32_t m, int32_t xStatus, int32_t levelStatus) {
    post(m, kCursorTypeX, xStatus, x[m]);
    post(m, kCursorTypeY, levelStatus, 0.0);
    post(m, kCursorTypeDY, levelStatus, 0.0);
  };
  if (!BothSet()) {
    for (int32_t m = 0; m < 2; ++m) postMarker(m, kStatusSourceOff, kStatusSourceOff);
    return;
  }
  if (Effective() != kMarkersTrackWaveforms) {
    // The override goes first, since it would hide the mode. UpdateControls then runs the pending
    // notifiers, so the mode change is complete before the one pass starts.
    SetControlIntById(kGroupMarkers, kMarkerOverrideId, 0);
    SetControlIntById(kGroupMarkers, kMarkerModeId, kMarkersTrackWaveforms);
    UpdateControls(0, kControlGroupCount);
  }
  n.PauseAcquisition();
  const int32_t a = Cur().sourceA, b = Cur().sourceB;
  const int32_t fresh = n.EnsureFreshAcquisition(a, b);
  // A non-zero result means there is no fresh acquisition. The x values are still valid, as they
  // come from the controls, while the levels and their difference carry that result as their
  // status.
  if (fresh != 0) {
    for (int32_t m = 0; m < 2; ++m) postMarker(m, kMarkerStatusValid, fresh);
  } else {
    const bool shown[2] = {n.IsDisplayed(a), n.IsDisplayed(b)};
    // A hidden source is reported as off for its own marker, and the other marker can still be
    // processed.
    for (int32_t m = 0; m < 2; ++m)
      if (!shown[m]) postMarker(m, kMarkerStatusValid, kStatusSourceOff);
    if (shown[0] || shown[1]) {
      const int32_t on = Cur().on;
      // Attaches with a post kind of its own, runs the records of the shown sources once and
      // detaches again with the same mask and sources. A source shared by both markers is
      // processed once, not twice.
      n.StartOneShotTracking(on, a, b, x[0], x[1]);
      if (shown[0]) n.ProcessMarkerRecords(a);
      if (b != a && shown[1]) n.ProcessMarkerRecords(b);
      n.StopOneShotTracking(on, a, b);
    }
  }
  // The difference needs no waveform, so it is posted even after a failed acquisition. For x at 1
  // ms and 3 ms it is 2 ms. When both markers share one x the inverse has no value and is posted
  // as such, which avoids a division by zero.
  const double dx = x[1] - x[0];
  post(0, kCursorTypeDX, kMarkerStatusValid, dx);
  if (dx == 0.0) post(0, kCursorTypeInverseDX, kStatusNoValue, 0.0);
}

// The source key of marker A (0) or B (1): steps the marker through the displayed signals.
void SourceKey(int32_t which) {
  const int32_t id = which == 0 ? kMarkerSourceAId : kMarkerSourceBId;
  const int32_t bit = which == 0 ? kMarkerOnA : kMarkerOnB;
  int32_t& source = which == 0 ? Cur().sourceA : Cur().sourceB;
  // Starts from the shadow value, so the step is taken from the last stored source.
  source = which == 0 ? Shadow().sourceA : Shadow().sourceB;
  RefreshSourceAllowed();
  auto usable = [&](int32_t i) {
    const int32_t s = g_sourceEntries[i].value;
    return g_sourceAllowed[which].Contains(s) && MarkerModesN().IsDisplayed(s);
  };
  auto choose = [&](int32_t s) { SetControlIntById(kGroupMarkers, id, s); };
  auto switchOff = [&]() {
    // If this marker is the only one on, the mode goes off with it. Otherwise its bit alone is
    // removed: with both on, 3 & ~1 leaves 2 and B keeps tracking.
    if (Cur().on == bit) {
      SetControlIntById(kGroupMarkers, kMarkersOnId, 0);
      SetControlIntById(kGroupMarkers, kMarkerModeId, kMarkersOff);
    } else {
      SetControlIntById(kGroupMarkers, kMarkersOnId, Cur().on & ~bit);
    }
  };
  // Decides between stepping on from the present source and switching the marker on at the start
  // of the list.
  const bool on = Effective() == kMarkersTrackWaveforms && (Cur().on & bit) != 0;
  int32_t start = 0;
  if (on) {
    // Stepping continues after the present source and does not wrap around. With channels 0 and 2
    // displayed and the marker on 0, one press skips channel 1 and takes 2; the next finds nothing
    // further and switches the marker off. A source that is no longer listed switches it off at
    // once.
    int32_t at = -1;
    for (int32_t i = 0; i < g_sourceCount; ++i)
      if (g_sourceEntries[i].value == source) at = i;
    if (at < 0) {
      switchOff();
      PrintMarkerLines();
      return;
    }
    start = at + 1;
  } else {
    if (Effective() == kMarkersTrackWaveforms || Cur().override != 0 || (Cur().on & bit) == 0) {
      SetControlIntById(kGroupMarkers, kMarkersOnId, Cur().on | bit);
      SetControlIntById(kGroupMarkers, kMarkerOverrideId, 0);
      SetControlIntById(kGroupMarkers, kMarkerModeId, kMarkersTrackWaveforms);
      MarkerModesN().UpdatePanels();
    } else {
      SetControlIntById(kGroupMarkers, kMarkerModeId, kMarkersOff);
      SetControlIntById(kGroupMarkers, kMarkersOnId, 0);
    }
    if (g_sourceCount == 0) {
      SetControlIntById(kGroupMarkers, kMarkersOnId, 0);
      return;
    }
    // The first entry is tried separately; the loop below then goes on from the second.
    if (usable(0)) {
      choose(g_sourceEntries[0].value);
      PrintMarkerLines();
      return;
    }
    start = 1;
  }
  for (int32_t i = start; i < g_sourceCount; ++i) {
    if (usable(i)) {
      choose(g_sourceEntries[i].value);
      PrintMarkerLines();
      return;
    }
  }
  switchOff();
  PrintMarkerLines();
}
void NotifySourceKeyA(sControl*, uint32_t) { SourceKey(0); }
void NotifySourceKeyB(sControl*, uint32_t) { SourceKey(1); }

// ---- the controls

sOneOfNValue MarkerModesChoice(sOneOfNEntry* entries, int32_t count, int32_t* current,
                               const int32_t* def, int32_t* shadow, sSignalSet* allowed = nullptr) {
  return sOneOfNValue{count, 0, 0, current, def, entries, allowed, nullptr, shadow};
}

// clang-format off
sControlValue g_vMode = MarkerModesChoice(g_modeEntries, 4, &Cur().mode, &Def().mode, &Shadow().mode, &g_markerModesModeAllowed);
sControlValue g_vOverride = MarkerModesChoice(g_overrideEntries, 3, &Cur().override, &Def().override, &Shadow().override);
sControlValue g_vOn = MarkerModesChoice(g_onEntries, 4, &Cur().on, &Def().on, &Shadow().on);
sControlValue g_vReadout = MarkerModesChoice(g_offOnEntries, 2, &Cur().readout, &Def().readout, &Shadow().readout);
// The three source controls share one entry table, so one rebuild serves them all. ApplySource
// checks values against g_sourceCount and not against the 56 given here, and each control has its
// own allowed set.
sControlValue g_vSourceA = MarkerModesChoice(g_sourceEntries, kSourceEntries, &Cur().sourceA, &Def().sourceA, &Shadow().sourceA, &g_sourceAllowed[0]);
sControlValue g_vSourceB = MarkerModesChoice(g_sourceEntries, kSourceEntries, &Cur().sourceB, &Def().sourceB, &Shadow().sourceB, &g_sourceAllowed[1]);
sControlValue g_vGeneral = MarkerModesChoice(g_sourceEntries, kSourceEntries, &Cur().general, &Def().general, &Shadow().general, &g_sourceAllowed[2]);
sControlValue g_vGeneralState = MarkerModesChoice(g_offOnEntries, 2, &Cur().generalState, &Def().generalState, &Shadow().generalState);
// The digital marker signal's switch takes both values: a default setup stores "off" whatever the
// sources allow.
sControlValue g_vDigital = MarkerModesChoice(g_digitalEntries, 2, &Cur().digital, &Def().digital, &Shadow().digital);

// Mode and override have the same apply and notify functions, since both change the effective
// mode.
sControl g_cMode{kControlOneOfN, 0, kGroupMarkers, kMarkerModeId, &nMode, &g_vMode, NotifyMode, ApplyMode, 0, nullptr};
sControl g_cOverride{kControlOneOfN, 0, kGroupMarkers, kMarkerOverrideId, &nMode, &g_vOverride, NotifyMode, ApplyMode, 0, nullptr};
sControl g_cOn{kControlOneOfN, 0, kGroupMarkers, kMarkersOnId, &nMode, &g_vOn, NotifyMarkersOn, nullptr, 0, nullptr};
sControl g_cReadout{kControlOneOfN, 0, kGroupMarkers, kMarkerReadoutId, &nReadout, &g_vReadout, NotifyReadout, nullptr, 0, nullptr};
sControl g_cSourceA{kControlOneOfN, 0, kGroupMarkers, kMarkerSourceAId, &nX1Y1, &g_vSourceA, NotifySource, ApplySource, 0, nullptr};
sControl g_cSourceB{kControlOneOfN, 0, kGroupMarkers, kMarkerSourceBId, &nX2Y2, &g_vSourceB, NotifySource, ApplySource, 0, nullptr};
sControl g_cGeneral{kControlOneOfN, 0, kGroupMarkers, kMarkerGeneralSourceId, &nGpSignal, &g_vGeneral, NotifySource, ApplySource, 0, nullptr};
sControl g_cGeneralState{kControlOneOfN, 0, kGroupMarkers, kMarkerGeneralStateId, &nGpState, &g_vGeneralState, NotifyGeneralState, nullptr, 0, nullptr};
sControl g_cDigital{kControlOneOfN, 0, kGroupMarkers, kMarkerDigitalSignalId, &nDigital, &g_vDigital, NotifyDigital, nullptr, 0, nullptr};
// The momentary controls have no value record: they store nothing, and setting one just runs its
// notifier.
sControl g_cPostTracked{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerPostTrackedId, nullptr, nullptr, NotifyPostTracked, nullptr, 0, nullptr};
sControl g_cPanels{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerPanelsId, nullptr, nullptr, NotifyPanels, nullptr, 0, nullptr};
sControl g_cKeyA{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerSourceKeyAId, &nX1Y1, nullptr, NotifySourceKeyA, nullptr, 0, nullptr};
sControl g_cKeyB{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerSourceKeyBId, &nX2Y2, nullptr, NotifySourceKeyB, nullptr, 0, nullptr};
sControl g_cLogic{kControlMomentary, kCtlSkip, kGroupMarkers, kMarkerLogicId, nullptr, nullptr, NotifyLogic, nullptr, 0, nullptr};
// clang-format on

// Each value record's cell.
struct sCellOf {
  sControlValue* value;
  int32_t sMarkerModesCells::*cell;
};
// PlaceMarkerModeCells uses this table to redirect the value records. A new cell with a control
// needs a line here, or its record keeps pointing at g_ownCells while the code reads the group's
// block.
const sCellOf kCellOf[] = {{&g_vMode, &sMarkerModesCells::mode},
                           {&g_vOverride, &sMarkerModesCells::override},
                           {&g_vOn, &sMarkerModesCells::on},
                           {&g_vReadout, &sMarkerModesCells::readout},
                           {&g_vSourceA, &sMarkerModesCells::sourceA},
                           {&g_vSourceB, &sMarkerModesCells::sourceB},
                           {&g_vGeneral, &sMarkerModesCells::general},
                           {&g_vGeneralState, &sMarkerModesCells::generalState},
                           {&g_vDigital, &sMarkerModesCells::digital}};

// Ends with a null pointer, which MarkerGroupControls relies on to find the end.
sControl* const g_markerModesList[] = {&g_cMode,    &g_cReadout,     &g_cSourceA,  &g_cSourceB,
                                       &g_cGeneral, &g_cOn,          &g_cOverride, &g_cGeneralState,
                                       &g_cDigital, &g_cPostTracked, &g_cPanels,   &g_cKeyA,
                                       &g_cKeyB,    &g_cLogic,       nullptr};

}  // namespace

// ---- neighbours

void cMarkerModeNeighbours::PauseAcquisition() { ::PauseAcquisition(); }
bool cMarkerModeNeighbours::HistogramWindow(double* x1, double* x2, float* y1, float* y2,
                                            int32_t* source) {
  const sHistogramWindow& w = g_HistogramWindow;
  // Looks the control up before reading it, since the histogram group may not be there. On false
  // the output arguments are left untouched, so the caller must not use them.
  const bool on = FindControl(kGroupHistogram, histogram_item::kOn) != nullptr &&
                  GetControlInt(kGroupHistogram, histogram_item::kOn) != 0;
  if (!on || !IsWindowSource(w.source)) return false;
  *x1 = w.ax;
  *x2 = w.bx;
  *y1 = w.ay;
  *y2 = w.by;
  *source = w.source;
  return true;
}
bool cMarkerModeNeighbours::MaskTestRegion(double* x1, double* x2, float* y1, float* y2,
                                           int32_t* source) {
  constexpr int32_t kMaskGroup = 23, kOnId = 0, kSourceId = 1, kX1Id = 2, kDeltaXId = 3,
                    kZeroLevelId = 4, kOneLevelId = 5;
  // The mask group gives the left edge and a width, so x2 is their sum: x1 of 2 ns with a delta of
  // 5 ns gives 7 ns. The levels of zero and one become y1 and y2.
  if (FindControl(kMaskGroup, kOnId) == nullptr || GetControlInt(kMaskGroup, kOnId) == 0) return false;
  *x1 = GetControlDouble(kMaskGroup, kX1Id);
  *x2 = *x1 + GetControlDouble(kMaskGroup, kDeltaXId);
  *y1 = static_cast<float>(GetControlDouble(kMaskGroup, kZeroLevelId));
  *y2 = static_cast<float>(GetControlDouble(kMaskGroup, kOneLevelId));
  *source = GetControlInt(kMaskGroup, kSourceId);
  return true;
}
bool cMarkerModeNeighbours::IsDisplayed(int32_t signal) {
  return IsSignal(signal) && ::IsSignalDisplayed(signal) != 0;
}
// Returns -1 for a signal that does not exist, which matches none of the kinds that are filtered
// out and falls below the range DefineDigitalMarkerSignal accepts.
int32_t cMarkerModeNeighbours::DisplayKind(int32_t signal) {
  const cScopeSignal* s = SignalOf(signal);
  return s ? s->GetKind(kContextCurrent) : -1;
}
int32_t cMarkerModeNeighbours::SignalKind(int32_t signal) {
  const cScopeSignal* s = SignalOf(signal);
  return s ? s->GetOperatorKind(kContextCurrent) : -1;
}
bool cMarkerModeNeighbours::HasDigitalChannels() { return ModelHasDigitalChannels(); }
bool cMarkerModeNeighbours::AnyPodInMode3() {
  // A pod without a state control is passed over, not read.
  for (int32_t p = 0; p < kPodCount; ++p)
    if (FindControl(PodGroup(p), kPodState) && GetControlInt(PodGroup(p), kPodState) == kPodMode3)
      return true;
  return false;
}
bool cMarkerModeNeighbours::MaskTestOn() {
  return FindControl(kGroupMaskTest, kMaskTestOnId) &&
         GetControlInt(kGroupMaskTest, kMaskTestOnId) != 0;
}
int32_t cMarkerModeNeighbours::SignalList(int32_t* ids, int32_t capacity) {
  int32_t n = 0;
  // Stops before the digital marker signal, which MarkerModesBuildSourceEntries then adds itself
  // under the text "none".
  for (int32_t s = 0; s < kDigitalMarkerSignal && n < capacity; ++s)
    if (SignalOf(s) != nullptr) ids[n++] = s;
  return n;
}
void cMarkerModeNeighbours::StartWaveformTracking(int32_t mask, int32_t a, int32_t b, double xa,
                                                  double xb) {
  AttachMarkerPair(mask, a, b, xa, xb, kMarkerPostReadouts, nullptr);
}
void cMarkerModeNeighbours::StopWaveformTracking(int32_t mask, int32_t a, int32_t b) {
  // Must pass the same post kind as the attach. Both readouts are blanked whatever the mask says,
  // even if the other marker goes on tracking.
  DetachMarkers(mask, a, b, kMarkerPostReadouts);
  BlankCursorReadouts(kStatusNoValue, kStatusNoValue);
}
void cMarkerModeNeighbours::StartOneShotTracking(int32_t mask, int32_t a, int32_t b, double xa,
                                                 double xb) {
  // Uses another post kind than continuous tracking; StopOneShotTracking has to pass the same one.
  AttachMarkerPair(mask, a, b, xa, xb, kMarkerPostRecord, nullptr);
}
void cMarkerModeNeighbours::StopOneShotTracking(int32_t mask, int32_t a, int32_t b) {
  DetachMarkers(mask, a, b, kMarkerPostRecord);
}
int32_t cMarkerModeNeighbours::EnsureFreshAcquisition(int32_t a, int32_t b) {
  return ::EnsureFreshAcquisition(a, b, kOneShotNoTimeout);
}
void cMarkerModeNeighbours::PostMarkerReadout(int32_t marker, int32_t type, int32_t status,
                                              double value, int32_t a, int32_t b) {
  ::PostMarkerReadout(marker, type, status, value, a, b);
}
void cMarkerModeNeighbours::ProcessMarkerRecords(int32_t signal) {
  if (IsSignal(signal)) RunMarkerHooks(signal, 0, 1);
}
// Sets or clears the redraw bits of the two sources. Ids outside the signal range, such as "none",
// are skipped. Switching off goes further than these signals: it clears the global bits, drops the
// sources from the state record and resets all markers.
void cMarkerModeNeighbours::MarkMarkerSources(int32_t a, int32_t b, bool on) {
  for (int32_t s : {a, b}) {
    sSignalAnalysisRecord* r = IsSignal(s) ? SignalAnalysisRecord(s) : nullptr;
    if (r == nullptr) continue;
    if (on) r->markerFlags |= kPairBits;
    else r->markerFlags &= ~(kPairBits | kWindowBit);
  }
  if (!on) {
    g_MarkerRedrawFlags &= ~(kPairBits | kWindowBit);
    g_MarkerState.sourcesSet = 0;
    ResetAllMarkers();
  }
}
// A redraw request needs all these steps: the global flags and the signal's own flags say what to
// draw, the update set says on which signal, and the refreshed control gets the analysis to run.
// With bits 0 the signal is still queued for an update.
void cMarkerModeNeighbours::RequestRedraw(int32_t signal, uint32_t bits) {
  if (!IsSignal(signal)) return;
  g_MarkerRedrawFlags |= bits;
  if (sSignalAnalysisRecord* r = SignalAnalysisRecord(signal)) r->markerFlags |= bits;
  g_AnalysisRequests.markerUpdate.Add(signal);
  if (sControl* c = FindControl(kGroupSystemEvents, kAnalyzeSetId)) MarkControlRefresh(c);
}
void cMarkerModeNeighbours::PostCursorReadouts(int32_t statusA, int32_t statusB) {
  ResetCursorReadouts(statusA, statusB);
}
bool cMarkerModeNeighbours::AnyMeasurementActive() { return ::AnyMeasurementActive(); }
// The readout switch passed by StartMeas is ignored here; a derived class may use it.
void cMarkerModeNeighbours::StartMeasurementTracking(bool) { StartSlotMarkerTracking(); }
void cMarkerModeNeighbours::StopMeasurementTracking() { StopSlotMarkerTracking(); }
void cMarkerModeNeighbours::UpdatePanels() { UpdateMarkersPanel(); }
void cMarkerModeNeighbours::MakeMarkersPanelOwner(bool preferring) {
  sTextWin* markers = FindTextWin("Markers");
  if (preferring) SetTextWinOwner(GetTextWinOwnerPreferring(markers, FindTextWin("Logic")));
  else SetTextWinOwnerOf(markers);
}
void cMarkerModeNeighbours::EraseGeneralMarker() { LevelMarker(0, kWhichGeneral).Erase(); }
void cMarkerModeNeighbours::ShowDigitalMarkerSignal(bool on) {
  constexpr int32_t kDigitalMarkerSignal = 54;
  if (on)
    DisplaySignalOn(kDigitalMarkerSignal);
  else
    DisplaySignalOff(kDigitalMarkerSignal, 0);
}

namespace {
constexpr int32_t kLogicTypeA = 164, kLogicTypeB = 165;
constexpr int32_t kLogicOwnerA = 246, kLogicOwnerB = 255;
constexpr int32_t kDigitalMarkerDefinition = 10;
constexpr int32_t kLastLogicDataKind = 4;
}  // namespace

// Marker 1 gets type and owner A, other values get B. The owner number is the handle by which
// ReleaseLogicMeasurement finds the measurement again, so the two functions must choose it in the
// same way.
void cMarkerModeNeighbours::AddLogicMeasurement(int32_t marker) {
  const int32_t sources[4] = {kDigitalMarkerSignal, kMeasSourceNone, kMeasSourceNone,
                              kMeasSourceNone};
  AddMeasurement(sources, 0, marker == 1 ? kLogicTypeA : kLogicTypeB, 0, kMeasOwnedByOther, 0,
                 marker == 1 ? kLogicOwnerA : kLogicOwnerB, -1, 0, 0, 0, nullptr, nullptr, nullptr,
                 nullptr);
}
void cMarkerModeNeighbours::ReleaseLogicMeasurement(int32_t marker) {
  RemoveMeasurementOwner(kMeasOwnedByOther, marker == 1 ? kLogicOwnerA : kLogicOwnerB, nullptr, 0);
}
void cMarkerModeNeighbours::DefineDigitalMarkerSignal(bool define) {
  if (define) {
    // The request holds a bare pointer into this vector, so the vector has to stay alive and
    // unchanged until DefineDerived returns.
    std::vector<int32_t> sources;
    for (int32_t s = 0; s < kDigitalMarkerSignal; ++s) {
      const int32_t kind = IsDisplayed(s) ? DisplayKind(s) : -1;
      // Takes the displayed signals whose kind is 0-4; hidden ones were given -1 above and drop
      // out. If none qualifies the definition is still made, with a source count of 0.
      if (kind >= 0 && kind <= kLastLogicDataKind) sources.push_back(s);
    }
    sDerivedRequest request;
    request.sources = sources.data();
    request.sourceCount = static_cast<int32_t>(sources.size());
    DefineDerived(kDigitalMarkerDefinition, kKindDigitalMarkers, kModeNSignals, request);
  } else {
    RemoveDerivedDefinition(kDigitalMarkerDefinition);
  }
  // Passes no bits: the signal is queued for a marker update after the definition was made or
  // removed, without asking for a particular marker.
  RequestRedraw(kDigitalMarkerSignal, 0);
}

cMarkerModeNeighbours& MarkerModeNeighbours() {
  return g_markerModeNeighbours.Get();
}
void InstallMarkerModeNeighbours(std::unique_ptr<cMarkerModeNeighbours> impl) {
  g_markerModeNeighbours.Install(std::move(impl));
}

// ---- interface

sControl* const* MarkerModeControls() { return g_markerModesList; }

sControl* const* MarkerGroupControls() {
  // Joined once on the first call and kept for the life of the program, so the returned pointer
  // stays valid. The null ends of the two lists are left out and a single one is added at the end.
  static const std::vector<sControl*> all = [] {
    std::vector<sControl*> v;
    for (sControl* const* c = g_markerModesList; *c != nullptr; ++c) v.push_back(*c);
    for (sControl* const* c = MarkerPositionControls(); *c != nullptr; ++c) v.push_back(*c);
    v.push_back(nullptr);
    return v;
  }();
  return all.data();
}

// Binds keys and knobs to controls found in the database, so the marker group must already be
// registered there. The lists are built first, to have valid entries before the first key press.
void MarkerGroupAfterInit(int32_t) {
  constexpr int32_t kKeySourceA = 54, kKeySourceB = 55, kKnobAx = 16, kKnobBx = 0;
  constexpr int32_t kActionAMoved = 405, kActionBMoved = 406;
  RefreshSourceAllowed();
  RefreshModeAllowed();
  NameSources();
  BindFrontPanelKey(kKeySourceA, &g_cKeyA, kBindKey);
  BindFrontPanelKey(kKeySourceB, &g_cKeyB, kBindKey);
  BindFrontPanelKey(kKnobAx, FindControl(kGroupMarkers, kMarkerAx), kBindKnob);
  BindFrontPanelKey(kKnobBx, FindControl(kGroupMarkers, kMarkerBx), kBindKnob);
  BindFrontPanelKey(kActionAMoved, FindControl(kGroupMarkers, kMarkerTrackedAMoved), kBindAction);
  BindFrontPanelKey(kActionBMoved, FindControl(kGroupMarkers, kMarkerTrackedBMoved), kBindAction);
}

void PlaceMarkerModeCells(uint8_t* current, uint8_t* shadow, uint8_t* defaults, size_t size) {
  // A missing block or one under 36 bytes is refused and the present cells stay in use. The blocks
  // must outlive the controls and be aligned for 32-bit integers, as they are used in place.
  if (current == nullptr || shadow == nullptr || defaults == nullptr ||
      size < sizeof(sMarkerModesCells))
    return;
  g_cells[0] = reinterpret_cast<sMarkerModesCells*>(current);
  g_cells[1] = reinterpret_cast<sMarkerModesCells*>(shadow);
  g_cells[2] = reinterpret_cast<sMarkerModesCells*>(defaults);
  // Whatever the blocks held is overwritten with the defaults, so a setup has to be loaded after
  // this call.
  Def() = sMarkerModesCells{};
  Cur() = Shadow() = Def();
  // The value records hold direct addresses from static initialisation; without this step the
  // controls would go on writing to g_ownCells.
  for (const sCellOf& c : kCellOf) {
    c.value->oneofn.current = &(Cur().*c.cell);
    c.value->oneofn.shadow = &(Shadow().*c.cell);
    c.value->oneofn.defaultValue = &(Def().*c.cell);
  }
}

void ResetMarkerModes() {
  // Writes through the cell pointers, so a block that was placed earlier is reset, not abandoned.
  Def() = sMarkerModesCells{};
  Cur() = Shadow() = Def();
  // Clears "initialised" too, so the next ApplyMode takes the mode being left from the cells
  // again. No tracker is detached here; the record of them is simply dropped.
  g_state = sModeState{};
  ResetLogicReadout();
  g_sourceCount = 0;
  g_sourceEntries[0] = sOneOfNEntry{kNone, 0, 0, &eMarkerModesNone, &eNoneKeyword};
  NameSources();
}

int32_t GetMarkerMode() { return Effective(); }

int32_t GetMarkerIndicatorIndex() {
  switch (Effective()) {
    case kMarkersManual:
    case kMarkersTrackWaveforms: return 2;
    case kMarkersTrackMeasurements: return 1;
    case kMarkersHistogram: return 4;
    case kMarkersMask: return 5;
    default: return 10;
  }
}

void SetTriggerLevelMarkerEx(int32_t n, int32_t channel, int32_t second, float level) {
  constexpr int32_t kAnalogChannels = 4;
  // An index out of range or a level that is infinite or not a number is ignored completely, and
  // the previous level stays.
  if (n < 0 || n >= kTriggerLevelMarkers || !std::isfinite(level)) return;
  // A redraw is requested just for an enabled marker on a displayed analog channel. The level is
  // stored in either case, so a marker that is shown later has the current one.
  if (g_TriggerMarkerSet.allOff == 0 && g_TriggerMarkerSet.IsEnabled(n) != 0 && channel >= 0 &&
      channel < kAnalogChannels && MarkerModesN().IsDisplayed(channel))
    MarkerModesN().RequestRedraw(channel, 1u << (kFirstTriggerMarkerBit + n));
  g_MarkerState.triggerLevels[n] = {channel, level, second};
}
void SetTriggerLevelMarker(int32_t n, int32_t channel, float level) {
  // Keeps the second value already stored for this marker. The range is checked here as well,
  // because the array is read before SetTriggerLevelMarkerEx can refuse the index.
  const int32_t second = n >= 0 && n < kTriggerLevelMarkers ? g_MarkerState.triggerLevels[n].second : 0;
  SetTriggerLevelMarkerEx(n, channel, second, level);
}

namespace {

// The centre and one division of a source's horizontal axis (acquired channels: the screen's).
void HorizontalCentre(int32_t source, double* centre, double* division) {
  constexpr int32_t kAnalogChannels = 4;
  if (source >= 0 && source < kAnalogChannels) {
    *division = GetControlDouble(kGroupTimebase, kTbScale);
    const double position = GetControlDouble(kGroupTimebase, kTbPosition);
    // The position belongs to the reference point, and the centre lies half a screen away from an
    // edge reference. With 1 ms per division and position 0, a left reference gives 5 ms, a right
    // one -5 ms and a centre one 0.
    const int32_t reference = GetControlInt(kGroupTimebase, kTbReference);
    *centre = reference == kReferenceLeft    ? position + kHalfScreen * *division
              : reference == kReferenceRight ? position - kHalfScreen * *division
                                             : position;
    return;
  }
  MarkerPositionNeighbours().HorizontalCentreAndScale(source, centre, division);
}

bool VerticalCentre(int32_t source, double* centre, double* division) {
  constexpr double kDivisions = 8.0;
  // The position neighbours are asked first; if they have no answer, the signal's own range is
  // split into eight divisions, so a range of 1.6 V gives 0.2 V each. False means there is no such
  // signal.
  if (MarkerPositionNeighbours().VerticalCentreAndDivision(source, centre, division)) return true;
  const cScopeSignal* s = SignalOf(source);
  if (s == nullptr) return false;
  *centre = s->GetVerticalCentre(kContextCurrent);
  *division = s->GetVerticalRange(kContextCurrent) / kDivisions;
  return true;
}

double Rounded(double v) { return RoundToSignificant(v, kPlacementDigits); }

void PlaceX(double spread) {
  const int32_t sources[2] = {Cur().sourceA, Cur().sourceB};
  const int32_t ids[2] = {kMarkerAx, kMarkerBx};
  // Marker A goes to the left of the centre and B to the right. With the centre at 0 and 1 ms per
  // division an analog channel gets -1 ms and 1 ms; the spread factor applies to other sources
  // only. Each marker uses the axis of its own source.
  for (int32_t m = 0; m < 2; ++m) {
    double centre = 0.0, division = 0.0;
    HorizontalCentre(sources[m], &centre, &division);
    const double factor = sources[m] < 4 ? 1.0 : spread;
    const double x = centre + (m == 0 ? -1.0 : 1.0) * factor * division;
    SetControlDoubleById(kGroupMarkers, ids[m], Rounded(x));
  }
}

}  // namespace

void PlaceMarkersForManual() {
  if (!BothSet()) return;
  PlaceX(1.0);
  PlaceLevelDefaults();
}

void PlaceLevelDefaults() {
  if (!BothSet()) return;
  const int32_t sources[2] = {Cur().sourceA, Cur().sourceB};
  const int32_t ids[2] = {kMarkerAy, kMarkerBy};
  for (int32_t m = 0; m < 2; ++m) {
    double centre = 0.0, division = 0.0;
    // A source without a vertical axis keeps its level, and the other marker is still placed.
    if (!VerticalCentre(sources[m], &centre, &division)) continue;
    MarkerModesSetFloat(ids[m], Rounded(centre + (m == 0 ? -division : division)));
  }
}

void PlaceMarkersForTracking() {
  if (!BothSet()) return;
  const int32_t sources[2] = {Cur().sourceA, Cur().sourceB};
  const int32_t ids[2] = {kMarkerAx, kMarkerBx};
  constexpr double kSpread = kTrackingDivision / 10.0;
  for (int32_t m = 0; m < 2; ++m) {
    double centre = 0.0, division = 0.0;
    HorizontalCentre(sources[m], &centre, &division);
    const bool channel = sources[m] < 4;
    // Analog channels get one division either side of the centre, other sources 0.3 of a division:
    // with the centre at 0 and 1 ms per division, -0.3 ms and 0.3 ms.
    double x = centre + (m == 0 ? -1.0 : 1.0) * (channel ? 1.0 : kSpread) * division;
    // For this signal kind both markers start at 0, whatever the centre is.
    if (!channel && MarkerModesN().SignalKind(sources[m]) == kPercentSignalKind) x = 0.0;
    SetControlDoubleById(kGroupMarkers, ids[m], Rounded(x));
  }
}

void MarkersFollowHistogramWindow() {
  // Does nothing unless the histogram override is in effect, so it may be called whenever the
  // window changes.
  if (Effective() != kMarkersHistogram) return;
  MarkerModesN().PauseAcquisition();
  FollowWindow(true);
}

void MarkersFollowMaskScaling() {
  if (Effective() != kMarkersMask) return;
  MarkerModesN().PauseAcquisition();
  FollowWindow(false);
  Panels();
}

void OnMarkerSourceShown(int32_t signal) {
  const int32_t mode = Effective();
  if (mode == kMarkersManual || mode == kMarkersHistogram || mode == kMarkersMask) {
    // A marker's bits are set for the source it sits on, so a signal that carries both gets all
    // four. Under an override the window's source gets the full set even if neither cell names it.
    uint32_t bits = 0;
    if (signal == Cur().sourceA) bits |= kRedrawAx | kRedrawAy;
    if (signal == Cur().sourceB) bits |= kRedrawBx | kRedrawBy;
    if (mode != kMarkersManual && g_MarkerState.sourcesSet && signal == g_MarkerState.sourceA)
      bits |= kPairBits;
    if (bits != 0) MarkerModesN().RequestRedraw(signal, bits);
  }
}

void OnMarkerSourceHidden(int32_t signal, int32_t statusX, int32_t statusY) {
  const int32_t mode = Effective();
  if (mode != kMarkersManual && mode != kMarkersTrackWaveforms) return;
  if (signal != Cur().sourceA && signal != Cur().sourceB) return;
  MarkerModesN().PostCursorReadouts(statusX, statusY);
  // This withdraws the redraw of both markers. In manual mode the marker on the other source is
  // still visible, so its signal is requested again; if both sat on the hidden signal there is
  // nothing left to draw.
  g_MarkerRedrawFlags &= ~kPairBits;
  if (mode == kMarkersManual) {
    const int32_t other = signal == Cur().sourceA ? Cur().sourceB : Cur().sourceA;
    if (IsSignal(other) && other != signal) MarkerModesN().RequestRedraw(other, kPairBits);
  }
}
