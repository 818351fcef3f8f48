/*
 * Checks the reconstruction interpolator against an independent long double sum over the same
 * coefficients, and the coefficient records and selection table on their own. The fixture feeds
 * the rate class through an installed neighbour, so a test sets rate_, calls SelectFilter and then
 * interpolates. Records and neighbours are shared by the whole process, which is why they are
 * reset around tests. File tests write text under a temporary root, reload, and look at the
 * resulting record.
 */
#include "math/recon_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/correction_filter.h"
#include "math/filter_neighbours.h"
#include "math/recon_coefficients.h"
#include "testing/temp_root.h"

namespace recon_filter_test {

// The rate class every selection sees.
class cRateClass : public cFilterNeighbours {
 public:
  // Holds a pointer, not a value, so a test can change the class between two SelectFilter calls.
  // The fixture uninstalls this object in TearDown, while rate_ still exists.
  explicit cRateClass(int32_t* rate) : rate_(rate) {}
  int32_t SampleRateClass(const cScopeSignal*) override { return *rate_; }

 private:
  int32_t* rate_;
};

class ReconFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    ReloadReconRecordsForTest(std::string());
    InstallFilterNeighbours(std::make_unique<cRateClass>(&rate_));
  }
  void TearDown() override {
    InstallFilterNeighbours(nullptr);
    ReloadReconRecordsForTest(std::string());
  }
  int32_t rate_ = 3;
};

// A polyphase sum in long double over the filter's own (float) coefficients.
std::vector<long double> Reference(const cReconFilter& f, const std::vector<int16_t>& x, int32_t ratio) {
  // Coefficients lie 16 phases to a sample, so a ratio of 4 gives a step of 4 and uses phases 0,
  // 4, 8 and 12. Samples run backwards: coefficient group m = 0 meets the newest sample of the
  // window.
  const float* c = f.Coefficients();
  const int32_t n = f.TapsPerPhase(), a = static_cast<int32_t>(x.size()), step = 16 / ratio;
  std::vector<long double> y;
  for (int32_t i = 0; i <= a - n; ++i)
    for (int32_t j = 0; j < ratio; ++j) {
      long double s = 0;
      for (int32_t m = 0; m < n; ++m) s += static_cast<long double>(x[i + n - 1 - m]) * c[16 * m + j * step];
      y.push_back(s);
    }
  // One closing value follows the last full window. Its m = 0 term would read x[a], one past the
  // end, so the sum starts at 1; coefficient 0 is expected to be zero, as
  // SelectionRebuildsOnlyOnChange checks for one filter.
  long double s = 0;
  for (int32_t m = 1; m < n; ++m) s += static_cast<long double>(x[a - m]) * c[16 * m];
  y.push_back(s);
  return y;
}

// Halves round away from zero, then the value is limited to -32736..30720 before the cast, so
// 30720.6 gives 30720 and the conversion to int16_t stays in range.
int16_t Rounded(long double v) {
  long double r = std::round(v);
  if (r > 30720) r = 30720;
  if (r < -32736) r = -32736;
  return static_cast<int16_t>(r);
}

std::vector<int16_t> Sine(int32_t count, double amplitude) {
  std::vector<int16_t> x(count);
  for (int32_t i = 0; i < count; ++i)
    x[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(i * 0.37) + 100 * std::cos(i * 1.9)));
  return x;
}

// h0 to h3 pin the start of the array, peak its centre and next the coefficient one sample (16
// entries) later: with 8 taps those are h[63] and h[79] of 128.
TEST(ReconCoefficients, BuiltInSetsKeepTheirShape) {
  struct Row {
    int32_t index, taps;
    double divisor, h0, h1, h2, h3, peak, next;
  };
  const Row rows[] = {
      {0, 8, 3.25, -0.000148762, -0.000770021, -0.00203185, -0.00374563, 0.963866, 0.02981},
      {1, 8, 4.54, -2.70125e-05, -6.58579e-05, 4.71744e-05, 0.000526442, 0.799349, 0.1616},
      {2, 8, 5.71, 8.31131e-05, 0.000438411, 0.00119233, 0.00229739, 0.720513, 0.2084},
      {3, 10, 4.0, 1.46525e-05, 0.000173389, 0.000685811, 0.00161906, 0.612636, 0.2754},
      {4, 8, 3.33, -7.28142e-05, -0.000344735, -0.000801489, -0.00123232, 0.870964, 0.1072},
      {5, 8, 3.25, -0.000148762, -0.000770021, -0.00203185, -0.00374563, 0.963866, 0.02981},
      {6, 8, 4.54, -2.70125e-05, -6.58579e-05, 4.71744e-05, 0.000526442, 0.799349, 0.1616},
      {7, 10, 4.0, 1.46525e-05, 0.000173389, 0.000685811, 0.00161906, 0.612636, 0.2754},
      {8, 8, 4.0, -5.44335e-05, -0.000160587, -3.96331e-05, 0.000557079, 0.828441, 0.1498},
      {9, 8, 5.0, 0, -0.00366329, -0.00362446, -0.00501163, 0.484331, 0.2874},
      {10, 8, 4.0, 0.0007984, 0.00238002, 0.00445938, 0.00659287, 0.650656, 0.2334},
      {11, 10, 2.83, 5.19256e-05, 0.0002722, 0.000730041, 0.00137397, 0.980024, 0.01819},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const sReconFilterRecord& rec = BuiltInReconRecord(r.index);
    const int32_t n = r.taps, last = 16 * n - 1;
    EXPECT_EQ(rec.taps, n);
    EXPECT_EQ(rec.lastIndex, last);
    EXPECT_DOUBLE_EQ(rec.divisor, r.divisor);
    // The symmetry covers only the first 16n - 1 entries; with 8 taps h[k] pairs with h[126 - k].
    // The final entry is padding and must be zero.
    for (int32_t k = 0; k < last; ++k) ASSERT_DOUBLE_EQ(rec.h[k], rec.h[last - 1 - k]) << k;
    EXPECT_EQ(rec.h[last], 0.0);
    // The entries of one phase, 16 apart, must add up to about 1, or a constant input would change
    // its level from one phase to the next.
    for (int32_t p = 0; p < 16; ++p) {
      double sum = 0;
      for (int32_t k = p; k <= last; k += 16) sum += rec.h[k];
      EXPECT_NEAR(sum, 1.0, 0.001) << "phase " << p;
    }
    EXPECT_DOUBLE_EQ(rec.h[0], r.h0);
    EXPECT_DOUBLE_EQ(rec.h[1], r.h1);
    EXPECT_DOUBLE_EQ(rec.h[2], r.h2);
    EXPECT_DOUBLE_EQ(rec.h[3], r.h3);
    EXPECT_DOUBLE_EQ(rec.h[8 * n - 1], r.peak);
    EXPECT_DOUBLE_EQ(rec.h[8 * n + 15], r.next);
  }
}

TEST(ReconCoefficients, SelectionTable) {
  // rate class x (Kandor, Velmar, Tolvi) x bandwidth class
  const int32_t want[4][3][3] = {
      {{10, 10, 10}, {3, 3, 3}, {7, 7, 7}},
      {{10, 10, 10}, {3, 3, 3}, {7, 7, 7}},
      {{10, 10, 10}, {3, 3, 4}, {5, 5, 5}},
      {{8, 9, 8}, {0, 1, 2}, {5, 6, 5}},
  };
  // The function takes bandwidth before family, while the table nests family first: rate 2,
  // bandwidth 2, family 1 is want[2][1][2], which is 4.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t f = 0; f < 3; ++f)
      for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(ReconFilterIndex(r, b, f), want[r][f][b]) << r << f << b;
  // Outside the table: clamped, never read past it.
  EXPECT_EQ(ReconFilterIndex(9, -1, 7), ReconFilterIndex(3, 0, 2));
}

class ReconFiles : public vantor::testing::TempRootTest {
 protected:
  void TearDown() override { ReloadReconRecordsForTest(std::string()); }
  std::string Folder() { return root.Host("cal"); }
  void Write(int32_t index, const std::string& text) {
    root.WriteFile("cal/" + std::string(ReconFileName(index)), text);
  }
  // Tap count and line count are independent, so a file can contradict itself; a complete one has
  // 16n - 1 value lines, 127 for 8 taps.
  static std::string File(int32_t n, int32_t lines, const char* value = "0.0625") {
    std::string s = std::to_string(n) + " taps\n";
    for (int32_t k = 0; k < lines; ++k) s += std::string(value) + " c" + std::to_string(k) + "\n";
    return s;
  }
};

TEST_F(ReconFiles, WithoutFilesTheBuiltInSetsServe) {
  ReloadReconRecordsForTest(Folder());
  for (int32_t i = 0; i < kReconFilterCount; ++i) {
    EXPECT_EQ(ReconRecord(i).taps, BuiltInReconRecord(i).taps);
    EXPECT_EQ(ReconRecord(i).h, BuiltInReconRecord(i).h);
  }
}

TEST_F(ReconFiles, AFileReplacesItsFilter) {
  std::string text = "10 taps\n";
  for (int32_t k = 0; k < 159; ++k) text += std::to_string(k * 0.001) + " c\n";
  Write(0, text);
  ReloadReconRecordsForTest(Folder());
  const sReconFilterRecord& r = ReconRecord(0);
  EXPECT_EQ(r.taps, 10);
  EXPECT_EQ(r.lastIndex, 159);
  EXPECT_DOUBLE_EQ(r.h[0], 0.0);
  EXPECT_DOUBLE_EQ(r.h[158], 0.158);
  EXPECT_EQ(r.h[159], 0.0);
  EXPECT_EQ(ReconRecord(5).taps, 8);  // the Tolvi filter of the same set keeps its own
}

TEST_F(ReconFiles, UnsoundFilesAreRefused) {
  // Some rows are complete but for one defect, so only that rule can refuse them: 11 taps come
  // with their 175 lines, and the unparsable line stands among 60 + 66 good ones, making the right
  // total of 127.
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {
      {"first line not a number", "taps 10\n" + File(10, 159).substr(9)},
      {"taps above the store", File(11, 175)},
      {"no taps", File(0, 0)},
      {"negative taps", File(-2, 10)},
      {"short file", File(10, 158)},
      {"line that does not parse", File(8, 60) + "x y\n" + File(8, 66).substr(7)},
      {"not finite", File(8, 127, "nan")},
      {"infinite", File(8, 127, "inf")},
      {"empty", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write(2, r.text);
    ReloadReconRecordsForTest(Folder());
    EXPECT_EQ(ReconRecord(2).taps, 8);
    EXPECT_EQ(ReconRecord(2).h, BuiltInReconRecord(2).h);
  }
}

TEST_F(ReconFilter, OutputCountsAndValuesMatchThePolyphaseSum) {
  cCorrectionFilter plain;
  cReconFilter f(1, 0, &plain, 0);
  f.SelectFilter(nullptr);
  ASSERT_EQ(f.GetFilterIndex(), 0);
  const std::vector<int16_t> x = Sine(300, 12000);
  const int32_t a = static_cast<int32_t>(x.size()), n = f.TapsPerPhase();
  for (int32_t ratio : {1, 2, 4, 8, 16}) {
    SCOPED_TRACE(ratio);
    const std::vector<long double> ref = Reference(f, x, ratio);
    // With 300 samples and 8 taps there are 293 windows: ratio 4 gives 4 * 293 + 1 = 1173 values,
    // ratio 1 gives 294.
    const int32_t expected = ratio == 1 ? a - n + 2 : ratio * (a - n + 1) + 1;
    ASSERT_EQ(static_cast<int32_t>(ref.size()), expected);
    std::vector<int16_t> out(expected + 4, 0x5555);
    EXPECT_EQ(f.InterpolateToRecord(a, x.data(), out.data(), ratio, expected), expected);
    for (int32_t k = 0; k < expected; ++k) ASSERT_EQ(out[k], Rounded(ref[k])) << k;
    EXPECT_EQ(out[expected], 0x5555);  // nothing past the record
    const double* d = nullptr;
    ASSERT_EQ(f.Interpolate(a, x.data(), &d, ratio), expected);
    for (int32_t k = 0; k < expected; ++k) ASSERT_NEAR(d[k], static_cast<double>(ref[k]), 1e-6) << k;
  }
}

TEST_F(ReconFilter, SamplesOutsideTheValidRangeAreClamped) {
  cCorrectionFilter plain;
  cReconFilter f(0, 0, &plain, 0);
  f.SelectFilter(nullptr);
  for (auto [in, want] : {std::pair<int16_t, int16_t>{30721, 30720}, {-32737, -32736}, {30720, 30720}}) {
    const std::vector<int16_t> x(40, in);
    std::vector<int16_t> out(16 * 40);
    const int32_t c = f.InterpolateToRecord(40, x.data(), out.data(), 16, static_cast<int64_t>(out.size()));
    ASSERT_GT(c, 0);
    // The closing value, past the last full window, is left out. 40 samples and 8 taps give 16 *
    // 33 + 1 = 529 values, inside the 640 provided.
    for (int32_t k = 0; k < c - 1; ++k) ASSERT_EQ(out[k], want) << in << " at " << k;
  }
}

TEST_F(ReconFilter, BadCallsAreRefusedAndLargeCountsServed) {
  cCorrectionFilter plain;
  cReconFilter f(1, 0, &plain, 0);
  f.SelectFilter(nullptr);
  const std::vector<int16_t> x = Sine(5000, 9000);
  // A non-null start value, never dereferenced, so the null check proves that a refused call
  // clears the pointer.
  const double* d = reinterpret_cast<const double*>(&x);
  // Accepted ratios divide the 16 phases evenly; 3 and 5 do not, 32 exceeds them, and 0 or a
  // negative ratio gives no usable step.
  for (int32_t ratio : {0, 3, 5, 32, -16}) {
    EXPECT_EQ(f.Interpolate(5000, x.data(), &d, ratio), 0) << ratio;
    EXPECT_EQ(d, nullptr);
    int16_t out[4] = {};
    EXPECT_EQ(f.InterpolateToRecord(5000, x.data(), out, ratio, 4), 0);
  }
  EXPECT_EQ(f.Interpolate(7, x.data(), &d, 4), 0);  // fewer samples than taps
  // Far beyond the 1,024-sample scratch and the 16,385-value output buffer.
  const int32_t c = f.Interpolate(5000, x.data(), &d, 16);
  ASSERT_EQ(c, 16 * (5000 - 8 + 1) + 1);
  const std::vector<long double> ref = Reference(f, x, 16);
  EXPECT_NEAR(d[c - 1], static_cast<double>(ref.back()), 1e-6);
  EXPECT_NEAR(d[40000], static_cast<double>(ref[40000]), 1e-6);
  // A short output buffer is filled, never overrun.
  std::vector<int16_t> small(11, 0x5555);
  EXPECT_EQ(f.InterpolateToRecord(5000, x.data(), small.data(), 16, 10), 10);
  EXPECT_EQ(small[10], 0x5555);
}

TEST_F(ReconFilter, SelectionRebuildsOnlyOnChange) {
  cCorrectionFilter plain;
  cReconFilter f(1, 2, &plain, 0);
  EXPECT_EQ(f.GetFilterIndex(), kReconNoFilter);
  rate_ = 3;
  f.SelectFilter(nullptr);
  EXPECT_EQ(f.GetFilterIndex(), 2);
  EXPECT_EQ(f.BuildCount(), 1);
  f.SelectFilter(nullptr);
  EXPECT_EQ(f.BuildCount(), 1);
  // Rate class 2 moves family 1, bandwidth 2 from filter 2 to filter 4, so the next call must
  // build again; the repeated call before it had nothing to change.
  rate_ = 2;
  f.SelectFilter(nullptr);
  EXPECT_EQ(f.GetFilterIndex(), 4);
  EXPECT_EQ(f.BuildCount(), 2);
  // The built array is shifted by one against the record: entry 0 is zero and the record's h[0]
  // sits at entry 1.
  EXPECT_EQ(f.Coefficients()[0], 0.0f);
  EXPECT_FLOAT_EQ(f.Coefficients()[1], static_cast<float>(ReconRecord(4).h[0]));
}

TEST_F(ReconFilter, TheEdgeFilterIsBuiltAtOnceAndKeepsItsSet) {
  cCorrectionFilter plain;
  cReconFilter edge(0, 0, &plain, 1);
  EXPECT_EQ(edge.GetFilterIndex(), kReconEdgeFilter);
  EXPECT_EQ(edge.TapsPerPhase(), 10);
  EXPECT_DOUBLE_EQ(edge.GetGain(), 1.0);
  // With these arguments the table gives filter 8 for rate class 3 and filter 10 for class 0, so
  // an ordinary filter would change here.
  rate_ = 0;
  edge.SelectFilter(nullptr);
  EXPECT_EQ(edge.GetFilterIndex(), kReconEdgeFilter);
}

TEST(CorrectionFilter, ThePlainFilterCorrectsNothing) {
  cCorrectionFilter c;
  EXPECT_EQ(c.GetOutputCount(1234), 1234);
  EXPECT_EQ(c.IsActive(nullptr), 0);
  EXPECT_DOUBLE_EQ(c.GetGain(), 1.0);
  EXPECT_EQ(c.GetBandwidth(), 0.0);
  EXPECT_EQ(c.GetMaxBandwidth(), 0.0);  // equal: no limit active
  EXPECT_EQ(c.GetDelay(), 0);
  EXPECT_EQ(c.GetHalfLength(), 0);
  EXPECT_EQ(c.GetBandwidthTableSize(), 0);
  EXPECT_EQ(c.GetBandwidthTable(), nullptr);
}

// A correction kernel of half length 2 that keeps every sample but the two at each end.
class cTrimCorrection : public cCorrectionFilter {
 public:
  int32_t IsActive(const cScopeSignal*) override { return 1; }
  int32_t GetHalfLength() override { return 2; }
  // Writes count - 4 values, in[2] to in[count - 3]; with four samples or fewer the condition
  // fails at once and nothing is written.
  void Correct(int32_t count, const int16_t* in, float* out) override {
    for (int32_t i = 0; i + 4 < count; ++i) out[i] = in[i + 2];
  }
};

TEST_F(ReconFilter, AnActiveCorrectionRunsFirst) {
  cTrimCorrection trim;
  cCorrectionFilter plain;
  cReconFilter corrected(1, 0, &trim, 0), direct(1, 0, &plain, 0);
  corrected.SelectFilter(nullptr);
  direct.SelectFilter(nullptr);
  const std::vector<int16_t> x = Sine(2000, 5000);
  const std::vector<int16_t> inner(x.begin() + 2, x.end() - 2);
  std::vector<int16_t> a(16 * 2000), b(16 * 2000);
  const int32_t ca = corrected.InterpolateToRecord(2000, x.data(), a.data(), 8, static_cast<int64_t>(a.size()));
  const int32_t cb = direct.InterpolateToRecord(1996, inner.data(), b.data(), 8, static_cast<int64_t>(b.size()));
  // The correction uses up 2 samples at each end, leaving 1996, so there are 1989 windows and 8 *
  // 1989 + 1 = 15913 values, the same as for the trimmed input.
  ASSERT_EQ(ca, 8 * (2000 - 8 - 4 + 1) + 1);
  ASSERT_EQ(ca, cb);
  for (int32_t k = 0; k < ca; ++k) ASSERT_EQ(a[k], b[k]) << k;
}

}  // namespace recon_filter_test
