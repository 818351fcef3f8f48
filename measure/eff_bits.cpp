#include "measure/eff_bits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "calibration/numeric/poly_fit.h"
#include "core/signal_set.h"
#include "measure/marker_request.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/meas_utilities.h"
#include "measure/period_plus.h"
#include "measure/walk_iterators.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kEffBitsFineScale = 65536.0;
constexpr int32_t kEffBitsFineBuffer = 5;  // per-sample time fractions, 1/65536 sample
constexpr int32_t kMainRecordBuffer = 2;
constexpr int32_t kStatusFailed = 4;
constexpr int32_t kStatusQualified = 1;
// A phase rotation is started afresh from sin and cos this often, so that the rotation's rounding
// never builds up.
constexpr int32_t kRotationReseed = 256;
// A normal-equation column whose energy is below this share of the largest has no solution.
constexpr double kSingularShare = 1e-24;
// A fitted sine smaller than this (codes) has no frequency for a step to correct: the samples
// are all equal, as far as a fit can tell.
constexpr double kLeastAmplitude = 1e-6;
// Fewer samples leave no degree of freedom to the four-parameter residual.
constexpr int32_t kFewestSamples = 5;
constexpr int32_t kFitParams = 4;
constexpr double kTwelve = 12.0;

bool Usable(double x) { return std::isfinite(x) && x != 0.0; }

// Calls f(y, theta, cos theta, sin theta) for every sample within the valid codes.
template <class F>
void ForEachSample(const sFitSamples& in, double omega, F&& f) {
  if (in.codes == nullptr) return;
  if (in.fractions != nullptr) {
    for (int32_t i = 0; i < in.count; ++i) {
      const int32_t y = in.codes[i];
      if (y < in.lowest || y > in.highest) continue;
      const double theta = omega * (i + in.fractions[i] / kEffBitsFineScale);
      f(static_cast<double>(y), theta, std::cos(theta), std::sin(theta));
    }
    return;
  }
  const double cw = std::cos(omega), sw = std::sin(omega);
  double c = 1.0, s = 0.0;
  for (int32_t i = 0; i < in.count; ++i) {
    if (i % kRotationReseed == 0) {
      c = std::cos(omega * i);
      s = std::sin(omega * i);
    }
    const int32_t y = in.codes[i];
    if (y >= in.lowest && y <= in.highest) f(static_cast<double>(y), omega * i, c, s);
    const double nc = c * cw - s * sw;
    s = s * cw + c * sw;
    c = nc;
  }
}

// Solves the n x n normal equations (matrix rows 0..n-1, right-hand side in column n) after
// scaling every column to a unit diagonal; x gets the solution. False without one.
bool SolveNormal(SolverMatrix m, int32_t n, double* x) {
  double largest = 0.0;
  for (int32_t k = 0; k < n; ++k) largest = std::max(largest, m[k][k]);
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  std::array<double, kSolverRows> scale{};
  for (int32_t k = 0; k < n; ++k) {
    if (!(m[k][k] > largest * kSingularShare)) return false;
    scale[k] = 1.0 / std::sqrt(m[k][k]);
  }
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) m[r][c] *= scale[r] * scale[c];
    m[r][n] *= scale[r];
  }
  if (GaussJordanSolve(m, n - 1) == 0) return false;
  for (int32_t k = 0; k < n; ++k) {
    x[k] = m[k][n] * scale[k];
    if (!std::isfinite(x[k])) return false;
  }
  return true;
}

// Adds the outer product of the basis u (n entries) and the value y to the normal equations.
void Accumulate(SolverMatrix m, const double* u, int32_t n, double y) {
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = r; c < n; ++c) m[r][c] += u[r] * u[c];
    m[r][n] += u[r] * y;
  }
}
void Mirror(SolverMatrix m, int32_t n) {
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < r; ++c) m[r][c] = m[c][r];
}

std::array<sSineFit, kSignalCount> g_fits{};
std::array<bool, kSignalCount> g_fitKept{};

// The whole record of a source, every point.
class cWholeRecordIter final : public cMeasIter<short> {
 public:
  explicit cWholeRecordIter(cScopeSignal* s)
      : cMeasIter<short>(s, nullptr, 0, s->GetLastIndex(kContextCurrent) + 1,
                         kMeasFetchEveryPoint, -1, 1, 1) {}
};

// The per-sample time fractions of a record that has them (kinds 1 and 3), or null.
const uint16_t* FractionsOf(cScopeSignal& s, int32_t count) {
  const int32_t kind = s.GetKind(kContextCurrent);
  if (kind != 1 && kind != 3) return nullptr;
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const uint8_t* fine = mgr != nullptr ? mgr->GetTypedBuffer(kEffBitsFineBuffer) : nullptr;
  if (fine == nullptr ||
      static_cast<int64_t>(count) * 2 > mgr->GetTypedCapacity(kEffBitsFineBuffer))
    return nullptr;
  return reinterpret_cast<const uint16_t*>(fine);
}

// The starting omega and its status (a status of 4 or more: no fit).
int32_t StartingOmega(double interval, double* omega) {
  const float f = g_EffBitsFrequency;
  if (f != kEffBitsUseMeasuredPeriod) {
    if (!std::isfinite(f) || f <= 0.0f) return kStatusFailed;
    *omega = kTwoPi * f * interval;
    return 0;
  }
  const sMeasPassState& p = g_MeasPassState;
  if (p.periodStatus >= kStatusFailed) return p.periodStatus;
  if (p.periodStatus == kMeasStatusPositivePulse || p.periodStatus == kMeasStatusNegativePulse)
    return kEffBitsStatusPulse;
  if (!Usable(p.periodValue)) return kStatusFailed;
  *omega = kTwoPi * interval / p.periodValue;
  return p.periodStatus >= kStatusQualified ? kStatusQualified : 0;
}

// The fit of the instance's source: status, and the fit with its last step.
int32_t FitSource(sMeasInstance* in, sSineFit* fit, sFitStep* step, double* t1) {
  // A fit that fails leaves no residual of an earlier one behind.
  g_EffBitsLargestResidual = 0.0f;
  cScopeSignal* s = in != nullptr ? MeasSignal(in->source) : nullptr;
  if (s == nullptr) return kStatusFailed;
  const double interval = s->GetSampleInterval(kContextCurrent);
  if (!Usable(interval) || s->GetLastIndex(kContextCurrent) < 0) return kStatusFailed;
  double omega = 0.0;
  int32_t status = StartingOmega(interval, &omega);
  if (status >= kStatusFailed) return status;
  if (!Usable(omega)) return kStatusFailed;
  const cWholeRecordIter it(s);
  if (it.Data() == nullptr || it.Stride() != 1 || it.WalkCount() < 1) return kStatusFailed;
  const sMeasCodes codes = MeasCodesOf(s);
  sFitSamples samples{it.Data(), FractionsOf(*s, it.WalkCount()), it.WalkCount(),
                      codes.lowestValid, codes.highestValid};
  const int32_t fitStatus = FitEffectiveBits(samples, omega, fit, step);
  if (fitStatus >= kStatusFailed) return fitStatus;
  status = std::max(status, fitStatus);
  fit->first = 0;
  *t1 = s->GetSampleOrigin(kContextCurrent);
  g_EffBitsLargestResidual = static_cast<float>(step->largestResidual);
  if (g_EffBitsFitDisplay != 0 && in->source >= 0 && in->source < kSignalCount) {
    g_fits[in->source] = *fit;
    g_fitKept[in->source] = true;
  }
  if (in->markerLink != 0) MarkNone();
  return status;
}

}  // namespace

bool FitSineThreeParam(const sFitSamples& in, sSineFit* fit) {
  constexpr int32_t n = 3;
  SolverMatrix m{};
  int32_t count = 0;
  ForEachSample(in, fit->omega, [&](double y, double, double c, double s) {
    const double u[n] = {c, s, 1.0};
    Accumulate(m, u, n, y);
    ++count;
  });
  Mirror(m, n);
  double x[n];
  // Fewer samples than unknowns leave the equations without a single solution.
  if (count < n || !SolveNormal(m, n, x)) return false;
  fit->cosAmp = x[0];
  fit->sinAmp = x[1];
  fit->offset = x[2];
  fit->count = count;
  return true;
}

bool FitSineFourParamStep(const sFitSamples& in, sSineFit* fit, sFitStep* step) {
  constexpr int32_t n = kFitParams;
  SolverMatrix m{};
  const double A = fit->cosAmp, B = fit->sinAmp, C = fit->offset;
  if (fit->count < n || !(std::hypot(A, B) >= kLeastAmplitude)) return false;
  double sum = 0.0, largest = 0.0;
  ForEachSample(in, fit->omega, [&](double y, double theta, double c, double s) {
    const double r = y - A * c - B * s - C;
    const double u[n] = {c, s, 1.0, theta * (B * c - A * s)};
    Accumulate(m, u, n, r);
    sum += r * r;
    largest = std::max(largest, std::fabs(r));
  });
  Mirror(m, n);
  double x[n];
  if (!SolveNormal(m, n, x)) return false;
  // The corrections of the amplitudes and the offset are taken whole, the frequency's relative.
  fit->cosAmp += x[0];
  fit->sinAmp += x[1];
  fit->offset += x[2];
  fit->omega *= 1.0 + x[3];
  step->omegaCorrection = x[3];
  step->sumSquares = sum;
  step->largestResidual = largest;
  step->effectiveBits =
      EffectiveBitsFigure(static_cast<double>(in.highest) - in.lowest, fit->count, sum);
  return true;
}

double EffectiveBitsFigure(double span, int32_t n, double sumSquares) {
  if (n < kFewestSamples || !(sumSquares > 0.0)) return 0.0;
  const double ratio = span * span * (n - kFitParams) / (kTwelve * sumSquares);
  return ratio > 0.0 && std::isfinite(ratio) ? std::log(ratio) / std::log(4.0) : 0.0;
}

int32_t FitEffectiveBits(const sFitSamples& in, double omega, sSineFit* fit, sFitStep* step) {
  *fit = sSineFit{};
  *step = sFitStep{};
  fit->omega = omega;
  if (!Usable(omega) || !FitSineThreeParam(in, fit)) return kStatusFailed;
  for (int32_t k = 0; k < kEffBitsMaxSteps; ++k) {
    if (!FitSineFourParamStep(in, fit, step) || !Usable(fit->omega)) return kStatusFailed;
    if (std::fabs(step->omegaCorrection) <= kEffBitsTolerance) return 0;
  }
  return kStatusQualified;
}

const sSineFit* EffBitsFitOf(int32_t source) {
  return source >= 0 && source < kSignalCount && g_fitKept[source] ? &g_fits[source] : nullptr;
}

void ForgetEffBitsFits() { g_fitKept.fill(false); }

bool DrawFittedWaveform(cScopeSignal& target, const cScopeSignal& source, const sSineFit& fit) {
  cSignalBufferMgr* mgr = target.GetBufferMgr();
  if (mgr == nullptr || fit.count < 1) return false;
  const int64_t bytes = static_cast<int64_t>(fit.count) * 2;
  if (bytes > INT32_MAX) return false;
  if (mgr->GetTypedCapacity(kMainRecordBuffer) < bytes &&
      !mgr->AllocTypedBuffer(kMainRecordBuffer, static_cast<int32_t>(bytes)))
    return false;
  mgr->AliasTypedBuffer(kMainRecordBuffer, kMainRecord);
  const double interval = source.GetSampleInterval(kContextCurrent);
  target.SetSampleInterval(interval, kContextCurrent);
  target.SetSampleOrigin(fit.first * interval + source.GetSampleOrigin(kContextCurrent),
                         kContextCurrent);
  target.SetVerticalIncrement(source.GetVerticalIncrement(kContextCurrent), kContextCurrent);
  target.SetVerticalOffset(source.GetVerticalOffset(kContextCurrent), kContextCurrent);
  target.SetLastIndex(fit.count - 1, kContextCurrent);
  auto* codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  cMakeWaveIter16 wave(codes, fit.count, static_cast<float>(fit.omega),
                       static_cast<float>(fit.cosAmp), static_cast<float>(fit.sinAmp),
                       static_cast<float>(fit.offset));
  wave.Fill();
  return true;
}

int32_t ComputeEffBits(sMeasInstance* in, int32_t* status, double* value, uint32_t) {
  *value = 0.0;
  sSineFit fit;
  sFitStep step;
  double t1 = 0.0;
  *status = FitSource(in, &fit, &step, &t1);
  if (*status < kStatusFailed) *value = step.effectiveBits;
  return 0;
}

int32_t ComputeEffBitsPhase(sMeasInstance* in, int32_t* status, double* value, uint32_t) {
  *value = 0.0;
  sSineFit fit;
  sFitStep step;
  double t1 = 0.0;
  *status = FitSource(in, &fit, &step, &t1);
  if (*status >= kStatusFailed) return 0;
  cScopeSignal* s = MeasSignal(in->source);
  const double period = kTwoPi * s->GetSampleInterval(kContextCurrent) / fit.omega;
  *value = PhaseDifference(static_cast<float>(fit.cosAmp), static_cast<float>(fit.sinAmp), t1,
                           period);
  return 0;
}
