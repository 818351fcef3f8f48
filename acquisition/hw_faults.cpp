/*
 * Keeps one atomic count per kind of time-out and prints only when a count reaches a power of ten.
 */
#include "acquisition/hw_faults.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace {
std::atomic<uint64_t> g_counts[static_cast<int32_t>(eHwTimeout::kCount)];

bool IsPowerOfTen(uint64_t n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}
}  // namespace

void ReportHwTimeout(eHwTimeout what, const char* text) {
  const int32_t i = static_cast<int32_t>(what);
  if (i < 0 || i >= static_cast<int32_t>(eHwTimeout::kCount)) return;
  // fetch_add gives the old count, so the + 1 makes the first time-out 1, which is printed; 20
  // reduces to 2 and is not.
  const uint64_t n = g_counts[i].fetch_add(1) + 1;
  if (IsPowerOfTen(n))
    std::fprintf(stderr, "Vantor: %s (%" PRIu64 " so far).\n", text ? text : "", n);
}

uint64_t HwTimeoutCount(eHwTimeout what) {
  const int32_t i = static_cast<int32_t>(what);
  if (i < 0 || i >= static_cast<int32_t>(eHwTimeout::kCount)) return 0;
  return g_counts[i].load();
}
