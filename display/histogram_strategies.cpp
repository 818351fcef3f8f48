/*
 * Draws histograms as bars and the hit-count database as a map of grades. cDispHistogram::Draw
 * checks the signal, opens the primitives and calls DrawBars, which fills an sBarWalk from the
 * window and gives WalkBars a function from count to pixel. Both bar directions share one cache of
 * bar ends: it is reset when it may not be used, sized before the walk and marked valid after it.
 * The colour-grade part reads a shared level table, which BuildColorGradeLevels must have filled
 * for the current largest count before the drawing.
 */
#include "display/histogram_strategies.h"

#include <algorithm>
#include <cmath>

#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/screen_coords.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kLogarithmic = 1;
constexpr int32_t kThirdContext = 2;

// The valid flag says that a cached pass has stored ends since the last reset; without it the
// entries are all kNoBar.
struct sBarCache {
  std::vector<uint16_t> ends;  // the last drawn bar end of each bin's column or row
  bool valid = false;
};
sBarCache& Cache() {
  static sBarCache c;
  return c;
}

const cWindowSig* HistogramStrategiesWindowOf(cScopeSignal* s) {
  return s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
}

}  // namespace

// Only grows: the ends already stored are kept and the new lines start as kNoBar, so their first
// bar is drawn whole.
void SizeBarCache(int32_t lines) {
  sBarCache& c = Cache();
  if (static_cast<int32_t>(c.ends.size()) < lines) c.ends.resize(static_cast<size_t>(lines), kNoBar);
}

// Null for a line outside the cache makes WalkBars draw that bar whole and store nothing.
uint16_t* BarCacheEntry(int32_t i) {
  sBarCache& c = Cache();
  return i >= 0 && static_cast<size_t>(i) < c.ends.size() ? &c.ends[static_cast<size_t>(i)] : nullptr;
}

void MarkBarCacheValid() { Cache().valid = true; }

void ResetBarCache() {
  sBarCache& c = Cache();
  if (!c.valid) return;
  std::fill(c.ends.begin(), c.ends.end(), kNoBar);
  c.valid = false;
}

// ---- histograms

int32_t HistogramBarCode(int64_t n, const sHistogramScale& s) {
  // With the default scale a count of 0x79000000 becomes 0, while 0x7E000000, the limit itself,
  // becomes 0x78000000.
  if (n > s.highest) n = n < s.limit ? 0 : s.highest;
  if (s.logarithmic) {
    // The logarithm of 0 does not exist, so counts of 0 or less take the code of a count of 1.
    // With a factor of 100 and an offset of 0, a count of 1000 gives 300.
    const double c = n > 0 ? std::trunc(s.logScaleFactor * (std::log10(static_cast<double>(n)) - s.logOffset))
                           : std::trunc(-s.logScaleFactor * s.logOffset);
    const int64_t code = static_cast<int64_t>(c);
    // The max keeps a logarithmic result at 0 or above; the linear branch below has no such floor
    // and can return a negative code.
    return static_cast<int32_t>(std::max<int64_t>(code - s.firstCode, s.firstCode) - s.firstCode);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(n - s.firstCode, INT32_MIN, INT32_MAX));
}

// Without a window the defaults of sHistogramScale stand. The logarithmic scale needs both the
// record's setting and a last index of at least 1 in kThirdContext.
sHistogramScale cDispHistogram::Scale() const {
  sHistogramScale scale;
  const cWindowSig* ws = HistogramStrategiesWindowOf(signal_);
  if (ws == nullptr) return scale;
  if (const sDataFormat* f = signal_->GetDataFormat(kContextCurrent)) {
    scale.highest = f->reserved[3];
    scale.limit = f->reserved[0];
  }
  scale.firstCode = ws->firstCode;
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id_);
  scale.logarithmic = r != nullptr && r->verticalScaleMode == kLogarithmic &&
                      signal_->GetLastIndex(kThirdContext) + 1 > 1;
  scale.logScaleFactor = ws->logScaleFactor;
  scale.logOffset = ws->logOffset;
  return scale;
}

// Reads the main record as 4-byte counts and cuts the window's bin count to what the record holds:
// with 1000 cells, a first bin of 990 and 50 bins wanted, the count is 10. On a null result the
// count is 0. The signal must not be null, which Draw has checked.
const int32_t* cDispHistogram::Bins(int32_t* count) const {
  *count = 0;
  const cWindowSig* ws = HistogramStrategiesWindowOf(signal_);
  cSignalBufferMgr* mgr = signal_->GetBufferMgr();
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  if (ws == nullptr || p == nullptr) return nullptr;
  const int32_t cells = mgr->GetTypedCapacity(kMainRecord) / 4;
  const int32_t first = ws->X().current.first;
  const int32_t n = ws->X().attribute.last - ws->X().attribute.first + 1;
  if (first < 0 || n <= 0 || first >= cells) return nullptr;
  *count = std::min(n, cells - first);
  return reinterpret_cast<const int32_t*>(p) + first;
}

// Cached passes write only the change of each bar, which is right only while nothing else draws
// into the same plane. Another signal of the slot counts as shown when either of its two flag sets
// says so.
bool cDispHistogram::CacheUsable() const {
  const int32_t slot = SignalColourEntry(id_);
  for (int32_t k = 0; k < kSignalCount; ++k)
    if (k != id_ && SignalColourEntry(k) == slot &&
        ((DisplayFlags(k, 0) & kShownInWindow) || (DisplayFlags(k, 1) & kShownInWindow)))
      return false;
  return true;
}

void cDispHistogram::Draw(int32_t) {
  if (signal_ == nullptr || signal_->GetAcquiredDataCount() == 0 || ColourSlotGuarded(id_)) return;
  const cWindowSig* ws = HistogramStrategiesWindowOf(signal_);
  cScopeGraphics* g = ScopeGraphics();
  // The inner block below ends the primitives scope before the mirror is asked for a redraw.
  if (ws == nullptr || g == nullptr || ws->X().status != kWindowValid) return;
  {
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    p->StartSignal();
    DrawBars(*p.operator->());
  }
  DrawnSignals().Add(id_);
  if (g_pDisplayMirror != nullptr) g_pDisplayMirror->PostWindowRedraw();
}

void cDispHorzHistogram::DrawBars(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = HistogramStrategiesWindowOf(signal_);
  sBarWalk w;
  w.bins = Bins(&w.count);
  if (ws == nullptr || w.bins == nullptr) return;
  const sScreenRect& r = GetSignalGridRect(id_, signal_->GetCurrentContext());
  w.cache = CacheUsable();
  // Ends left from an earlier cached pass would no longer match the plane once this pass draws
  // whole bars.
  if (!w.cache) ResetBarCache();
  SizeBarCache(std::max<int32_t>(r.right, 0) + 1);
  // Bin k falls in column xFirst + k * pixelsPerSample, cut to a whole number. With 0 and 0.5,
  // bins 0 and 1 share column 0 and WalkBars draws the larger.
  w.firstLine = ws->X().attribute.xFirst;
  w.lineStep = ws->X().attribute.pixelsPerSample;
  w.base = r.bottom;
  const sHistogramScale scale = Scale();
  w.highest = scale.highest;
  const double perCode = ws->pixelsPerCode;
  WalkBars(p, w, [&](int64_t n) {
    // Bars rise only when pixelsPerCode is negative: bottom 400, code 50 and -2 pixels a code give
    // 300.5, so row 300. The clamp works on the double, before the cast, and keeps the end inside
    // the grid.
    const double row = r.bottom + HistogramBarCode(n, scale) * perCode + 0.5;
    return static_cast<int32_t>(std::clamp<double>(row, r.top, r.bottom));
  });
  // Without this mark the next ResetBarCache would return early and leave old ends in place.
  if (w.cache) MarkBarCacheValid();
}

// The same walk turned on its side: lines are rows, the base is the left edge, and the bins are
// placed by the window's current position.
void cDispVertHistogram::DrawBars(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = HistogramStrategiesWindowOf(signal_);
  sBarWalk w;
  w.bins = Bins(&w.count);
  if (ws == nullptr || w.bins == nullptr) return;
  const sScreenRect& r = GetSignalGridRect(id_, signal_->GetCurrentContext());
  w.cache = CacheUsable();
  if (!w.cache) ResetBarCache();
  SizeBarCache(std::max<int32_t>(r.bottom, 0) + 1);
  w.firstLine = ws->X().current.xFirst;
  w.lineStep = ws->X().current.pixelsPerSample;
  w.base = r.left;
  w.valueAxis = true;
  const sHistogramScale scale = Scale();
  w.highest = scale.highest;
  const double perPixel = ws->valuePerPixel;
  WalkBars(p, w, [&](int64_t n) {
    // Avoids a division by zero: the bar ends on its base, and WalkBars then lengthens it by one
    // pixel for a positive count up to the highest.
    if (perPixel == 0.0) return static_cast<int32_t>(r.left);
    const double column = HistogramBarCode(n, scale) / perPixel + 0.5;
    return static_cast<int32_t>(std::clamp<double>(column, r.left, r.right));
  });
  if (w.cache) MarkBarCacheValid();
}

// ---- colour grade

sColorGradeLevels& ColorGradeLevels() {
  static sColorGradeLevels levels;
  return levels;
}

void BuildColorGradeLevels(uint32_t largest) {
  sColorGradeLevels& t = ColorGradeLevels();
  constexpr int32_t kTop = sColorGradeLevels::kLevels - 1;
  std::fill(std::begin(t.threshold), std::end(t.threshold), 0u);
  const bool mapped = largest < sColorGradeLevels::kMapLimit;
  // From kMapLimit up the map stays empty and only the thresholds are kept, which bounds its size
  // to 65536 entries.
  t.map.assign(mapped ? largest + 1 : 0, 0);
  // Gives `counts` counts from `top` down to `level`.
  auto give = [&](int32_t level, uint32_t top, uint32_t counts) {
    t.threshold[level] = top;
    if (!mapped) return;
    // The test on top stops at count 1, so top - k cannot wrap and entry 0 is left alone.
    for (uint32_t k = 0; k < counts && top >= k + 1; ++k) t.map[top - k] = static_cast<uint8_t>(level);
  };
  // A largest count of 3 gives 3 to level 7, 2 to level 6 and 1 to level 5; the lower levels get
  // nothing.
  if (largest <= static_cast<uint32_t>(kTop)) {
    int32_t level = kTop;
    for (uint32_t i = largest; i >= 1; --i, --level) give(level, i, 1);
  } else if (largest <= 63) {
    // The sixth root takes the count down to about 1 in six steps. For 63 the ratio is about 1.99
    // and the levels from 7 down start at 63, 32, 16, 8, 4, 2 and 1.
    const double q = std::pow(static_cast<double>(largest), 1.0 / 6.0);
    uint32_t a = largest;
    for (int32_t level = kTop; level >= 1 && a != 0; --level) {
      const uint32_t next = static_cast<uint32_t>(std::lround(a / q));
      if (a < 2) {
        give(level, a, 1);
        a = 0;
      } else {
        give(level, a, level == 1 ? a : a - next);
        a = next;
      }
    }
  } else {
    uint32_t b = largest;
    for (int32_t level = kTop; level >= 1 && b >= 1; --level) {
      // Level 1 takes all that is left. For 1000 the levels from 7 down start at 1000, 500, 250,
      // 125, 62, 31 and 15, so level 1 covers 15 to 1.
      give(level, b, b < 2 ? 1 : (level == 1 ? b : b - b / 2));
      b = b < 2 ? 0 : b / 2;
    }
  }
  t.threshold[0] = 0;
  if (mapped) t.map[0] = 0;
}

// The levels must have been built for the same largest count, since it decides between map and
// thresholds. With 128000, a count of 5000 lies below level 3's threshold of 8000 but not below
// level 2's 4000, so its grade is 3.
int32_t ColorGradeOf(uint32_t n, uint32_t largest, const sColorGradeLevels& t) {
  if (largest >= sColorGradeLevels::kMapLimit) {
    if (n == 0) return 0;
    for (int32_t k = 1; k < sColorGradeLevels::kLevels; ++k)
      if (n < t.threshold[k]) return k;
    return -1;
  }
  return n < t.map.size() ? t.map[n] : -1;
}

void DrawGradeColumn(cBaseDrawPrimitives& p, int32_t x, const uint32_t* cells, int32_t rows,
                     uint32_t largest, const sColorGradeLevels& levels) {
  int32_t j = 0;
  while (j < rows) {
    const int32_t grade = ColorGradeOf(cells[j], largest, levels);
    int32_t end = j + 1;
    while (end < rows && ColorGradeOf(cells[end], largest, levels) == grade) ++end;
    // A run of grade -1 keeps what the plane holds, while grade 0 is written and so clears old
    // pixels.
    if (grade >= 0) {
      if (end - j == 1)
        p.PixelValue(x, j, static_cast<uint32_t>(grade));
      else
        p.LineColor(x, j, x, end - 1, static_cast<uint32_t>(grade));
    }
    j = end;
  }
}

// Cells lie column after column, so column i starts at cell i * rows; that product is taken in 64
// bits. Database column i goes to plane column i and cell j to row j, without scaling.
void cDispColorGrade::Draw(int32_t) {
  auto* db = dynamic_cast<cDatabaseSignal*>(signal_);
  cScopeGraphics* g = ScopeGraphics();
  if (db == nullptr || g == nullptr) return;
  const uint32_t* cells = db->Cells();
  const int32_t columns = db->Columns(), rows = db->Rows();
  if (cells == nullptr || columns <= 0 || rows <= 0) return;
  const sColorGradeLevels& t = ColorGradeLevels();
  const uint32_t largest = db->LargestCount();
  {
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    p->StartSignal();
    for (int32_t i = 0; i < columns; ++i)
      DrawGradeColumn(*p.operator->(), i, cells + static_cast<int64_t>(i) * rows, rows, largest, t);
  }
  if (g_pDisplayMirror != nullptr) g_pDisplayMirror->PostRedraw();
  DrawnSignals().Add(id_);
}
