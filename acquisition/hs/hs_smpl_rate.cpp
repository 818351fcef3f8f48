/*
 * Works out which rate codes a channel kind can use and keeps the allowed set current. Every
 * change of flag, mode or maximum code goes through Rebuild, which tests each candidate code with
 * IsRateAllowed, and that in turn relies on GetDecimationRatio. The two flags are shared by all
 * rate objects, so a change made through one object reaches another only at its next effective
 * Rebuild.
 */
#include "acquisition/hs/hs_smpl_rate.h"

#include <cmath>

#include "core/instrument_info.h"
#include "core/model_table.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/sample_rate_ladder.h"

int32_t g_DoubleRateFlag = 0;
int32_t g_FullRateOverride = 0;

namespace {

constexpr double kRatioTolerance = 2.220446049250313e-15;
constexpr double kRateTolerance = 1.1920928955078125e-6;
// Codes 0, 45, 51 and 53 are never reached on this layer.
constexpr int32_t kCandidates[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                   29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                   43, 44, 46, 47, 48, 49, 50, 52, 54, 55};
constexpr int32_t kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);
constexpr int32_t kNominalCode = 48;
constexpr int32_t kNominalDoubleCode = 49;

bool IsHalfRateModel() { return (g_InstrumentInfo.GetModelFlags() & kModelFlagHalfRate) != 0; }

}  // namespace

bool IsHalfRateActive() { return IsHalfRateModel() && g_FullRateOverride == 0; }

int32_t PickMaxRateCode(int32_t kind, int32_t doubleRate) {
  if (kind == 1) return 48;
  const bool half = IsHalfRateActive();
  if (doubleRate) return half ? 54 : 55;
  return half ? 52 : 54;
}

void cHwAcqSmplRate::SetFullRateOverride(int32_t on) {
  if ((on != 0) == (g_FullRateOverride != 0) || kind_ == 1) return;
  // On a full-rate model the flag stays 0, but the rebuild below still runs and puts the object
  // back to memory-controller mode 1.
  if (IsHalfRateModel()) g_FullRateOverride = on != 0 ? 1 : 0;
  Rebuild(kPickMaxRateCode, 1);
}

void cHwAcqSmplRate::SelectAcqMode(int32_t code, int32_t mode) {
  Rebuild(code, mode == 1 ? 6 : mode == 2 ? 5 : 1);
}

void cHwAcqSmplRate::SetDoubleRateMode(int32_t on) {
  if ((on != 0) == (g_DoubleRateFlag != 0) || kind_ != 0) return;
  g_DoubleRateFlag = on != 0 ? 1 : 0;
  Rebuild(kPickMaxRateCode, memCtlMode_);
}

bool cHwAcqSmplRate::IsRateAllowed(double rate, bool doubled) const {
  const double r = GetDecimationRatio(rate);
  if (r < 0.999) return false;
  const sMemCtlModeRow& row = MemCtlModeRow(memCtlMode_);
  const double k = doubled ? 2.0 : 1.0;
  const double minimum = row.minRatio * k, step = row.ratioStep * k, maximum = row.maxRatio * k;
  if (std::fabs(r - 1.0) < kRatioTolerance) return true;
  if (r < minimum - kRatioTolerance || r > maximum + kRatioTolerance) return false;
  // The ratio must be a whole multiple of the step: with a step of 4, ratio 12 gives q = 3 and
  // passes, ratio 10 gives 2.5 and fails. Both sides of the integer are checked because rounding
  // can leave q just below it.
  const double q = r / step;
  const double frac = q - std::floor(q);
  return frac <= kRatioTolerance || 1.0 - frac <= kRatioTolerance;
}

cHSAcqSmplRate::cHSAcqSmplRate(int32_t kind) : cHwAcqSmplRate(kind) {
  Rebuild(kPickMaxRateCode, kind == 1 ? 10 : 1);
}

void cHSAcqSmplRate::Rebuild(int32_t code, int32_t mode) {
  if (code == kPickMaxRateCode) code = PickMaxRateCode(kind_, g_DoubleRateFlag);
  if (mode == memCtlMode_ && code == maxRateCode_) return;
  memCtlMode_ = mode;
  maxRateCode_ = code;
  int32_t list[kCandidateCount];
  int32_t n = 0;
  for (int32_t c : kCandidates)
    if (IsRateAllowed(RateLadderAt(c), false)) list[n++] = c;
  SetAllowedRates(list, n);
  nominalCode_ = g_DoubleRateFlag ? kNominalDoubleCode : kNominalCode;
}

double cHSAcqSmplRate::GetDecimationRatio(double rate) const {
  if (!(rate > 0)) return 0.0;
  if (RateLadderAt(maxRateCode_) / rate < 0.999) return 0.0;
  if (std::fabs(rate - 4e9) < kRateTolerance) return g_DoubleRateFlag ? 1.0 : 0.0;
  if (std::fabs(rate - 2e9) < kRateTolerance && g_DoubleRateFlag && !IsUnpackedMemCtlMode(memCtlMode_))
    return 0.0;
  // Rates above the base rate that passed the maximum check get ratio 8: 1e10 gives 0.2 and so
  // returns 8.
  const double r = kMemCtlBaseRate / rate;
  return r >= 0.999 ? r : 8.0;
}
