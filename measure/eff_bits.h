// "EffBits" and "EffBitsPhase": a sine fitted to the whole record of the source gives the
// effective number of bits of the digitiser and the phase of the sine at time 0.
//
// The frequency comes from the effective-bits frequency setting, or, at its default of 100.0,
// from the period "Period++" left in the pass state. A three-parameter fit (cosine, sine and
// offset at that frequency) starts up to eight four-parameter steps that correct the frequency
// too; the steps stop once the relative frequency correction is 1e-7 or less. Only samples whose
// code lies within the source's valid codes take part. The effective bits are
// log4(F^2 (n - 4) / (12 sum r^2)), F the span of valid codes and n the samples fitted.
//
// Statuses: 4 no usable period, frequency, scale or record, or a fit without a solution (a
// frequency of 0, every sample equal); 5 the period is a pulse width; 1 the steps did not reach
// the tolerance, or the period was qualified; the period's own status when it is 4 or more.
#pragma once
#include <cstdint>

struct sMeasInstance;
class cScopeSignal;

// The frequency setting's value that stands for the measured period.
constexpr float kEffBitsUseMeasuredPeriod = 100.0f;
constexpr int32_t kEffBitsMaxSteps = 8;
constexpr double kEffBitsTolerance = 1e-7;
constexpr int32_t kEffBitsStatusPulse = 5;

// The samples a fit reads: codes, the per-sample time fractions (1/65536 sample, or null) and the
// valid code range.
struct sFitSamples {
  const int16_t* codes = nullptr;
  const uint16_t* fractions = nullptr;
  int32_t count = 0;
  int32_t lowest = 0;
  int32_t highest = 0;
};

// A fitted sine: y = cosAmp cos(omega i) + sinAmp sin(omega i) + offset, in codes and radians a
// sample, over `count` samples from record index `first`.
struct sSineFit {
  double cosAmp = 0.0, sinAmp = 0.0, offset = 0.0, omega = 0.0;
  int32_t count = 0;
  int32_t first = 0;
};

struct sFitStep {
  double omegaCorrection = 0.0;  // relative
  double effectiveBits = 0.0;
  double sumSquares = 0.0;
  double largestResidual = 0.0;
};

// The least-squares cosine, sine and offset at the fit's omega; false (the fit unchanged) when
// the normal equations have no solution.
bool FitSineThreeParam(const sFitSamples& samples, sSineFit* fit);
// One four-parameter step from the fit: the residuals of the fit as it stands give the figures of
// the step, then the four corrections are applied. False (nothing applied) without a solution.
bool FitSineFourParamStep(const sFitSamples& samples, sSineFit* fit, sFitStep* step);
// log4(span^2 (n - 4) / (12 sumSquares)); 0 when n < 5 or sumSquares is 0.
double EffectiveBitsFigure(double codeSpan, int32_t n, double sumSquares);

// The whole fit at a starting omega: 0, 1 when the steps did not converge, or 4 without a
// solution. `step` holds the figures of the last step.
int32_t FitEffectiveBits(const sFitSamples& samples, double omega, sSineFit* fit, sFitStep* step);

// The largest residual of the last effective-bits fit (codes); the remote query of "EffBits"
// sends it after the value.
inline float g_EffBitsLargestResidual = 0.0f;
// The effective-bits frequency setting (hertz; 100.0 the measured period).
inline float g_EffBitsFrequency = kEffBitsUseMeasuredPeriod;

// The fit display: while on, every fit is kept for its source and a function showing the fitted
// waveform draws it with DrawFittedWaveform.
inline int32_t g_EffBitsFitDisplay = 0;
// The last fit of the source, or null (no fit kept).
const sSineFit* EffBitsFitOf(int32_t source);
void ForgetEffBitsFits();
// Makes `target` the fitted waveform of `source`: the source's interval and vertical scale, the
// origin at the fit's first sample, fit.count codes from the wave builder. False when the target
// cannot hold them.
bool DrawFittedWaveform(cScopeSignal& target, const cScopeSignal& source, const sSineFit& fit);

int32_t ComputeEffBits(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeEffBitsPhase(sMeasInstance* instance, int32_t* status, double* value,
                            uint32_t newData);
