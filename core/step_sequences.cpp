/*
 * Snaps a value to a neighbouring entry of an ascending table, either one of the two built-in
 * sequences or one that the caller passes. The public functions all end in Lookup, a binary search
 * followed by a choice by mode. Snap and SignedLookup wrap it for floating point by searching on
 * the magnitude and putting the sign back. They differ at the ends: Snap returns a value outside
 * the table unchanged, while SignedLookup lets Lookup clamp it. The order of a table is not
 * checked, so an unsorted one gives wrong entries.
 */
#include "core/step_sequences.h"

#include <cmath>

namespace {

// 1, 2, 5 x 10^k from 1e-18 to 1e18.
const double k125[109] = {
    1e-18, 2e-18, 5e-18, 1e-17, 2e-17, 5e-17, 1e-16, 2e-16, 5e-16, 1e-15, 2e-15, 5e-15, 1e-14,
    2e-14, 5e-14, 1e-13, 2e-13, 5e-13, 1e-12, 2e-12, 5e-12, 1e-11, 2e-11, 5e-11, 1e-10, 2e-10,
    5e-10, 1e-9, 2e-9, 5e-9, 1e-8, 2e-8, 5e-8, 1e-7, 2e-7, 5e-7, 1e-6, 2e-6, 5e-6, 1e-5, 2e-5,
    5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2, 1e-1, 2e-1, 5e-1, 1e0, 2e0, 5e0,
    1e1, 2e1, 5e1, 1e2, 2e2, 5e2, 1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6, 2e6, 5e6, 1e7,
    2e7, 5e7, 1e8, 2e8, 5e8, 1e9, 2e9, 5e9, 1e10, 2e10, 5e10, 1e11, 2e11, 5e11, 1e12, 2e12, 5e12,
    1e13, 2e13, 5e13, 1e14, 2e14, 5e14, 1e15, 2e15, 5e15, 1e16, 2e16, 5e16, 1e17, 2e17, 5e17, 1e18,
};

// 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 x 10^k from 1e-18 to 8e18.
const double kFine[333] = {
    1e-18, 1.5e-18, 2e-18, 2.5e-18, 3e-18, 4e-18, 5e-18, 6e-18, 8e-18, 1e-17, 1.5e-17, 2e-17,
    2.5e-17, 3e-17, 4e-17, 5e-17, 6e-17, 8e-17, 1e-16, 1.5e-16, 2e-16, 2.5e-16, 3e-16, 4e-16,
    5e-16, 6e-16, 8e-16, 1e-15, 1.5e-15, 2e-15, 2.5e-15, 3e-15, 4e-15, 5e-15, 6e-15, 8e-15, 1e-14,
    1.5e-14, 2e-14, 2.5e-14, 3e-14, 4e-14, 5e-14, 6e-14, 8e-14, 1e-13, 1.5e-13, 2e-13, 2.5e-13,
    3e-13, 4e-13, 5e-13, 6e-13, 8e-13, 1e-12, 1.5e-12, 2e-12, 2.5e-12, 3e-12, 4e-12, 5e-12, 6e-12,
    8e-12, 1e-11, 1.5e-11, 2e-11, 2.5e-11, 3e-11, 4e-11, 5e-11, 6e-11, 8e-11, 1e-10, 1.5e-10,
    2e-10, 2.5e-10, 3e-10, 4e-10, 5e-10, 6e-10, 8e-10, 1e-9, 1.5e-9, 2e-9, 2.5e-9, 3e-9, 4e-9,
    5e-9, 6e-9, 8e-9, 1e-8, 1.5e-8, 2e-8, 2.5e-8, 3e-8, 4e-8, 5e-8, 6e-8, 8e-8, 1e-7, 1.5e-7, 2e-7,
    2.5e-7, 3e-7, 4e-7, 5e-7, 6e-7, 8e-7, 1e-6, 1.5e-6, 2e-6, 2.5e-6, 3e-6, 4e-6, 5e-6, 6e-6, 8e-6,
    1e-5, 1.5e-5, 2e-5, 2.5e-5, 3e-5, 4e-5, 5e-5, 6e-5, 8e-5, 1e-4, 1.5e-4, 2e-4, 2.5e-4, 3e-4,
    4e-4, 5e-4, 6e-4, 8e-4, 1e-3, 1.5e-3, 2e-3, 2.5e-3, 3e-3, 4e-3, 5e-3, 6e-3, 8e-3, 1e-2, 1.5e-2,
    2e-2, 2.5e-2, 3e-2, 4e-2, 5e-2, 6e-2, 8e-2, 1e-1, 1.5e-1, 2e-1, 2.5e-1, 3e-1, 4e-1, 5e-1, 6e-1,
    8e-1, 1e0, 1.5e0, 2e0, 2.5e0, 3e0, 4e0, 5e0, 6e0, 8e0, 1e1, 1.5e1, 2e1, 2.5e1, 3e1, 4e1, 5e1,
    6e1, 8e1, 1e2, 1.5e2, 2e2, 2.5e2, 3e2, 4e2, 5e2, 6e2, 8e2, 1e3, 1.5e3, 2e3, 2.5e3, 3e3, 4e3,
    5e3, 6e3, 8e3, 1e4, 1.5e4, 2e4, 2.5e4, 3e4, 4e4, 5e4, 6e4, 8e4, 1e5, 1.5e5, 2e5, 2.5e5, 3e5,
    4e5, 5e5, 6e5, 8e5, 1e6, 1.5e6, 2e6, 2.5e6, 3e6, 4e6, 5e6, 6e6, 8e6, 1e7, 1.5e7, 2e7, 2.5e7,
    3e7, 4e7, 5e7, 6e7, 8e7, 1e8, 1.5e8, 2e8, 2.5e8, 3e8, 4e8, 5e8, 6e8, 8e8, 1e9, 1.5e9, 2e9,
    2.5e9, 3e9, 4e9, 5e9, 6e9, 8e9, 1e10, 1.5e10, 2e10, 2.5e10, 3e10, 4e10, 5e10, 6e10, 8e10, 1e11,
    1.5e11, 2e11, 2.5e11, 3e11, 4e11, 5e11, 6e11, 8e11, 1e12, 1.5e12, 2e12, 2.5e12, 3e12, 4e12,
    5e12, 6e12, 8e12, 1e13, 1.5e13, 2e13, 2.5e13, 3e13, 4e13, 5e13, 6e13, 8e13, 1e14, 1.5e14, 2e14,
    2.5e14, 3e14, 4e14, 5e14, 6e14, 8e14, 1e15, 1.5e15, 2e15, 2.5e15, 3e15, 4e15, 5e15, 6e15, 8e15,
    1e16, 1.5e16, 2e16, 2.5e16, 3e16, 4e16, 5e16, 6e16, 8e16, 1e17, 1.5e17, 2e17, 2.5e17, 3e17,
    4e17, 5e17, 6e17, 8e17, 1e18, 1.5e18, 2e18, 2.5e18, 3e18, 4e18, 5e18, 6e18, 8e18,
};

// The entry of an ascending table for a value by mode; clamped to the table's ends.
template <typename T, typename E>
T Lookup(T x, const E* table, int count, int mode) {
  // Entries are converted to T before they are compared, so the float 0.1f matches the entry 1e-1
  // exactly, although the double 1e-1 has a different value.
  auto at = [&](int i) { return static_cast<T>(table[i]); };
  // First index whose value is not below x.
  int lo = 0, hi = count;
  // Entries before lo are below x and entries from hi on are not. When the whole table is below x,
  // the loop ends with lo equal to count, which is no valid index; the cases below guard against
  // it.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (at(mid) < x) lo = mid + 1; else hi = mid;
  }
  const int firstNotBelow = lo;
  switch (mode) {
    case 0:  // strictly below
      // In 1, 2, 5, 10 the value 5 is found at index 2 and gives 2. The value 1 is found at index
      // 0, has nothing below it and gives 1 itself.
      return at(firstNotBelow > 0 ? firstNotBelow - 1 : 0);
    case 1: {  // strictly above
      // Steps over entries equal to x, repeated ones included: 2 in 1, 2, 2, 5 gives 5.
      int i = firstNotBelow;
      while (i < count && !(at(i) > x)) ++i;
      return at(i < count ? i : count - 1);
    }
    case 3:  // itself when present, else the next higher
      return at(firstNotBelow < count ? firstNotBelow : count - 1);
    // Also taken by any mode number that has no case of its own.
    default: {  // nearest, the higher one on a tie
      if (firstNotBelow >= count) return at(count - 1);
      if (firstNotBelow == 0) return at(0);
      const T below = at(firstNotBelow - 1), above = at(firstNotBelow);
      // The strict comparison sends a tie upward. Between 2 and 5, the value 3 gives 2, as 1 is
      // less than 2; between 1 and 2, the value 1.5 is 0.5 from both and gives 2.
      return (x - below) < (above - x) ? below : above;
    }
  }
}

// The mode applies to the magnitude, so for a negative x "below" means nearer to zero: -3 in 1, 2,
// 5 gives -2 with mode 0 and -5 with mode 1. Zero is looked up like any other value and gives the
// first entry of a positive table.
template <typename T, typename E>
T SignedLookup(T x, const E* table, int count, int mode) {
  // NaN compares false with every entry, so without this test the search would end at index 0 and
  // return a table value for it.
  if (table == nullptr || count <= 0 || std::isnan(x)) return x;
  const bool negative = x < 0;
  const T result = Lookup<T, E>(negative ? -x : x, table, count, mode);
  return negative ? -result : result;
}

template <typename T, typename Table>
T Snap(T x, int mode, const Table* table, int count) {
  const bool negative = x < 0;
  const T magnitude = negative ? -x : x;
  // Written as a negated >= so that NaN, for which the comparison is false, is returned here too.
  // Both ends belong to the range: 1e18 in the 1-2-5 table goes on to Lookup, which keeps it at
  // 1e18 even in mode 1.
  if (!(magnitude >= static_cast<T>(table[0])) || magnitude > static_cast<T>(table[count - 1]))
    return x;
  const T result = Lookup<T, Table>(magnitude, table, count, mode);
  return negative ? -result : result;
}

}  // namespace

// The count has to equal the array's length, because both the range test and the search rely on
// it.
double SnapTo125(double x, int mode) { return Snap<double>(x, mode, k125, 109); }
float SnapTo125(float x, int mode) { return Snap<float>(x, mode, k125, 109); }
double SnapToFineSequence(double x, int mode) { return Snap<double>(x, mode, kFine, 333); }
float SnapToFineSequence(float x, int mode) { return Snap<float>(x, mode, kFine, 333); }

double NearestInTable(double x, const double* table, int count, int mode) {
  return SignedLookup(x, table, count, mode);
}
float NearestInTable(float x, const float* table, int count, int mode) {
  return SignedLookup(x, table, count, mode);
}
// The sign gets no special treatment here, so a table may hold negative entries: the nearest to -3
// in -5, 0, 5 is -5, at distance 2 against 3.
int32_t NearestInTable(int32_t x, const int32_t* table, int count, int mode) {
  if (table == nullptr || count <= 0) return x;
  // Differences in 64 bits: the table may span the whole 32-bit range.
  return static_cast<int32_t>(Lookup<int64_t, int32_t>(x, table, count, mode));
}
