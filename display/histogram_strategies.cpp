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

constexpr uint16_t kNoBar = 64000;
constexpr uint32_t kDraw = 0xFFFF;
constexpr uint32_t kErase = 0;
constexpr int32_t kLogarithmic = 1;
constexpr int32_t kThirdContext = 2;
constexpr int32_t kValueAxisKind = 5;

struct sBarCache {
  std::vector<uint16_t> ends;  // the last drawn bar end of each bin's column or row
  bool valid = false;
};
sBarCache& Cache() {
  static sBarCache c;
  return c;
}

// The cache sized to cover every column or row of the area (entries added unset).
void SizeCache(int32_t entries) {
  sBarCache& c = Cache();
  if (static_cast<int32_t>(c.ends.size()) < entries) c.ends.resize(static_cast<size_t>(entries), kNoBar);
}

uint16_t* CacheEntry(int32_t i) {
  sBarCache& c = Cache();
  return i >= 0 && static_cast<size_t>(i) < c.ends.size() ? &c.ends[static_cast<size_t>(i)] : nullptr;
}

const cWindowSig* WindowOf(cScopeSignal* s) {
  return s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
}

}  // namespace

void ResetBarCache() {
  sBarCache& c = Cache();
  if (!c.valid) return;
  std::fill(c.ends.begin(), c.ends.end(), kNoBar);
  c.valid = false;
}

// ---- histograms

int32_t cDispHistogram::BarCode(int64_t n) const {
  const cWindowSig* ws = WindowOf(signal_);
  const sDataFormat* f = signal_->GetDataFormat(kContextCurrent);
  if (ws == nullptr || f == nullptr) return 0;
  const int64_t highest = f->reserved[3], limit = f->reserved[0];
  if (n > highest) n = n < limit ? 0 : highest;
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id_);
  const bool logarithmic = r != nullptr && r->verticalScaleMode == kLogarithmic &&
                           signal_->GetLastIndex(kThirdContext) + 1 > 1;
  if (logarithmic) {
    const double m = ws->logScaleFactor, o = ws->logOffset;
    const double c = n > 0 ? std::trunc(m * (std::log10(static_cast<double>(n)) - o)) : std::trunc(-m * o);
    const int64_t code = static_cast<int64_t>(c);
    return static_cast<int32_t>(std::max<int64_t>(code - ws->firstCode, ws->firstCode) - ws->firstCode);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(n - ws->firstCode, INT32_MIN, INT32_MAX));
}

const int32_t* cDispHistogram::Bins(int32_t* count) const {
  *count = 0;
  const cWindowSig* ws = WindowOf(signal_);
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
  const cWindowSig* ws = WindowOf(signal_);
  cScopeGraphics* g = ScopeGraphics();
  if (ws == nullptr || g == nullptr || ws->X().status != kWindowValid) return;
  {
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    p->StartSignal();
    DrawBars(*p.operator->());
  }
  DrawnSignals().Add(id_);
  if (g_pDisplayMirror != nullptr) g_pDisplayMirror->PostWindowRedraw();
}

namespace {

// The bar walk shared by both orientations: the bins merged per line (column or row) into the
// largest, and each line's bar drawn from the base to its end, or only its change through the
// cache. `line(i)` is the line of bin i; `draw(line, from, to, value)` one bar segment.
template <class Line, class BarEnd, class Segment>
void WalkBars(const int32_t* bins, int32_t count, int64_t highest, int32_t base, bool cache,
              bool towardLarger, Line line, BarEnd barEnd, Segment segment) {
  int32_t i = 0;
  while (i < count) {
    const int32_t at = line(i);
    int64_t largest = bins[i];
    for (++i; i < count && line(i) == at; ++i) largest = std::max<int64_t>(largest, bins[i]);
    int32_t e = barEnd(largest);
    // A positive count whose bar would end on the base still shows.
    if (largest > 0 && largest <= highest && e == base) e += towardLarger ? 1 : -1;
    uint16_t* entry = cache ? CacheEntry(at) : nullptr;
    if (entry != nullptr && *entry != kNoBar) {
      const int32_t c = *entry;
      // Erase what the shorter bar no longer covers, or extend it.
      const bool shorter = towardLarger ? e < c : c < e;
      if (shorter)
        segment(at, c, towardLarger ? e + 1 : e - 1, kErase);
      else
        segment(at, c, e, kDraw);
    } else {
      segment(at, base, e, kDraw);
    }
    if (entry != nullptr) *entry = static_cast<uint16_t>(std::clamp<int32_t>(e, 0, kNoBar - 1));
  }
}

int64_t HighestCount(cScopeSignal* s) {
  const sDataFormat* f = s->GetDataFormat(kContextCurrent);
  return f ? f->reserved[3] : 0;
}

}  // namespace

void cDispHorzHistogram::DrawBars(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = WindowOf(signal_);
  int32_t count = 0;
  const int32_t* bins = Bins(&count);
  if (ws == nullptr || bins == nullptr) return;
  const sScreenRect& r = GetSignalGridRect(id_, signal_->GetCurrentContext());
  const bool cache = CacheUsable();
  if (!cache) ResetBarCache();
  SizeCache(std::max<int32_t>(r.right, 0) + 1);
  const double x0 = ws->X().attribute.xFirst, step = ws->X().attribute.pixelsPerSample;
  const double perCode = ws->pixelsPerCode;
  WalkBars(
      bins, count, HighestCount(signal_), r.bottom, cache, false,
      [&](int32_t i) { return static_cast<int32_t>(x0 + i * step); },
      [&](int64_t n) {
        const double row = r.bottom + BarCode(n) * perCode + 0.5;
        return static_cast<int32_t>(std::clamp<double>(row, r.top, r.bottom));
      },
      [&](int32_t x, int32_t from, int32_t to, uint32_t v) { p.LineColor(x, from, x, to, v); });
  if (cache) Cache().valid = true;
}

void cDispVertHistogram::DrawBars(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = WindowOf(signal_);
  int32_t count = 0;
  const int32_t* bins = Bins(&count);
  if (ws == nullptr || bins == nullptr) return;
  const sScreenRect& r = GetSignalGridRect(id_, signal_->GetCurrentContext());
  const bool cache = CacheUsable();
  if (!cache) ResetBarCache();
  SizeCache(std::max<int32_t>(r.bottom, 0) + 1);
  const double y0 = ws->X().current.xFirst, step = ws->X().current.pixelsPerSample;
  const double perPixel = ws->valuePerPixel;
  WalkBars(
      bins, count, HighestCount(signal_), r.left, cache, true,
      [&](int32_t i) { return static_cast<int32_t>(y0 + i * step); },
      [&](int64_t n) {
        if (perPixel == 0.0) return static_cast<int32_t>(r.left);
        const double column = BarCode(n) / perPixel + 0.5;
        return static_cast<int32_t>(std::clamp<double>(column, r.left, r.right));
      },
      [&](int32_t y, int32_t from, int32_t to, uint32_t v) { p.LineColor(from, y, to, y, v); });
  if (cache) Cache().valid = true;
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
  t.map.assign(mapped ? largest + 1 : 0, 0);
  // Gives `counts` counts from `top` down to `level`.
  auto give = [&](int32_t level, uint32_t top, uint32_t counts) {
    t.threshold[level] = top;
    if (!mapped) return;
    for (uint32_t k = 0; k < counts && top >= k + 1; ++k) t.map[top - k] = static_cast<uint8_t>(level);
  };
  if (largest <= static_cast<uint32_t>(kTop)) {
    int32_t level = kTop;
    for (uint32_t i = largest; i >= 1; --i, --level) give(level, i, 1);
  } else if (largest <= 63) {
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
      give(level, b, b < 2 ? 1 : (level == 1 ? b : b - b / 2));
      b = b < 2 ? 0 : b / 2;
    }
  }
  t.threshold[0] = 0;
  if (mapped) t.map[0] = 0;
}

void cDispColorGrade::Draw(int32_t) {
  auto* db = dynamic_cast<cDatabaseSignal*>(signal_);
  cScopeGraphics* g = ScopeGraphics();
  if (db == nullptr || g == nullptr) return;
  const uint32_t* cells = db->Cells();
  const int32_t columns = db->Columns(), rows = db->Rows();
  if (cells == nullptr || columns <= 0 || rows <= 0) return;
  const sColorGradeLevels& t = ColorGradeLevels();
  const bool byThreshold = db->LargestCount() >= sColorGradeLevels::kMapLimit;
  const size_t mapped = t.map.size();
  {
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    p->StartSignal();
    for (int32_t i = 0; i < columns; ++i) {
      const uint32_t* column = cells + static_cast<int64_t>(i) * rows;
      for (int32_t j = 0; j < rows; ++j) {
        const uint32_t n = column[j];
        int32_t grade = -1;
        if (byThreshold) {
          if (n == 0) {
            grade = 0;
          } else {
            for (int32_t k = 1; k < sColorGradeLevels::kLevels && grade < 0; ++k)
              if (n < t.threshold[k]) grade = k;
          }
        } else if (n < mapped) {
          grade = t.map[n];
        }
        if (grade >= 0) p->PixelValue(i, j, static_cast<uint32_t>(grade));
      }
    }
  }
  if (g_pDisplayMirror != nullptr) g_pDisplayMirror->PostRedraw();
  DrawnSignals().Add(id_);
}
