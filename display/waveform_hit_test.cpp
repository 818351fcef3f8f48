/*
 * Finds what is drawn at or near a point and turns it into a hit code. HitTestWaveform probes
 * pixels outwards from the point until the graphics layer reports something. A marker is then
 * named by comparing the probed pixel with the marker lines, while a trace is chosen among the
 * reported signals by distance and translated through a table of id ranges. Calls to the
 * surroundings go through one replaceable neighbours object. The probe tables are built once and
 * then only read.
 */
#include "display/waveform_hit_test.h"

#include <algorithm>
#include <vector>

#include "core/contract.h"
#include "display/board_io.h"
#include "display/marker_objects.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/signal_display.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

bool g_HitBelowFirstGrid = false;

namespace {

constexpr int32_t kRingCount = kHitMaxRadius + 1;
// As NearestSignal starts from this value and accepts only smaller distances, a display that
// answers with it can never be chosen.
constexpr int32_t kNoDistance = 0x7FFFFFFF;
constexpr int32_t kSubKindSerial = 1;
constexpr int32_t kGraphicsMarker = 1, kGraphicsTrace = 2;
constexpr int32_t kWindowMain = 0, kWindowZoom = 1;

// The view points into the two vectors. Moving the struct keeps their buffers and so the view; a
// copy would get new buffers while its view still pointed at the source's.
struct sBuiltTable {
  std::vector<sProbeOffset> offsets;
  std::vector<uint16_t> start;
  sProbeTable view;
  // Call it once, after the last Add, since later growth could move the storage. The closing entry
  // makes start[k + 1] valid for the last ring too, giving 52 entries for rings 0 to 50. The
  // 16-bit indices suffice: the square table has 101 * 101 = 10201 offsets.
  void Finish() {
    start.push_back(static_cast<uint16_t>(offsets.size()));
    view = {offsets.data(), start.data(), static_cast<int32_t>(offsets.size())};
  }
  void Add(int32_t dx, int32_t dy) {
    offsets.push_back({static_cast<int8_t>(dx), static_cast<int8_t>(dy)});
  }
};

// Ring k holds the offsets whose length lies in [k - 0.5, k + 0.5), compared in quarter units:
// (2k - 1)^2 <= 4 (dx^2 + dy^2) < (2k + 1)^2. Within the ring: dy >= 0 by dx ascending, dy
// descending; then dy < 0 by dx descending, dy ascending.
sBuiltTable BuildCircle() {
  sBuiltTable t;
  // Integer arithmetic avoids rounding at the ring limits. The upper limit of ring k is the lower
  // limit of ring k + 1, so an offset falls into exactly one ring: (1, 1) gives q = 8, in 1 to 8,
  // ring 1; (2, 1) gives 20, in 9 to 24, ring 2. Ring 0 needs its own case, because low is -1
  // there and its square would shut out q = 0.
  auto inRing = [](int32_t k, int32_t dx, int32_t dy) {
    const int32_t q = 4 * (dx * dx + dy * dy);
    const int32_t low = 2 * k - 1, high = 2 * k + 1;
    return (k == 0 || q >= low * low) && q < high * high;
  };
  for (int32_t k = 0; k < kRingCount; ++k) {
    t.start.push_back(static_cast<uint16_t>(t.offsets.size()));
    // Ring 1 starts (-1, 1), (-1, 0), (0, 1), (1, 1), (1, 0), then the second loop adds (1, -1),
    // (0, -1), (-1, -1). The order matters, since the first probe that hits ends the search.
    for (int32_t dx = -k; dx <= k; ++dx)
      for (int32_t dy = k; dy >= 0; --dy)
        if (inRing(k, dx, dy)) t.Add(dx, dy);
    for (int32_t dx = k; dx >= -k; --dx)
      for (int32_t dy = -k; dy < 0; ++dy)
        if (inRing(k, dx, dy)) t.Add(dx, dy);
  }
  t.Finish();
  return t;
}

// Ring k walks the square of Chebyshev distance k from (-k, -k): the top row rightwards, the
// right column downwards, the bottom row leftwards, the left column upwards.
sBuiltTable BuildSquare() {
  sBuiltTable t;
  for (int32_t k = 0; k < kRingCount; ++k) {
    t.start.push_back(static_cast<uint16_t>(t.offsets.size()));
    // Each further side starts one step past the corner the previous one ended on, and the last
    // stops short of the first corner, so no offset repeats. Ring k has 8k offsets, and ring 0
    // just the centre from this first loop.
    for (int32_t dx = -k; dx <= k; ++dx) t.Add(dx, -k);
    for (int32_t dy = -k + 1; dy <= k; ++dy) t.Add(k, dy);
    for (int32_t dx = k - 1; dx >= -k; --dx) t.Add(dx, k);
    for (int32_t dy = k - 1; dy >= -k + 1; --dy) t.Add(-k, dy);
  }
  t.Finish();
  return t;
}

cContract<cWaveformHitNeighbours> g_hitNeighbours;

cWaveformHitNeighbours& WaveformHitTestN() { return WaveformHitNeighbours(); }

// A range of signal ids and the first trace and serial-symbol codes of the range (0: none).
struct sWaveformHitTestCodeRange {
  int32_t first;
  int32_t last;
  int32_t trace;
  int32_t serial;
};
// The ranges do not overlap. Signal 5 lies in the second one at offset 1, so its trace code is 63
// and its serial code 183.
constexpr sWaveformHitTestCodeRange kCodeRanges[] = {
    {0, 3, 1, 170},     // channels
    {4, 35, 62, 182},   // digital channels
    {36, 39, 158, 0},   // buses
    {40, 43, 21, 178},  // waveform memories
    {44, 47, 5, 0},     // functions 1-4
    {48, 51, 9, 174},   // functions 5-8
    {52, 52, kHitHistogram, 0},
};

// The member pointer selects which code column to read. A base of 0 must yield 0 and not the
// offset: signal 37 has no serial code, and adding would give 1.
int32_t RangeCode(int32_t signal, int32_t sWaveformHitTestCodeRange::*field) {
  for (const sWaveformHitTestCodeRange& r : kCodeRanges)
    if (signal >= r.first && signal <= r.last) return r.*field ? r.*field + signal - r.first : 0;
  return 0;
}

// The code of a main-window marker in the histogram (4) and mask (5) marker modes, else `plain`.
int32_t ModeCode(int32_t mode, int32_t offset, int32_t plain) {
  if (mode == kHitModeHistogram) return kHitHistogramMarkers + offset;
  if (mode == kHitModeMask) return kHitMaskMarkers + offset;
  return plain;
}

XYMarker* ObjectOf(int32_t window, eHitMarker marker) {
  switch (marker) {
    case eHitMarker::kXA: return &TimeMarker(window, 0);
    case eHitMarker::kXB: return &TimeMarker(window, 1);
    case eHitMarker::kYA: return &LevelMarker(window, 0);
    case eHitMarker::kYB: return &LevelMarker(window, 1);
    case eHitMarker::kTriggerLevel: return &LevelMarker(window, 2);
  }
  return nullptr;
}

bool IsXMarker(eHitMarker m) { return m == eHitMarker::kXA || m == eHitMarker::kXB; }

// Needs an exact match; the tolerance around a marker comes from the rings probed by
// HitTestWaveform. A missing, hidden or negatively placed marker never matches.
bool LineAt(const XYMarker* m, int32_t position) {
  return m && m->visible && m->linePos >= 0 && m->linePos == position;
}

}  // namespace

const sProbeTable& ProbeTable(int32_t select) {
  // The first call builds both tables, whichever is asked for, and later calls reuse them. A
  // select value other than kProbeSquare gives the circle.
  static const sBuiltTable circle = BuildCircle();
  static const sBuiltTable square = BuildSquare();
  return select == kProbeSquare ? square.view : circle.view;
}

// ---- neighbours

int32_t cWaveformHitNeighbours::GraphicsHitTest(int32_t x, int32_t y, int32_t flags,
                                                sSignalSet* signals) {
  cScopeGraphics* g = ScopeGraphics();
  return g ? g->HitTest(x, y, flags, signals) : 0;
}

int32_t cWaveformHitNeighbours::SignalHitTest(int32_t id, int32_t x, int32_t y,
                                              int32_t pointerFlag, int32_t* subKind) {
  *subKind = 0;
  // No signal manager, no signal, or a display of another type all count as no hit.
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  auto* d = s ? dynamic_cast<cWaveformSignalDisplay*>(s->GetDisplay()) : nullptr;
  return d ? d->HitTest(x, y, pointerFlag, subKind) : kNoDistance;
}

int32_t cWaveformHitNeighbours::AreaRight() { return board::kColumns - 1; }
int32_t cWaveformHitNeighbours::AreaBottom() { return board::kRows - 1; }
int32_t cWaveformHitNeighbours::GridCount() { return ActiveGridCount(); }
int32_t cWaveformHitNeighbours::GridBottom(int32_t grid) { return ActiveGrid(grid).bottom; }

bool cWaveformHitNeighbours::MarkerAt(int32_t window, eHitMarker marker, sHitPoint point) {
  return LineAt(ObjectOf(window, marker), IsXMarker(marker) ? point.x : point.y);
}

int32_t cWaveformHitNeighbours::MarkerGrid(int32_t window, eHitMarker marker) {
  const XYMarker* m = ObjectOf(window, marker);
  return m ? GetMarkerAreaIndex(*m) : 0;
}

bool cWaveformHitNeighbours::LevelPairAt(int32_t pair, int32_t row) {
  // The table holds one block of kTriggerMarkerSources markers per window, so a pair is the same
  // index in both blocks.
  for (int32_t window = 0; window < 2; ++window)
    if (LineAt(MarkerTable[kFirstTriggerMarker + window * kTriggerMarkerSources + pair], row))
      return true;
  return false;
}

cWaveformHitNeighbours& WaveformHitNeighbours() {
  return g_hitNeighbours.Get();
}

void InstallWaveformHitNeighbours(std::unique_ptr<cWaveformHitNeighbours> impl) {
  g_hitNeighbours.Install(std::move(impl));
}

// ---- codes

int32_t TraceHitCode(int32_t signal) {
  return RangeCode(signal, &sWaveformHitTestCodeRange::trace);
}
int32_t SerialSymbolHitCode(int32_t signal) {
  return RangeCode(signal, &sWaveformHitTestCodeRange::serial);
}

// ---- hit test

bool NearestSignal(const sSignalSet& candidates, int32_t pointerFlag, int32_t x, int32_t y,
                   int32_t* signal, int32_t* subKind) {
  int32_t best = kNoDistance;
  bool found = false;
  sSignalSetIter it(candidates);
  for (int32_t id = 0; it.Next(id);) {
    int32_t kind = 0;
    const int32_t d = WaveformHitTestN().SignalHitTest(id, x, y, pointerFlag, &kind);
    // The strict comparison keeps the lowest id among equal distances. If no candidate answers,
    // signal and subKind are left untouched.
    if (d < best) {
      best = d;
      *signal = id;
      *subKind = kind;
      found = true;
    }
  }
  return found;
}

// Tells whether the point's row lies in the grid where the main window's marker is drawn. With
// grid layout 1 or a single grid there is nothing to tell apart, so the answer is true.
bool MarkerInPointGrid(eHitMarker marker, sHitPoint point) {
  cWaveformHitNeighbours& n = WaveformHitTestN();
  const int32_t grids = std::min(n.GridCount(), kMaxGrids);
  if (n.GridLayoutSetting() == 1 || grids <= 1) return true;
  // Takes the first grid whose bottom reaches the row, which relies on bottoms that grow with the
  // index. With bottoms 100 and 200, row 150 belongs to grid 1; a row below the last grid belongs
  // to none.
  for (int32_t g = 0; g < grids; ++g)
    if (n.GridBottom(g) >= point.y) return g == n.MarkerGrid(kWindowMain, marker);
  return false;
}

// The order of the tests decides when lines cross: main window before zoom, X before Y, then the
// trigger level, and level pairs last. Only main-window markers get the codes of the histogram and
// mask modes.
bool IdentifyMarker(sWaveformHit* result, sHitPoint point) {
  cWaveformHitNeighbours& n = WaveformHitTestN();
  *result = {0, 1};
  const int32_t mode = n.MarkerMode();
  auto at = [&](int32_t window, eHitMarker m) { return n.MarkerAt(window, m, point); };
  if (at(kWindowMain, eHitMarker::kXA)) {
    result->code = ModeCode(mode, 0, kHitXMarkerA);
  } else if (at(kWindowMain, eHitMarker::kXB)) {
    // In mask mode this marker is reported as code 50 with accepted 0 and a true return, so a
    // caller has to read accepted as well.
    if (mode == kHitModeMask) {
      *result = {kHitMaskMarkers + 1, 0};
      return true;
    }
    result->code = ModeCode(mode, 1, kHitXMarkerB);
  } else if (at(kWindowMain, eHitMarker::kYA)) {
    result->code = ModeCode(mode, 2, kHitYMarkerA);
  } else if (at(kWindowMain, eHitMarker::kYB)) {
    result->code = ModeCode(mode, 3, kHitYMarkerB);
  } else if (at(kWindowMain, eHitMarker::kTriggerLevel)) {
    result->code = kHitTriggerLevel;
    return true;
  } else if (at(kWindowZoom, eHitMarker::kXA)) {
    result->code = kHitXMarkerA;
  } else if (at(kWindowZoom, eHitMarker::kXB)) {
    result->code = kHitXMarkerB;
  } else if (at(kWindowZoom, eHitMarker::kYA)) {
    result->code = kHitYMarkerA;
  } else if (at(kWindowZoom, eHitMarker::kYB)) {
    result->code = kHitYMarkerB;
  } else if (at(kWindowZoom, eHitMarker::kTriggerLevel)) {
    result->code = kHitTriggerLevel;
    return true;
  } else {
    for (int32_t i = 0; i < kHitLevelPairs; ++i) {
      if (n.LevelPairAt(i, point.y)) {
        result->code = kHitLevelPair0 + i;
        return true;
      }
    }
  }
  // In mode 3 the X and Y markers are refused: code stays set, but accepted becomes 0 and the
  // return is false. Trigger levels and level pairs have already returned and are not affected by
  // the mode.
  if (result->code != 0 && mode != kHitModeTrackMeasurements) return true;
  result->accepted = 0;
  return false;
}

// Here the return value says that a marker was found, and accepted says whether the source kind
// lets it be used. A Y marker in the main window is accepted only with a value-histogram source,
// an X marker only with a source that is neither that nor versus.
bool IdentifyTrackedMarker(sHitPoint point, sWaveformHit* result) {
  cWaveformHitNeighbours& n = WaveformHitTestN();
  *result = {0, 0};
  const int32_t mode = n.MarkerMode();
  auto at = [&](int32_t window, eHitMarker m) { return n.MarkerAt(window, m, point); };
  auto kindOf = [&](int32_t which) { return n.MarkerSourceKind(which); };
  auto set = [&](int32_t code, bool accepted) {
    *result = {code, accepted ? 1 : 0};
    return true;
  };
  auto trackable = [&](int32_t which) {
    const int32_t k = kindOf(which);
    return k != kHitSourceVersus && k != kHitSourceValueHistogram;
  };
  // A marker line at this column but drawn in another grid is passed over, and the tests below go
  // on.
  if (at(kWindowMain, eHitMarker::kXA) && MarkerInPointGrid(eHitMarker::kXA, point))
    return set(kHitTrackedA, trackable(0));
  if (at(kWindowMain, eHitMarker::kXB) && MarkerInPointGrid(eHitMarker::kXB, point))
    return set(kHitTrackedB, trackable(1));
  if (at(kWindowMain, eHitMarker::kYA))
    return set(ModeCode(mode, 2, kHitYMarkerA), kindOf(0) == kHitSourceValueHistogram);
  if (at(kWindowMain, eHitMarker::kYB))
    return set(ModeCode(mode, 3, kHitYMarkerB), kindOf(1) == kHitSourceValueHistogram);
  if (at(kWindowMain, eHitMarker::kTriggerLevel)) return set(kHitTriggerLevel, true);
  // In the zoom window only a versus source refuses the X markers, and the grid is not checked.
  if (at(kWindowZoom, eHitMarker::kXA)) return set(kHitTrackedA, kindOf(0) != kHitSourceVersus);
  if (at(kWindowZoom, eHitMarker::kXB)) return set(kHitTrackedB, kindOf(1) != kHitSourceVersus);
  if (at(kWindowZoom, eHitMarker::kYA)) return set(kHitYMarkerA, false);
  if (at(kWindowZoom, eHitMarker::kYB)) return set(kHitYMarkerB, false);
  if (at(kWindowZoom, eHitMarker::kTriggerLevel)) return set(kHitTriggerLevel, false);
  for (int32_t i = 0; i < kHitLevelPairs; ++i)
    if (n.LevelPairAt(i, point.y)) return set(kHitLevelPair0 + i, true);
  return false;
}

bool HitTestWaveform(int32_t x, int32_t y, sWaveformHit* result, int32_t pointerFlag,
                     int32_t radius, int32_t flags, int32_t select) {
  cWaveformHitNeighbours& n = WaveformHitTestN();
  *result = {};
  if (!n.HitTestingOn()) return false;
  // With several grids and a first setting word of 0, asking for markers also admits the
  // histogram. This changes both what the graphics layer is asked and the refusal further down.
  if (n.GridCount() > 1 && n.FirstSettingWord() == 0 && (flags & kHitFlagMarkers))
    flags |= kHitFlagHistogram;
  const sProbeTable& table = ProbeTable(select);
  // The clamp keeps rings + 1 inside ringStart. Radius 0 probes the point alone, radius 1 nine
  // pixels with either table.
  const int32_t rings = std::clamp(radius, 0, kHitMaxRadius);
  const int32_t right = n.AreaRight(), bottom = n.AreaBottom();
  sSignalSet candidates(kSignalCount);
  int32_t r = 0, px = std::max(x, 0), py = std::max(y, 0);
  // Testing r before the next step leaves px and py on the pixel that hit, which the code below
  // depends on.
  for (int32_t i = 0; r == 0 && i < table.ringStart[rings + 1]; ++i) {
    // Probes left of or above the area are pulled to its edge, so x = 1 with dx = -3 probes column
    // 0, and an edge pixel may be probed more than once.
    px = std::max(x + table.offsets[i].dx, 0);
    py = std::max(y + table.offsets[i].dy, 0);
    // Beyond the waveform area there is nothing to read.
    if (px > right || py > bottom) continue;
    r = n.GraphicsHitTest(px, py, flags, &candidates);
  }
  g_HitBelowFirstGrid = n.GridLayoutSetting() == 1 && n.GridCount() > 0 && py > n.GridBottom(0);
  if (r == 0) return false;
  // Markers are identified at the pixel that hit, not at (x, y), because the line comparison is
  // exact.
  const sHitPoint probed{px, py};
  if (r == kGraphicsMarker)
    return n.MarkerMode() == kHitModeTrackWaveforms ? IdentifyTrackedMarker(probed, result)
                                                    : IdentifyMarker(result, probed);
  if (r != kGraphicsTrace) return false;
  int32_t signal = 0, subKind = 0;
  int32_t code = 0;
  if (NearestSignal(candidates, pointerFlag, px, py, &signal, &subKind))
    code = subKind == kSubKindSerial ? SerialSymbolHitCode(signal) : TraceHitCode(signal);
  result->code = code;
  // A refused histogram clears the result, so its code does not reach the caller.
  if (code == kHitHistogram && !(flags & kHitFlagHistogram)) {
    *result = {};
    return false;
  }
  // A signal without a code for the sub-kind found, such as a bus with serial symbols, counts as
  // no hit.
  if (code == 0) return false;
  result->accepted = 1;
  return true;
}
