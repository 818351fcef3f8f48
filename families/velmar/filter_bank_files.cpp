/*
 * Reads a filter's taps from a text file and derives half-rate filters from full-rate ones. A
 * block is collected in a local array and copied out once all of it has parsed, so a refused block
 * leaves the caller's filter untouched. The decimation works in double precision and rounds to
 * float at the very end.
 */
#include "families/velmar/filter_bank_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/param_text/param_text_file.h"

namespace Velmar {

namespace filter_bank_files {

// The low-pass kernel of the derivation: 19 symmetric taps.
constexpr int32_t kKernelTaps = 19;
constexpr int32_t kKernelPad = kKernelTaps / 2;
constexpr double kKernelHalf[kKernelPad + 1] = {
    -0.0048689586, 0.0023056050, 0.0175385758, 0.0181309376, -0.0175277423,
    -0.0598468408, -0.0318063423, 0.1074109748, 0.2877482772, 0.3714510500};
// The stored half ends with the centre tap, index 9; tap 12 mirrors to 18 - 12 = 6.
double KernelTap(int32_t k) { return kKernelHalf[k <= kKernelPad ? k : kKernelTaps - 1 - k]; }

}  // namespace filter_bank_files

bool ReadFilterBlock(cParamTextFile& file, double* coefficients, int32_t* taps) {
  int32_t n = 0;
  if (file.ReadInt(&n, nullptr, 0) < 1 || n < 1 || n > kFilterBankMaxTaps) return false;
  double read[kFilterBankMaxTaps] = {};
  for (int32_t k = 0; k < n; ++k)
    if (file.ReadDouble(&read[k], nullptr, 0) < 1 || !std::isfinite(read[k])) return false;
  // All 256 places are copied, so those past the new count become zero instead of keeping an older
  // filter's taps.
  std::copy(read, read + kFilterBankMaxTaps, coefficients);
  *taps = n;
  return true;
}

bool LoadFilterFile(const char* folder, const char* name, double* coefficients, int32_t* taps) {
  char path[256];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  cParamTextFile file;
  if (!file.Open(path, false)) return false;
  ReadFilterBlock(file, coefficients, taps);
  file.Close();
  return true;
}

int32_t DecimateFilter(const float* a, int32_t n, float* b) {
  using filter_bank_files::kKernelPad;
  using filter_bank_files::kKernelTaps;
  if (n <= 0) return 0;
  std::vector<double> padded(static_cast<size_t>(n) + 2 * kKernelPad, 0.0);
  for (int32_t i = 0; i < n; ++i) padded[i + kKernelPad] = a[i];
  // With n = 5 this gives 3 taps; the last one reads padded[4] to padded[22], exactly the end of
  // the 23 padded values.
  const int32_t out = (n + 1) / 2;
  double sum = 0.0;
  std::vector<double> kept(out);
  for (int32_t j = 0; j < out; ++j) {
    double v = 0.0;
    for (int32_t k = 0; k < kKernelTaps; ++k)
      v += filter_bank_files::KernelTap(k) * padded[2 * j + k];
    kept[j] = v;
    sum += v;
  }
  // A sum of exactly zero cannot be scaled, so the values then go out unscaled.
  for (int32_t j = 0; j < out; ++j) b[j] = static_cast<float>(sum != 0.0 ? kept[j] / sum : kept[j]);
  return out;
}

}  // namespace Velmar
