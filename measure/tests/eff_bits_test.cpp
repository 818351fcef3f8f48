// The effective-bits fit against a four-parameter sine fit in long double written here, on
// quantised sines of known resolution.
#include "measure/eff_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/meas_instances.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace eff_bits_test {

// Checks the effective-bits and phase measurements on synthetic 16-bit sines, against known
// answers and an independent least-squares fit. ReferenceFit builds normal equations from the
// samples, SolveRef solves them, and ReferenceBits turns the remaining error into bits. The
// fixture drives the measurements through globals: a test stores a record, sets the measured
// period or the frequency setting, and then calls Run. Those globals outlive a test, so they are
// reset on both sides of it. Other tests call FitEffectiveBits directly and choose the starting
// frequency themselves.
constexpr double kPi = 3.14159265358979323846;
// The valid range is not symmetric: its middle is (30720 - 32736) / 2 = -1008, which the test
// sines use as their offset.
constexpr int32_t kLowest = -32736, kHighest = 30720;
constexpr double kSpan = kHighest - kLowest;
constexpr int32_t kPoints = 16384;
// With a fraction of a cycle left over, sine, cosine and constant are not exactly orthogonal over
// the record, so the fit has to solve the coupled equations. One cycle is 16384 / 101.37, about
// 161.6 samples.
constexpr double kCycles = 101.37;  // not a whole number of cycles in the record

using LD = long double;

// The reference: Gauss-Jordan on 4 x 4 long doubles, Newton steps in absolute corrections.
struct sRefFit {
  // a and b weight the cosine and the sine, c is the offset in codes, and w is in radians per
  // sample.
  LD a = 0, b = 0, c = 0, w = 0;
  LD Model(int32_t i) const { return a * std::cos(w * i) + b * std::sin(w * i) + c; }
};
// Solves in place. Column 4 enters as the right-hand side and leaves as the solution. On false the
// matrix is partly reduced and column 4 must not be used.
bool SolveRef(LD m[4][5]) {
  for (int k = 0; k < 4; ++k) {
    int p = k;
    for (int r = k + 1; r < 4; ++r)
      if (std::fabs(m[r][k]) > std::fabs(m[p][k])) p = r;
    // p already points at the largest remaining entry of the column, so a zero here means the
    // equations are singular.
    if (m[p][k] == 0) return false;
    for (int c = 0; c < 5; ++c) std::swap(m[k][c], m[p][c]);
    for (int r = 0; r < 4; ++r) {
      if (r == k) continue;
      // The factor is taken before the row is changed, because the loop below overwrites m[r][k]
      // itself.
      const LD f = m[r][k] / m[k][k];
      for (int c = 0; c < 5; ++c) m[r][c] -= f * m[k][c];
    }
  }
  // Rows above and below the pivot were both eliminated, so the matrix is diagonal now and one
  // division per row finishes without back substitution.
  for (int k = 0; k < 4; ++k) m[k][4] /= m[k][k];
  return true;
}
// Step 0 is a linear fit of a, b and c at the given omega; the later steps linearise the model
// around the current values and correct all four parameters. The start must be close to the true
// frequency for this to converge on it.
sRefFit ReferenceFit(const std::vector<int16_t>& y, double omega) {
  sRefFit f;
  f.w = omega;
  for (int step = 0; step < 30; ++step) {
    LD m[4][5] = {};
    for (int32_t i = 0; i < static_cast<int32_t>(y.size()); ++i) {
      const LD c = std::cos(f.w * i), s = std::sin(f.w * i);
      // The fourth entry is the derivative of the model by w: i * (b cos(wi) - a sin(wi)). It
      // needs a and b, which are still zero in step 0.
      const LD u[4] = {c, s, 1, step == 0 ? 0 : i * (f.b * c - f.a * s)};
      const LD r = y[i] - (step == 0 ? 0 : f.Model(i));
      for (int p = 0; p < 4; ++p) {
        for (int q = 0; q < 4; ++q) m[p][q] += u[p] * u[q];
        m[p][4] += u[p] * r;
      }
    }
    // Row and column 3 are all zero in step 0, which SolveRef would reject. A one on the diagonal
    // with a zero right-hand side yields a correction of 0, so w keeps its starting value.
    if (step == 0) m[3][3] = 1;  // the three-parameter start
    // Leaving here keeps the parameters of the last step that could be solved.
    if (!SolveRef(m)) break;
    f.a += m[0][4];
    f.b += m[1][4];
    f.c += m[2][4];
    f.w += m[3][4];
  }
  return f;
}
double ReferenceBits(const std::vector<int16_t>& y, const sRefFit& f) {
  LD sum = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(y.size()); ++i) {
    const LD r = y[i] - f.Model(i);
    sum += r * r;
  }
  // A quantiser of step q has an rms error of q / sqrt(12), so span / (rms * sqrt(12)) is 2^bits.
  // The squared form is used here, hence the logarithm to base 4. Dividing by size - 4 accounts
  // for the four fitted parameters, so the record needs more than four samples.
  return static_cast<double>(std::log(kSpan * kSpan * (y.size() - 4) / (12 * sum)) / std::log(4.0L));
}

// A sine of `bits` resolution: amplitude 0.45 of the span, quantised to span / 2^bits.
std::vector<int16_t> QuantisedSine(int32_t bits, double phase = 0.3, int32_t n = kPoints) {
  // For 8 bits the step is 63456 / 256 = 247.875 codes, for 12 bits about 15.5.
  const double q = kSpan / std::ldexp(1.0, bits);
  const double w = 2 * kPi * kCycles / n;
  std::vector<int16_t> y(n);
  for (int32_t i = 0; i < n; ++i) {
    // The peaks lie at -1008 ± 28555 codes, inside the valid range, so no sample is clipped or
    // left out of the fit.
    const double v = 0.45 * kSpan * std::sin(w * i + phase) + (kHighest + kLowest) / 2.0;
    // q is not a whole number of codes, so the value is first rounded to a multiple of q and then
    // to the nearest code.
    y[i] = static_cast<int16_t>(std::lround(std::round(v / q) * q));
  }
  return y;
}

// The result points into y, so the vector must outlive it.
sFitSamples Samples(const std::vector<int16_t>& y) {
  return {y.data(), nullptr, static_cast<int32_t>(y.size()), kLowest, kHighest};
}

class EffectiveBits : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasPassState = sMeasPassState{};
    g_EffBitsFrequency = kEffBitsUseMeasuredPeriod;
  }
  void TearDown() override {
    g_MeasPassState = sMeasPassState{};
    g_EffBitsFrequency = kEffBitsUseMeasuredPeriod;
    g_EffBitsFitDisplay = 0;
    ForgetEffBitsFits();
    cMeasRecordTest::TearDown();
  }
  struct sRun {
    // A status that the measurement failed to write would show up as -99.
    int32_t status = -99;
    double value = 0.0;
  };
  // Type 139 runs the effective-bits measurement; any other type runs the phase, for which the
  // tests pass 140.
  sRun Run(int32_t type, int32_t source = 0) {
    sMeasInstance in;
    in.type = type;
    in.source = source;
    sRun r;
    (type == 139 ? ComputeEffBits : ComputeEffBitsPhase)(&in, &r.status, &r.value, 1);
    return r;
  }
  // The period of the test sines at 1 us a sample.
  static void MeasuredPeriod(int32_t status = 0, double period = kPoints / kCycles * 1e-6) {
    g_MeasPassState.periodValue = period;
    g_MeasPassState.periodStatus = status;
  }
};

TEST_F(EffectiveBits, QuantisedSinesGiveTheirResolution) {
  for (int32_t bits : {8, 10, 12}) {
    const std::vector<int16_t> y = QuantisedSine(bits);
    const double omega = 2 * kPi * kCycles / kPoints;
    sSineFit fit;
    sFitStep step;
    // Start a little off the frequency, as a measured period would.
    ASSERT_EQ(FitEffectiveBits(Samples(y), omega * (1 + 2e-5), &fit, &step), 0) << bits;
    const sRefFit ref = ReferenceFit(y, omega * (1 + 2e-5));
    EXPECT_NEAR(step.effectiveBits, bits, 0.05) << bits;
    EXPECT_NEAR(step.effectiveBits, ReferenceBits(y, ref), 0.02) << bits;
    EXPECT_NEAR(fit.omega, static_cast<double>(ref.w), 1e-9) << bits;
    EXPECT_EQ(fit.count, kPoints);
  }
}

TEST_F(EffectiveBits, ThroughTheMeasuredPeriodAndTheFrequencySetting) {
  Record(0, QuantisedSine(10));
  MeasuredPeriod();
  sRun r = Run(139);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 10.0, 0.05);
  EXPECT_GT(g_EffBitsLargestResidual, 0.0f);
  MeasuredPeriod(2);  // a qualified period
  EXPECT_EQ(Run(139).status, 1);
  // The frequency setting in hertz replaces the period.
  MeasuredPeriod(6);
  // About 6187 Hz. Period status 6 fails a run that relies on the period, so status 0 below shows
  // that the setting was used instead.
  g_EffBitsFrequency = static_cast<float>(kCycles / kPoints / 1e-6);
  r = Run(139);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 10.0, 0.05);
}

TEST_F(EffectiveBits, StatusesWithoutAUsableFrequency) {
  Record(0, QuantisedSine(10));
  const struct {
    int32_t periodStatus;
    double period;
    float frequency;
    int32_t expected;
  } cases[] = {
      {-1, 1e-4, kEffBitsUseMeasuredPeriod, 5},
      {-2, 1e-4, kEffBitsUseMeasuredPeriod, 5},
      {0, 0.0, kEffBitsUseMeasuredPeriod, 4},
      {0, NAN, kEffBitsUseMeasuredPeriod, 4},
      {6, 1e-4, kEffBitsUseMeasuredPeriod, 6},
      {0, 1e-4, 0.0f, 4},
      {0, 1e-4, -5.0f, 4},
      {0, 1e-4, INFINITY, 4},
      {0, 1e-4, NAN, 4},
  };
  // The rows with a bad frequency carry a good period: status 4 there shows that an unusable
  // setting does not fall back to the measured period.
  for (const auto& c : cases) {
    MeasuredPeriod(c.periodStatus, c.period);
    g_EffBitsFrequency = c.frequency;
    const sRun r = Run(139);
    EXPECT_EQ(r.status, c.expected) << c.periodStatus << " " << c.period << " " << c.frequency;
    EXPECT_EQ(r.value, 0.0);
  }
}

TEST_F(EffectiveBits, FitsWithoutASolutionGiveStatus4) {
  sSineFit fit;
  sFitStep step;
  const std::vector<int16_t> flat(1000, 1234);
  EXPECT_EQ(FitEffectiveBits(Samples(flat), 0.1, &fit, &step), 4);  // every sample equal
  const std::vector<int16_t> sine = QuantisedSine(8);
  // At omega 0 the cosine is 1 and the sine 0 at every sample, so the offset cannot be told apart
  // from the cosine.
  EXPECT_EQ(FitEffectiveBits(Samples(sine), 0.0, &fit, &step), 4);  // omega 0
  // Samples outside the valid codes do not take part: too few left.
  std::vector<int16_t> clipped(1000, 0x7E00);
  // 0x7E00 is 32256, above the highest valid code of 30720. The two samples set here are all that
  // is left for four unknowns.
  clipped[10] = 5;
  clipped[20] = 7;
  EXPECT_EQ(FitEffectiveBits(Samples(clipped), 0.1, &fit, &step), 4);
  // Four usable samples: no degree of freedom, no figure.
  const std::vector<int16_t> four = {100, -200, 50, 300};
  const int32_t st = FitEffectiveBits(Samples(four), 1.0, &fit, &step);
  // Four parameters can pass through four points exactly, so both a refusal and a zero figure are
  // accepted.
  EXPECT_TRUE(st == 4 || step.effectiveBits == 0.0) << st;
  // Through the measurement: no value, never a trap.
  Record(0, flat);
  MeasuredPeriod(0, 1e-4);
  // Preset to a value that a failing run has to clear, so the zero checked below cannot be a
  // leftover.
  g_EffBitsLargestResidual = 99.0f;
  const sRun r = Run(139);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.value, 0.0);
  EXPECT_EQ(g_EffBitsLargestResidual, 0.0f);
}

TEST_F(EffectiveBits, StepsThatDoNotSettleGiveStatus1) {
  // Noise has no frequency for the steps to settle on.
  std::vector<int16_t> noise(4096);
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same noise on every
  // run.
  uint32_t x = 12345;
  for (int16_t& v : noise) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768 + 1000);
    if (v > kHighest) v = kHighest;
  }
  sSineFit fit;
  sFitStep step;
  EXPECT_EQ(FitEffectiveBits(Samples(noise), 0.05, &fit, &step), 1);
}

TEST_F(EffectiveBits, PhaseOfACosineThatPeaksAtTimeZero) {
  const double w = 2 * kPi * kCycles / kPoints;
  std::vector<int16_t> y(kPoints);
  for (int32_t i = 0; i < kPoints; ++i) y[i] = static_cast<int16_t>(std::lround(20000 * std::cos(w * i)));
  Record(0, y);
  MeasuredPeriod();
  sRun r = Run(140);
  EXPECT_EQ(r.status, 0);
  // Phase is counted as that of a sine: cos(wt) equals sin(wt + 90 degrees).
  EXPECT_NEAR(r.value, 90.0, 0.01);
  // A sine that starts at time 0 has phase 0.
  for (int32_t i = 0; i < kPoints; ++i) y[i] = static_cast<int16_t>(std::lround(20000 * std::sin(w * i)));
  Record(0, y);
  r = Run(140);
  EXPECT_NEAR(r.value, 0.0, 0.01);
}

TEST_F(EffectiveBits, FittedWaveEqualsTheReference) {
  const std::vector<int16_t> y = QuantisedSine(8, 1.1);
  cScopeSignal* source = Record(0, y);
  MeasuredPeriod();
  // Set before the run, because the fit that the run leaves behind is fetched by source below.
  g_EffBitsFitDisplay = 1;
  ASSERT_EQ(Run(139).status, 0);
  const sSineFit* fit = EffBitsFitOf(0);
  ASSERT_NE(fit, nullptr);
  cScopeSignal* target = g_pSignalMgr->Signal(44);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(DrawFittedWaveform(*target, *source, *fit));
  EXPECT_EQ(target->GetLastIndex(kContextCurrent), kPoints - 1);
  EXPECT_DOUBLE_EQ(target->GetSampleOrigin(kContextCurrent), 0.0);
  const auto* codes = reinterpret_cast<const int16_t*>(
      target->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  // The builder works in single precision: its omega is the reference's rounded to a float.
  sRefFit ref = ReferenceFit(y, fit->omega);
  // Near 0.0389 a float is off by at most 1.9e-9. Over 16383 samples that becomes 3e-5 radians, or
  // up to 0.87 codes at an amplitude of 28555, which would use up nearly all of the one-code
  // tolerance if the reference kept its own omega.
  ref.w = static_cast<float>(ref.w);
  for (int32_t i = 0; i < kPoints; ++i)
    ASSERT_NEAR(codes[i], static_cast<double>(ref.Model(i)), 1.0) << i;
}

}  // namespace
