#include "math/crossing_refine.h"

#include <cmath>
#include <vector>

#include "math/filters.h"
#include "math/recon_filter.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kSlopeRisingEdge = 2;
// Samples kept around the filter on each side of the window.
constexpr int32_t kWindowMargin = 2;
// How far from the bracketing sample the interpolated points are searched, in samples.
constexpr double kSearchReach = 2.0;
// The level of the constant input that measures the filter's gain.
constexpr int16_t kGainProbe = 1000;

const int16_t* RecordOf(int32_t source, int32_t* count) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (s == nullptr) return nullptr;
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  const uint8_t* data = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  if (data == nullptr) return nullptr;
  const int64_t held = mgr->GetTypedCapacity(kMainRecord) / static_cast<int64_t>(sizeof(int16_t));
  const int64_t last = s->GetLastIndex(kContextCurrent);
  *count = static_cast<int32_t>(std::min<int64_t>(held, last + 1));
  return reinterpret_cast<const int16_t*>(data);
}

// The filtered outputs of one window, with the record position and the gain of each output
// worked out by running a ramp and a constant through the same filter (so the filter's delay,
// its correction stage included, needs no bookkeeping here).
struct sUpsampled {
  std::vector<double> value, position;
  double gain = 1.0;
};

bool Upsample(cReconFilter* f, const int16_t* x, int32_t start, int32_t count, int32_t ratio,
              sUpsampled* out) {
  const double* y = nullptr;
  const int32_t n = f->Interpolate(count, x + start, &y, ratio);
  if (n <= 1 || y == nullptr) return false;
  out->value.assign(y, y + n);
  std::vector<int16_t> probe(count, kGainProbe);
  if (f->Interpolate(count, probe.data(), &y, ratio) != n || y == nullptr || y[0] == 0.0)
    return false;
  out->gain = y[0] / kGainProbe;
  for (int32_t i = 0; i < count; ++i) probe[i] = static_cast<int16_t>(i);
  if (f->Interpolate(count, probe.data(), &y, ratio) != n) return false;
  out->position.resize(n);
  for (int32_t k = 0; k < n; ++k) out->position[k] = start + y[k] / out->gain;
  return true;
}

}  // namespace

bool HasCrossingRefineFilter(int32_t source) {
  int32_t count = 0;
  return MainReconFilter() != nullptr && RecordOf(source, &count) != nullptr && count > 0;
}

uint32_t CrossingRefineRateFlags(int32_t) { return 0; }

int32_t RefineCrossingOnFilter(int32_t source, const int16_t* record, int32_t count,
                               int32_t slope, double level, int32_t b, int32_t upsample,
                               sRefinedCrossing* out) {
  cReconFilter* f = MainReconFilter();
  const int16_t* x = record != nullptr ? record : RecordOf(source, &count);
  if (f == nullptr || x == nullptr || g_pSignalMgr == nullptr) return kRefineNoCrossing;
  f->SelectFilter(g_pSignalMgr->Signal(source));
  const int32_t half = f->TapsPerPhase() + f->GetHalfLength() + kWindowMargin;
  const bool rising = slope == kSlopeRisingEdge;
  const int32_t first = b;
  int32_t dir = 0;  // the walk's direction once it has started
  for (;;) {
    const int32_t start = b - half, n = 2 * half + 1;
    if (start < 0 || start + n > count) return kRefineNoCrossing;
    sUpsampled u;
    if (!Upsample(f, x, start, n, upsample, &u)) return kRefineNoCrossing;
    auto past = [&](size_t k) {
      const double v = u.value[k] / u.gain;
      return rising ? v >= level : v <= level;
    };
    // The outputs within a few samples of b.
    size_t k0 = 0, k1 = u.position.size();
    while (k0 < k1 && u.position[k0] < b - kSearchReach) ++k0;
    while (k1 > k0 && u.position[k1 - 1] > b + kSearchReach) --k1;
    if (k1 - k0 < 2) return kRefineNoCrossing;
    int32_t step = 0;
    if (past(k0)) {
      step = -1;
    } else {
      size_t i = k0 + 1;
      while (i < k1 && !past(i)) ++i;
      if (i == k1) {
        step = 1;
      } else {
        out->pBefore = u.position[i - 1];
        out->pAfter = u.position[i];
        out->cBefore = u.value[i - 1] / u.gain;
        out->cAfter = u.value[i] / u.gain;
        return 0;
      }
    }
    if ((dir != 0 && step != dir) || std::abs(b + step - first) > kRefineMaxDrift)
      return kRefineNoCrossing;
    dir = step;
    b += step;
  }
}
