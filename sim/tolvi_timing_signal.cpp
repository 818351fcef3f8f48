#include "sim/tolvi_timing_signal.h"

#include <cmath>

#include "sim/ostrel_slice_model.h"

namespace sim {

namespace tolvi_timing_signal {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourOverPi = 1.2732395447351628;
}  // namespace tolvi_timing_signal

double cTolviTimingSignal::HarmonicShare(int k) {
  using namespace tolvi_timing_signal;
  return k > 0 && k <= kTopHarmonic && k % 2 == 1 ? kFourOverPi / k : 0.0;
}

double cTolviTimingSignal::Volts(long double seconds) {
  using namespace tolvi_timing_signal;
  // The phase within the period in extended precision: the board's clock runs for hours.
  const long double cycles = static_cast<long double>(kFrequency) * seconds;
  const double w = kTwoPi * static_cast<double>(cycles - std::floor(cycles));
  // sin(kw) by the recurrence sin((k + 1)w) = 2 cos(w) sin(kw) - sin((k - 1)w): one sine and one
  // cosine a sample.
  const double s1 = std::sin(w), twoC = 2.0 * std::cos(w);
  double before = 0.0, now = s1, sum = 0.0;
  for (int k = 1; k <= kTopHarmonic; ++k) {
    if (k % 2 == 1) sum += now / k;
    const double next = twoC * now - before;
    before = now;
    now = next;
  }
  return kFourOverPi * sum * kLevelCodes / cOstrelSliceModel::kCodesPerVolt;
}

}  // namespace sim
