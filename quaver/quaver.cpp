/*
 * Measures timing in sampled waveforms: it interpolates records, finds level crossings, fits a bit
 * clock to them, derives jitter and folds samples into eye diagrams. Results that need storage
 * live in sHeld objects in a global map; the caller gets a handle and pointers into that object,
 * which stay valid until QUAVER_HANDLE_FREE. Positions are fractional sample indexes, while
 * intervals and bit periods share one time unit, so periods are divided by the sample interval on
 * entry. The usual path runs from crossings to clock, jitter values, jitter offset and eye, and
 * QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE takes it in a single call.
 */
#include "quaver/quaver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quaver_impl {

// What a handle keeps alive: sample or position values and, for jitter results and eye
// diagrams, their records.
struct sHeld {
  // The result pointers handed out refer to these vectors, so they must not grow once a pointer to
  // their data is set.
  std::vector<double> values;
  std::vector<double> more;
  sQuaverJitter jitter;
  sQuaverEyePoints eye;
  // The compliance eye's component traces and sample flags.
  std::vector<double> traceX[kQuaverEyeComponents], traceY[kQuaverEyeComponents];
  std::vector<uint8_t> flags;
};

// Guards the map and the counter, not the contents of a held object.
std::mutex g_lock;
// Objects are held by pointer, so their addresses stay the same while other handles come and go.
std::map<tQuaverHandle, std::unique_ptr<sHeld>> g_held;
tQuaverHandle g_next = 1;

sHeld* Hold(tQuaverHandle* handle) {
  auto held = std::make_unique<sHeld>();
  sHeld* raw = held.get();
  std::lock_guard<std::mutex> guard(g_lock);
  const tQuaverHandle h = g_next++;
  g_held.emplace(h, std::move(held));
  if (handle != nullptr) *handle = h;
  return raw;
}

bool Finite(double v) { return std::isfinite(v); }
bool Positive(double v) { return std::isfinite(v) && v > 0.0; }

// The index range start..end clipped to a record of `count`; false when it holds fewer than two.
bool ClipRange(int32_t count, int32_t* start, int32_t* end) {
  *start = std::max(*start, 0);
  *end = std::min(*end, count - 1);
  return *end - *start >= 1;
}

// The bit number of every crossing first..last: each interval counts its nearest whole number of
// nominal unit intervals, at least one.
void NumberBits(const double* positions, int32_t first, int32_t last, double nominal,
                std::vector<double>* bits) {
  bits->assign(static_cast<size_t>(last - first + 1), 0.0);
  double n = 0.0;
  for (int32_t k = first + 1; k <= last; ++k) {
    const double d = (positions[k] - positions[k - 1]) / nominal;
    // With nominal 10, crossings at 0, 10.4 and 30.1 give 1.04 and 1.97, so bits 0, 1 and 3.
    // Measuring from the previous crossing keeps a slightly wrong nominal from adding up over a
    // long record. A gap of 4 would round to 0; the minimum of one keeps bit numbers strictly
    // rising.
    n += std::max(1.0, std::floor(d + 0.5));
    (*bits)[static_cast<size_t>(k - first)] = n;
  }
}

// The least-squares line position = origin + bit x slope.
bool FitLine(const double* positions, int32_t first, const std::vector<double>& bits,
             double* origin, double* slope) {
  const double n = static_cast<double>(bits.size());
  double sx = 0.0, sy = 0.0;
  for (size_t k = 0; k < bits.size(); ++k) {
    sx += bits[k];
    sy += positions[first + static_cast<int32_t>(k)];
  }
  // Working with distances from the means keeps the sums small. Bits 0, 1, 3 at 0, 10, 30 give sxx
  // = 4.67 and sxy = 46.7, so slope 10 and origin 0.
  const double mx = sx / n, my = sy / n;
  double sxx = 0.0, sxy = 0.0;
  for (size_t k = 0; k < bits.size(); ++k) {
    const double dx = bits[k] - mx;
    sxx += dx * dx;
    sxy += dx * (positions[first + static_cast<int32_t>(k)] - my);
  }
  if (!(sxx > 0.0)) return false;
  *slope = sxy / sxx;
  *origin = my - *slope * mx;
  return Positive(*slope) && Finite(*origin);
}

// The crossing search over values[start..end].
void Crossings(const double* values, int32_t start, int32_t end, double threshold, double level,
               int32_t pointsAbove, double minWidth, std::vector<double>* out) {
  const int32_t confirm = std::max(pointsAbove, 1);
  int32_t state = 0;  // -1 below, 1 above, 0 not known yet
  int32_t run = 0;
  int32_t runSide = 0;
  double candidate = 0.0;
  for (int32_t k = start; k <= end; ++k) {
    const double v = values[k];
    // A band of threshold on both sides of the level counts as no side, so noise smaller than that
    // cannot cause a crossing.
    const int32_t side = v > level + threshold ? 1 : (v < level - threshold ? -1 : 0);
    if (side == 0 || side == state) {
      // Falling back to the settled side cancels a run; a sample inside the band neither cancels
      // nor extends it.
      if (side == state) run = 0;
      continue;
    }
    if (side != runSide || run == 0) {
      runSide = side;
      run = 0;
      // The last sign change of the level before this sample.
      candidate = k;
      // The band is left later than the level is crossed, so the search goes back from here. If it
      // finds no sign change, k itself stays the candidate.
      for (int32_t j = k; j > start; --j) {
        const double a = values[j - 1] - level, b = values[j] - level;
        if ((a < 0.0) != (b < 0.0) || a == 0.0) {
          // Linear interpolation: a = -1 at sample 4 and b = 3 at sample 5 give 4.25. a equals b
          // just when both are 0, where the midpoint avoids 0/0.
          candidate = a == b ? j - 0.5 : (j - 1) + a / (a - b);
          break;
        }
      }
    }
    // Confirmation delays the decision, not the position: candidate was fixed at the start of the
    // run.
    if (++run < confirm) continue;
    // The first side found just sets the state, because the record may begin on it without
    // crossing.
    if (state != 0) {
      // A pulse narrower than minWidth samples loses both edges: with minWidth 3, crossings at 10
      // and 12 remove 10 and do not add 12, so directions keep alternating.
      if (minWidth > 0.0 && !out->empty() && candidate - out->back() < minWidth)
        out->pop_back();
      else
        out->push_back(candidate);
    }
    state = side;
    run = 0;
  }
}

double Mean(const double* v, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += v[k];
  return n > 0 ? s / n : 0.0;
}

}  // namespace quaver_impl

using namespace quaver_impl;

int32_t QUAVER_INTERPOLATE_POINTS(int32_t method, const sQuaverRecord& in, int32_t points,
                                  int32_t start, int32_t end, int32_t /*trim*/,
                                  sQuaverRecord* out, tQuaverHandle* handle) {
  if (out == nullptr || handle == nullptr) return kQuaverBadArgument;
  *handle = kQuaverNoHandle;
  const int32_t count = std::min(in.count, points);
  if (in.values == nullptr || !Positive(in.interval)) return kQuaverBadArgument;
  if (!ClipRange(count, &start, &end)) return kQuaverTooFewPoints;
  if (method < 1 || method > kQuaverMostInterpolation) return kQuaverBadArgument;
  // method doubles as the number of output points per input interval, apart from the value that
  // stands for no interpolation.
  const int32_t factor = method == kQuaverNoInterpolation ? 1 : method;
  sHeld* held = Hold(handle);
  auto& v = held->values;
  // Samples 0 to 10 at factor 4 give 10 x 4 + 1 = 41 points; the 1 is the last sample, added after
  // the loop as it starts no interval.
  v.reserve(static_cast<size_t>(end - start) * factor + 1);
  for (int32_t k = start; k < end; ++k)
    for (int32_t f = 0; f < factor; ++f)
      v.push_back(in.values[k] + (in.values[k + 1] - in.values[k]) * f / factor);
  v.push_back(in.values[end]);
  out->count = static_cast<int32_t>(v.size());
  out->word = in.word;
  out->interval = in.interval / factor;
  out->values = v.data();
  return 0;
}

int32_t QUAVER_FIND_CROSSOVERS_FILT(int32_t /*method*/, const sQuaverRecord& record,
                                    double sampleThreshold, double crossingValue,
                                    int32_t pointsAbove, const sQuaverWidthFilter& filter,
                                    int32_t start, int32_t end, int32_t* count,
                                    const double** positions, tQuaverHandle* handle) {
  if (count == nullptr || positions == nullptr || handle == nullptr) return kQuaverBadArgument;
  *handle = kQuaverNoHandle;
  *count = 0;
  *positions = nullptr;
  if (record.values == nullptr || !Finite(sampleThreshold) || !Finite(crossingValue) ||
      !Finite(filter.minWidth) || sampleThreshold < 0.0)
    return kQuaverBadArgument;
  if (!ClipRange(record.count, &start, &end)) return kQuaverTooFewPoints;
  sHeld* held = Hold(handle);
  // Of the filter, minWidth alone takes part, in samples. Finding no crossing is still success,
  // with count 0.
  Crossings(record.values, start, end, sampleThreshold, crossingValue, pointsAbove,
            filter.minWidth, &held->values);
  *count = static_cast<int32_t>(held->values.size());
  *positions = held->values.data();
  return 0;
}

int32_t QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(int32_t /*method*/, int32_t count,
                                             const double* positions, int32_t /*reserved*/,
                                             double interval, double bitPeriod, int32_t first,
                                             int32_t last, double* unitInterval) {
  if (positions == nullptr || unitInterval == nullptr) return kQuaverBadArgument;
  if (!Positive(interval) || !Positive(bitPeriod)) return kQuaverBadArgument;
  if (!ClipRange(count, &first, &last)) return kQuaverTooFewPoints;
  std::vector<double> bits;
  NumberBits(positions, first, last, bitPeriod / interval, &bits);
  double origin = 0.0, slope = 0.0;
  if (!FitLine(positions, first, bits, &origin, &slope)) return kQuaverTooFewPoints;
  *unitInterval = slope * interval;
  return 0;
}

int32_t QUAVER_JITTER_VALUES(int32_t count, const double* positions, int32_t /*reserved*/,
                             int32_t first, int32_t last, double unitInterval, double interval,
                             const sQuaverJitter** result, tQuaverHandle* handle) {
  if (positions == nullptr || result == nullptr || handle == nullptr) return kQuaverBadArgument;
  *handle = kQuaverNoHandle;
  *result = nullptr;
  if (!Positive(unitInterval) || !Positive(interval)) return kQuaverBadArgument;
  if (!ClipRange(count, &first, &last)) return kQuaverTooFewPoints;
  const double u = unitInterval / interval;
  std::vector<double> bits;
  NumberBits(positions, first, last, u, &bits);
  sHeld* held = Hold(handle);
  held->values.resize(bits.size());
  // Distance from an ideal grid that starts at the first crossing, whose own value is therefore 0.
  // With u = 10, crossings at 3, 13.2 and 32.9 give 0, 0.2 and -0.1 samples.
  for (size_t k = 0; k < bits.size(); ++k)
    held->values[k] = positions[first + static_cast<int32_t>(k)] - positions[first] - bits[k] * u;
  held->jitter.first = first;
  held->jitter.count = static_cast<int32_t>(bits.size());
  held->jitter.values = held->values.data();
  // In samples, unlike the parameter of that name.
  held->jitter.unitInterval = u;
  *result = &held->jitter;
  return 0;
}

int32_t QUAVER_NORMALIZED_JITTER_OFFSET(int32_t method, const sQuaverJitter* jitter, int32_t first,
                                        int32_t last, double* offset) {
  if (jitter == nullptr || offset == nullptr || jitter->values == nullptr)
    return kQuaverBadArgument;
  // first and last count crossings of the full list, while jitter->values starts at jitter->first.
  const int32_t from = std::max(first - jitter->first, 0);
  const int32_t to = std::min(last - jitter->first, jitter->count - 1);
  if (to < from) return kQuaverTooFewPoints;
  const int32_t n = to - from + 1;
  if (method == 0) {
    *offset = Mean(jitter->values + from, n);
    return 0;
  }
  // A copy, because nth_element reorders. For an even count the upper middle value is taken: 1, 2,
  // 3, 9 gives 3.
  std::vector<double> sorted(jitter->values + from, jitter->values + from + n);
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  *offset = sorted[static_cast<size_t>(n / 2)];
  return 0;
}

int32_t QUAVER_SINGLE_DIAGRAM(int32_t /*eyeMode*/, const sQuaverRecord& record, int32_t count,
                              const double* positions, double unitInterval, int32_t /*unitWord*/,
                              int32_t first, int32_t last, double shift, double lower,
                              double upper, const sQuaverEyePoints** points,
                              tQuaverHandle* handle) {
  if (points == nullptr || handle == nullptr) return kQuaverBadArgument;
  *handle = kQuaverNoHandle;
  *points = nullptr;
  if (record.values == nullptr || positions == nullptr || !Positive(unitInterval) ||
      !Positive(record.interval) || !Finite(shift) || !Finite(lower) || !Finite(upper) ||
      -lower > upper + 1.0)
    return kQuaverBadArgument;
  if (!ClipRange(record.count, &first, &last) || count < 1) return kQuaverTooFewPoints;
  // The positions must be in ascending order for this search.
  const double* crossing = std::lower_bound(positions, positions + count, double(first));
  if (crossing == positions + count) return kQuaverTooFewPoints;
  const double u = unitInterval / record.interval;
  const double origin = *crossing - shift;
  // lower and upper extend the view beyond one unit interval: 0.5 and 0.5 show -0.5 to 1.5.
  const double left = -lower, right = upper + 1.0;
  sHeld* held = Hold(handle);
  for (int32_t k = first; k <= last; ++k) {
    const double x = (k - origin) / u;
    // Repeats a sample one unit interval apart across the view: x = 3.2 in -0.5 to 1.5 gives 0.2
    // and 1.2.
    for (double at = x - std::floor(x - left); at < right; at += 1.0) {
      held->values.push_back(at);
      held->more.push_back(record.values[k]);
    }
  }
  held->eye.count = static_cast<int32_t>(held->values.size());
  held->eye.x = held->values.data();
  held->eye.y = held->more.data();
  *points = &held->eye;
  return 0;
}

// The record's value at a fractional sample position (linear between the samples).
double ValueAt(const sQuaverWaveform& w, double position) {
  const double p = std::clamp(position, 0.0, w.count - 1.0);
  const auto k = static_cast<int32_t>(p);
  if (k + 1 >= w.count) return w.values[w.count - 1];
  return w.values[k] + (w.values[k + 1] - w.values[k]) * (p - k);
}

// The eye of the bits whose grid (bit m from origin + m x u samples) lies inside samples
// 0..span: each bit after the first goes to the transition or the repeated component by the
// level at its centre against the one before it.
void BuildComplianceEye(const sQuaverWaveform& w, double origin, double u, double span,
                        sHeld* held, sQuaverComplianceResult* result) {
  // The first grid bit that starts at or after sample 0: origin 25 and u = 10 give bit -2,
  // starting at 5. It serves just as the predecessor of the next bit.
  const double firstBit = std::ceil((0.0 - origin) / u);
  bool previous = ValueAt(w, origin + (firstBit + 0.5) * u) > 0.0;
  for (double m = firstBit + 1.0; origin + (m + 1.0) * u <= span; m += 1.0) {
    const double start = origin + m * u;
    const bool level = ValueAt(w, start + 0.5 * u) > 0.0;
    const int32_t c = level != previous ? kQuaverTransitionBits : kQuaverRepeatedBits;
    previous = level;
    // A trace reaches half a unit interval beyond its bit on both sides, so x runs from -0.5 to
    // 1.5: start 20 and u = 10 take samples 15 to 35.
    const auto from = static_cast<int32_t>(std::max(0.0, std::ceil(start - 0.5 * u)));
    const auto to = static_cast<int32_t>(std::min(w.count - 1.0, std::floor(start + 1.5 * u)));
    for (int32_t k = from; k <= to; ++k) {
      held->traceX[c].push_back((k - start) / u);
      held->traceY[c].push_back(w.values[k]);
    }
  }
  for (int32_t c = 0; c < kQuaverEyeComponents; ++c) {
    result->components[c].count = static_cast<int32_t>(held->traceX[c].size());
    result->components[c].x = held->traceX[c].data();
    result->components[c].y = held->traceY[c].data();
  }
  held->flags.assign(static_cast<size_t>(w.count), 0);
  result->flags = held->flags.data();
}

int32_t QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(int32_t /*reserved*/, sQuaverWaveform waveform,
                                             sQuaverAnalysis analysis,
                                             sQuaverComplianceResult* result,
                                             const sQuaverComplianceOptions* /*options*/,
                                             void* /*area1*/, void* /*area2*/,
                                             tQuaverHandle* handle) {
  if (result == nullptr || handle == nullptr) return kQuaverBadArgument;
  sHeld* held = Hold(handle);
  *result = sQuaverComplianceResult{};
  if (waveform.values == nullptr || !Positive(waveform.interval) ||
      !Positive(analysis.bitPeriod) || analysis.complianceUi <= 0 ||
      analysis.clockRecoveryUi <= 0)
    return kQuaverBadArgument;
  const double u0 = analysis.bitPeriod / waveform.interval;
  const double span = std::min(analysis.complianceUi * u0, waveform.count - 1.0);
  const sQuaverRecord record{waveform.count, 0, waveform.interval, waveform.values};
  const sQuaverWidthFilter filter{analysis.minWidth, analysis.maxWidth, analysis.minLimit,
                                  analysis.maxLimit};
  tQuaverHandle crossings = kQuaverNoHandle;
  int32_t count = 0;
  const double* p = nullptr;
  int32_t st = QUAVER_FIND_CROSSOVERS_FILT(analysis.interpMethod, record, 0.0, 0.0, 1, filter, 0,
                                           static_cast<int32_t>(span), &count, &p, &crossings);
  if (st >= 0) {
    // Copied so that the crossing handle can be freed at once; its positions go with it.
    held->values.assign(p, p + count);
    QUAVER_HANDLE_FREE(crossings);
  }
  if (st < 0) return st;
  if (count < 2) return kQuaverTooFewPoints;
  const double* q = held->values.data();
  int32_t recoverLast = 0;
  // Counts the crossings within clockRecoveryUi nominal bits of the first; below, the index is
  // raised to at least 1, as the fit needs two.
  while (recoverLast + 1 < count && q[recoverLast + 1] - q[0] <= analysis.clockRecoveryUi * u0)
    ++recoverLast;
  double ui = 0.0;
  st = QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(analysis.clockRecoveryMethod, count, q, 0,
                                            waveform.interval, analysis.bitPeriod, 0,
                                            std::max(recoverLast, 1), &ui);
  if (st < 0) return st;
  const sQuaverJitter* j = nullptr;
  tQuaverHandle values = kQuaverNoHandle;
  st = QUAVER_JITTER_VALUES(count, q, 0, 0, count - 1, ui, waveform.interval, &j, &values);
  if (st < 0) return st;
  double offset = 0.0;
  QUAVER_NORMALIZED_JITTER_OFFSET(analysis.jitterNormalizeMethod, j, 0, count - 1, &offset);
  result->minimum = result->maximum = j->values[0] - offset;
  double sum = 0.0;
  for (int32_t k = 0; k < j->count; ++k) {
    // Jitter is measured against q[0]; taking off the offset refers it to the normalized grid.
    // These figures stay in samples, while unitInterval is a time.
    const double tie = j->values[k] - offset;
    result->minimum = std::min(result->minimum, tie);
    result->maximum = std::max(result->maximum, tie);
    sum += tie;
    // Crossings alternate in direction; the first is taken as rising when the record starts low.
    const bool risingFirst = waveform.values[0] < 0.0;
    // Slot 0 counts rising crossings, slot 1 falling: in a record that starts high, k = 0 falls
    // and goes to slot 1.
    ++result->counts[(k % 2 == 0) == risingFirst ? 0 : 1];
  }
  result->mean = sum / j->count;
  result->unitInterval = ui;
  // Adding the offset moves the grid start off the first crossing's own jitter.
  BuildComplianceEye(waveform, q[0] + offset, ui / waveform.interval, span, held, result);
  QUAVER_HANDLE_FREE(values);
  return 0;
}

int32_t QUAVER_HANDLE_FREE(tQuaverHandle handle) {
  // Freeing no handle is success; an unknown or already freed one returns the error.
  if (handle == kQuaverNoHandle) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  return g_held.erase(handle) == 1 ? 0 : kQuaverNoHandleError;
}

int32_t QuaverOpenHandles() {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int32_t>(g_held.size());
}

cQuaverHandles::~cQuaverHandles() {
  for (tQuaverHandle h : held_) QUAVER_HANDLE_FREE(h);
}

tQuaverHandle* cQuaverHandles::Next() {
  // The slot starts without a handle, so a call that is refused before storing one leaves nothing
  // to free.
  held_.push_back(kQuaverNoHandle);
  return &held_.back();
}
