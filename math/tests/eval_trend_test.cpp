/*
 * Checks the trend function, which draws one measurement result per edge at that edge's sample
 * position. A helper hands the results to the evaluator as raw pointers, defines the function with
 * a single autoscale request and runs it. Later runs in a test keep that first scale, so changed
 * values can be pushed outside it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "math/function_params.h"
#include "math/operator_kinds.h"

namespace eval_trend_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;
constexpr int16_t H = kCodeNoData;

class EvalTrend : public cDerivedTest {
 protected:
  // The trend of slot 0 over channel 1 (20 samples) with the given per-edge results.
  void Trend(const std::vector<float>& values, const std::vector<uint8_t>& status,
             const std::vector<int32_t>& positions) {
    // The evaluator is given pointers, so the data is kept in members that outlive this call.
    // Tests may change elements in place but must not resize the vectors before another run.
    values_ = values;
    status_ = status;
    positions_ = positions;
    Record(0, std::vector<int16_t>(20, 0));
    eval_.trendExists = true;
    eval_.trend.values = values_.data();
    eval_.trend.status = status_.data();
    eval_.trend.positions = positions_.data();
    eval_.trend.count = static_cast<int32_t>(values_.size());
    eval_.trend.source = 0;
    const int32_t src[1] = {0};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 1;
    r.measurementSlot = 0;
    r.scaleFlags = kScaleVerticalRequest;  // one autoscale, then the scale stays
    ASSERT_NE(DefineDerived(kF1, kKindMeasurement, kModeMeasurementSlot, r), 0);
    RunDependents(0, 1, 0, 0);
  }
  std::vector<float> values_;
  std::vector<uint8_t> status_;
  std::vector<int32_t> positions_;
};

TEST_F(EvalTrend, EqualValuesGiveARangeOfOne) {
  Trend({2.0f, 2.0f}, {0, 0}, {3, 9});
  // A spread of 0 would give no usable scale, so the range is set to 1.
  EXPECT_DOUBLE_EQ(Sig(kF1Signal)->GetVerticalRange(kCur), 1.0);
  EXPECT_DOUBLE_EQ(Value(kF1Signal, Codes(kF1Signal)[3]), 2.0);
}

TEST_F(EvalTrend, ValuesAtTheirEdges) {
  Trend({0.0f, 3.0f, 1.5f, 99.0f, 1.0f}, {0, 1, 4, 5, 0}, {2, 10, 12, 14, 30});
  cScopeSignal* f = Sig(kF1Signal);
  // The range comes from 0, 3 and 1 alone. The 99 has status 5 and would otherwise have stretched
  // it far beyond 4.
  EXPECT_DOUBLE_EQ(f->GetVerticalRange(kCur), 4.0);
  EXPECT_NEAR(f->GetVerticalIncrement(kCur), 4 * 1.5 / 63456, 1e-12);
  std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 20u);
  EXPECT_NEAR(Value(kF1Signal, codes[2]), 0.0, 1e-3);
  EXPECT_NEAR(Value(kF1Signal, codes[10]), 3.0, 1e-3);
  EXPECT_EQ(codes[12], H);  // status 4 or more: no result
  EXPECT_EQ(codes[14], H);
  EXPECT_NEAR(Value(kF1Signal, codes[19]), 1.0, 1e-3);  // a position past the end, at the end
  // Samples before the first edge, at position 2, have no value.
  EXPECT_EQ(codes[0], H);
  // A value beyond the scale is drawn at the largest or smallest code.
  values_[1] = 1e9f;
  values_[0] = -1e9f;
  // The autoscale request was used up by the first run, so the range is still 4 and both values
  // fall outside it.
  RunDependents(0, 1, 0, 0);
  codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 20u);
  EXPECT_EQ(codes[10], kCodeMax);
  EXPECT_EQ(codes[2], kCodeMin);
}

TEST_F(EvalTrend, NoResultsLeaveTheTrendStale) {
  Trend({1.0f}, {4}, {5});
  // The one result has status 4, so nothing is left to scale or draw.
  EXPECT_TRUE(Codes(kF1Signal).empty());
  eval_.trendExists = false;
  RunDependents(0, 1, 0, 0);
  EXPECT_TRUE(Codes(kF1Signal).empty());
}

}  // namespace eval_trend_test
