#include "signals/sample_rates.h"

#include <cfloat>
#include <cmath>

#include "core/number_format.h"
#include "signals/sample_rate_ladder.h"

namespace {
constexpr int32_t kInitialMaxIndex = 53;
}  // namespace

cAcqSmplRate::cAcqSmplRate() : allowed_(kRateLadderCount), maxIndex_(kInitialMaxIndex), minIndex_(0) {}

cAcqSmplRate::~cAcqSmplRate() = default;

void cAcqSmplRate::SetAllowedRates(const int32_t* indices, int32_t count) {
  allowed_.Clear();
  maxIndex_ = 0;
  minIndex_ = kInitialMaxIndex;
  for (int32_t k = 0; indices != nullptr && k < count; ++k) {
    const int32_t i = indices[k];
    // An index off the ladder would make the finders read past it.
    if (i < 0 || i >= kRateLadderCount) continue;
    allowed_.Add(i);
    if (i > maxIndex_) maxIndex_ = i;
    if (i < minIndex_) minIndex_ = i;
  }
}

int32_t cAcqSmplRate::FindRate(double target, int32_t mode) const {
  int32_t previous = minIndex_;
  int32_t nearest = minIndex_;
  double best = DBL_MAX;
  sSignalSetIter it(allowed_);
  int32_t i = 0;
  while (it.Next(i)) {
    const double diff = static_cast<double>(RateLadderAt(i)) - target;
    if (std::fabs(diff) < best) {
      best = std::fabs(diff);
      nearest = i;
    }
    if (diff < 0.0) {
      previous = i;
      continue;
    }
    switch (mode) {
      case kRateBelow:
        return previous;
      case kRateAtOrBelow:
        if (diff > 0.0) return previous;
        previous = i;
        break;
      case kRateAbove:
        if (diff > 0.0) return i;
        previous = i;
        break;
      case kRateNearest:
        return nearest;
      default:  // kRateAtOrAbove and unknown rules
        return i;
    }
  }
  return maxIndex_;
}

int32_t cAcqSmplRate::FindInterval(double target, int32_t mode) const {
  int32_t previous = minIndex_;
  int32_t nearest = minIndex_;
  double best = DBL_MAX;
  sSignalSetIter it(allowed_);
  int32_t i = 0;
  while (it.Next(i)) {
    // The relative difference, rounded so that an interval equal to the target within the
    // ladder's own rounding compares as exactly equal.
    int digits = 15;
    const double d = RoundToResolution(target / IntervalLadderAt(i) - 1.0, 1e-10, digits);
    if (std::fabs(d) < best) {
      best = std::fabs(d);
      nearest = i;
    }
    if (d < 0.0) {
      previous = i;
      continue;
    }
    switch (mode) {
      case kRateBelow:
        if (d > 0.0) return i;
        previous = i;
        break;
      case kRateAtOrBelow:
        return i;
      case kRateAbove:
        return previous;
      case kRateAtOrAbove:
        return d == 0.0 ? i : previous;
      case kRateNearest:
        return nearest;
      default:
        // Unknown rules take the interval at or below the target, as rule 1.
        return i;
    }
  }
  return maxIndex_;
}
