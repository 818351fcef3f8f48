/*
 * Checks the functions that work on a single source: integral, derivative, running maximum and
 * minimum, and absolute value. Channel 0 gets a short record, the function is defined and run, and
 * its codes are turned back into physical values for comparison. A function may choose its own
 * vertical scale, so most numeric checks allow an error of one increment of the result. Functions
 * of a constant are complete once defined and need no run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "derived_fixture.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"

namespace eval_onesource_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;
constexpr double kDt = 1e-6, kInc = 1e-3;  // the fixture's records

class EvalOneSource : public cDerivedTest {
 protected:
  std::vector<double> Values(int32_t id) {
    std::vector<double> v;
    // Special codes become NaN, which fails any EXPECT_NEAR, so an unexpected hole in a result
    // cannot pass unnoticed.
    for (int16_t c : Codes(id)) v.push_back(IsSpecialCode(c) ? NAN : Value(id, c));
    return v;
  }
  double Increment() { return Sig(kF1Signal)->GetVerticalIncrement(kCur); }
};

TEST_F(EvalOneSource, IntegralIsTheRunningTrapezoid) {
  const std::vector<int16_t> x = {100, 200, kCodeNoData, -300, 400, 400, 0, -1000};
  Record(0, x);
  ASSERT_NE(DefineOne(kF1, kKindIntegrate, 0), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<double> v = Values(kF1Signal);
  ASSERT_EQ(v.size(), x.size());
  double sum = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (i > 0) {
      const double a = IsSpecialCode(x[i - 1]) ? 0 : x[i - 1], b = IsSpecialCode(x[i]) ? 0 : x[i];
      // The first steps add 150, then 100 across the hole, then -150 code-samples. The integral
      // therefore runs 0, 1.5e-7, 2.5e-7, 1e-7.
      sum += (a + b) / 2.0 * kInc * kDt;  // a hole counts as 0 V
    }
    EXPECT_NEAR(v[i], sum, Increment()) << i;
  }
}

TEST_F(EvalOneSource, IntegralScaleFollowsTheDataWithHysteresis) {
  struct sCase {
    double factor;
    bool rescaled;
  };
  // The end value starts at 9.9e-5. Growing to about 1.29e-4 keeps the scale, while growing to
  // 2.97e-4 forces a new one.
  const sCase cases[] = {{1.3, false}, {3.0, true}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.factor);
    std::vector<int16_t> x(100, 1000);
    Record(0, x);
    ASSERT_NE(DefineOne(kF1, kKindIntegrate, 0), 0);
    RunDependents(0, 1, 0, 0);
    const double before = Increment();
    for (int16_t& code : x) code = static_cast<int16_t>(code * c.factor);
    Record(0, x);  // a new record, no scale change
    RunDependents(0, 1, 0, 0);
    EXPECT_EQ(Increment() != before, c.rescaled);
    const std::vector<double> v = Values(kF1Signal);
    // The last value must be right whether or not the scale changed: 100 equal samples span 99
    // intervals.
    EXPECT_NEAR(v.back(), 99 * x[0] * kInc * kDt, Increment());
    // The next case must not inherit the scale reached in this one.
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalOneSource, DerivativeIsTheCentralDifference) {
  const std::vector<int16_t> x = {0, 100, 400, 900, 1600, 1000};
  Record(0, x);
  ASSERT_NE(DefineOne(kF1, kKindDifferentiate, 0), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<double> v = Values(kF1Signal);
  ASSERT_EQ(v.size(), x.size());
  const size_t last = x.size() - 1;
  for (size_t k = 0; k <= last; ++k) {
    // The ends have one neighbour and use a one-sided difference. Here the first point is 0.1 V
    // over 1 us, or 1e5, and the second is 0.4 V over 2 us, or 2e5.
    const double want = k == 0      ? (x[1] - x[0]) * kInc / kDt
                        : k == last ? (x[last] - x[last - 1]) * kInc / kDt
                                    : (x[k + 1] - x[k - 1]) * kInc / (2 * kDt);
    EXPECT_NEAR(v[k], want, Increment()) << k;
  }
}

TEST_F(EvalOneSource, DerivativeOfOnePointIsNoData) {
  Record(0, {5});
  ASSERT_NE(DefineOne(kF1, kKindDifferentiate, 0), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], kCodeNoData);
  // The increment has to stay positive even when there is no slope to scale by.
  EXPECT_GT(Increment(), 0.0);
}

TEST_F(EvalOneSource, EnvelopeMergesRecordsAndRestartsOnAScaleChange) {
  Record(0, {1, 5, -3});
  ASSERT_NE(DefineOne(kF1, kKindMax, 0), 0);
  ASSERT_NE(DefineOne(5, kKindMin, 0), 0);
  RunDependents(0, 1, 0, 0);
  Record(0, {4, 2, -7});
  RunDependents(0, 1, 0, 0);
  // Slot 4 keeps the larger code at each point and slot 5, read through signal 49, the smaller.
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{4, 5, -3}));
  EXPECT_EQ(Codes(49), (std::vector<int16_t>{1, 2, -7}));
  // Turning the source's vertical scale starts the envelope again.
  Record(0, {0, 0, 0});
  Sig(0)->SetVerticalChangeBitsOr(0x1, kCur);
  RunDependents(0, 1, 0, 0);
  // If the old envelope had survived, the maximum would read 4, 5, 0.
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{0, 0, 0}));
}

TEST_F(EvalOneSource, AbsoluteValue) {
  Record(0, {-500, 300, kCodeNoData, -32000, 0});
  ASSERT_NE(DefineOne(kF1, kKindAbsolute, 0), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 5u);
  const double want[] = {0.5, 0.3, NAN, 32.0, 0.0};
  for (size_t i = 0; i < 5; ++i) {
    if (std::isnan(want[i])) {
      EXPECT_EQ(codes[i], kCodeNoData);  // special codes stay special
    } else {
      // Compared in volts, because the result need not use the source's scale: code -32000 at 1 mV
      // must read 32 V.
      EXPECT_NEAR(Value(kF1Signal, codes[i]), want[i], Increment()) << i;
    }
  }
  // The absolute value of a constant is its magnitude.
  ASSERT_NE(DefineConstant(5, kKindAbsolute, kModeOneConstant, -2.5), 0);
  EXPECT_EQ(Sig(49)->GetVerticalOffset(kCur), 2.5);
}

TEST_F(EvalOneSource, IntegralOfAConstantRamps) {
  ASSERT_NE(DefineConstant(kF1, kKindIntegrate, kModeOneConstant, 2.0), 0);
  cScopeSignal* f = Sig(kF1Signal);
  const std::vector<double> v = Values(kF1Signal);
  ASSERT_EQ(v.size(), 2049u);
  EXPECT_NEAR(v[0], 0.0, Increment());
  // The ramp reaches 2.0 times 10 after 2047 intervals. The tolerance allows one step of the ramp
  // besides one increment.
  EXPECT_NEAR(v[2047], 20.0, 20.0 / 2048 + Increment());
  EXPECT_NEAR(f->GetSampleInterval(kCur) * 2047, 10.0, 1e-9);
  // The constant 0 integrates to the constant 0.
  ASSERT_NE(DefineConstant(5, kKindIntegrate, kModeOneConstant, 0.0), 0);
  EXPECT_EQ(Sig(49)->GetVerticalOffset(kCur), 0.0);
  EXPECT_EQ(Codes(49).front(), 0);
}

}  // namespace eval_onesource_test
