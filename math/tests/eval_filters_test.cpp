/*
 * Checks the low-pass and high-pass filters: the kernel they build, the codes they produce and the
 * messages they raise when they cannot run. Each test records a wave on channel 0, defines a
 * filter with a constant that sets the kernel length, and runs the dependents. The definition then
 * shows the filter length and decimation, and signal 48 the filtered codes. Messages outlive a
 * single run, so tests that check them also depend on when they are taken down.
 */
#include "math/eval_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "derived_fixture.h"
#include "math/function_params.h"
#include "math/operator_kinds.h"

namespace eval_filters_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;
constexpr double kDt = 1e-6;
constexpr double kLowPassK = 61 * 42.632 / 256 / 1e6;  // about 61 taps at 1 us
constexpr double kHighPassK = 7.0 / (100 * 3.14159265358979 * kDt);  // about 51 taps

class EvalFilters : public cDerivedTest {
 protected:
  bool Up(int32_t n) {
    const std::vector<int32_t> a = ActiveUserMessages();
    return std::find(a.begin(), a.end(), n) != a.end();
  }
  std::vector<int16_t> Wave(int32_t n) {
    std::vector<int16_t> x(n);
    for (int32_t i = 0; i < n; ++i)
      x[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05) + (i % 7) * 300);
    return x;
  }
};

TEST_F(EvalFilters, LowPassIsADirectConvolution) {
  const std::vector<int16_t> x = Wave(500);
  Record(0, x);
  ASSERT_NE(DefineOne(kF1, kKindLowPass, 0, kLowPassK), 0);
  RunDependents(0, 1, 0, 0);
  const sDerivedDef& d = *FindDerived(kF1);
  const int32_t length = d.filterLength;
  ASSERT_GT(length, 1);
  EXPECT_EQ(length % 2, 1);
  const float* kernel = FilterKernel(d);
  ASSERT_NE(kernel, nullptr);
  // Taps that sum to 1 leave a constant level unchanged.
  EXPECT_NEAR(std::accumulate(kernel, kernel + length, 0.0), 1.0, 1e-5);
  const int32_t peak = static_cast<int32_t>(std::max_element(kernel, kernel + length) - kernel);
  // The peak sits late in the kernel, matching the sample origin checked below at about 0.849 of
  // its length. For 61 taps that is about 51.8 us.
  EXPECT_NEAR(static_cast<double>(peak) / length, 0.85, 0.03);
  const std::vector<int16_t> y = Codes(kF1Signal);
  ASSERT_FALSE(y.empty());
  // Starting at 0.5 makes the cast to an integer round the position to the nearest sample when the
  // decimation is fractional.
  double w = 0.5;
  for (size_t k = 0; k < y.size(); ++k, w += d.decimation) {
    double sum = 0;
    for (int32_t j = 0; j < length; ++j) sum += x[static_cast<int32_t>(w) + j] * static_cast<double>(kernel[j]);
    // The sum is kept in double and cut toward zero. Rounding it instead would break the exact
    // match.
    ASSERT_EQ(y[k], static_cast<int16_t>(sum)) << k;
  }
  cScopeSignal* f = Sig(kF1Signal);
  EXPECT_NEAR(f->GetSampleOrigin(kCur), (256 - 39.598) / 255 * length * kDt, 1e-12);
  EXPECT_NEAR(f->GetSampleInterval(kCur), d.decimation * kDt, 1e-15);
}

TEST_F(EvalFilters, HighPassTakesAConstantToZero) {
  Record(0, std::vector<int16_t>(400, 1234));
  ASSERT_NE(DefineOne(kF1, kKindHighPass, 0, kHighPassK), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<int16_t> y = Codes(kF1Signal);
  // Output exists only where the whole kernel fits inside the window: 51 taps over 400 samples
  // would leave 350 points.
  ASSERT_EQ(y.size(), 400u - FindDerived(kF1)->filterLength + 1);
  for (int16_t c : y) ASSERT_NEAR(c, 0, 1);
}

TEST_F(EvalFilters, AWindowShorterThanTheKernel) {
  Record(0, Wave(20));
  ASSERT_NE(DefineOne(kF1, kKindLowPass, 0, kLowPassK), 0);
  RunDependents(0, 1, 0, 0);
  // About 61 taps cannot fit in 20 samples, so message 138 goes up and the function is left
  // without data.
  EXPECT_TRUE(Up(138));
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 0);
  // A wider window (a new record geometry) filters again and takes the message down.
  Record(0, Wave(500));
  Sig(0)->SetHorizontalChangeBits(0x1, kCur);
  RunDependents(0, 1, 0, 0);
  EXPECT_FALSE(Up(138));
  EXPECT_FALSE(Codes(kF1Signal).empty());
}

TEST_F(EvalFilters, ConstantsThatCannotMakeAKernel) {
  const double cases[] = {0.0, -1e-5, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1e300};
  for (int32_t kind : {kKindLowPass, kKindHighPass}) {
    for (double k : cases) {
      SCOPED_TRACE(kind * 1000 + k);
      Record(0, Wave(100));
      ASSERT_NE(DefineOne(kF1, kind, 0, k), 0);
      RunDependents(0, 1, 0, 0);
      const sDerivedDef& d = *FindDerived(kF1);
      // Either no filtering (the window passes) or message 138 with no kernel built.
      if (d.filterLength == 0) {
        EXPECT_EQ(Codes(kF1Signal), Wave(100));
      } else {
        EXPECT_TRUE(Up(138));
        EXPECT_GT(d.filterLength, 100);
        EXPECT_EQ(FilterKernel(d), nullptr);
      }
      EXPECT_TRUE(std::isfinite(d.decimation));
      RemoveDerivedDefinition(kF1);
      // Left up, the message would satisfy the check of the next case by itself.
      ShowUserMessage(-138);
    }
  }
}

TEST_F(EvalFilters, HighPassGuardsItsComputeTime) {
  struct sCase {
    uint64_t stepNs;  // the clock's move at each reading
    bool aborted, busy;
  };
  const sCase cases[] = {
      {50'000'000, true, false},  // about 90 s projected
      {20'000'000, false, true},  // about 15 s
      {1'000, false, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.stepNs);
    eval_.clockStepNs = c.stepNs;
    eval_.busyHolds = 0;
    cScopeSignal* s = Record(0, Wave(20050));
    for (int32_t w = 0; w < 2; ++w) s->SetSignalFlags(0x10, w);  // holds no special codes
    ASSERT_NE(DefineOne(kF1, kKindHighPass, 0, kHighPassK), 0);
    RunDependents(0, 1, 0, 0);
    EXPECT_EQ(Up(149), c.aborted);
    EXPECT_EQ(eval_.busyHolds > 0, c.busy);
    EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount() == 0, c.aborted);
    if (c.aborted) {
      EXPECT_EQ(Codes(kF1Signal).size(), 0u);
    }
    RemoveDerivedDefinition(kF1);
  }
}

}  // namespace eval_filters_test
