/*
 * Checks the average and smoothing functions by feeding short records through channel 0 and
 * reading the codes of signal 48, the output of slot 4. Each test defines the function first and
 * then pushes records, because an average carries its state from one record to the next. A small
 * fixed-point model is advanced in step with the function and must agree with it code for code.
 * Removing the definition between cases starts the next case from an empty average.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "derived_fixture.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"

namespace eval_average_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;

class EvalAverage : public cDerivedTest {
 protected:
  void Next(const std::vector<int16_t>& codes) {
    Record(0, codes);
    RunDependents(0, 1, 0, 0);
  }
};

// The 16.16 fixed-point running average the function keeps, point by point.
struct sReference {
  int32_t code = kCodeNoData, fraction = 0, count = 0;
  // The first value is taken whole. With n = 4, adding 100, 200 and 600 gives 100, then 150, then
  // 300.
  void Add(int32_t x, int32_t n) {
    if (code == kCodeNoData) {
      code = x;
      fraction = 0;
      count = 1;
      return;
    }
    // The divisor grows with the count until it reaches n. From then on each new value moves the
    // average by 1/n of its distance, so old records fade and are never dropped outright.
    const int32_t d = std::min(count + 1, n);
    // Code and fraction are joined and halved before the division, and the result is doubled
    // again.
    const int64_t a = (static_cast<int64_t>(code) * 65536 + fraction) >> 1;
    const int64_t b = 2 * ((static_cast<int64_t>(x) * 32768 - a) / d + a);
    // The shift rounds down and the fraction stays non-negative, so -100.5 is held as code -101
    // with fraction 32768.
    code = static_cast<int32_t>(b >> 16);
    fraction = static_cast<int32_t>(b & 0xFFFF);
    count = d;
  }
};

TEST_F(EvalAverage, RunningAverageOverNRecords) {
  const std::vector<std::vector<int16_t>> records = {
      {100, -100, 7}, {200, -300, 8}, {600, -800, 9}, {-1000, 1000, 10}, {5, 5, 5}, {30000, -30000, 0}};
  for (int32_t n : {1, 4}) {
    SCOPED_TRACE(n);
    ASSERT_NE(DefineOne(kF1, kKindAverage, 0, n), 0);
    std::vector<sReference> ref(3);
    for (size_t r = 0; r < records.size(); ++r) {
      Next(records[r]);
      for (size_t i = 0; i < 3; ++i) ref[i].Add(records[r][i], n);
      const std::vector<int16_t> codes = Codes(kF1Signal);
      ASSERT_EQ(codes.size(), 3u);
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(codes[i], ref[i].code) << r << " " << i;
      // With n = 1 the divisor stays 1, so each record replaces the one before it.
      if (n == 1) {
        EXPECT_EQ(codes, records[r]);
      }
      if (n == 4 && r == 2) {  // the plain mean of the first three records
        EXPECT_EQ(codes, (std::vector<int16_t>{300, -400, 8}));
      }
    }
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalAverage, AHoleKeepsThePoint) {
  ASSERT_NE(DefineOne(kF1, kKindAverage, 0, 4), 0);
  Next({100, 100});
  // The hole adds nothing to the first point, which stays at 100, while the second becomes (100 +
  // 300) / 2 = 200.
  Next({kCodeNoData, 300});
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{100, 200}));
}

TEST_F(EvalAverage, FftMagnitudeAveragesPower) {
  auto spectrum = [&](float power) {
    cScopeSignal* s = Record(0, {0, 0});
    cSignalBufferMgr* m = s->GetBufferMgr();
    if (m->GetTypedCapacity(3) < 8) {
      ASSERT_TRUE(m->AllocTypedBuffer(3, 8));
    }
    const float p[2] = {power, power};
    std::memcpy(m->GetTypedBuffer(3), p, sizeof(p));
    for (int32_t w = 0; w < 2; ++w) {
      s->SetOperatorKind(kKindFftMagnitude, w);
      s->SetVerticalUnits(sUnits{kUnitDbm, kUnitConstant, 1, 0}, w);
      s->SetVerticalIncrement(0.01, w);
    }
    RunDependents(0, 1, 0, 0);
  };
  // The source already has its FFT kind when the average is defined on it.
  Record(0, {0, 0});
  for (int32_t w = 0; w < 2; ++w) Sig(0)->SetOperatorKind(kKindFftMagnitude, w);
  ASSERT_NE(DefineOne(kF1, kKindAverage, 0, 16), 0);
  spectrum(1.0f);
  spectrum(100.0f);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 2u);
  // Powers 1 and 100 average to 50.5, about 17.03 dBm. Averaging the levels 0 and 20 dBm would
  // give 10.
  EXPECT_NEAR(Value(kF1Signal, codes[0]), 10 * std::log10(50.5), 0.01);
}

TEST_F(EvalAverage, ResolutionFollowsTheNumberOfAverages) {
  struct sCase {
    int32_t n, drop;
  };
  // The exponent goes from -3 to -4 at 1000 averages and to -5 at 1001, which pins the step just
  // past 1000.
  for (const sCase& c : {sCase{10, 0}, sCase{1000, 1}, sCase{1001, 2}}) {
    Record(0, {1, 2});
    for (int32_t w = 0; w < 2; ++w) Sig(0)->SetVerticalExponent1(-3, w);
    ASSERT_NE(DefineOne(kF1, kKindAverage, 0, c.n), 0);
    RunDependents(0, 1, 0, 0);
    EXPECT_EQ(Sig(kF1Signal)->GetVerticalExponent1(kCur), -3 - c.drop) << c.n;
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalAverage, Smoothing) {
  ASSERT_NE(DefineOne(kF1, kKindSmoothing, 0, 4), 0);
  Next({0, 30, 60, 90, 120, -30});
  // An even N of 4 is held as 3, so that each mean has a middle sample.
  EXPECT_EQ(FindDerived(kF1)->constant1, 3.0);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 6u);
  // Each mean lands at the middle of its three samples.
  EXPECT_EQ(codes, (std::vector<int16_t>{kCodeNoData, 30, 60, 90, 60, kCodeNoData}));
  // A record shorter than N leaves the function stale.
  Next({1, 2});
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 0);
  // N beyond the work rings is held to their size.
  ASSERT_NE(DefineOne(kF1, kKindSmoothing, 0, 5e6), 0);
  Next({1, 2, 3});
  EXPECT_EQ(FindDerived(kF1)->constant1, 100001.0);
}

}  // namespace eval_average_test
