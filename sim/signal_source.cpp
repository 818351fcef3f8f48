#include "sim/signal_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/sim_random.h"

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxFreq = 100e9;
constexpr double kMaxVolts = 100;  // beyond: no signal generator's
constexpr double kMaxSeconds = 1;
constexpr double kMaxProbe = 10000;
// A probe's propagation time: a few nanoseconds of cable at most.
constexpr double kMaxProbeDelay = 1e-8;
// 0.35 / bandwidth: the rise time of a band-limited edge; a Gaussian edge's 10-90 % rise time is
// 2 x 1.2816 of its width.
constexpr double kRiseBandwidth = 0.35;
constexpr double kRiseWidths = 2 * 1.2815515655446004;
// Neighbouring periods whose edges still reach a point, and how wide a span one edge covers.
constexpr double kEdgeReach = 6;
constexpr int32_t kMaxNeighbours = 64;
// Gaussian edge widths beyond which an edge's share is exactly 0 or 1 in double precision (the
// complementary error function underflows to 0 above 28, and gives exactly 2 below -6).
constexpr double kSettledWidths = 40;
// Far more than the rounding of a time in cycles (a long double's), far less than a period.
constexpr long double kCycleRounding = 1e-6L;
constexpr int32_t kGridSteps = 32;
constexpr int32_t kBisections = 80;
constexpr int32_t kMaxEdgesSearched = 100000;
// The jitter stays within an eighth of a period, so edges keep their order.
constexpr double kMaxJitterPeriods = 0.125;

struct sKindName {
  eSignalKind kind;
  const char* name;
};
constexpr sKindName kKinds[] = {{eSignalKind::kDc, "dc"},
                                {eSignalKind::kSine, "sine"},
                                {eSignalKind::kSquare, "square"},
                                {eSignalKind::kPulse, "pulse"},
                                {eSignalKind::kNoise, "noise"}};

bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
// The same, given as the exact 0 or 1 it rounds to this many widths away (no erfc to work out).
double SettledPhi(double x) {
  if (x >= kSettledWidths) return 1.0;
  if (x <= -kSettledWidths) return 0.0;
  return Phi(x);
}

}  // namespace

const char* KindName(eSignalKind kind) {
  for (const sKindName& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

sSignal sSignal::Default(int32_t input) {
  sSignal s;
  if (input == 0) {
    s.kind = eSignalKind::kSine;
    s.freq = 1e3;
    s.vpp = 1.0;
  } else if (input == 1) {
    s.kind = eSignalKind::kSquare;
    s.freq = 10e6;
    s.vpp = 0.8;
  }
  return s;
}

bool sSignal::Set(const std::string& key, const std::string& value, std::string& error) {
  if (key == "kind") {
    for (const sKindName& k : kKinds) {
      if (value == k.name) {
        kind = k.kind;
        return true;
      }
    }
    error = "unknown kind \"" + value + "\" (dc, sine, square, pulse or noise)";
    return false;
  }
  struct sRange {
    const char* key;
    double* field;
    double low, high;
    bool lowOpen;
  };
  double ohms = sourceOhms;
  const sRange ranges[] = {{"freq", &freq, 0, kMaxFreq, true},
                           {"vpp", &vpp, 0, kMaxVolts, false},
                           {"offset", &offset, -kMaxVolts, kMaxVolts, false},
                           {"phase", &phase, -1e6, 1e6, false},
                           {"duty", &duty, 0, 1, false},
                           {"rise", &rise, 0, kMaxSeconds, false},
                           {"noise", &noise, 0, kMaxVolts, false},
                           {"jitter", &jitter, 0, kMaxSeconds, false},
                           {"source_z", &ohms, 0, 50, false},
                           {"probe", &probe, 1, kMaxProbe, false},
                           {"probe_delay", &probeDelay, -kMaxProbeDelay, kMaxProbeDelay, false}};
  for (const sRange& r : ranges) {
    if (key != r.key) continue;
    double v = 0;
    if (!ParseNumber(value, v) || !std::isfinite(v)) {
      error = key + " \"" + value + "\" is not a number";
      return false;
    }
    if (v < r.low || v > r.high || (r.lowOpen && v == r.low)) {
      char text[160];
      std::snprintf(text, sizeof text, "%s %s is outside %s%g to %g", r.key, value.c_str(),
                    r.lowOpen ? "above " : "", r.low, r.high);
      error = text;
      return false;
    }
    if (r.field == &ohms) {
      if (v != 0 && v != 50) {
        error = "source_z " + value + " is neither 0 nor 50 (ohms)";
        return false;
      }
      sourceOhms = static_cast<int32_t>(v);
      return true;
    }
    *r.field = v;
    return true;
  }
  error = "unknown setting \"" + key + "\"";
  return false;
}

std::string sSignal::Describe() const {
  char text[320];
  std::snprintf(text, sizeof text,
                "kind=%s freq=%.9g vpp=%.9g offset=%.9g phase=%.9g duty=%.9g rise=%.9g "
                "noise=%.9g jitter=%.9g source_z=%d probe=%.9g probe_delay=%.9g",
                KindName(kind), freq, vpp, offset, phase, duty, rise, noise, jitter, sourceOhms,
                probe, probeDelay);
  return text;
}

// ---- the signal at an input

cInputSignal::cInputSignal(const sSignal& signal, double bandwidthHz, int32_t input)
    : s_(signal), input_(input) {
  const double load = s_.sourceOhms == 0 ? 1.0 : 2 * kInputOhms / (kInputOhms + s_.sourceOhms);
  gain_ = load / s_.probe;
  const double b = bandwidthHz > 0 ? bandwidthHz : 1e12;
  const double rise = std::hypot(s_.rise, kRiseBandwidth / b);
  sigma_ = rise / kRiseWidths;
  s_.jitter = std::min(s_.jitter, kMaxJitterPeriods / s_.freq);
  const double centre = s_.offset * gain_;
  switch (s_.kind) {
    case eSignalKind::kDc:
    case eSignalKind::kNoise: low_ = high_ = centre; break;
    case eSignalKind::kSine: {
      const double r = s_.freq / b;
      amplitude_ = s_.vpp / 2 * gain_ / std::sqrt(1 + r * r);
      lag_ = std::atan(r);
      low_ = centre - amplitude_;
      high_ = centre + amplitude_;
      break;
    }
    case eSignalKind::kSquare:
      low_ = centre - s_.vpp / 2 * gain_;
      high_ = centre + s_.vpp / 2 * gain_;
      break;
    case eSignalKind::kPulse:
      low_ = centre;
      high_ = centre + s_.vpp * gain_;
      break;
  }
}

double cInputSignal::Low() const { return low_; }
double cInputSignal::High() const { return high_; }

long double cInputSignal::Cycles(long double t) const {
  return t * static_cast<long double>(s_.freq) + static_cast<long double>(s_.phase) / 360.0L;
}

long double cInputSignal::EdgeAt(int64_t cycle, bool rising) const {
  const long double at = (static_cast<long double>(cycle) + (rising ? 0.0L : s_.duty) -
                          static_cast<long double>(s_.phase) / 360.0L) /
                         static_cast<long double>(s_.freq);
  if (s_.jitter == 0) return at;
  const uint64_t key = KeyOf(static_cast<uint64_t>(input_), static_cast<uint64_t>(cycle),
                             rising ? 1 : 2);
  return at + s_.jitter * GaussianOf(key);
}

// The fraction of the way from low to high at t: the Gaussian edges of the neighbouring periods.
double cInputSignal::Pulse(long double t) const {
  const double periods = kEdgeReach * sigma_ * s_.freq;
  if (periods > kMaxNeighbours) return s_.duty;  // the edges blur into the mean
  const int32_t reach = 1 + static_cast<int32_t>(std::ceil(periods));
  const long double u = Cycles(t);
  const int64_t c = static_cast<int64_t>(std::floor(u));
  int64_t first = c - reach, last = c + reach;
  if (s_.jitter == 0) {
    // Without jitter period k rises at cycle k and falls at k + duty: only the periods with an
    // edge less than kSettledWidths from t, or that rise before it and fall after it, add
    // anything; the others need not be looked at (their edges cost a long division each).
    const long double settled = kSettledWidths * sigma_ * s_.freq + kCycleRounding;
    first = std::max(first, static_cast<int64_t>(std::floor(u - s_.duty - settled)) + 1);
    last = std::min(last, static_cast<int64_t>(std::ceil(u + settled)) - 1);
  }
  double p = 0;
  for (int64_t k = first; k <= last; ++k) {
    const long double r = EdgeAt(k, true), f = EdgeAt(k, false);
    const double afterRise = static_cast<double>(t - r) / sigma_;
    const double afterFall = static_cast<double>(t - f) / sigma_;
    // A period whose both edges lie far on the same side of t adds exactly 0 (1 - 1 or 0 - 0).
    if ((afterRise >= kSettledWidths && afterFall >= kSettledWidths) ||
        (afterRise <= -kSettledWidths && afterFall <= -kSettledWidths))
      continue;
    p += SettledPhi(afterRise) - SettledPhi(afterFall);
  }
  return p;
}

double cInputSignal::Volts(long double t) const {
  return TipVolts(t - static_cast<long double>(s_.probeDelay));
}

double cInputSignal::TipVolts(long double t) const {
  switch (s_.kind) {
    case eSignalKind::kDc:
    case eSignalKind::kNoise: return low_;
    case eSignalKind::kSine: {
      const long double c = Cycles(t);
      const double frac = static_cast<double>(c - std::floor(c));
      return (low_ + high_) / 2 + amplitude_ * std::sin(2 * kPi * frac - lag_);
    }
    case eSignalKind::kSquare:
    case eSignalKind::kPulse: return low_ + (high_ - low_) * Pulse(t);
  }
  return 0;
}

double cInputSignal::NoiseVolts(uint64_t key) const {
  return s_.noise == 0 ? 0 : s_.noise * gain_ * GaussianOf(key);
}

std::optional<long double> cInputSignal::SineCrossing(long double from, double level,
                                                      bool rising) const {
  const double centre = (low_ + high_) / 2;
  if (!(amplitude_ > 0) || std::fabs(level - centre) >= amplitude_) return std::nullopt;
  // v = centre + a sin(2 pi u - lag), u the cycle count: rising crossings at u = n + x, falling
  // at n + 1/2 - x, with x the arcsine's fraction of a cycle.
  const long double shift = lag_ / (2 * kPi);
  const long double x = std::asin((level - centre) / amplitude_) / (2 * kPi);
  const long double u = rising ? x + shift : 0.5L - x + shift;
  const long double now = Cycles(from);
  long double n = std::ceil(now - u);
  if (n + u <= now) n += 1;
  return (n + u - static_cast<long double>(s_.phase) / 360.0L) / static_cast<long double>(s_.freq);
}

std::optional<long double> cInputSignal::EdgeCrossing(long double from, double level,
                                                      bool rising) const {
  if (!(level > low_ && level < high_)) return std::nullopt;
  const long double span = kEdgeReach * sigma_ + 2 * s_.jitter;
  const long double end = from + 2.0L / s_.freq + 2 * span;
  auto above = [&](long double t) { return TipVolts(t) >= level; };
  int64_t k = static_cast<int64_t>(std::floor(Cycles(from))) - 1;
  for (int32_t n = 0; n < kMaxEdgesSearched; ++n, ++k) {
    const long double e = EdgeAt(k, rising);
    if (e - span > end) break;
    long double a = std::max(from, e - span);
    const long double b = e + span;
    if (b <= a) continue;
    // The first step across the level in the right direction, then halved down to it.
    const long double step = (b - a) / kGridSteps;
    bool was = above(a);
    for (int32_t i = 1; i <= kGridSteps; ++i) {
      const long double t = a + step * i;
      const bool is = above(t);
      if (is != was && is == rising) {
        long double lo = t - step, hi = t;
        for (int32_t j = 0; j < kBisections && hi - lo > 1e-15L; ++j) {
          const long double mid = (lo + hi) / 2;
          (above(mid) == rising ? hi : lo) = mid;
        }
        return hi;
      }
      was = is;
    }
  }
  return std::nullopt;
}

std::optional<long double> cInputSignal::CrossingAfter(long double from, double level,
                                                       bool rising) const {
  const long double delay = static_cast<long double>(s_.probeDelay);
  const auto crossing = TipCrossingAfter(from - delay, level, rising);
  if (!crossing) return crossing;
  return *crossing + delay;
}

std::optional<long double> cInputSignal::TipCrossingAfter(long double from, double level,
                                                          bool rising) const {
  switch (s_.kind) {
    case eSignalKind::kSine: return SineCrossing(from, level, rising);
    case eSignalKind::kSquare:
    case eSignalKind::kPulse: return EdgeCrossing(from, level, rising);
    default: return std::nullopt;
  }
}

}  // namespace sim
