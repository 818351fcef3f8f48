// Eye mode of the colour-grade database: a source is drawn once per recovered clock edge, its
// horizontal position moved by the edge's time, so that every unit interval is laid over the
// others. The source's position and x window are put back afterwards. In the jitter analysis's
// library mode the library's eye diagram is counted instead (math/eval_library_eye.cpp).
#include "math/derived_eval.h"
#include "math/histogram_kinds.h"
#include "math/math_signals.h"
#include "math/window_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"

namespace {

constexpr int32_t kFirstWindow = 0;
constexpr int32_t kEyeFoldDatabase = 53;
constexpr int32_t kSelectPassing = 1, kSelectFailing = 2;
constexpr uint32_t kEyeFoldGeometry = 0x1, kEyeFoldScaleChange = 0x2;
// The failing-edge list grows by this many entries at a time.
constexpr size_t kFailingEdgeListStep = 1000;

// The hits the database's cells gave the mask regions so far.
uint32_t MaskRegionHits() {
  auto* db = dynamic_cast<cDatabaseSignal*>(MathSignal(kEyeFoldDatabase));
  return db != nullptr ? db->RegionCounters().total : 0;
}

void CountFoldedEdge(double time, bool failing) {
  sEyeMaskFold& f = g_EyeMaskFold;
  ++f.foldedEdges;
  if (!failing) return;
  ++f.failingEdges;
  if (f.failingTimes.size() >= kFailingEdgeListLimit) return;
  if (f.failingTimes.size() == f.failingTimes.capacity())
    f.failingTimes.reserve(f.failingTimes.size() + kFailingEdgeListStep);
  f.failingTimes.push_back(time);
}

// The folding of both variants; with `mask` every drawn edge is counted in g_EyeMaskFold.
int32_t FoldEdges(int32_t source, uint32_t* largest, bool mask) {
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  cScopeSignal* s = MathSignal(source);
  const double* times = nullptr;
  int32_t count = 0;
  bool changed = false;
  // In library mode the jitter library draws the eye: with the mask test running always its
  // compliance eye, counted against the mask regions.
  if (s != nullptr && nb.EyeLibraryMode(source)) {
    if (mask) return AccumulateComplianceEye(source, largest, true);
    return nb.ComplianceEyeOn() ? AccumulateComplianceEye(source, largest, false)
                                : AccumulateLibraryEye(source, largest);
  }
  if (s == nullptr || !nb.RecoveredClockEdges(source, &times, &count, &changed) ||
      times == nullptr || count <= 0)
    return 0;
  const double position = s->GetHorizontalStart(kFirstWindow);
  const uint32_t bits = s->GetHorizontalChangeBits(kFirstWindow);
  s->SetHorizontalChangeBits(bits | kEyeFoldScaleChange, kFirstWindow);
  const int32_t mode = nb.EyeEdgeSelection();
  const double interval = s->GetSampleInterval(kFirstWindow);
  const double origin = s->GetSampleOrigin(kFirstWindow);
  const int32_t last = s->GetLastIndex(kFirstWindow);
  int32_t hits = 0;
  for (int32_t i = 0; i < count && interval > 0.0; ++i) {
    const double index = (times[i] - origin) / interval;
    if (!(index >= 0.0 && index <= last)) continue;
    if (mode == kSelectPassing || mode == kSelectFailing) {
      if (i == 0) continue;
      const bool passes = nb.EdgePassesSelection(times[i - 1], times[i]);
      if (passes != (mode == kSelectPassing)) continue;
    }
    s->SetHorizontalStart(times[i] + position, kFirstWindow);
    nb.RefreshSourceWindow(source);
    sWindowGeometry g;
    if (!WindowGeometryOf(source, &g) || !g.xInside) continue;
    const uint32_t regionHits = MaskRegionHits();
    hits += nb.AccumulateSourceHits(source, largest);
    if (mask) CountFoldedEdge(times[i], MaskRegionHits() != regionHits);
  }
  s->SetHorizontalStart(position, kFirstWindow);
  nb.RefreshSourceWindow(source);
  // The bits the folding raised go; those the source had stay.
  const uint32_t folded = kEyeFoldGeometry | kEyeFoldScaleChange;
  s->SetHorizontalChangeBits((s->GetHorizontalChangeBits(kFirstWindow) & ~folded) | (bits & folded),
                             kFirstWindow);
  return hits;
}

}  // namespace

int32_t FoldEdgesIntoDatabase(int32_t source, uint32_t* largest) {
  return FoldEdges(source, largest, false);
}

int32_t FoldEdgesIntoDatabaseWithMask(int32_t source, uint32_t* largest) {
  return FoldEdges(source, largest, true);
}
