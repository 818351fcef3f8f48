// The median and the 99th percentile of round-trip times, which the remote benchmarks report
// beside their baselines.
#pragma once
#include <algorithm>
#include <vector>

namespace bench_spread {

struct Spread {
  double median = 0, p99 = 0;
};
inline Spread SpreadOf(std::vector<double> us) {
  Spread s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  s.median = us[us.size() / 2];
  s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  return s;
}

}  // namespace bench_spread
