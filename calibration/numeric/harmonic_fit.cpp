/*
 * Fits a sampled sine with a constant and harmonics of a known frequency and turns the result into
 * an effective number of bits. BuildHarmonicBasis allocates the sine and cosine vectors,
 * FitHarmonics makes them orthonormal in place and projects the samples on them, and
 * FreeHarmonicBasis releases them. Because the fit overwrites the basis, each new fit needs a
 * fresh build. EffectiveBitsOfSamples runs this cycle twice, with one harmonic for the noise and
 * with seven for the amplitude and the harmonic table.
 */
#include "calibration/numeric/harmonic_fit.h"

#include <cmath>
#include <memory>
#include <new>

#include "calibration/numeric/vec_ops.h"

namespace {

// An absolute limit, workable because the basis values lie within -1 to 1 and a well-sampled sine
// has a mean square near 0.5.
constexpr double kDropMeanSquare = 0.0001;
constexpr double kDropEnergyRatio = 1e-25;
constexpr int32_t kMinEffBitsSamples = 4;
constexpr int32_t kFitTerms = 3;  // DC, sine and cosine of the fundamental
constexpr double kFullCircle = 360.0;
// A noise below this fraction of the fundamental is the fit's own rounding.
constexpr double kNoNoise = 1e-12;
// A fundamental this small against the samples' own size is the fit's rounding: there is none.
constexpr double kNoFundamental = 1e-9;

bool InRange(const sHarmonicFit& fit) {
  return fit.count > 0 && fit.harmonics >= 1 && fit.harmonics <= kMaxHarmonics;
}

// atan(1) is an eighth of a full turn.
double TwoPi() { return 8.0 * std::atan(1.0); }

// An array of n doubles, or null when memory runs out.
std::unique_ptr<double[]> NewArray(int32_t n) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<size_t>(n)]);
}

}  // namespace

// Overwrites the basis pointers without freeing them, so a record that was built before must be
// freed first.
int32_t BuildHarmonicBasis(sHarmonicFit& fit) {
  if (!InRange(fit) || !fit.times) return 0;
  const int32_t terms = 2 * fit.harmonics + 1;
  const int32_t n = fit.count;
  for (int32_t j = 0; j < terms; ++j) {
    fit.basis[j] = new (std::nothrow) double[static_cast<size_t>(n)];
    if (!fit.basis[j]) {
      // The vectors not yet allocated are still null, and deleting null does nothing.
      FreeHarmonicBasis(fit, fit.harmonics);
      return 0;
    }
  }
  const double w = TwoPi() * fit.frequency;
  VecFill(fit.basis[0], 1.0, n);
  for (int32_t k = 1; k <= fit.harmonics; ++k)
    for (int32_t i = 0; i < n; ++i) {
      const double a = w * k * fit.times[i];
      fit.basis[2 * k - 1][i] = std::sin(a);
      fit.basis[2 * k][i] = std::cos(a);
    }
  return 1;
}

void FreeHarmonicBasis(sHarmonicFit& fit, int32_t /*harmonics*/) {
  // Every vector that is there: a basis built only part-way is freed as well.
  for (double*& v : fit.basis) {
    delete[] v;
    // Clearing the pointer makes a second call harmless and lets FitHarmonics detect a missing
    // basis.
    v = nullptr;
  }
}

int32_t FitHarmonics(sHarmonicFit& fit) {
  if (!InRange(fit) || !fit.samples || !fit.residual || !fit.fullFit || !fit.fundamentalFit)
    return 0;
  const int32_t terms = 2 * fit.harmonics + 1;
  for (int32_t j = 0; j < terms; ++j)
    if (!fit.basis[j]) return 0;
  const int32_t n = fit.count;
  double t[kMaxBasis][kMaxBasis] = {};  // T[n][i] = s_n t
  double scale[kMaxBasis] = {};
  double projection[kMaxBasis] = {};

  for (int32_t j = 0; j < terms; ++j) {
    double* v = fit.basis[j];
    double energy = VecDot(v, v, n);
    // With frequency 1 and whole-number times the sine is practically zero and is dropped here,
    // while the cosine equals the constant and is dropped by the energy ratio below.
    if (energy / n < kDropMeanSquare) {
      VecFill(v, 0.0, n);
      energy = 0.0;
    }
    double kept[kMaxBasis] = {};
    for (int32_t i = 0; i < j; ++i) {
      // The product uses v as already reduced by the earlier vectors, which loses less precision
      // than projecting the original. A dropped vector is all zero and contributes nothing.
      kept[i] = -VecDot(v, fit.basis[i], n);
      if (kept[i] != 0.0)
        for (int32_t s = 0; s < n; ++s) v[s] += kept[i] * fit.basis[i][s];
    }
    const double rest = VecDot(v, v, n);
    // Testing energy first avoids dividing by zero; a scale of 0 is what marks a dropped term from
    // here on.
    scale[j] = energy > 0.0 && rest / energy >= kDropEnergyRatio ? 1.0 / std::sqrt(rest) : 0.0;
    VecScale(v, scale[j], n);
    for (int32_t i = 0; i < j; ++i) t[j][i] = scale[j] * kept[i];
    projection[j] = VecDot(fit.samples, v, n);
  }

  // The coefficients of the basis functions themselves: q_n = s_n b_n + sum T[n][i] q_i.
  for (int32_t m = 0; m < terms; ++m) {
    // Expresses each orthonormal vector through basis function m and sums the shares. For two
    // terms, with projections 4 and 2, scale[0] = 0.5 and t[1][0] = -0.5, the first coefficient is
    // 0.5 * (4 - 1) = 1.5.
    double weights[kMaxBasis] = {};  // M[n][m]
    weights[m] = 1.0;
    double sum = projection[m];
    for (int32_t j = m + 1; j < terms; ++j) {
      for (int32_t i = m; i < j; ++i) weights[j] += t[j][i] * weights[i];
      sum += projection[j] * weights[j];
    }
    fit.coefficients[m] = scale[m] * sum;
  }
  // Clears what an earlier fit with more harmonics may have left.
  for (int32_t m = terms; m < kMaxBasis; ++m) fit.coefficients[m] = 0.0;

  VecFill(fit.fundamentalFit, 0.0, n);
  for (int32_t j = 0; j < kFitTerms && j < terms; ++j)
    for (int32_t s = 0; s < n; ++s) fit.fundamentalFit[s] += projection[j] * fit.basis[j][s];
  VecCopy(fit.fullFit, fit.fundamentalFit, n);
  for (int32_t j = kFitTerms; j < terms; ++j)
    for (int32_t s = 0; s < n; ++s) fit.fullFit[s] += projection[j] * fit.basis[j][s];
  VecSub(fit.residual, fit.samples, fit.fullFit, n);
  return 1;
}

// Reads c[1] to c[14], sine before cosine for each harmonic, so the fit must have had seven
// harmonics.
void BuildHarmonicTable(const double* c, double frequency, sHarmonicRow table[kEffBitsHarmonics]) {
  const double degrees = kFullCircle / TwoPi();
  double p1 = 0.0;
  for (int32_t k = 1; k <= kEffBitsHarmonics; ++k) {
    const double a = c[2 * k - 1];
    const double b = c[2 * k];
    sHarmonicRow& row = table[k - 1];
    row.peakAmplitude = std::sqrt(a * a + b * b);
    row.phase = (a == 0.0 && b == 0.0) ? 0.0 : std::atan2(b, a) * degrees;
    double p = row.phase;
    while (p < 0.0) p += kFullCircle;
    // Every row adds the fundamental's phase, so k = 1 has to be handled first.
    if (k == 1) p1 = p;
    // For a = 0 and b = -1 at k = 1 and frequency 1, the phase stays -90 but p becomes 270, giving
    // 0.75 + 0.75 = 1.5.
    row.delay =
        frequency != 0.0 ? p / (kFullCircle * k * frequency) + p1 / (kFullCircle * frequency) : 0.0;
  }
}

int32_t EffectiveBitsOfSamples(const double* times, const double* samples, int32_t count,
                               double frequency, sEffBitsResult* out) {
  *out = sEffBitsResult{};
  if (count < kMinEffBitsSamples || !times || !samples) return 0;
  auto residual = NewArray(count), full = NewArray(count), fundamental = NewArray(count),
       noise = NewArray(count);
  if (!residual || !full || !fundamental || !noise) return 0;
  sHarmonicFit fit;
  fit.count = count;
  // The casts only satisfy the record's field types; the fit reads both arrays and does not write
  // them.
  fit.times = const_cast<double*>(times);
  fit.samples = const_cast<double*>(samples);
  fit.residual = residual.get();
  fit.fullFit = full.get();
  fit.fundamentalFit = fundamental.get();
  fit.frequency = frequency;

  fit.harmonics = 1;
  bool ok = BuildHarmonicBasis(fit) && FitHarmonics(fit);
  FreeHarmonicBasis(fit, fit.harmonics);
  if (!ok) return 0;
  // Copied because the second fit overwrites the residual. With one harmonic fitted, this noise
  // still contains the higher harmonics.
  VecCopy(noise.get(), fit.residual, count);

  fit.harmonics = kEffBitsHarmonics;
  ok = BuildHarmonicBasis(fit) && FitHarmonics(fit);
  FreeHarmonicBasis(fit, fit.harmonics);
  if (!ok) return 0;

  const double a1 = std::hypot(fit.coefficients[1], fit.coefficients[2]);
  // Three fitted terms use up three degrees of freedom; the minimum of four samples keeps the
  // divisor at 1 or more.
  const double sigma = std::sqrt(VecDot(noise.get(), noise.get(), count) / (count - kFitTerms));
  double maxNoise = 0.0;
  for (int32_t i = 0; i < count; ++i)
    if (noise[static_cast<size_t>(i)] > maxNoise) maxNoise = noise[static_cast<size_t>(i)];
  // Noise at the rounding level of the fit is no noise: there is no figure to give.
  const double size = std::sqrt(VecDot(samples, samples, count) / count);
  // Written as negated comparisons so that a NaN also ends here. All-zero samples fail too, as 0 >
  // 0 is false.
  if (!(a1 > size * kNoFundamental) || !std::isfinite(a1) || !std::isfinite(sigma) ||
      !(sigma > a1 * kNoNoise))
    return 0;
  // Equals log2(a1 / (sigma * sqrt(3))), the bits of an ideal converter whose full scale is twice
  // a1. An amplitude of 1 with sigma 0.002255 gives about 8.
  out->enob =
      (std::log(a1 * std::sqrt(0.5) / sigma) - std::log(std::sqrt(6.0) * 0.5)) / std::log(2.0);
  out->maxNoise = maxNoise;
  out->amplitude = a1;
  out->sigma = sigma;
  for (int32_t j = 0; j <= 2 * kEffBitsHarmonics; ++j) out->coefficients[j] = fit.coefficients[j];
  BuildHarmonicTable(fit.coefficients, frequency, out->table);
  return 1;
}
