// What lies under a point of the waveform area: a marker, a trace or the serial-decode symbols
// drawn for a trace. HitTestWaveform asks the graphics layer pixel by pixel, walking outwards from
// the point in rings of a probe table, and when it reports traces asks their signal displays
// which one is nearest. The answer is a hit code of the fixed vocabulary below.
//
// Runs on the GUI thread (or a remote session thread) inside the settings bracket, like the
// signal displays' own hit tests.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

// Hit codes of the markers.
constexpr int32_t kHitXMarkerA = 30, kHitXMarkerB = 31, kHitYMarkerA = 32, kHitYMarkerB = 33;
constexpr int32_t kHitTriggerLevel = 34;
constexpr int32_t kHitLevelPair0 = 35;  // 35-42: level-marker pairs 0-7
constexpr int32_t kHitTrackedA = 43, kHitTrackedB = 44;
constexpr int32_t kHitHistogramMarkers = 45;  // 45-48: X A, X B, Y A, Y B in marker mode 4
constexpr int32_t kHitMaskMarkers = 49;       // 49-52 in marker mode 5
constexpr int32_t kHitHistogram = 29;

// Marker modes that change the codes.
constexpr int32_t kHitModeTrackWaveforms = 2;
constexpr int32_t kHitModeTrackMeasurements = 3;
constexpr int32_t kHitModeHistogram = 4;
constexpr int32_t kHitModeMask = 5;

// Flags of the hit test (the graphics layer's flags pass through).
constexpr int32_t kHitFlagMarkers = 0x04;
constexpr int32_t kHitFlagHistogram = 0x10;
// The measurement toolbar's drop.
constexpr int32_t kHitDropRadius = 16;
constexpr int32_t kHitDropFlags = 0x0B;

constexpr int32_t kHitMaxRadius = 50;
constexpr int32_t kHitLevelPairs = 8;

// The source kinds the tracked markers look at.
constexpr int32_t kHitSourceVersus = 4;
constexpr int32_t kHitSourceValueHistogram = 5;

struct sWaveformHit {
  int32_t code = 0;
  int32_t accepted = 0;
};

struct sHitPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The probe tables: ring k of a table is the offsets start[k] .. start[k + 1] - 1.
struct sProbeOffset {
  int8_t dx = 0;
  int8_t dy = 0;
};
struct sProbeTable {
  const sProbeOffset* offsets = nullptr;
  const uint16_t* ringStart = nullptr;  // kHitMaxRadius + 2 entries
  int32_t count = 0;
};
constexpr int32_t kProbeCircle = 0, kProbeSquare = 1;
// Circle (0): ring k holds the offsets of Euclidean length in [k - 0.5, k + 0.5); square (1):
// ring k is the square of Chebyshev distance k from (-k, -k). Built at first use.
const sProbeTable& ProbeTable(int32_t select);

// The marker objects a hit can name: the time and level markers A and B and the trigger-level
// marker of a window.
enum class eHitMarker : int32_t { kXA, kXB, kYA, kYB, kTriggerLevel };

// What the hit test needs around it. The defaults read the graphics object, the signals' displays,
// the active grids and the marker objects; the marker mode and the markers' sources belong to the
// marker group, which installs its answers (the defaults: mode 0, no source).
class cWaveformHitNeighbours {
 public:
  virtual ~cWaveformHitNeighbours() = default;
  // The display's hit testing is on. The default is right: no setting switches the display's
  // hit testing off.
  virtual bool HitTestingOn() { return true; }
  // The graphics layer's hit test of one pixel: 0 nothing, 1 a marker, 2 traces (added to set).
  virtual int32_t GraphicsHitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals);
  // The signal display's distance of a point to the signal's trace (0x7FFFFFFF no hit) and its
  // sub-kind (0 the trace, 1 its serial symbols).
  virtual int32_t SignalHitTest(int32_t id, int32_t x, int32_t y, int32_t pointerFlag,
                                int32_t* subKind);
  // The last column and row of the waveform area.
  virtual int32_t AreaRight();
  virtual int32_t AreaBottom();
  // The grids shown (1, 2 or 4) and the bottom row of active grid k.
  virtual int32_t GridCount();
  virtual int32_t GridBottom(int32_t grid);
  // The display settings' first word and grid layout setting.
  virtual int32_t FirstSettingWord() { return 0; }
  virtual int32_t GridLayoutSetting() { return 0; }
  virtual int32_t MarkerMode() { return 0; }
  // The data kind of marker A's (0) or B's (1) source; -1 for none.
  virtual int32_t MarkerSourceKind(int32_t /*which*/) { return -1; }
  // Whether a marker of window 0 (main) or 1 (zoom) lies at the point (an X marker at its column,
  // the others at its row), and the grid (0-3) it is drawn in.
  virtual bool MarkerAt(int32_t window, eHitMarker marker, sHitPoint point);
  virtual int32_t MarkerGrid(int32_t window, eHitMarker marker);
  // Whether either marker of level-marker pair i lies at the row.
  virtual bool LevelPairAt(int32_t pair, int32_t row);
};
cWaveformHitNeighbours& WaveformHitNeighbours();  // never null
void InstallWaveformHitNeighbours(std::unique_ptr<cWaveformHitNeighbours> impl);  // null: defaults

// Set by every HitTestWaveform: the probed point lay below the first active grid with grid layout
// 1 (the waveform window reads it).
extern bool g_HitBelowFirstGrid;

// The hit under (x, y) within radius (at most 50) with the probe table `select`. False for no
// hit or a refused one (a histogram without kHitFlagHistogram, a marker the mode refuses).
bool HitTestWaveform(int32_t x, int32_t y, sWaveformHit* result, int32_t pointerFlag,
                     int32_t radius, int32_t flags, int32_t select = kProbeCircle);
// The candidate whose display lies nearest the point (ascending ids, the first of equal distances
// wins); false when none answers.
bool NearestSignal(const sSignalSet& candidates, int32_t pointerFlag, int32_t x, int32_t y,
                   int32_t* signal, int32_t* subKind);
// The trace and serial-symbol codes of a signal (0 for none).
int32_t TraceHitCode(int32_t signal);
int32_t SerialSymbolHitCode(int32_t signal);
bool IdentifyMarker(sWaveformHit* result, sHitPoint point);
bool IdentifyTrackedMarker(sHitPoint point, sWaveformHit* result);
bool MarkerInPointGrid(eHitMarker marker, sHitPoint point);
