/*
 * Checks the stepping models of pseudo-random sequences against the bare generator underneath. A
 * model is reset with a range and a seed and stepped; its state is then compared with a cPrbsGen
 * started from the same seed, or its values with the range.
 */
#include "hardware/memctl/prbs_models.h"

#include <gtest/gtest.h>

namespace prbs_models_test {

TEST(PrbsModel, TwoValueRangeUsesFourLanes) {
  cPrbsModel m;
  m.Reset(2, 0x12345678);
  EXPECT_EQ(m.Lanes(), 4);
  // Four lanes share one generator state: three steps move only the lane position, and the fourth
  // wraps it to 0 and advances the generator.
  for (int i = 0; i < 3; ++i) {
    m.Step(1);
    EXPECT_EQ(m.Generator().state, 0x12345678u) << i;
  }
  m.Step(1);
  cPrbsGen g;
  g.state = 0x12345678;
  EXPECT_EQ(m.Generator().state, g.Advance(1));
  EXPECT_EQ(m.LanePosition(), 0);
}

TEST(PrbsModel, StepBackFromAResetRetreatsOneState) {
  cPrbsModel m;
  m.Reset(2, 0x0BADF00D);
  m.Step(-1);
  EXPECT_EQ(m.LanePosition(), 3);
  cPrbsGen g;
  g.state = 0x0BADF00D;
  EXPECT_EQ(m.Generator().state, g.Retreat(1));
  // Forward again returns to the seed.
  m.Step(1);
  EXPECT_EQ(m.Generator().state, 0x0BADF00Du);
}

TEST(PrbsModel, RangeMasksAndFolding) {
  // For n = 5 the largest power of two not above n is 4, so small is 3 and value, one bit wider,
  // is 7. An exact power such as 8 still gets the wider mask, 15.
  const struct {
    uint32_t n, lanes, value, small;
  } cases[] = {{2, 4, 3, 1}, {3, 3, 3, 1}, {5, 2, 7, 3}, {7, 2, 7, 3}, {8, 1, 15, 7}, {1, 1, 1, 0}};
  for (const auto& c : cases) {
    cPrbsModel m;
    m.Reset(c.n, 1);
    EXPECT_EQ(static_cast<uint32_t>(m.Lanes()), c.lanes) << c.n;
    EXPECT_EQ(m.Masks().value, c.value) << c.n;
    EXPECT_EQ(m.Masks().small, c.small) << c.n;
  }
  // Range 5: a raw lane value of 6 becomes 2.
  cPrbsModel m;
  m.Reset(5, 6);
  EXPECT_EQ(m.Value(), 2u);
  for (int i = 0; i < 50; ++i) EXPECT_LT(m.Step(1), 5u);
}

TEST(PatternModel, ForcedModesGiveOddValuesWithBitOneClear) {
  cPatternModel m;
  const uint32_t first = m.Reset(16, 6, 6, 0, 0, 0x1357);
  EXPECT_EQ(first & 3u, 1u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(m.Step(1) & 3u, 1u) << i;
  // Without the force, values stay inside the range.
  cPatternModel r;
  r.Reset(5, 0, 1, 3, 1, 99);
  for (int i = 0; i < 64; ++i) EXPECT_LT(r.Step(1), 5u);
  // An odd start in an averaging mode moves one lane on.
  cPatternModel o;
  o.Reset(4, 0, 3, 3, 0, 1);
  EXPECT_EQ(o.LaneOffset(), 4u);
}

}  // namespace prbs_models_test
