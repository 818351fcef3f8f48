// The marker group's logic (control group 20): the marker mode and its overrides, what a change
// of mode starts and stops, the marker sources with their allowed sets and source keys, which
// tracked markers are on, the readout switch, the general-purpose level marker, the digital
// marker signal and the trigger-level markers; the default placement of the four positions.
// The positions themselves are settings/marker_positions.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "settings/control.h"
#include "settings/trigger_level_markers.h"

constexpr int32_t kMarkerModeId = 0, kMarkerReadoutId = 1, kMarkerSourceAId = 2,
                  kMarkerSourceBId = 3, kMarkerPostTrackedId = 16, kMarkerPanelsId = 17,
                  kMarkerSourceKeyAId = 19, kMarkerSourceKeyBId = 20, kMarkersOnId = 21,
                  kMarkerOverrideId = 22, kMarkerGeneralSourceId = 24, kMarkerGeneralStateId = 25,
                  kMarkerLogicId = 26, kMarkerDigitalSignalId = 27;

// Effective marker modes.
constexpr int32_t kMarkersOff = 0, kMarkersManual = 1, kMarkersTrackWaveforms = 2,
                  kMarkersTrackMeasurements = 3, kMarkersHistogram = 4, kMarkersMask = 5;

// What the marker logic does to its neighbours and reads of them. The defaults act on the
// measurement engine, the signals and the display; tests install a recorder.
class cMarkerModeNeighbours {
 public:
  virtual ~cMarkerModeNeighbours() = default;
  virtual void PauseAcquisition();
  virtual bool IsDisplayed(int32_t signal);
  // The signal's data kind (4 versus, 5 vertical histogram, 7 ...) and operator kind.
  virtual int32_t DisplayKind(int32_t signal);
  virtual int32_t SignalKind(int32_t signal);
  virtual bool HasDigitalChannels();
  virtual bool AnyPodInMode3();
  // Control (23, 81) of the mask test is on.
  virtual bool MaskTestOn();
  // The signal ids the source lists offer, in order; returns the count.
  virtual int32_t SignalList(int32_t* ids, int32_t capacity);

  // The measurement engine's marker services.
  virtual void StartWaveformTracking(int32_t mask, int32_t a, int32_t b, double xa, double xb);
  virtual void StopWaveformTracking(int32_t mask, int32_t a, int32_t b);
  // The one-shot tracking requests of the markers in `mask` (1 A, 2 B) made and removed: they
  // hold the markers at their x positions for one pass, whose values go to the readouts.
  virtual void StartOneShotTracking(int32_t mask, int32_t a, int32_t b, double xa, double xb);
  virtual void StopOneShotTracking(int32_t mask, int32_t a, int32_t b);
  // The signal's marker records follow its current record once, posting their readouts.
  virtual void ProcessMarkerRecords(int32_t signal);
  // Runs one acquisition when the channels behind the sources have changes not yet acquired;
  // 0, or the status that ended it (26 cancelled, 27 timed out).
  virtual int32_t EnsureFreshAcquisition(int32_t a, int32_t b);
  // One cursor readout of marker 0 (A) or 1 (B) on sources a and b: its type (6 x, 9 level,
  // 10 level difference, 7 x difference, 8 its reciprocal), status and value.
  virtual void PostMarkerReadout(int32_t marker, int32_t type, int32_t status, double value,
                                 int32_t a, int32_t b);
  virtual void MarkMarkerSources(int32_t a, int32_t b, bool on);
  // The marker bits of the signal's analysis word set and its redraw requested.
  virtual void RequestRedraw(int32_t signal, uint32_t bits);
  virtual void PostCursorReadouts(int32_t statusA, int32_t statusB);
  virtual bool AnyMeasurementActive();
  // The markers follow the selected measurement slot (StartMeas) or stop following it.
  virtual void StartMeasurementTracking(bool readoutOn);
  virtual void StopMeasurementTracking();
  // The "Markers" (and "Logic") panels, their fixed text and the logic readout (control 17).
  virtual void UpdatePanels();
  // The "Markers" panel becomes the text owner (or the preferred of "Markers" and "Logic").
  virtual void MakeMarkersPanelOwner(bool preferring);
  // The graticule-bottom dialog shows the marker indicator (queued to the GUI thread). The
  // defaults do nothing: the dialogs lie above the settings, and the application installs
  // their owner.
  virtual void RefreshGraticuleBottom(int32_t /*indicator*/) {}
  // The knob dialog closes when it is attached to a marker position.
  virtual void CloseKnobDialog() {}
  // The histogram window: x edges, y edges and its source (-1 none); false without one. The
  // default reads the histogram settings' working copy.
  virtual bool HistogramWindow(double* x1, double* x2, float* y1, float* y2, int32_t* source);
  // The mask-test region and source; false while mask test is off. The default reads the mask's
  // scaling from group 23: X1 and X1 + delta X, the 0 and the 1 level, the mask test source.
  virtual bool MaskTestRegion(double* x1, double* x2, float* y1, float* y2, int32_t* source);
  // The digital marker signal (54) shown or taken off the display.
  virtual void ShowDigitalMarkerSignal(bool on);
  // The logic readouts: the "Binary RdOut" measurement of marker 1 (A) or 2 (B) on the digital
  // marker signal, owned by the marker's first logic readout, added or released; the digital
  // marker signal defined over the displayed signals or its definition removed (each requests the
  // signal's redraw).
  virtual void AddLogicMeasurement(int32_t marker);
  virtual void ReleaseLogicMeasurement(int32_t marker);
  virtual void DefineDigitalMarkerSignal(bool define);
  // The general-purpose level marker of the main window erased.
  virtual void EraseGeneralMarker();
};
cMarkerModeNeighbours& MarkerModeNeighbours();  // never null
void InstallMarkerModeNeighbours(std::unique_ptr<cMarkerModeNeighbours> impl);  // null: defaults

// The marker group's own controls (mode, sources, switches and events), null-terminated, and
// the whole group: these and the positions.
sControl* const* MarkerModeControls();
sControl* const* MarkerGroupControls();
// The group's after-init handler: the source lists and allowed sets built, the front-panel
// inputs bound (keys 54 and 55 the source keys, knob inputs 16 and 0 the positions Ax and Bx, the
// analyzer's actions 405 and 406 the tracked-marker events).
void MarkerGroupAfterInit(int32_t group);
// The cells of the group's own controls move into its settings block (which setups copy; the
// mode, readout switch and override lead it), holding their defaults.
void PlaceMarkerModeCells(uint8_t* current, uint8_t* shadow, uint8_t* defaults, size_t size);
// Start-up state: defaults stored, no previous mode, nothing tracked.
void ResetMarkerModes();

// The effective mode: 4 while the override is 1, 5 while it is 2, else control 0.
int32_t GetMarkerMode();
// The marker indicator of the graticule-bottom bar by effective mode.
int32_t GetMarkerIndicatorIndex();
// Default placement: A and B one division either side of the screen centre (manual placement:
// both axes; tracking: x only).
void PlaceMarkersForManual();
// The level half of it: Ay and By one division either side of their sources' centres.
void PlaceLevelDefaults();
void PlaceMarkersForTracking();
// The histogram's window moved or changed its source: in marker mode 4 the markers take its
// edges and source again (the histogram settings call it after each change of the window).
void MarkersFollowHistogramWindow();
// The mask's scaling or source changed: in marker mode 5 the markers take X1 and X1 + delta X,
// the 0 and 1 levels and the mask test source again.
void MarkersFollowMaskScaling();
// The display switched a signal on or off.
void OnMarkerSourceShown(int32_t signal);
void OnMarkerSourceHidden(int32_t signal, int32_t statusX, int32_t statusY);
