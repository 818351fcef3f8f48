// The effective number of bits of an ADC from a capture of a pure sine of known frequency: a
// least-squares fit of the samples to a DC term and harmonics of the frequency (modified
// Gram-Schmidt over the basis functions), the noise left after the fundamental, and the figure
// derived from the fundamental's amplitude and that noise.
#pragma once
#include <cstdint>

constexpr int32_t kMaxHarmonics = 10;
constexpr int32_t kMaxBasis = 2 * kMaxHarmonics + 1;
// The harmonics of the figure's second fit and of the report's table.
constexpr int32_t kEffBitsHarmonics = 7;

// The fit record. The caller owns the five sample arrays; BuildHarmonicBasis allocates the basis
// vectors and FreeHarmonicBasis frees them.
struct sHarmonicFit {
  int32_t count = 0;                 // N
  double* times = nullptr;           // sample times
  double* samples = nullptr;         // measured values
  double* residual = nullptr;        // out: samples - fullFit
  double* fullFit = nullptr;         // out: DC and every harmonic
  double* fundamentalFit = nullptr;  // out: DC and the fundamental
  // 0: the constant 1; 2k-1: sin(2 pi f k t); 2k: cos(2 pi f k t). Orthonormalised by the fit.
  double* basis[kMaxBasis] = {};
  double coefficients[kMaxBasis] = {};  // out, in basis order
  int32_t harmonics = 1;                // H, 1 to 10
  double frequency = 0.0;               // cycles per unit of the sample times
};

// Allocates and fills the 2H + 1 basis vectors. 1 done; 0 when N or H is out of range or memory
// runs out (nothing then stays allocated).
int32_t BuildHarmonicBasis(sHarmonicFit& fit);
// Fills residual, fullFit, fundamentalFit and coefficients. A basis function whose mean square is
// below 0.0001, or whose energy left after orthogonalisation is below 1e-25 of its own, is
// dropped with coefficient 0. 1 done; 0 without a basis or with N or H out of range.
int32_t FitHarmonics(sHarmonicFit& fit);
// Frees every basis vector of the record (`harmonics` names the H it was built for).
// Frees every basis vector of the record (`harmonics`: the H it was built for).
void FreeHarmonicBasis(sHarmonicFit& fit, int32_t harmonics);

// One row of the harmonic table (k = 1..7 of the H = 7 fit).
struct sHarmonicRow {
  double peakAmplitude;  // sqrt(a_k^2 + b_k^2)
  double phase;          // atan2(b_k, a_k) in degrees, the phase of a sine
  double delay;          // p_k / (360 k f) + p_1 / (360 f), p brought into 0..360
};

struct sEffBitsResult {
  double enob = 0.0;
  double maxNoise = 0.0;   // the largest residual of the three-term fit, from 0
  double amplitude = 0.0;  // A1 of the H = 7 fit
  double sigma = 0.0;      // the noise of the three-term fit
  double coefficients[2 * kEffBitsHarmonics + 1] = {};  // of the H = 7 fit
  sHarmonicRow table[kEffBitsHarmonics] = {};
};

// The figure of `count` samples at `times`: enob = (ln(A1 sqrt(0.5) / sigma) - ln(sqrt(6) / 2))
// / ln 2. 1 done; 0 (out all 0) with fewer than four samples, no fundamental, no noise (below
// 1e-12 of the fundamental: the fit's own rounding), or when memory runs out.
int32_t EffectiveBitsOfSamples(const double* times, const double* samples, int32_t count,
                               double frequency, sEffBitsResult* out);
// The harmonic table from the coefficients of an H = 7 fit.
void BuildHarmonicTable(const double* coefficients, double frequency,
                        sHarmonicRow table[kEffBitsHarmonics]);
