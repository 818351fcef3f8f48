// Rounding a value to what a readout shows: the last digit at the decade `digits` (the decimal
// exponent of the last digit shown), and at most `format` significant digits (a format of 0 or
// less, or above 10, shows 10).
#pragma once
#include <algorithm>

#include "core/number_format.h"

inline double RoundToReadoutDigits(double value, int digits, int format) {
  const int significant = format > 0 ? std::min(format, 10) : 10;
  return RoundToExponent(value, digits, significant);
}
