// The median and the 99th percentile of round-trip times, which the remote benchmarks report
// beside their baselines, and the median ratio of paired timings (a measured operation and its
// baseline timed back to back in each iteration: a loaded machine slows both alike, and the
// median leaves out the iterations a scheduling delay hit).
#pragma once
#include <algorithm>
#include <cstddef>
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

// The median over i of num[i] / den[i], from index `from` on (0 without pairs).
inline double MedianRatio(const std::vector<double>& num, const std::vector<double>& den,
                          size_t from = 0) {
  std::vector<double> r;
  for (size_t i = from; i < num.size() && i < den.size(); ++i)
    if (den[i] > 0) r.push_back(num[i] / den[i]);
  return SpreadOf(r).median;
}

}  // namespace bench_spread
