#include "signals/sample_rate_ladder.h"

namespace {
// 1, 2, 2.5, 4, 5 per decade up to 100 MSa/s, then the steps of the fast converters.
constexpr float kRates[kRateLadderCount] = {
    0.5f,   1.0f,   2.0f,   2.5f,   4.0f,   5.0f,   1e1f,   2e1f,   2.5e1f, 4e1f,    5e1f,   1e2f,
    2e2f,   2.5e2f, 4e2f,   5e2f,   1e3f,   2e3f,   2.5e3f, 4e3f,   5e3f,    1e4f,   2e4f,   2.5e4f,
    4e4f,   5e4f,   1e5f,   2e5f,   2.5e5f, 4e5f,   5e5f,   1e6f,   2e6f,    2.5e6f, 4e6f,   5e6f,
    1e7f,   2e7f,   2.5e7f, 4e7f,   5e7f,   1e8f,   1.25e8f, 2e8f,  2.5e8f,  4e8f,   5e8f,   1e9f,
    2e9f,   4e9f,   5e9f,   8e9f,   1e10f,  1.6e10f, 2e10f, 4e10f};

int32_t Clamp(int32_t i) { return i < 0 ? 0 : i >= kRateLadderCount ? kRateLadderCount - 1 : i; }
}  // namespace

float RateLadderAt(int32_t i) { return kRates[Clamp(i)]; }

double IntervalLadderAt(int32_t i) {
  // Computed once from the single-precision rates, as the acquisition's tables are.
  static const struct Table {
    double v[kRateLadderCount];
    Table() {
      for (int32_t k = 0; k < kRateLadderCount; ++k) v[k] = 1.0 / static_cast<double>(kRates[k]);
    }
  } table;
  return table.v[Clamp(i)];
}
