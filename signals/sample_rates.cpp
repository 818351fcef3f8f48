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

namespace {

// Walks the allowed indices upward, `difference(i)` growing with them (below 0 while the ladder
// entry is short of the target, 0 at it), and answers the index that the rule `mode` picks: one
// walk for the rates and, through the rule that is its mirror image, for the intervals.
template <class Difference>
int32_t FindAllowed(const sSignalSet& allowed, int32_t minIndex, int32_t maxIndex, int32_t mode,
                    Difference difference) {
  int32_t previous = minIndex;
  int32_t nearest = minIndex;
  double best = DBL_MAX;
  sSignalSetIter it(allowed);
  int32_t i = 0;
  while (it.Next(i)) {
    const double diff = difference(i);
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
        return diff > 0.0 ? previous : i;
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
  return maxIndex;
}

// The rule on the rate that answers a rule on the interval: a lower interval is a higher rate.
int32_t RateRuleOfIntervalRule(int32_t mode) {
  switch (mode) {
    case kRateBelow: return kRateAbove;
    case kRateAbove: return kRateBelow;
    case kRateAtOrAbove: return kRateAtOrBelow;
    case kRateNearest: return kRateNearest;
    // kRateAtOrBelow, and unknown rules, which take the interval at or below the target.
    default: return kRateAtOrAbove;
  }
}

}  // namespace

int32_t cAcqSmplRate::FindRate(double target, int32_t mode) const {
  return FindAllowed(allowed_, minIndex_, maxIndex_, mode,
                     [target](int32_t i) { return static_cast<double>(RateLadderAt(i)) - target; });
}

int32_t cAcqSmplRate::FindInterval(double target, int32_t mode) const {
  // The relative difference, rounded so that an interval equal to the target within the ladder's
  // own rounding compares as exactly equal.
  const int32_t rule = RateRuleOfIntervalRule(mode);
  return FindAllowed(allowed_, minIndex_, maxIndex_, rule, [target](int32_t i) {
    int digits = 15;
    return RoundToResolution(target / IntervalLadderAt(i) - 1.0, 1e-10, digits);
  });
}
