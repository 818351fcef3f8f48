// The instrument the alignment works on by default: the mask test source's record as acquired
// (its samples in the window's time span), measured and counted against the mask directly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_source_record.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "math/window_geometry.h"
#include "platform/os/clock.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "signals/display_lookup.h"

namespace mask_align_record {

// CountHits walks slots 0 to 15 only, so the margin polygons that the editor keeps from slot 16 up
// add no hits.
constexpr int32_t kTestedPolygons = 16;
constexpr int32_t kColumns = 551;
constexpr int32_t kLastUpdatedGroup = 44;
// Clip indicators: the first says clipped high (2), the second clipped low (3).
constexpr int32_t kFirstClipped = 2, kSecondClipped = 3;
// A waveform spanning less than this many divisions is too small to align on.
constexpr double kSmallestDivisions = 1.5;
constexpr double kVerticalDivisions = 8.0;
// The rows of the colour-graded database over the screen's height.
constexpr double kDatabaseRows = 320.0;

// t and v run in parallel, one entry per usable sample in record order. Clipped samples leave only
// a flag here, so levels and edges are worked out from in-range samples alone.
struct sRecord {
  std::vector<double> t, v;
  bool clippedHigh = false, clippedLow = false;
  double left = 0.0, right = 0.0;  // the window's time span
  double scale = 0.0;              // value per vertical division
};

// Collects the samples between the window's ends, narrowed to from..to when from is less than to;
// equal bounds such as 0.0 and 0.0 mean the whole window. True guarantees at least one sample,
// which lets callers index the vectors and take their extremes without another check.
bool ReadRecord(int32_t source, double from, double to, sRecord* r) {
  sMaskSourceRecord rec;
  if (!FetchMaskSourceRecord(source, &rec)) return false;
  sWindowGeometry g;
  if (WindowGeometryOf(source, &g) && g.rightTime > g.leftTime) {
    r->left = g.leftTime, r->right = g.rightTime;
    r->scale = g.verticalSpan / kVerticalDivisions;
  } else {
    // Without a usable window the record's own ends serve, and scale stays 0. That turns off the
    // too-small test in LevelsOf and makes EyePeak size its rows from the measured extremes.
    r->left = rec.TimeAt(0), r->right = rec.TimeAt(rec.codes.size() - 1);
  }
  double lo = r->left, hi = r->right;
  if (from < to) lo = std::max(lo, from), hi = std::min(hi, to);
  for (size_t i = 0; i < rec.codes.size(); ++i) {
    const double t = rec.TimeAt(i);
    if (t < lo || t > hi) continue;
    const int16_t code = rec.codes[i];
    if (code == kCodeNotAcquired) continue;
    if (code == kCodeAboveRange) { r->clippedHigh = true; continue; }
    if (code == kCodeBelowRange) { r->clippedLow = true; continue; }
    r->t.push_back(t);
    r->v.push_back(rec.ValueOf(code));
  }
  return !r->v.empty();
}

// Top and base: the medians of the samples above and below the middle of the span.
sAlignLevels LevelsOf(const sRecord& r) {
  sAlignLevels l;
  if (r.v.empty()) return l;
  const auto [mn, mx] = std::minmax_element(r.v.begin(), r.v.end());
  l.minimum = *mn, l.maximum = *mx;
  // Splitting at the middle and taking medians keeps stray samples from moving the levels. Samples
  // 0, 0, 1, 5, 5 have their middle at 2.5; the lower group 0, 0, 1 gives base 0 and the upper
  // group 5, 5 gives top 5.
  const double mid = (l.minimum + l.maximum) / 2.0;
  std::vector<double> upper, lower;
  // In a flat record every sample reaches the middle and goes to the upper group, so the base
  // comes from the fallback, the minimum, and equals the top.
  for (double v : r.v) (v >= mid ? upper : lower).push_back(v);
  auto median = [](std::vector<double>& a, double fallback) {
    if (a.empty()) return fallback;
    std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end());
    return a[a.size() / 2];
  };
  l.top = median(upper, l.maximum);
  l.base = median(lower, l.minimum);
  l.clipVerdict = ClipVerdict(r.clippedHigh ? kFirstClipped : 0, r.clippedLow ? kSecondClipped : 0);
  // A clip verdict wins over the size test, because the true span of a clipped waveform is
  // unknown. At 0.1 per division, anything spanning less than 0.15 is too small.
  if (l.clipVerdict == 0 && r.scale > 0.0 && l.maximum - l.minimum < kSmallestDivisions * r.scale)
    l.clipVerdict = kClipSmall;
  l.status = kAlignMeasGood;
  return l;
}

struct sEdge {
  double t;
  bool rising;
};
// Finds where the samples pass the level, in time order, by linear interpolation between
// neighbours. A sample exactly on the level counts as above it, so a touch from above makes no
// edge.
std::vector<sEdge> EdgesOf(const sRecord& r, double level) {
  std::vector<sEdge> edges;
  for (size_t i = 1; i < r.v.size(); ++i) {
    const double a = r.v[i - 1], b = r.v[i];
    if ((a < level) == (b < level)) continue;
    // One of a and b is below the level and the other is not, so they differ and the division is
    // defined. With a = 1, b = 3 and level 2, f is 0.5, halfway between the two sample times.
    const double f = (level - a) / (b - a);
    edges.push_back({r.t[i - 1] + f * (r.t[i] - r.t[i - 1]), b > a});
  }
  return edges;
}

// Even-odd test: each edge crossed to the right of the point flips the answer. The one-sided
// comparison counts a shared vertex once and skips horizontal edges, so yj - yi is never zero; the
// closing copy of the first vertex adds an edge of no length, which flips nothing.
bool Inside(const sMaskPolygon& p, double x, double y) {
  bool in = false;
  const int32_t n = p.count;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p.vertices[i].x, yi = p.vertices[i].y;
    const double xj = p.vertices[j].x, yj = p.vertices[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

}  // namespace mask_align_record

int32_t cMaskAlignInstrument::Acquire(int32_t tenths) { return RunAcquisitionAbortable(tenths); }

void cMaskAlignInstrument::Wait(double seconds) {
  constexpr double kMsPerSecond = 1000.0;
  // Rounds up so that a short positive wait never becomes zero: 0.0004 s is 0.4 ms and sleeps 1
  // ms.
  plat::Sleep(static_cast<DWORD>(std::ceil(seconds * kMsPerSecond)));
}

bool cMaskAlignInstrument::DatabaseShown() { return IsSignalDisplayed(kDatabaseSignal) != 0; }

void cMaskAlignInstrument::ShowDatabase(bool on) {
  if (on)
    DisplaySignalOn(kDatabaseSignal);
  else
    DisplaySignalOff(kDatabaseSignal, 0);
}

void cMaskAlignInstrument::Update() {
  UpdateControls(0, mask_align_record::kLastUpdatedGroup);
  MarkMaskRegionsChanged();
}

sAlignLevels cMaskAlignInstrument::Levels(int32_t source, double from, double to) {
  mask_align_record::sRecord r;
  if (!mask_align_record::ReadRecord(source, from, to, &r)) return {};
  return mask_align_record::LevelsOf(r);
}

sAlignLevels cMaskAlignInstrument::EyeTopBase(int32_t source) { return Levels(source, 0.0, 0.0); }

// For the two extreme types the answer is the time of one sample; for the others it is a pair of
// mid-level edges. The status is set to good only once something is found, so callers must check
// it before using the times.
sAlignPulse cMaskAlignInstrument::Pulse(int32_t source, int32_t type) {
  using namespace mask_align_record;
  constexpr int32_t kTMax = 35, kTMin = 36, kPlusWidth = 49, kMinusWidth = 50;
  sAlignPulse out;
  sRecord r;
  if (!ReadRecord(source, 0.0, 0.0, &r)) return out;
  const sAlignLevels l = LevelsOf(r);
  const double centre = (r.left + r.right) / 2.0;
  if (type == kTMax || type == kTMin) {
    size_t best = 0;
    // The strict comparison keeps the earliest of equal extremes.
    for (size_t i = 1; i < r.v.size(); ++i)
      if (type == kTMax ? r.v[i] > r.v[best] : r.v[i] < r.v[best]) best = i;
    out.time = r.t[best];
    out.status = kAlignMeasGood;
    return out;
  }
  const std::vector<sEdge> edges = EdgesOf(r, (l.top + l.base) / 2.0);
  // The pulse (or period) nearest the window's centre: an edge of the pulse's first kind and the
  // next edge that ends it.
  const bool startRising = type != kMinusWidth;
  // A positive width runs from rising to falling, a negative one from falling to rising, and any
  // other type from rising to rising, which is a period.
  const bool endRising = type == kPlusWidth ? false : type == kMinusWidth ? true : startRising;
  double bestDistance = -1.0;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].rising != startRising) continue;
    for (size_t j = i + 1; j < edges.size(); ++j) {
      if (edges[j].rising != endRising) continue;
      // The middle of the pair is compared with the window's centre. In a window from 0 to 10 with
      // rising edges at 1, 4 and 7, the pair 1-4 lies 2.5 away and the pair 4-7 only 0.5, so the
      // period taken is 4 to 7.
      const double d = std::fabs((edges[i].t + edges[j].t) / 2.0 - centre);
      if (bestDistance < 0.0 || d < bestDistance) {
        bestDistance = d;
        out.first = edges[i].t, out.second = edges[j].t;
      }
      // Only the first edge that ends the pulse is paired; going on would join edges of separate
      // pulses.
      break;
    }
  }
  if (bestDistance >= 0.0) out.status = kAlignMeasGood;
  return out;
}

sAlignCrossings cMaskAlignInstrument::Crossings(int32_t source) {
  using namespace mask_align_record;
  sAlignCrossings out;
  sRecord r;
  if (!ReadRecord(source, 0.0, 0.0, &r)) return out;
  const sAlignLevels l = LevelsOf(r);
  out.level = (l.top + l.base) / 2.0;
  out.minimum = l.minimum, out.maximum = l.maximum;
  for (const sEdge& e : EdgesOf(r, out.level)) {
    out.times.push_back(e.t);
    // The fraction of the window is scaled to columns and truncated: a crossing at the exact
    // centre gives 0.5 * 551 = 275.5, hence column 275, the centre column NearestCrossingToCentre
    // measures from.
    out.columns.push_back(static_cast<int32_t>((e.t - r.left) / (r.right - r.left) * kColumns));
  }
  // An eye needs two crossings. With fewer, the level and extremes are still filled in, but the
  // status says there is no eye.
  out.status = out.times.size() >= 2 ? kAlignMeasGood : kAlignMeasNoEye;
  return out;
}

sAlignValue cMaskAlignInstrument::EyePeriod(int32_t source) {
  const sAlignCrossings c = Crossings(source);
  sAlignValue out;
  if (c.times.size() < 2) {
    out.status = kAlignMeasNoEye;
    return out;
  }
  double shortest = -1.0;
  // The shortest gap is taken because longer ones can span several bit periods. Crossings at 0, 2,
  // 6 and 7.9 have gaps 2, 4 and 1.9, so the period is 1.9.
  for (size_t i = 1; i < c.times.size(); ++i) {
    const double d = c.times[i] - c.times[i - 1];
    if (d > 0.0 && (shortest < 0.0 || d < shortest)) shortest = d;
  }
  out.value = shortest;
  out.status = shortest > 0.0 ? kAlignMeasGood : kAlignMeasNoEye;
  return out;
}

// The eye's peak between the record's first two crossings: the mean time of the samples in the
// highest database row that holds any (a row is 1/320 of the screen's height); the peak there and
// the record's opposite extreme, both measured from the crossing level, the eye's centre.
sAlignEyePeak cMaskAlignInstrument::EyePeak(int32_t source) {
  using namespace mask_align_record;
  sAlignEyePeak out;
  sRecord r;
  if (!ReadRecord(source, 0.0, 0.0, &r)) return out;
  const sAlignCrossings c = Crossings(source);
  if (c.times.size() < 2) {
    out.status = kAlignMeasNoEye;
    return out;
  }
  const double from = c.times[0], to = c.times[1];
  // Stays infinite when no sample falls between the two interpolated crossings, which the test
  // below reports as no eye.
  double top = -HUGE_VAL;
  for (size_t i = 0; i < r.v.size(); ++i)
    if (r.t[i] >= from && r.t[i] <= to) top = std::max(top, r.v[i]);
  if (!std::isfinite(top)) {
    out.status = kAlignMeasNoEye;
    return out;
  }
  const double span = r.scale > 0.0 ? r.scale * kVerticalDivisions : c.maximum - c.minimum;
  // At 0.1 per division the screen is 0.8 high and a row is 0.0025.
  const double row = span / kDatabaseRows;
  double sum = 0.0;
  int32_t n = 0;
  // The sample that set top passes this test itself, so n is at least 1 for the division below.
  for (size_t i = 0; i < r.v.size(); ++i)
    if (r.t[i] >= from && r.t[i] <= to && r.v[i] >= top - row) sum += r.t[i], ++n;
  out.time = sum / n;
  out.centreLevel = c.level;
  out.amplitude = top - c.level;
  out.secondPeak = c.level - c.minimum;
  out.status = kAlignMeasGood;
  return out;
}

// Tests every sample against each valid, tested polygon, so a sample inside two overlapping
// polygons counts as two hits.
int64_t cMaskAlignInstrument::CountHits(int32_t source) {
  using namespace mask_align_record;
  sRecord r;
  if (!ReadRecord(source, 0.0, 0.0, &r)) return 0;
  const sMaskScaling s = MaskScalingFromSettings();
  // Both differences are divisors below; a mask without width or height gives no hits.
  if (s.xDelta == 0.0 || s.oneLevel == s.zeroLevel) return 0;
  int64_t hits = 0;
  for (int32_t n = 0; n < kTestedPolygons; ++n) {
    const sMaskPolygon& p = *GetMaskPolygon(n);
    if (p.state != kPolygonValid || p.tested != 1 || p.count < 3 || p.vertices == nullptr) continue;
    for (size_t i = 0; i < r.v.size(); ++i) {
      // Mask units put 0 at X1 and 1 one X delta later: with X1 = 2 and delta 6, a sample at time
      // 5 has x = 0.5. The levels scale y the same way.
      const double x = (r.t[i] - s.x1) / s.xDelta;
      const double y = (r.v[i] - s.zeroLevel) / (s.oneLevel - s.zeroLevel);
      if (Inside(p, x, y)) ++hits;
    }
  }
  return hits;
}
