// The colour-grade database: every update adds one hit to each cell through which a counting
// source's trace is drawn. Its vertical geometry follows the histogram's window source, its
// horizontal geometry that source's x window; a source whose averaging is not complete waits, and
// when no source can count the counters restart.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/signal_categories.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_frame.h"
#include "math/function_routines.h"
#include "math/histogram_frame.h"
#include "math/histogram_kinds.h"
#include "math/histogram_window.h"
#include "math/math_signals.h"
#include "math/window_geometry.h"
#include "signals/data_format.h"
#include "signals/signal_classes.h"

namespace {

constexpr sContext kEvalDbCur = kContextCurrent;
constexpr int32_t kDatabaseKind = 4;
constexpr int32_t kDatabaseDisplayKind = 7;
constexpr int32_t kFirstInternalFunction = 44;
constexpr int32_t kFirstFunctionSignal = 44;
constexpr int32_t kFunctionSignals = 8;
// Counters of the definition: records, mask hits, failed records, hits (twice), start time.
constexpr int32_t kRecords = 0, kMaskHits = 1, kFailed = 2, kHits = 3, kHitsCopy = 4, kStart = 5;
// Change bits: 1 data or geometry, 2 units or labels, 4 and 0x80 further changes.
constexpr uint32_t kEvalDbGeometry = 0x1, kEvalDbLabels = 0x2, kEvalDbScaleOther = 0x4, kEvalDbRemoved = 0x80;
// Signal flags taken from the sources.
constexpr uint32_t kEvalDbLowFlagBits = 0x7FFFF;  // bits 0-18
constexpr uint32_t kWindowFlags = 0x100 | 0x200 | 0x400;
constexpr uint32_t kIntervalDiffers = 0x40, kOriginDiffers = 0x80;
constexpr uint32_t kCompleteFlag = 0x20;
constexpr double kXyWidening = 1.6666666666666665;
constexpr double kXyShift = 0.2;
constexpr sUnits kMixedUnits{0, 0, 1, 0};

// The window source of the last update (INT_MAX after a new definition).
int32_t g_lastWindowSource = INT_MAX;

// The x window each source was counted through at the last update. Every new record raises its
// source's time-change bit; the cells restart only when the time a column stands for moved.
struct sCountedXWindow {
  bool known = false;
  double left = 0.0, right = 0.0, perColumn = 0.0;
};
sCountedXWindow g_countedXWindows[kNoSource];

bool SameXWindow(const sCountedXWindow& a, const sWindowGeometry& g) {
  return a.known && a.left == g.leftTime && a.right == g.rightTime && a.perColumn == g.timePerColumn;
}

bool SameUnits(const sUnits& a, const sUnits& b) {
  return a.firstUnit == b.firstUnit && a.secondUnit == b.secondUnit &&
         a.firstPower == b.firstPower && a.secondPower == b.secondPower;
}

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT_MAX)); }

void RestartCounters(sDerivedDef& d, int64_t now) {
  d.runCounters[kRecords] = 0;
  d.runCounters[kHits] = 0;
  d.runCounters[kHitsCopy] = 0;
  d.runCounters[kFailed] = 0;
  d.runCounters[kMaskHits] = 0;
  d.runCounters[kStart] = static_cast<int32_t>(now);
}

bool Bookkeeping(const sDerivedDef& d, int32_t id) { return d.isStatic[id] != 0; }

// Whether a source takes part in the accumulation (a signal, not listed for bookkeeping, not the
// first internal function).
bool Accumulated(const sDerivedDef& d, int32_t id) {
  return id >= 0 && id < kNoSource && MathSignal(id) != nullptr && !Bookkeeping(d, id) && id != kFirstInternalFunction;
}

bool AveragingIncomplete(const cScopeSignal& s) {
  const int32_t n = s.GetAveragingCount(kEvalDbCur);
  return n > 1 && s.GetAcquiredDataCount() < n;
}

void VerticalGeometry(cScopeSignal& db, const sWindowGeometry& g, int32_t rows) {
  db.SetVerticalIncrement(-g.valuePerRow, kEvalDbCur);
  db.SetVerticalRange(-(rows - 1) * g.valuePerRow, kEvalDbCur);
  const double centre = g.verticalCentre - (g.centreRow - rows * 0.5) * g.valuePerRow;
  db.SetVerticalOffset(centre, kEvalDbCur);
  db.SetVerticalCentre(centre, kEvalDbCur);
  db.SetVerticalExponent1(g.verticalExponent, kEvalDbCur);
  db.SetVerticalExponent2(g.verticalExponent, kEvalDbCur);
}

void HorizontalGeometry(cScopeSignal& db, const sWindowGeometry& g) {
  double span = (g.rightTime - g.leftTime) - g.timePerColumn;
  double position = g.leftTime + g.timePerColumn * 0.5;
  if (g.xy) {
    span *= kXyWidening;
    position -= span * kXyShift;
  }
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    db.SetSampleInterval(g.timePerColumn, c);
    db.SetHorizontalSpan(span, c);
    db.SetHorizontalStart(position, c);
    db.SetSampleOrigin(position, c);
    db.SetHorizontalExponent1(g.horizontalExponent, c);
    db.SetHorizontalExponent2(g.horizontalExponent, c);
    db.SetLastIndex(0, c);
  }
}

void FirstSetUp(cScopeSignal& db) {
  db.SetOperatorKind(kDatabaseKind, kEvalDbCur);
  db.SetVerticalFormat(kFormatCounts32);
  db.SetHorizontalFormat(kFormatCounts32);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    db.SetKind(kDatabaseDisplayKind, c);
    db.SetAveragingCount(1, c);
  }
  db.SetPadCount(0, kEvalDbCur);
  db.SetValidFlag(1);
}

// The signal whose window gives the database its scales: the histogram's window source, or,
// when the database does not count it (colour grade on channel 2 alone while the window source
// stays channel 1, whose window is not drawn), the first source it counts. Taking an undrawn
// window would leave the cells without a time per column or a value per row, and every eye and
// histogram measurement on them wrong.
int32_t GeometrySource(const sDerivedDef& d, int32_t count) {
  const int32_t w = g_HistogramWindow.source;
  if (!IsWindowSource(w)) return w;
  for (int32_t i = 0; i < count; ++i)
    if (d.sources[i] == w) return w;
  for (int32_t i = 0; i < count; ++i)
    if (Accumulated(d, d.sources[i])) return d.sources[i];
  return w;
}

}  // namespace

bool IsSourceReady(int32_t id) {
  const cScopeSignal* s = MathSignal(id);
  if (s == nullptr) return false;
  const int32_t category = s->GetCategory();
  if (category == kCategoryAnalog || category == kCategoryDigital) {
    if (DerivedEvalNeighbours().EquivalentTimeAcquisition())
      return s->TestSignalFlags(kCompleteFlag, kEvalDbCur);
    return !AveragingIncomplete(*s);
  }
  if (category == kCategoryFunction && id >= kFirstFunctionSignal &&
      id < kFirstFunctionSignal + kFunctionSignals) {
    const sDerivedDef* f = FindDerived(id - kFirstFunctionSignal);
    for (int32_t i = 0; f != nullptr && i < f->sourceCount && i < kSourceSlots; ++i) {
      const cScopeSignal* x = MathSignal(f->sources[i]);
      if (x != nullptr && AveragingIncomplete(*x)) return false;
    }
  }
  return true;
}

int32_t AccumulateDatabase(sDerivedDef& d) {
  auto* db = dynamic_cast<cDatabaseSignal*>(DerivedOutput(d));
  if (db == nullptr) return 0;
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  const int64_t now = nb.NowSeconds();
  const int32_t rows = db->Rows();
  int32_t result = 0;
  if (d.isNew) g_lastWindowSource = INT_MAX;

  // The sources' news, and whether a source is listed only for bookkeeping.
  const int32_t count = std::clamp(d.sourceCount, 0, kSourceSlots);
  uint32_t h = 0, v = 0;
  bool bookkeeping = false;
  int32_t signals = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = d.sources[i];
    if (id < 0 || id >= kNoSource) continue;  // the list's end placeholder
    h |= d.horizontalChange[id];
    v |= d.verticalChange[id];
    bookkeeping = bookkeeping || Bookkeeping(d, id);
    ++signals;
  }
  const bool accumulateNothing = bookkeeping && signals <= 2;

  // Whether the time of a column moved for some source since the last update.
  if (d.isNew)
    for (sCountedXWindow& x : g_countedXWindows) x.known = false;
  bool timeMoved = false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = d.sources[i];
    sWindowGeometry xg;
    if (!Accumulated(d, id) || !WindowGeometryOf(id, &xg)) continue;
    timeMoved = timeMoved || !SameXWindow(g_countedXWindows[id], xg);
    g_countedXWindows[id] = sCountedXWindow{true, xg.leftTime, xg.rightTime, xg.timePerColumn};
  }
  // A new record of the same time base raises the bit too: only a moved column counts as a change.
  if (!timeMoved) h &= ~kEvalDbGeometry;

  const int32_t w = GeometrySource(d, count);
  const bool valid = IsWindowSource(w) && MathSignal(w) != nullptr;
  const bool sourceChanged = w != g_lastWindowSource;
  sWindowGeometry g;
  const bool geometry = valid && WindowGeometryOf(w, &g);
  const cScopeSignal* ws = valid ? MathSignal(w) : nullptr;

  if (geometry && g.verticalRange &&
      ((d.verticalChange[w] & (kEvalDbGeometry | kEvalDbScaleOther)) || sourceChanged ||
       (d.scaleFlags & kScaleVerticalRequest) || d.isNew)) {
    VerticalGeometry(*db, g, rows);
    if ((d.verticalChange[w] & kEvalDbGeometry) || (d.scaleFlags & kScaleVerticalRequest))
      db->SetVerticalChangeBitsOr(kEvalDbGeometry, kEvalDbCur);
    result = 1;
  }

  bool restarted = false;
  if ((v & (kEvalDbGeometry | kEvalDbRemoved)) || (h & kEvalDbGeometry) || d.isNew || bookkeeping) {
    restarted = true;
    db->ClearDatabase();
    RestartCounters(d, now);
    db->SetAcquiredDataCount(0);
    db->RegionCounters() = cDatabaseSignal::sRegionCounters();
    db->SetVerticalChangeBitsOr(kEvalDbGeometry, kEvalDbCur);
    result = 1;
  }

  const bool fresh = (v & kEvalDbGeometry) || sourceChanged || d.isNew;
  if (fresh && ws != nullptr) {
    sFloatPair limits = ws->GetBandwidthLimits(kEvalDbCur);
    sFloatPair value = ws->GetRecordBandwidth();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      const cScopeSignal* x = Accumulated(d, id) && id != w ? MathSignal(id) : nullptr;
      if (x == nullptr) continue;
      if (!(x->GetRecordBandwidth() == value)) value = sFloatPair{};
      const sFloatPair o = x->GetBandwidthLimits(kEvalDbCur);
      limits.maximum = std::min(limits.maximum, o.maximum);
      limits.minimum = std::max(limits.minimum, o.minimum);
    }
    db->SetBandwidthLimits(limits, kEvalDbCur);
    db->SetRecordBandwidth(value);
    db->SetVerticalChangeBitsOr(kEvalDbGeometry, kEvalDbCur);
  }

  if (((v & (kEvalDbLabels | kEvalDbRemoved)) || sourceChanged || d.isNew) && ws != nullptr) {
    db->SetVerticalUnits(ws->GetVerticalUnits(kEvalDbCur), kEvalDbCur);
    int32_t model = ws->GetSourceModel(kEvalDbCur);
    bool mixedSerial = false;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      const cScopeSignal* x = Accumulated(d, id) && id != w ? MathSignal(id) : nullptr;
      if (x == nullptr) continue;
      if (std::strcmp(x->GetSourceSerial(kEvalDbCur), ws->GetSourceSerial(kEvalDbCur)) != 0)
        mixedSerial = true;
      if (x->GetSourceModel(kEvalDbCur) != model) model = 0;
    }
    db->SetSourceSerial(mixedSerial ? kUnknownSerial : ws->GetSourceSerial(kEvalDbCur), kEvalDbCur);
    db->SetSourceModel(model, kEvalDbCur);
    db->SetVerticalChangeBitsOr(kEvalDbLabels, kEvalDbCur);
  }

  if (ws != nullptr) {
    uint32_t flags = (db->GetSignalFlags(kEvalDbCur) & ~kEvalDbLowFlagBits) |
                     (ws->GetSignalFlags(kEvalDbCur) & kWindowFlags);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      const cScopeSignal* x = Accumulated(d, id) && id != w ? MathSignal(id) : nullptr;
      if (x == nullptr) continue;
      flags |= x->GetSignalFlags(kEvalDbCur) & (kWindowFlags | kIntervalDiffers | kOriginDiffers);
    }
    db->SetSignalFlags(flags, kEvalDbCur);
  }

  if (((h & kEvalDbGeometry) || (d.scaleFlags & kScaleHorizontalRequest) || sourceChanged ||
       d.isNew) &&
      geometry) {
    HorizontalGeometry(*db, g);
    uint32_t flags = db->GetSignalFlags(kEvalDbCur);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      const cScopeSignal* x = Accumulated(d, id) && id != w ? MathSignal(id) : nullptr;
      if (x == nullptr) continue;
      if (x->GetSampleInterval(kEvalDbCur) != g.timePerColumn) flags |= kIntervalDiffers;
      if (x->GetSampleOrigin(kEvalDbCur) != db->GetSampleOrigin(kEvalDbCur)) flags |= kOriginDiffers;
    }
    db->SetSignalFlags(flags, kEvalDbCur);
    RaiseHorizontalBits(*db, kEvalDbGeometry);
    result = 1;
  }

  if (((h & kEvalDbLabels) || sourceChanged || d.isNew) && ws != nullptr) {
    sUnits units = ws->GetHorizontalUnits(kEvalDbCur);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      const cScopeSignal* x = Accumulated(d, id) && id != w ? MathSignal(id) : nullptr;
      if (x != nullptr && !SameUnits(x->GetHorizontalUnits(kEvalDbCur), units)) units = kMixedUnits;
    }
    db->SetHorizontalUnits(units, kEvalDbCur);
    RaiseHorizontalBits(*db, kEvalDbLabels);
  }

  if (d.isNew) FirstSetUp(*db);

  // The accumulation.
  bool counted = false, waiting = false;
  int64_t added = 0;
  const bool run = !accumulateNothing &&
                   (d.accumulate != 0 || (db->GetHorizontalChangeBits(kEvalDbCur) & kEvalDbGeometry) ||
                    db->TestVerticalChangeBits(kEvalDbGeometry, kEvalDbCur));
  const bool maskTest = nb.MaskTestActive();
  const uint32_t regionHitsBefore = db->RegionCounters().total;
  if (run && db->Cells() != nullptr) {
    if (maskTest) nb.UpdateMaskRegions(*db, restarted);
    uint32_t largest = db->LargestCount();
    const bool eye = nb.EyeModeOn();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = d.sources[i];
      if (!Accumulated(d, id)) continue;
      const cScopeSignal* x = MathSignal(id);
      sWindowGeometry sg;
      const bool inside = WindowGeometryOf(id, &sg) && sg.xInside;
      const bool ready = IsSourceReady(id);
      if (!inside || x->GetAcquiredDataCount() == 0 || !ready) {
        if (x->GetAcquiredDataCount() != 0 && !ready) waiting = true;
        continue;
      }
      if (!eye)
        added += nb.AccumulateSourceHits(id, &largest);
      else if (maskTest)
        added += FoldEdgesIntoDatabaseWithMask(id, &largest);
      else
        added += FoldEdgesIntoDatabase(id, &largest);
      counted = true;
    }
    db->SetLargestCount(largest);
  }

  if (counted) {
    const int32_t records = Saturated(int64_t{db->GetAcquiredDataCount()} + 1);
    db->SetAcquiredDataCount(records);
    if (records == 1 || d.restartTime) {
      d.runCounters[kStart] = static_cast<int32_t>(now);
      d.restartTime = 0;
    }
    d.runCounters[kRecords] = Saturated(int64_t{d.runCounters[kRecords]} + 1);
    d.runCounters[kHits] = Saturated(int64_t{d.runCounters[kHits]} + added);
    d.runCounters[kHitsCopy] = Saturated(int64_t{d.runCounters[kHitsCopy]} + added);
    d.runCounters[kMaskHits] = Saturated(db->RegionCounters().total);
    // A record whose trace entered a mask region is a failed waveform.
    if (maskTest && db->RegionCounters().total > regionHitsBefore) {
      d.runCounters[kFailed] = Saturated(int64_t{d.runCounters[kFailed]} + 1);
      nb.MaskRecordFailed();
    }
    db->SetHitCount(static_cast<uint32_t>(d.runCounters[kHits]));
    if (maskTest) nb.MaskCountsChanged();
    // Accumulating only (an eye's alignment) in equivalent time: the acquisition ends with the
    // record it reports complete, and the database is marked complete with it.
    if (d.runLimitFlags == kRunLimitAccumulateOnly && nb.EquivalentTimeAcquisition() &&
        nb.AcquisitionCompleted()) {
      nb.EndEquivalentTimeAcquisition();
      db->SetSignalFlagBits(kCompleteFlag, kEvalDbCur);
    }
  } else if (!waiting && run) {
    RestartCounters(d, now);
    if (db->GetAcquiredDataCount() != 0) {
      db->SetAcquiredDataCount(0);
      result = 1;
    }
  }

  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  g_lastWindowSource = w;
  return result;
}

void RecountHistogram(cHistogramSignal& h) {
  cSignalBufferMgr* mgr = h.GetBufferMgr();
  const int32_t last = h.GetLastIndex(kEvalDbCur);
  const auto* bins = mgr ? reinterpret_cast<const int32_t*>(mgr->GetTypedBuffer(kMainRecord))
                         : nullptr;
  const int32_t n = bins ? std::min(last + 1, mgr->GetTypedCapacity(kMainRecord) / 4) : 0;
  int32_t peak = 0;
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (bins[i] >= kEmptyBin) continue;
    peak = std::max(peak, bins[i]);
    total += bins[i];
  }
  h.SetPeakCount(peak);
  h.SetTotalHits(static_cast<float>(total));
}
