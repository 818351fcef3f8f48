/*
 * Remembers one census fill at a time, with its key, results and a copy of its codes. The valid
 * flag decides whether the other fields count, and keeping a new fill replaces the old one.
 */
#include "measure/kept_census_fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct sKeptCensusFillCopy {
  bool valid = false;
  sCensusFillKey key;
  sKeptCensusFill fill;
  std::vector<short> codes;
};
sKeptCensusFillCopy g_keptCensusFill;

}  // namespace

bool CensusHoldsKeptFill(const int32_t* census) {
  return g_keptCensusFill.valid && census != nullptr && g_keptCensusFill.key.census == census;
}

void DropKeptCensusFill() { g_keptCensusFill.valid = false; }

bool FindKeptCensusFill(const sCensusFillKey& key, const short* codes, int64_t n,
                        sKeptCensusFill* out) {
  // The lengths are compared before the memcmp, which would otherwise read past the shorter copy.
  if (!g_keptCensusFill.valid || !(g_keptCensusFill.key == key) || codes == nullptr ||
      static_cast<int64_t>(g_keptCensusFill.codes.size()) != n ||
      std::memcmp(g_keptCensusFill.codes.data(), codes, static_cast<size_t>(n) * sizeof(short)) != 0)
    return false;
  *out = g_keptCensusFill.fill;
  return true;
}

void KeepCensusFill(const sCensusFillKey& key, const short* codes, int64_t n,
                    const sKeptCensusFill& fill) {
  // Dropped even when the new fill is refused, since the census no longer holds the old one alone.
  g_keptCensusFill.valid = false;
  if (key.census == nullptr || codes == nullptr || n <= 0 || n > kKeptCensusFillLimit) return;
  g_keptCensusFill.codes.assign(codes, codes + n);
  g_keptCensusFill.key = key;
  g_keptCensusFill.fill = fill;
  g_keptCensusFill.valid = true;
}

void TakeBackKeptCensusFill(int32_t* census) {
  if (!CensusHoldsKeptFill(census)) return;
  const sBinSpan& f = g_keptCensusFill.fill.filled;
  // A code's bin lies at code + kCodeCensusZero; both ends are clamped to the census so the
  // clearing stays inside it.
  const int32_t first = std::max(f.first + kCodeCensusZero, 0);
  const int32_t last = std::min(f.last + kCodeCensusZero, kCodeCensusSize - 1);
  if (first <= last) std::fill(census + first, census + last + 1, 0);
  g_keptCensusFill.valid = false;
}
