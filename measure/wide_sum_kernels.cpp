/*
 * Reduces the measured window of a source to a mean, an area or an AC RMS value. The iterators add
 * up raw codes, and the scale and offset are applied once to the finished sums. The result can
 * also be sent on as a marker position through g_MarkerRequest. The return value is 0 on every
 * path, so callers must read the status; a failed run leaves the value as it was.
 */
#include "measure/wide_sum_kernels.h"

#include <cmath>

#include "measure/meas_iterators.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kWideSumKernelsVerticalHistogramKind = 5;

enum class eWideSum { kMean, kArea, kAcRms };

int32_t WideSum(const sMeasKernelInstance& in, int32_t* status, double* value, eWideSum kind) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(in.source) : nullptr;
  const cWindowSig* ws = s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  if (ws == nullptr || ws->X().status != kWindowValid) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  *status = kMeasValid;
  const int32_t first = ws->X().measureFirst, last = ws->X().measureLast;
  const int32_t count = last >= first ? last - first + 1 : 0;
  const double inc = s->GetVerticalIncrement(kContextCurrent);
  const double off = s->GetVerticalOffset(kContextCurrent);
  double sum = 0.0, squares = 0.0;
  int32_t n = 0;
  if (kind == eWideSum::kAcRms) {
    cQSumSqIter<int> it(s, first, count);
    if (!it.Run(false)) {
      *status = it.status;
      return 0;
    }
    sum = it.sum;
    squares = it.sumSquares;
    n = it.validCount;
  } else {
    cQSumIter<int> it(s, first, count);
    if (!it.Run(false)) {
      *status = it.status;
      return 0;
    }
    sum = it.sum;
    n = it.validCount;
  }
  // Mean and RMS divide by the sample count; the area does not and is reported even without a
  // valid sample.
  if (n <= 0 && kind != eWideSum::kArea) {
    *status = kMeasNoValidSample;
    return 0;
  }
  switch (kind) {
    // Codes 10, 20 and 30 at 0.1 V with an offset of 1 V give 0.1 / 3 * 60 + 1 = 3 V.
    case eWideSum::kMean: *value = inc / n * sum + off; break;
    // Only valid samples add width, so holes in the record shrink the area.
    case eWideSum::kArea:
      *value = (n * off + sum * inc) * s->GetSampleInterval(kContextCurrent);
      break;
    case eWideSum::kAcRms: {
      const double dn = n;
      // The offset cancels out of the variance. Codes 1 and 3 give (2 * 10 - 16) / 4 = 1, an RMS
      // of one increment. Rounding can push a flat signal slightly below 0, hence the clamp before
      // the root.
      const double v = inc * (inc * (dn * squares - sum * sum)) / (dn * dn);
      *value = v < 0 ? 0.0 : std::sqrt(v);
      break;
    }
  }
  if (in.markersLinked) {
    sMarkerRequest& r = g_MarkerRequest;
    // An RMS value is a spread and has no position on the screen to mark.
    if (kind == eWideSum::kAcRms) {
      r.request = 0;
    } else if (s->GetKind(kContextCurrent) == kWideSumKernelsVerticalHistogramKind) {
      // The values of a vertical histogram lie along the horizontal axis, so both time markers are
      // set in place of the levels.
      r.time1 = r.time2 = *value;
      r.request = kMarkerTimesValid;
      r.xStatus = 0;
    } else {
      r.level1 = r.level2 = static_cast<float>(*value);
      r.request = kMarkerLevelsValid;
      r.yStatus = 0;
    }
  }
  return 0;
}

}  // namespace

int32_t VAvg32(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return WideSum(in, status, value, eWideSum::kMean);
}
int32_t Area32(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return WideSum(in, status, value, eWideSum::kArea);
}
int32_t ACVrms32(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return WideSum(in, status, value, eWideSum::kAcRms);
}
