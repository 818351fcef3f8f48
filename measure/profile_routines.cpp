/*
 * Finds runs, means, deviations and cumulative positions in arrays of hit counts. The range
 * routines first go through Clip, while the two cumulative searches bound only their start and may
 * run on to the end of the profile. No state is kept between calls, so totals and start indexes
 * come from the caller.
 */
#include "measure/profile_routines.h"

#include <algorithm>
#include <cmath>

namespace {

// first..last clipped to the profile; false when nothing is left.
bool Clip(tProfile v, int32_t* first, int32_t* last) {
  // The signed cast makes an empty profile end at index -1, so no range is left.
  const int32_t n = static_cast<int32_t>(v.size());
  *first = std::max(*first, 0);
  *last = std::min(*last, n - 1);
  return *first <= *last;
}

}  // namespace

bool FindRun(tProfile v, double threshold, int32_t from, int32_t to, double floor,
             sProfileRun* run) {
  if (!Clip(v, &from, &to)) return false;
  int32_t i = from;
  while (i <= to) {
    while (i <= to && v[i] <= threshold) ++i;
    if (i > to) return false;
    sProfileRun r;
    r.first = r.last = r.peakIndex = i;
    int32_t gap = 0;
    for (; i <= to; ++i) {
      if (v[i] <= threshold) {
        // With a threshold of 1, the values 5, 0, 7 followed by ten zeros form one run with peak 7
        // and sum 12; the tenth zero ends it.
        if (++gap > kRunGap) break;
        continue;
      }
      gap = 0;
      r.last = i;
      if (v[i] > r.peak) {
        r.peak = v[i];
        r.peakIndex = i;
      }
    }
    for (int32_t k = r.first; k <= r.last; ++k) r.sum += v[k];
    if (r.peak > floor) {
      *run = r;
      return true;
    }
    i = r.last + 1;
  }
  return false;
}

bool RangeMeanAndPeak(tProfile v, int32_t first, int32_t last, double divisor, double* mean,
                      double* peak) {
  *mean = *peak = 0.0;
  if (!Clip(v, &first, &last)) return false;
  while (first <= last && v[first] == 0) ++first;
  while (last >= first && v[last] == 0) --last;
  if (first > last) return false;
  double sum = 0.0;
  uint32_t largest = 0;
  for (int32_t i = first; i <= last; ++i) {
    sum += v[i];
    largest = std::max(largest, v[i]);
  }
  *mean = sum / (last - first + 1);
  *peak = divisor != 0.0 ? largest / divisor : largest;
  return true;
}

void HistogramMeanDev(tProfile v, int32_t first, int32_t last, double* mean, double* deviation) {
  *mean = *deviation = 0.0;
  if (!Clip(v, &first, &last)) return;
  double n = 0.0, s = 0.0;
  for (int32_t i = first; i <= last; ++i) {
    n += v[i];
    s += static_cast<double>(v[i]) * i;
  }
  if (n <= 0.0) return;
  const double m = s / n;
  *mean = m;
  // A single count would make the divisor n - 1 zero. One count each at indexes 2 and 4 gives mean
  // 3 and deviation sqrt(2).
  if (n <= 1.0) return;
  double q = 0.0;
  for (int32_t i = first; i <= last; ++i) q += v[i] * (i - m) * (i - m);
  *deviation = std::sqrt(q / (n - 1.0));
}

int32_t HalfSumIndex(tProfile v, int32_t from, double sum) {
  const int32_t n = static_cast<int32_t>(v.size());
  from = std::max(from, 0);
  const double half = sum * 0.5;
  double running = 0.0;
  for (int32_t i = from; i < n; ++i) {
    running += v[i];
    if (running >= half) return i;
  }
  return std::max(n - 1, from);
}

int32_t HistogramPercentileBin(tProfile bins, int32_t first, double total, double percent) {
  const int32_t n = static_cast<int32_t>(bins.size());
  first = std::max(first, 0);
  const double target = total * percent * 0.01;
  double running = 0.0;
  for (int32_t i = first; i < n; ++i) {
    running += bins[i];
    // Counts 10, 20, 30, 40 with total 100 and 50 percent stop at index 2, where the sum is 60.
    if (running >= target) return i;
  }
  return std::max(n - 1, first);
}
