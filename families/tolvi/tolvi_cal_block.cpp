/*
 * Evaluates calibration polynomials by Horner's rule, from the highest coefficient down, and
 * defines the two global calibration records.
 */
#include "families/tolvi/tolvi_cal_block.h"

namespace Tolvi {

sTolviCalBlock g_TolviCalBlock;
sTolviCalibratorRecord g_TolviCalibratorRecord;

double EvalPoly(const sPackedF64* c, int32_t terms, double x) {
  double v = 0;
  for (int32_t k = terms - 1; k >= 0; --k) v = v * x + static_cast<double>(c[k]);
  return v;
}

}  // namespace Tolvi
