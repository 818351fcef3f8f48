// What the Velmar and Tolvi correction filters' banks share: a filter's coefficients read from a
// step-response file under C:\scope\cal (the tap count line, then that many coefficients, each line
// a number and a word), and the half-rate filter derived from a full-rate one.
#pragma once
#include <cstddef>
#include <cstdint>

class cParamTextFile;

namespace Velmar {

// The most taps a bank's filter holds.
constexpr int32_t kFilterBankMaxTaps = 256;

// One block at the file's position: false, and nothing stored, for a count outside 1..256, a
// block short of its coefficients or a line that is not a finite number.
bool ReadFilterBlock(cParamTextFile& file, double* coefficients, int32_t* taps);
// The first block of folder + name into the filter (kept as it was when the block is refused);
// true when the file opened.
bool LoadFilterFile(const char* folder, const char* name, double* coefficients, int32_t* taps);
// Halves the rate of a filter of n taps: the taps padded with 9 zeros on each side, convolved
// with the 19-tap low-pass kernel, every second value kept from the first (ceil(n / 2) taps),
// scaled to sum to 1; the count.
int32_t DecimateFilter(const float* a, int32_t n, float* b);

}  // namespace Velmar
