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

}  // namespace eval_clock_test
