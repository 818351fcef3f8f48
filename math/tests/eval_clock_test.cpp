/*
 * Checks the function that turns recovered clock edges into a square wave on the time axis of its
 * source. The edge times are placed in eval_.clockEdges in seconds, and running the dependents of
 * channel 0 then draws them into signal 48. The channel's own codes are all 0, since it serves for
 * the record length and the axis.
 */
#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "math/function_params.h"
#include "math/operator_kinds.h"

namespace eval_clock_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr int16_t H = kCodeNoData;

class EvalClock : public cDerivedTest {};

TEST_F(EvalClock, RecoveredEdgesBecomeASquareWave) {
  struct sCase {
    const char* name;
    std::vector<double> edges;  // in samples of the 1 us record
    std::vector<int16_t> codes;
  };
  const sCase cases[] = {
      {"one edge", {3.5}, {H, H, -1, 0, H, H, H, H}},
      {"two edges", {1.25, 5.25}, {-1, 0, 10, 0, -10, 0, H, H}},
      {"edge outside", {9.0}, {}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Record(0, std::vector<int16_t>(8, 0));
    eval_.clockEdges.clear();
    for (double e : c.edges) eval_.clockEdges.push_back(e * 1e-6);
    ASSERT_NE(DefineOne(kF1, kKindClockRecovery, 0), 0);
    RunDependents(0, 1, 0, 0);
    EXPECT_EQ(Codes(kF1Signal), c.codes);
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalClock, TwoEdgesTenSamplesApart) {
  Record(0, std::vector<int16_t>(30, 0));
  eval_.clockEdges = {5e-6, 15e-6};
  ASSERT_NE(DefineOne(kF1, kKindClockRecovery, 0), 0);
  RunDependents(0, 1, 0, 0);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 30u);
  EXPECT_EQ(codes[4], -1);
  EXPECT_EQ(codes[5], 0);
  for (int32_t i = 6; i < 10; ++i) EXPECT_EQ(codes[i], 10) << i;
  EXPECT_EQ(codes[10], 0);
  for (int32_t i = 11; i < 15; ++i) EXPECT_EQ(codes[i], -10) << i;
  EXPECT_EQ(codes[15], 0);
  EXPECT_EQ(codes[16], H);
  // Without a recovered clock the function has no data.
  eval_.clockEdges.clear();
  RunDependents(0, 1, 0, 0);
  EXPECT_TRUE(Codes(kF1Signal).empty());
}

// Whatever axis the function's own scale controls worked out (a single-precision scale leaves
// the start a few femtoseconds off), the clock shows on its source's axis.
TEST_F(EvalClock, TheClockTakesItsSourcesAxis) {
  Record(0, std::vector<int16_t>(8, 0));
  eval_.clockEdges = {1.25e-6, 5.25e-6};
  const int32_t src[1] = {0};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 1;
  // The single-precision factor keeps its rounding error when widened to double, which is what
  // moves the start off zero.
  r.horizontalSpan = static_cast<double>(0.8e-6f) * 10;
  r.horizontalCentre = 4e-6 - r.horizontalSpan / 2;
  // Without this offset the first case would already sit on the source's axis and prove nothing.
  ASSERT_NE(r.horizontalCentre, 0.0);
  ASSERT_NE(DefineDerived(kF1, kKindClockRecovery, 4, r), 0);
  struct sCase {
    const char* name;
    double start;
  } cases[] = {{"as defined", r.horizontalCentre}, {"moved by its controls", -1e-15}};
  cScopeSignal* f = Sig(kF1Signal);
  cScopeSignal* s = Sig(0);
  ASSERT_NE(f, nullptr);
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t w = kContextWindow1; w <= kContextWindow2; ++w) f->SetHorizontalStart(c.start, w);
    RunDependents(0, 1, 0, 0);
    for (int32_t w = kContextWindow1; w <= kContextWindow2; ++w) {
      // The comparison is exact, since even a start of -1e-15 has to be replaced by the source's
      // own value.
      EXPECT_EQ(f->GetHorizontalStart(w), s->GetHorizontalStart(w)) << w;
      EXPECT_EQ(f->GetHorizontalSpan(w), s->GetHorizontalSpan(w)) << w;
    }
    EXPECT_FALSE(Codes(kF1Signal).empty());
  }
}

}  // namespace eval_clock_test
