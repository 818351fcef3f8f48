/*
 * Turns a record with gaps into evenly spaced samples. The typical gap between valid codes is
 * estimated first; a grid of that step then starts at the first valid code and is filled by linear
 * interpolation between valid neighbours.
 */
#include "math/fft_resample.h"

#include "signals/analysis_kernels.h"

namespace {

bool IsValid(int16_t code) { return code < kCode16NoData || code >= kCode16BelowRange; }

double ValueOf(int16_t code) {
  if (code >= kCode16AboveRange) return kCode16Top;
  if (code >= kCode16BelowRange) return kCode16Bottom;
  return code;
}

int32_t NextValid(const int16_t* codes, int32_t from, int32_t count) {
  while (from < count && !IsValid(codes[from])) ++from;
  return from;
}

}  // namespace

double SparseSpacing(const int16_t* codes, int32_t count) {
  double f = 0.0;
  int32_t joined = 0;
  int32_t previous = NextValid(codes, 0, count);
  for (int32_t i = NextValid(codes, previous + 1, count); i < count;
       i = NextValid(codes, i + 1, count)) {
    const double d = i - previous;
    previous = i;
    // A gap more than 20% shorter restarts the mean, and one at least 20% longer is ignored: gaps
    // 10, 11, 20 give 10.5, and a following 5 gives 5.
    if (f == 0.0 || d < f - 0.2 * f) {
      f = d;
      joined = 1;
    } else if (d < 1.2 * f) {
      f = (d + f * joined) / (joined + 1);
      ++joined;
    }
  }
  return f;
}

sFftResampled ResampleSparse(const int16_t* codes, int32_t count, int16_t* out, int32_t capacity) {
  sFftResampled r;
  if (codes == nullptr || out == nullptr || count <= 0 || capacity <= 0) return r;
  const int32_t first = NextValid(codes, 0, count);
  if (first >= count) return r;
  r.firstValid = first;
  r.spacing = SparseSpacing(codes, count);
  out[r.count++] = static_cast<int16_t>(ValueOf(codes[first]));
  // A lone valid code has no gap, so the result is that single sample.
  if (r.spacing <= 0.0) return r;
  // j and k are the valid samples around the grid position.
  int32_t j = first;
  int32_t k = NextValid(codes, j + 1, count);
  for (int64_t step = 1; k < count && r.count < capacity; ++step) {
    // Multiplying by the step number keeps rounding errors from adding up along the grid.
    const double position = first + static_cast<double>(step) * r.spacing;
    while (k < count && position > k + 1e-9) {
      j = k;
      k = NextValid(codes, k + 1, count);
    }
    if (k >= count) break;
    const double xj = ValueOf(codes[j]), xk = ValueOf(codes[k]);
    // The tolerance above lets position pass k slightly; t stays 1 there, so nothing is
    // extrapolated.
    const double t = position > k ? 1.0 : (position - j) / (k - j);
    out[r.count++] = static_cast<int16_t>(xj + (xk - xj) * t);
  }
  return r;
}
