/*
 * Checks the FFT code from its arithmetic up to the whole engine. The first tests call the
 * packing, transform, geometry, value conversion and resampling functions directly and compare
 * them with independently computed numbers. The later ones run on the fixture: a source record is
 * made, a definition is placed over it with a window and a scale, the magnitude or phase routine
 * runs, and the output signal is read back. The engine outlives a single run, so the fixture
 * deletes it whenever the memory depth or event count changes, and definitions are removed between
 * cases so that no earlier spectrum is reused.
 */
#include "math/fft_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <vector>

#include "core/busy_notice.h"
#include "core/signal_categories.h"
#include "derived_fixture.h"
#include "math/fft_resample.h"
#include "math/fft_spectrum.h"
#include "math/fft_transform.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"
#include "signals/common_buffer.h"

namespace fft_engine_test {

constexpr int32_t kChannel1 = 0;
constexpr int32_t kChannel4 = 3;
constexpr int32_t kFunction1 = 4;  // definition and function number of Function 1
constexpr int32_t kJitterDefinition = 3;
// Code 31232 lies above 30720, the highest code a converted value can get, so a hole cannot be
// confused with a clamped sample.
constexpr int16_t kNoData = 0x7A00;
constexpr double kPi = 3.14159265358979323846;

// The evaluation neighbours of the fixture with a deepest memory and an event list the test sets.
class cFftEval : public cScriptedEval {
 public:
  // Both numbers are fixed for the life of the object; a test that needs others installs a new one
  // through UseEngine.
  cFftEval(sState* s, int32_t depth, int32_t events) : cScriptedEval(s), depth_(depth), events_(events) {}
  int32_t MaxMemoryDepth() override { return depth_; }
  int32_t MeasurementEventCount() override { return events_; }

 private:
  int32_t depth_;
  int32_t events_;
};

// The frequency is in cycles per sample, so k / N puts the tone exactly on bin k of an N-point
// transform. Samples are rounded to the nearest code, not truncated, which keeps the tone free of
// an offset towards zero.
std::vector<int16_t> Tone(int32_t points, double codes, double cyclesPerSample, bool cosine) {
  std::vector<int16_t> v(points);
  for (int32_t i = 0; i < points; ++i) {
    const double a = 2 * kPi * cyclesPerSample * i;
    v[i] = static_cast<int16_t>(std::lround(codes * (cosine ? std::cos(a) : std::sin(a))));
  }
  return v;
}

// Gives each test a fresh engine and the helpers that define, run and read one spectrum. Run does
// not check its own outcome: tests judge it by the acquired data count of the output, which is 0
// when there is no spectrum.
class FftEngineTest : public cDerivedTest {
 protected:
  void SetUp() override {
    cDerivedTest::SetUp();
    UseEngine(33554432, 0);
  }
  void TearDown() override {
    // The engine goes before the base fixture is torn down, the reverse of the order in SetUp.
    DeleteFftEngine();
    cDerivedTest::TearDown();
  }
  void UseEngine(int32_t depth, int32_t events) {
    // An existing engine would keep the capacity it was built with, so it is dropped before the
    // new depth is installed.
    DeleteFftEngine();
    InstallDerivedEvalNeighbours(std::make_unique<cFftEval>(&eval_, depth, events));
  }

  // Definition `id` = FFT (magnitude or phase) of `source`, with window and scale; returns it.
  sDerivedDef* Define(int32_t id, int32_t source, int32_t window, int32_t scale,
                      int32_t kind = kKindFftMagnitude) {
    const int32_t src[1] = {source};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 1;
    r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto |
                   kScaleVerticalAuto;
    // A refused definition returns null before its analysis record is touched.
    if (DefineDerived(id, kind, kModeOneSignal, r) == 0) return nullptr;
    sSignalAnalysisRecord* row = SignalAnalysisRecord(DerivedSignalId(id));
    // Window and scale are written after the definition exists, so an evaluation made during
    // DefineDerived has not seen them. Only a later Run reflects the values passed here.
    row->fftWindow = window;
    row->fftScale = scale;
    return FindDerived(id);
  }
  // Runs the kind's validate and operator routines as the evaluation does.
  int32_t Run(sDerivedDef& d) {
    // Buffers are reserved before either routine runs; a failed reservation gives -1 and leaves
    // the output as the reservation left it.
    if (ReserveFftBuffers(d) == 0) return -1;
    return d.operatorKind == kKindFftPhase ? FftPhaseSource(d) : FftMagnitudeSource(d);
  }
  cScopeSignal* Out(const sDerivedDef& d) { return Sig(DerivedSignalId(d.id)); }
  // The physical value of bin k of the output.
  double Value(const sDerivedDef& d, int32_t k) {
    // The offset here is a physical value added after scaling, unlike the offset in codes that
    // PackFftFrame takes, which is added before scaling.
    cScopeSignal* f = Out(d);
    const std::vector<int16_t> codes = Codes(f->GetId());
    EXPECT_GT(static_cast<int32_t>(codes.size()), k);
    // A missing bin gives NAN, which fails every EXPECT_NEAR, instead of a read past the end of
    // the codes.
    if (static_cast<int32_t>(codes.size()) <= k) return NAN;
    return codes[k] * f->GetVerticalIncrement(kContextCurrent) +
           f->GetVerticalOffset(kContextCurrent);
  }
  // Counts how often message 170 was shown, which is the number the busy notice test checks.
  int32_t Count170() const { return static_cast<int32_t>(std::count(shown_.begin(), shown_.end(), 170)); }
};


// The windowed, centred frame against a long-double DFT of the frame the rules describe.
TEST(FftSpectrum, BinsOfEveryWindowMatchTheLongDoubleDft) {
  // Prepared once for 4096 points; the shorter lengths in the loop run on the same tables.
  cRealFft fft;
  ASSERT_TRUE(fft.Prepare(4096));
  const long double flattop[4] = {0.9994484L, 1.911456L, 1.078578L, 0.183162L};
  for (int32_t n = 16; n <= 4096; n *= 4) {
    // All four counts round up to the same length n. The smallest, n / 2 + 1, leaves the most zero
    // padding, and n - 3 is odd. For n = 16 they are 16, 13, 10 and 9.
    for (int32_t m : {n, n - 3, n - 6, n / 2 + 1}) {
      for (int32_t window : {kFftRectangular, kFftHanning, kFftFlattop}) {
        std::vector<int16_t> codes(m);
        for (int32_t i = 0; i < m; ++i)
          codes[i] = static_cast<int16_t>(std::lround(900 * std::sin(0.37 * i) + 50 * (i % 7) - 100));
        // Without the special case the hole would enter the frame as (31232 + 12) x 0.001, about
        // 31, and swamp the real samples, which stay near 1.
        codes[m / 3] = kNoData;  // a hole reads 0
        const double offsetCodes = 12.0, increment = 1e-3;
        const sFftGeometry g = FftGeometry(m, 1);
        ASSERT_EQ(g.length, n);
        // The frame: position N/2 + k holds used sample M'/2 + k.
        const int32_t even = m + (m % 2);
        // The frame starts as zeros, so positions without a sample are padding. With m = 13 and n
        // = 16, even is 14 and sample i lands at 8 + i - 7, so samples fill positions 1 to 13.
        std::vector<long double> y(n, 0.0L);
        for (int32_t i = 0; i < m; ++i) {
          // The half-sample shift makes the weights symmetric over the even count. For an odd m
          // the last weight has no sample, so the window is not quite symmetric over the samples
          // themselves.
          const long double phi = 2 * 3.141592653589793238462643383279502884L * (i + 0.5L) / even;
          const long double w = window == kFftRectangular ? 1.0L
                                : window == kFftHanning   ? 1.0L - std::cos(phi)
                                                          : flattop[0] - flattop[1] * std::cos(phi) +
                                                              flattop[2] * std::cos(2 * phi) -
                                                              flattop[3] * std::cos(3 * phi);
          const long double v = codes[i] == kNoData ? 0.0L : (codes[i] + offsetCodes) * increment;
          y[n / 2 + (i - even / 2)] = v * w;
        }
        std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
        // The frame is packed as n / 2 complex numbers into the same arrays that the transform
        // then overwrites with n / 2 + 1 bins, hence the one extra element a side.
        PackFftFrame(codes.data(), g, window, offsetCodes, increment, re.data(), im.data());
        ASSERT_TRUE(fft.Transform(n, re.data(), im.data()));
        // All n roots of unity are computed once. The phase of bin k at position p depends only on
        // k x p modulo n, so the sum below looks the root up instead of calling cos and sin each
        // time.
        std::vector<std::complex<long double>> expected(n / 2 + 1), turn(n);
        for (int32_t p = 0; p < n; ++p) {
          const long double a = -2 * 3.141592653589793238462643383279502884L * p / n;
          turn[p] = std::complex<long double>(std::cos(a), std::sin(a));
        }
        long double largest = 0;
        for (int32_t k = 0; k <= n / 2; ++k) {
          std::complex<long double> sum = 0;
          for (int32_t p = 0; p < n; ++p) sum += y[p] * turn[(int64_t{k} * p) % n];
          // The transform delivers twice the plain DFT sum, so the reference is doubled to match.
          // Any scaling of levels downstream has to reckon with this factor.
          expected[k] = 2.0L * sum;
          largest = std::max(largest, std::abs(expected[k]));
        }
        // The error is measured against the largest bin, not the bin itself, because float
        // rounding spreads over the whole spectrum and a nearly empty bin has no relative
        // accuracy.
        for (int32_t k = 0; k <= n / 2; ++k)
          ASSERT_LE(std::abs(std::complex<long double>(re[k], im[k]) - expected[k]), 1e-5L * largest)
              << "N " << n << " M " << m << " window " << window << " bin " << k;
      }
    }
  }
}

// The used count is points / decimation rounded down, usedEven rounds it up to an even number, and
// length is the next power of two. For 4003 points by 4 this gives 1000, 1000 and 1024.
TEST(FftSpectrum, GeometryFollowsPointsAndDecimation) {
  struct sCase {
    int32_t points, decimation;
    int32_t used, usedEven;
    int64_t length;
    bool computable;
  };
  const sCase cases[] = {
      {15, 1, 15, 16, 16, false}, {16, 1, 16, 16, 16, true},     {1000, 1, 1000, 1000, 1024, true},
      {1001, 1, 1001, 1002, 1024, true}, {4000, 4, 1000, 1000, 1024, true}, {4003, 4, 1000, 1000, 1024, true},
      {1, 1, 1, 2, 1, false},     {0, 1, 0, 0, 1, false},       {1025, 1, 1025, 1026, 2048, true},
  };
  for (const sCase& c : cases) {
    const sFftGeometry g = FftGeometry(c.points, c.decimation);
    EXPECT_EQ(g.used, c.used) << c.points;
    EXPECT_EQ(g.usedEven, c.usedEven) << c.points;
    EXPECT_EQ(g.length, c.length) << c.points;
    // The capacity 2^25 is far above every length here, so only the minimum of 16 used samples
    // decides: 15 points have length 16 and still fail.
    EXPECT_EQ(g.Computable(1 << 25), c.computable) << c.points;
  }
  EXPECT_FALSE(FftGeometry(5000, 1).Computable(4096));  // above the capacity
  // When several filter bits are set the largest decimation wins: 0x10 with 0x04 gives 16, not 4
  // or 64.
  EXPECT_EQ(FftDecimation(0x10 | 0x04), 16);
  EXPECT_EQ(FftDecimation(0x08), 8);
  EXPECT_EQ(FftDecimation(0x04 | 0x02), 4);
  EXPECT_EQ(FftDecimation(0x02), 2);
  EXPECT_EQ(FftDecimation(0x01), 1);
  // The capacity is rounded up to a power of two, and the flag doubles it: 1000 becomes 1024, and
  // 2^25 becomes 2^26.
  EXPECT_EQ(FftCapacity(33554432, false), 33554432);
  EXPECT_EQ(FftCapacity(33554432, true), 67108864);
  EXPECT_EQ(FftCapacity(1000, false), 1024);
}

// Every edge geometry packed from a record of exactly its points into a frame of exactly
// length / 2 + 1 floats a side: the sanitizers see any read or write past either end, and every
// used sample lands at its centred frame position, nothing else.
TEST(FftSpectrum, PackingStaysInsideTheRecordAndTheFrameAtEveryEdgeGeometry) {
  struct sCase {
    const char* what;
    int32_t points, decimation;
  };
  const sCase cases[] = {
      {"no point", 0, 1},          {"one point", 1, 1},          {"two points", 2, 1},
      {"three points", 3, 1},      {"15, below the minimum", 15, 1}, {"16 points", 16, 1},
      {"17 points", 17, 1},        {"odd below a power", 31, 1}, {"exactly the length", 32, 1},
      {"one above the length", 33, 1}, {"odd, decimated by 2", 35, 2}, {"remainder 3 of 4", 67, 4},
      {"remainder 7 of 8", 135, 8}, {"remainder 15 of 16", 271, 16}, {"decimation above the count", 7, 16},
      {"one used of 16", 31, 16},  {"one sample above 1024", 1025, 1}, {"odd 4095 by 4", 16383, 4},
  };
  for (const sCase& c : cases) {
    for (int32_t window : {kFftRectangular, kFftHanning, kFftFlattop}) {
      // Holes, both range ends and ordinary codes, all nonzero as values.
      std::vector<int16_t> codes(c.points);
      // Every fifth sample takes one of these in turn: index 4 is a hole, 9 is 0x7C00, 14 is
      // 0x7E00, then the cycle repeats. Short records therefore hold only some of them.
      const int16_t specials[] = {kNoData, 0x7C00, 0x7E00};
      for (int32_t i = 0; i < c.points; ++i)
        codes[i] = i % 5 == 4 ? specials[(i / 5) % 3] : static_cast<int16_t>(100 + i);
      const sFftGeometry g = FftGeometry(c.points, c.decimation);
      ASSERT_GE(g.length, g.used) << c.what;
      const int64_t half = g.length / 2 + 1;
      // The frame starts as NAN, which equals nothing, so a slot that packing leaves unwritten
      // fails the comparison below instead of passing as padding.
      std::vector<float> re(half, NAN), im(half, NAN);
      // A record of no points passes a null pointer, so packing must not read it when no sample is
      // used.
      PackFftFrame(codes.empty() ? nullptr : codes.data(), g, window, 7.0, 1e-3, re.data(),
                   im.data());
      // Unpack the frame and compare it with the centred samples.
      const int32_t bits = cRealFft::PackBits(static_cast<int32_t>(g.length));
      std::vector<double> frame(g.length < 2 ? 2 : g.length, 0.0);
      for (int64_t m = 0; m < g.length / 2; ++m) {
        const int32_t slot = cRealFft::PackIndexOfBits(static_cast<int32_t>(m), bits);
        frame[2 * m] = re[slot];
        frame[2 * m + 1] = im[slot];
      }
      // With length 1 there is no complex pair, the loop above does not run, and the only value
      // sits in re[0].
      if (g.length == 1) frame[0] = re[0];
      for (int64_t p = 0; p < g.length; ++p) {
        // Lead is the frame position of the first used sample. For 17 points the even count is 18
        // and the length 32, so samples start at 16 - 9 = 7.
        const int64_t i = p - g.Lead();
        const double expected =
            i >= 0 && i < g.used
                ? static_cast<float>(FftSampleValue(codes[i * g.decimation], 7.0, 1e-3) *
                                     FftWindowWeight(window, static_cast<int32_t>(i), g.usedEven))
                : 0.0;
        // Exact equality works because the expected product is cast to float just as the frame
        // stores it.
        ASSERT_EQ(frame[p], expected) << c.what << " window " << window << " position " << p;
      }
    }
  }
}

TEST(FftSpectrum, SampleValuesAndCodes) {
  EXPECT_DOUBLE_EQ(FftSampleValue(100, 10, 0.5), 55.0);
  EXPECT_DOUBLE_EQ(FftSampleValue(kNoData, 10, 0.5), 0.0);
  // 0x7C00 reads as the lowest code and 0x7E00 as the highest, instead of as their own numeric
  // values.
  EXPECT_DOUBLE_EQ(FftSampleValue(0x7C00, 0, 1), -32736.0);
  EXPECT_DOUBLE_EQ(FftSampleValue(0x7E00, 0, 1), 30720.0);
  // Conversion clamps to -32736 and 30720, sends NAN to the lowest code and truncates towards
  // zero, so 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(FftValueCode(1e9, 0, 1), 30720);
  EXPECT_EQ(FftValueCode(-1e9, 0, 1), -32736);
  EXPECT_EQ(FftValueCode(NAN, 0, 1), -32736);
  EXPECT_EQ(FftValueCode(2.9, 0, 1), 2);
  EXPECT_EQ(FftValueCode(-2.9, 0, 1), -2);
  EXPECT_EQ(FftMagnitudeCode(0.0f, 0.0f, 0.0, kFftLogarithmic, 0, 1), -32736);
  // Over an offset of -100 the value 0 would convert to code 100, yet a bin with no power gets the
  // lowest code on the linear scale as it does on the logarithmic one.
  EXPECT_EQ(FftMagnitudeCode(0.0f, 0.0f, 0.0, kFftLinear, -100, 1), -32736);
  // A bin with no content has no angle, so it reads 0 whatever the time shift; otherwise the shift
  // of 360 x 10 x 0.3 would show up as a phase.
  EXPECT_DOUBLE_EQ(FftPhaseDegrees(0.0f, 0.0f, 10.0, 0.3), 0.0);
  EXPECT_NEAR(FftPhaseDegrees(0.0f, 1.0f, 0.0, 0.0), 90.0, 1e-9);
  // 90 - 360 x 2 x 0.625 = -360: reduced to 0 (as -0 or 0).
  EXPECT_NEAR(FftPhaseDegrees(0.0f, 1.0f, 2.0, 0.625), 0.0, 1e-9);
  EXPECT_NEAR(FftPhaseDegrees(-1.0f, 0.0f, 1.0, 0.25), 90.0, 1e-9);  // 180 - 90
  EXPECT_NEAR(FftPhaseDegrees(-1.0f, 1e-7f, 0.0, 0.0), 180.0, 1e-4);
  EXPECT_NEAR(FftBinPower(2.0f, 5.0f, 0, 16, 1.0), 2.0, 1e-12);  // real part only, halved
  EXPECT_NEAR(FftBinPower(2.0f, 5.0f, 8, 16, 1.0), 2.0, 1e-12);
  // An inner bin uses both parts and is not halved: (4 + 25) x 0.5 = 14.5. Bins 0 and N / 2 above
  // give 2 x 2 / 2 = 2.
  EXPECT_NEAR(FftBinPower(2.0f, 5.0f, 3, 16, 0.5), 14.5, 1e-12);
}

TEST(FftResample, TheAverageSpacingSkipsGapsAndRestartsOnShortSpacings) {
  // Valid samples 10, 10 and 11 apart, then a gap of 50.
  std::vector<int16_t> codes(82, kNoData);
  const int32_t at[] = {0, 10, 20, 31, 81};
  const int16_t values[] = {0, 100, 200, 310, 810};
  for (int32_t i = 0; i < 5; ++i) codes[at[i]] = values[i];
  // The spacings 10, 10 and 11 average to 31 / 3; the 50 counts as a gap and stays out of the
  // average.
  EXPECT_DOUBLE_EQ(SparseSpacing(codes.data(), 82), 31.0 / 3.0);
  std::vector<int16_t> out(82);
  const sFftResampled r = ResampleSparse(codes.data(), 82, out.data(), 82);
  EXPECT_DOUBLE_EQ(r.spacing, 31.0 / 3.0);
  EXPECT_EQ(r.firstValid, 0);
  // Every f from the first valid sample to the last one: 0, 10.33, ... 72.33.
  ASSERT_EQ(r.count, 8);
  for (int32_t i = 0; i < r.count; ++i) {
    const double position = i * 31.0 / 3.0;
    // Values between valid samples are interpolated, also across the gap, then truncated: at
    // position 10.33 the line gives 103.33, stored as 103.
    EXPECT_EQ(out[i], static_cast<int16_t>(position * 10.0)) << i;  // the values lie on a line
  }
  // A spacing below 0.8 f restarts the average: 10, 10, then 7 gives f = 7.
  std::vector<int16_t> restart(28, kNoData);
  // The last spacing, 7, is below 0.8 x 10 = 8, so the earlier spacings are thrown away.
  for (int32_t i : {0, 10, 20, 27}) restart[i] = 1;
  EXPECT_DOUBLE_EQ(SparseSpacing(restart.data(), 28), 7.0);
  // No valid sample, a single one.
  std::vector<int16_t> none(20, kNoData);
  EXPECT_EQ(ResampleSparse(none.data(), 20, out.data(), 82).count, 0);
  none[5] = 3;
  const sFftResampled one = ResampleSparse(none.data(), 20, out.data(), 82);
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(out[0], 3);
  // The output never passes its capacity.
  std::vector<int16_t> dense(1000, 5), small(10);
  // Dense samples lie 1 apart and would fill 1000 outputs; the count stops at the 10 that fit.
  EXPECT_EQ(ResampleSparse(dense.data(), 1000, small.data(), 10).count, 10);
}

TEST_F(FftEngineTest, LevelsOfASineAndOfDc) {
  struct sCase {
    const char* what;
    std::vector<int16_t> codes;
    int32_t scale;
    int32_t bin;
    double expected;
    double tolerance;
  };
  // The tone makes exactly 64 cycles in 1024 samples, so under the rectangular window all its
  // power falls in bin 64. A 1 V peak sine into 50 ohms is 10 mW, or 10 dBm; 1 V DC is 20 mW,
  // about 13.01 dBm, and the linear scale shows the same ratio as the square root of 2.
  const sCase cases[] = {
      {"1 V sine, linear", Tone(1024, 1000, 64.0 / 1024, false), kFftLinear, 64, 1.0, 2e-3},
      {"1 V sine, dBm", Tone(1024, 1000, 64.0 / 1024, false), kFftLogarithmic, 64, 10.0, 0.01},
      {"1 V DC, linear", std::vector<int16_t>(1024, 1000), kFftLinear, 0, std::sqrt(2.0), 2e-3},
      {"1 V DC, dBm", std::vector<int16_t>(1024, 1000), kFftLogarithmic, 0, 10 * std::log10(20.0), 0.01},
  };
  for (const sCase& c : cases) {
    ASSERT_NE(Record(kChannel1, c.codes), nullptr);
    sDerivedDef* d = Define(kFunction1, kChannel1, kFftRectangular, c.scale);
    ASSERT_NE(d, nullptr);
    Run(*d);
    EXPECT_NE(Out(*d)->GetAcquiredDataCount(), 0) << c.what;
    EXPECT_EQ(Out(*d)->GetLastIndex(kContextCurrent), 512) << c.what;
    EXPECT_NEAR(Value(*d, c.bin), c.expected, c.tolerance) << c.what;
    // The bin powers beside the codes.
    const auto* powers = reinterpret_cast<const float*>(Out(*d)->GetBufferMgr()->GetTypedBuffer(3));
    ASSERT_NE(powers, nullptr);
    const double p = powers[c.bin];
    EXPECT_NEAR(c.scale == kFftLinear ? std::sqrt(p) : 10 * std::log10(p), c.expected, c.tolerance)
        << c.what;
    RemoveDerivedDefinition(kFunction1);
  }
}

TEST_F(FftEngineTest, ACosineFromTimeZeroOnABinReadsZeroDegrees) {
  struct sCase {
    const char* what;
    int32_t points;
    uint32_t filterBits;
    int32_t window;
  };
  // N = 1024 in every case; bin 100 lies at 100 / (1024 D) cycles a source sample.
  const sCase cases[] = {
      {"M = N", 1024, 0, kFftRectangular},
      {"odd M", 1001, 0, kFftHanning},
      {"even M below N", 1000, 0, kFftHanning},
      {"D = 4, odd M", 4004, 0x04, kFftHanning},
  };
  for (const sCase& c : cases) {
    const int32_t decimation = c.filterBits ? 4 : 1;
    // The cosine peaks at sample 0 while the frame is centred on the middle of the record, so the
    // bin reads 0 degrees only if the shift of 360 x frequency x time between the two is taken out
    // again. Odd counts and decimation would expose a middle that is off by part of a sample.
    cScopeSignal* s = Record(kChannel1, Tone(c.points, 1000, 100.0 / (1024 * decimation), true));
    ASSERT_NE(s, nullptr);
    s->SetFilterFlags(c.filterBits, kContextWindow1);
    sDerivedDef* d = Define(kFunction1, kChannel1, c.window, kFftLinear, kKindFftPhase);
    ASSERT_NE(d, nullptr);
    Run(*d);
    cScopeSignal* f = Out(*d);
    ASSERT_NE(f->GetAcquiredDataCount(), 0) << c.what;
    // Phase has one bin fewer than magnitude: the last one, N / 2, is left out.
    EXPECT_EQ(f->GetLastIndex(kContextCurrent), 511) << c.what;
    // Bins lie 1 / (N x D x interval) apart. With 1 us samples that is 976.5625 Hz, or a quarter
    // of it when D is 4.
    EXPECT_NEAR(f->GetSampleInterval(kContextCurrent), 1.0 / (1024 * decimation * 1e-6), 1e-6) << c.what;
    EXPECT_NEAR(Value(*d, 100), 0.0, 0.5) << c.what;
    RemoveDerivedDefinition(kFunction1);
  }
}

TEST_F(FftEngineTest, AZeroRecordGivesTheLowestCodeAndZeroDegrees) {
  ASSERT_NE(Record(kChannel1, std::vector<int16_t>(64, 0)), nullptr);
  sDerivedDef* m = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
  Run(*m);
  for (int16_t code : Codes(DerivedSignalId(kFunction1))) ASSERT_EQ(code, -32736);
  sDerivedDef* p = Define(kFunction1 + 1, kChannel1, kFftHanning, kFftLinear, kKindFftPhase);
  Run(*p);
  const std::vector<int16_t> phase = Codes(DerivedSignalId(kFunction1 + 1));
  ASSERT_EQ(phase.size(), 32u);
  cScopeSignal* f = Out(*p);
  // This inverts code x increment + offset for the value 0, truncating towards zero as the
  // conversion does.
  const int16_t zeroDegrees = static_cast<int16_t>(-f->GetVerticalOffset(kContextCurrent) /
                                                   f->GetVerticalIncrement(kContextCurrent));
  for (int16_t code : phase) ASSERT_EQ(code, zeroDegrees);
  // The codes from -32736 to 30720 span 63456 steps, and the phase scale spreads one full turn
  // over exactly that range.
  EXPECT_NEAR(f->GetVerticalIncrement(kContextCurrent) * 63456, 360.0, 1e-9);
  EXPECT_EQ(f->GetVerticalUnits(kContextCurrent).firstUnit, 8);
}

TEST_F(FftEngineTest, GeometryOfTheSpectrum) {
  struct sCase {
    const char* what;
    int32_t points;
    uint32_t filterBits;
    double interval;
    int32_t lastIndex;  // -1: no spectrum
    double spacing;
  };
  // An interval of 0 is replaced by 0.001, so the bin spacing stays finite. Decimation by 4 uses
  // 1000 of the 4000 points and lengthens the interval to 4 us, leaving N at 1024.
  const sCase cases[] = {
      {"16 points", 16, 0, 1e-6, 8, 1.0 / (16 * 1e-6)},
      {"M = 1000", 1000, 0, 1e-6, 512, 1.0 / (1024 * 1e-6)},
      {"every fourth sample", 4000, 0x04, 1e-6, 512, 1.0 / (1024 * 4e-6)},
      {"interval 0", 1000, 0, 0.0, 512, 1.0 / (1024 * 0.001)},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(kChannel1, Tone(c.points, 500, 0.01, false));
    ASSERT_NE(s, nullptr);
    s->SetFilterFlags(c.filterBits, kContextWindow1);
    s->SetSampleInterval(c.interval, kContextWindow1);
    sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
    Run(*d);
    cScopeSignal* f = Out(*d);
    EXPECT_NE(f->GetAcquiredDataCount(), 0) << c.what;
    EXPECT_EQ(f->GetLastIndex(kContextCurrent), c.lastIndex) << c.what;
    EXPECT_NEAR(f->GetSampleInterval(kContextCurrent) / c.spacing, 1.0, 1e-12) << c.what;
    EXPECT_DOUBLE_EQ(f->GetSampleOrigin(kContextCurrent), 0.0) << c.what;
    // The span runs from the first bin to the last: 16 points give 8 steps of 62.5 kHz, or 500
    // kHz.
    EXPECT_NEAR(f->GetHorizontalSpan(kContextWindow1) / (c.spacing * c.lastIndex), 1.0, 1e-9)
        << c.what;
    RemoveDerivedDefinition(kFunction1);
  }
}

TEST_F(FftEngineTest, TooFewPointsGiveNoSpectrumAndTheirMessage) {
  struct sCase {
    int32_t definition;
    int32_t kind;
    int32_t message;
  };
  // The message follows the definition number, not the kind: magnitude and phase on Function 1
  // both give 134, the jitter definition 135.
  const sCase cases[] = {
      {kFunction1, kKindFftMagnitude, 134},
      {kFunction1, kKindFftPhase, 134},
      {kJitterDefinition, kKindFftMagnitude, 135},
  };
  for (const sCase& c : cases) {
    shown_.clear();
    ASSERT_NE(Record(kChannel1, Tone(15, 500, 0.1, false)), nullptr);
    sDerivedDef* d = Define(c.definition, kChannel1, kFftHanning, kFftLogarithmic, c.kind);
    ASSERT_NE(d, nullptr);
    // A leftover count of 5 makes the 0 below proof that the run cleared it, not that it was never
    // set.
    Out(*d)->SetAcquiredDataCount(5);
    Run(*d);
    EXPECT_EQ(Out(*d)->GetAcquiredDataCount(), 0);
    EXPECT_EQ(Out(*d)->GetAcquisitionCount(), INT_MAX);
    EXPECT_EQ(std::count(shown_.begin(), shown_.end(), c.message), 1) << c.definition;
    RemoveDerivedDefinition(c.definition);
  }
}

TEST_F(FftEngineTest, BadRecordsGiveNoSpectrum) {
  struct sCase {
    const char* what;
    int32_t points;
    int32_t depth;          // the deepest memory: the engine's capacity
    int32_t windowStatus;   // of the source's x window
    bool empty;             // an empty computation range
    bool holes;             // a sparse record without a valid sample
  };
  // The first case needs N = 2048 against a capacity of 1024. The last one fits the capacity with
  // N = 2^20 and fails only for want of work area.
  const sCase cases[] = {
      {"N above the capacity", 2000, 1000, kWindowValid, false, false},
      {"x window without data", 1000, 33554432, kWindowNothingInside, false, false},
      {"empty computation range", 1000, 33554432, kWindowValid, true, false},
      {"all holes", 1000, 33554432, kWindowValid, false, true},
      // 2^20 points need more work area than the heap blocks of the common buffer lend.
      {"work area too large", 600000, 33554432, kWindowValid, false, false},
  };
  for (const sCase& c : cases) {
    UseEngine(c.depth, 0);
    cScopeSignal* s =
        Record(kChannel1, c.holes ? std::vector<int16_t>(c.points, kNoData) : Tone(c.points, 500, 0.01, false));
    ASSERT_NE(s, nullptr);
    if (c.holes) s->SetSignalFlagBits(0x8000, kContextWindow1);
    sXWindow& x = s->GetWindowSig(0)->X();
    x.status = c.windowStatus;
    // The range includes both ends, so a last index one below the first means no points.
    if (c.empty) x.functionLast = x.functionFirst - 1;
    sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
    Out(*d)->SetAcquiredDataCount(3);
    Run(*d);
    EXPECT_EQ(Out(*d)->GetAcquiredDataCount(), 0) << c.what;
    RemoveDerivedDefinition(kFunction1);
  }
}

// Records at the edges of the frame geometry through the engine, in rising sizes so that each
// record's buffer is exactly as long as the record: a spectrum exactly where 16 samples are used,
// of N / 2 + 1 bins, and no read or write past the record or the work area.
TEST_F(FftEngineTest, EdgeRecordsGiveTheirSpectrumOrNoneWithinTheirBuffers) {
  struct sCase {
    const char* what;
    int32_t points;
    uint32_t filterBits;
    int32_t first;    // first point of the computation range
    int32_t lastIndex;  // of the spectrum; -1: none
  };
  // Used counts are taken from the first point of the range. From point 1 of 33 there are 32
  // points, by 2 gives 16 and N = 16; from point 5 of 1043 there are 1038, by 16 gives 64 and N =
  // 64, whose last bin is 32.
  const sCase cases[] = {
      {"one point", 1, 0, 0, -1},
      {"two points", 2, 0, 0, -1},
      {"three points", 3, 0, 0, -1},
      {"seven points by 16", 7, 0x10, 0, -1},
      {"16 points", 16, 0, 0, 8},
      {"17 points", 17, 0, 0, 16},
      {"16 used of 31 by 2, odd tail", 33, 0x02, 1, 8},
      {"exactly 64", 64, 0, 0, 32},
      {"one above 64", 65, 0, 0, 64},
      {"odd by 4 with a remainder", 135, 0x04, 0, 32},
      {"odd by 16 with a remainder, range from 5", 1043, 0x10, 5, 32},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(kChannel1, Tone(c.points, 500, 0.05, false));
    ASSERT_NE(s, nullptr) << c.what;
    s->SetFilterFlags(c.filterBits, kContextWindow1);
    // Only the source's window is changed, not the record, so the start offset must reach the
    // packing through the range.
    s->GetWindowSig(0)->X().functionFirst = c.first;
    s->GetWindowSig(0)->X().functionLast = c.points - 1;
    for (int32_t kind : {kKindFftMagnitude, kKindFftPhase}) {
      sDerivedDef* d = Define(kFunction1, kChannel1, kFftFlattop, kFftLogarithmic, kind);
      ASSERT_NE(d, nullptr) << c.what;
      Run(*d);
      cScopeSignal* f = Out(*d);
      if (c.lastIndex < 0) {
        EXPECT_EQ(f->GetAcquiredDataCount(), 0) << c.what << " kind " << kind;
      } else {
        EXPECT_NE(f->GetAcquiredDataCount(), 0) << c.what << " kind " << kind;
        EXPECT_EQ(f->GetLastIndex(kContextCurrent), c.lastIndex - (kind == kKindFftPhase ? 1 : 0))
            << c.what << " kind " << kind;
      }
      RemoveDerivedDefinition(kFunction1);
    }
  }
}

TEST_F(FftEngineTest, ASparseSourceIsResampledFirst) {
  // Valid samples every 10 (every fourth one 11 apart) for 400 positions: f = 10.25.
  std::vector<int16_t> codes(400, kNoData);
  // Four spacings of 10, 10, 10 and 11 cover 41 positions, which is where the average of 10.25
  // comes from.
  int32_t at = 0;
  for (int32_t k = 0; at < 400; ++k) {
    codes[at] = static_cast<int16_t>(300 * std::sin(0.7 * k));
    at += k % 4 == 3 ? 11 : 10;
  }
  cScopeSignal* s = Record(kChannel1, codes);
  ASSERT_NE(s, nullptr);
  // The 0x8000 flag marks the source as sparse; without it the holes would be read as zeros in a
  // dense record.
  s->SetSignalFlagBits(0x8000, kContextWindow1);
  sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
  Run(*d);
  cScopeSignal* f = Out(*d);
  ASSERT_NE(f->GetAcquiredDataCount(), 0);
  const double spacing = SparseSpacing(codes.data(), 400);
  EXPECT_GT(spacing, 10.0);  // the running average of the spacings 10, 10, 10, 11, ...
  EXPECT_LT(spacing, 10.3);
  // The resampled source is kept under the versus context, with the average spacing times the 1 us
  // sample interval as its own interval.
  EXPECT_NEAR(f->GetSampleInterval(kContextVersus), spacing * 1e-6, 1e-15);
  const int32_t resampled = f->GetLastIndex(kContextVersus) + 1;
  EXPECT_GE(resampled, 38);
  EXPECT_LE(resampled, 40);
  // 38 or so resampled points: N = 64, bins 1 / (64 f dt) apart.
  EXPECT_EQ(f->GetLastIndex(kContextCurrent), 32);
  EXPECT_NEAR(f->GetSampleInterval(kContextCurrent), 1.0 / (64 * spacing * 1e-6), 1e-3);
}

TEST_F(FftEngineTest, ReferenceLevelsAndUnits) {
  struct sCase {
    int32_t definition;
    int32_t source;
    double increment;  // of the source's codes: range 63456 codes
    double reference;  // R
    int32_t unit;
  };
  // c = 20 log10(63456 inc / (2 sqrt 0.1)), R = (trunc(d / 5) + 1) x 5 - 40 for d >= 0, else
  // trunc(d / 5) x 5 - 40; for function 3 c = 20 log10(63456 inc x 1e12) and -300.
  const auto dbm = [](double inc) {
    // Integer division truncates towards zero, so the two signs need their own branch. For 1e-3, d
    // = 40 gives (8 + 1) x 5 - 40 = 5; for 1e-6, d = -19 gives -3 x 5 - 40 = -55.
    const int32_t d = static_cast<int32_t>(20 * std::log10(63456 * inc / (2 * std::sqrt(0.1))));
    return d >= 0 ? (d / 5 + 1) * 5 - 40.0 : (d / 5) * 5 - 40.0;
  };
  const sCase cases[] = {
      {kFunction1, kChannel1, 1e-3, dbm(1e-3), 20},          // d = 40: 5
      {kFunction1, kChannel1, 1e-6, dbm(1e-6), 20},          // d = -19: -55
      {kFunction1, kChannel4, 1e-3, dbm(1e-3), 20},          // channel 4 into Function 1: dBm
      {kJitterDefinition, kChannel1, 1e-12, -200.0, 33},  // d = trunc(20 log10 63456) = 96
      {kJitterDefinition, kChannel1, 1e-18, -320.0, 33},  // d = trunc(20 log10 0.063456) = -23
  };
  EXPECT_DOUBLE_EQ(dbm(1e-3), 5.0);
  EXPECT_DOUBLE_EQ(dbm(1e-6), -55.0);
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(c.source, Tone(1024, 500, 0.1, false));
    ASSERT_NE(s, nullptr);
    // The reference level follows the full code range of the source, not the tone in it, so
    // changing the increment alone moves it while the samples stay the same.
    s->SetVerticalIncrement(c.increment, kContextWindow1);
    sDerivedDef* d = Define(c.definition, c.source, kFftHanning, kFftLogarithmic);
    Run(*d);
    cScopeSignal* f = Out(*d);
    // The offset lies 5 above the reference, while the vertical centre is the reference itself.
    // The 63456 codes always cover 204.8 dB, whatever the source level.
    EXPECT_NEAR(f->GetVerticalOffset(kContextCurrent), c.reference + 5, 1e-9) << c.definition << " " << c.increment;
    EXPECT_NEAR(f->GetVerticalCentre(kContextCurrent), c.reference, 1e-9);
    EXPECT_NEAR(f->GetVerticalIncrement(kContextCurrent), 204.8 / 63456, 1e-12);
    EXPECT_EQ(f->GetVerticalUnits(kContextCurrent).firstUnit, c.unit);
    EXPECT_EQ(f->GetHorizontalUnits(kContextCurrent).firstUnit, 14);
    RemoveDerivedDefinition(c.definition);
  }
}

TEST_F(FftEngineTest, TheConstantsSpectrumIsSetOnlyWhenTheDefinitionIsNew) {
  sDerivedRequest r;
  r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest;
  ASSERT_NE(DefineDerived(kFunction1, kKindFftMagnitude, kModeOneConstant, r), 0);
  sDerivedDef* d = FindDerived(kFunction1);
  ASSERT_NE(d, nullptr);
  cScopeSignal* f = Out(*d);
  if (d->isNew == 0) {  // the one evaluation at definition already ran it
    // FftConstant acts only on a new definition, so the mark is set again if the evaluation at
    // definition has already cleared it.
    d->isNew = 1;
  }
  EXPECT_EQ(FftConstant(*d), 1);
  EXPECT_EQ(f->GetLastIndex(kContextCurrent), 2047);
  EXPECT_NEAR(f->GetHorizontalSpan(kContextWindow1), 2.048e-9, 1e-21);
  // The span is divided by the 2048 points, giving 1e-12, not by the 2047 steps between them as in
  // a computed spectrum.
  EXPECT_NEAR(f->GetSampleInterval(kContextCurrent), 2.048e-9 / 2048, 1e-24);
  EXPECT_DOUBLE_EQ(f->GetVerticalIncrement(kContextCurrent), 0.0015625);
  EXPECT_STREQ(f->GetSourceSerial(kContextCurrent), "SERIAL?");
  EXPECT_EQ(f->GetVerticalUnits(kContextCurrent).firstUnit, 20);
  EXPECT_EQ(f->GetAcquiredDataCount(), 1);
  EXPECT_EQ(f->GetSignalFlags(kContextCurrent) & 0x7FFFFu, 0x1000u);
  // The two low scale request bits are cleared once they have been served.
  EXPECT_EQ(d->scaleFlags & 3u, 0u);
  // Not new: nothing changes.
  d->isNew = 0;
  // The value 7.0 is a marker: any rewrite of the scales would replace it.
  f->SetVerticalIncrement(7.0, kContextCurrent);
  EXPECT_EQ(FftConstant(*d), 0);
  EXPECT_DOUBLE_EQ(f->GetVerticalIncrement(kContextCurrent), 7.0);
}

TEST_F(FftEngineTest, AnUnchangedSourceKeepsThePreviousSpectrum) {
  ASSERT_NE(Record(kChannel1, Tone(1024, 500, 0.1, false)), nullptr);
  sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
  Run(*d);
  // The counter of transforms is the only way to tell a kept spectrum from an equal one computed
  // again, so each step below is measured against it.
  const int64_t first = FftEngine()->TransformsRun();
  // The flags are set by hand to the state of a later evaluation: the definition is no longer new
  // and no new data has arrived.
  d->isNew = 0;
  d->accumulate = 0;
  Run(*d);
  EXPECT_EQ(FftEngine()->TransformsRun(), first);  // kept
  EXPECT_NE(Out(*d)->GetAcquiredDataCount(), 0);
  // New data, a window change, a change of the source: computed again.
  d->accumulate = 1;
  Run(*d);
  EXPECT_EQ(FftEngine()->TransformsRun(), first + 1);
  d->accumulate = 0;
  SignalAnalysisRecord(DerivedSignalId(kFunction1))->fftWindow = kFftFlattop;
  Run(*d);
  EXPECT_EQ(FftEngine()->TransformsRun(), first + 2);
  Sig(kChannel1)->SetHorizontalChangeBits(1, kContextWindow1);
  Run(*d);
  EXPECT_EQ(FftEngine()->TransformsRun(), first + 3);
  // Another function over another source is not served by this one's spectrum.
  ASSERT_NE(Record(1, Tone(1024, 300, 0.2, false)), nullptr);
  // The change bits set above stay set until cleared here, so the first source no longer counts as
  // changed.
  Sig(kChannel1)->SetHorizontalChangeBits(0, kContextWindow1);
  sDerivedDef* other = Define(kFunction1 + 1, 1, kFftHanning, kFftLogarithmic);
  // The second definition is dressed up as one that already holds a spectrum, so only the check of
  // which definition and source the engine last served can force the transform.
  other->isNew = 0;
  Out(*other)->SetAcquiredDataCount(1);
  Run(*other);
  EXPECT_EQ(FftEngine()->TransformsRun(), first + 4);
}

TEST_F(FftEngineTest, LongRunsShowTheBusyNoticeOnce) {
  struct sCase {
    const char* what;
    int32_t points;
    bool sparse;
    int32_t events;
    int32_t shown;
  };
  // Either condition is enough: 300000 points need N = 524288, above 500,000, or a sparse source
  // has more than 100,000 events. Exactly 100,000 does not count, and both together still show a
  // single notice.
  const sCase cases[] = {
      {"short", 1000, false, 0, 0},
      {"N above 500,000", 300000, false, 0, 1},
      {"long sparse event list", 1000, true, 100001, 1},
      {"sparse list of 100,000 events", 1000, true, 100000, 0},
      {"both at once", 300000, true, 200000, 1},
  };
  for (const sCase& c : cases) {
    UseEngine(33554432, c.events);
    shown_.clear();
    cScopeSignal* s = Record(kChannel1, Tone(c.points, 500, 0.01, false));
    ASSERT_NE(s, nullptr);
    if (c.sparse) s->SetSignalFlagBits(0x8000, kContextWindow1);
    sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic);
    Run(*d);
    EXPECT_NE(Out(*d)->GetAcquiredDataCount(), 0) << c.what;
    EXPECT_EQ(Count170(), c.shown) << c.what;
    // No holder may remain after the run, or the notice would stay up.
    EXPECT_EQ(sBusyNotice::Holders(), 0) << c.what;
    RemoveDerivedDefinition(kFunction1);
  }
}

TEST_F(FftEngineTest, FewerDisplayedPointsMoveTheBinsWithoutAHorizontalChange) {
  cScopeSignal* s = Record(kChannel1, Tone(1000, 500, 0.01, false));
  ASSERT_NE(s, nullptr);
  for (int32_t kind : {kKindFftMagnitude, kKindFftPhase}) {
    // The previous pass of the loop left the range ending at 499, so the full 1000 points are
    // restored first.
    s->GetWindowSig(0)->X().functionLast = 999;
    sDerivedDef* d = Define(kFunction1, kChannel1, kFftHanning, kFftLogarithmic, kind);
    Run(*d);
    EXPECT_NEAR(Out(*d)->GetSampleInterval(kContextCurrent), 1.0 / (1024 * 1e-6), 1e-6);
    // The display now shows 500 points: N = 512.
    d->isNew = 0;
    // With the scale requests cleared and no horizontal change bit set, the point count is the
    // only sign that the bins have moved. Keeping the old spacing would leave them at 976.5625 Hz
    // instead of 1953.125 Hz.
    d->scaleFlags = 0;
    d->accumulate = 1;
    s->GetWindowSig(0)->X().functionLast = 499;
    Run(*d);
    EXPECT_NEAR(Out(*d)->GetSampleInterval(kContextCurrent), 1.0 / (512 * 1e-6), 1e-6) << kind;
    RemoveDerivedDefinition(kFunction1);
  }
}

}  // namespace fft_engine_test
