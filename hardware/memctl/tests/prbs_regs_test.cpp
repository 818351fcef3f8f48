/*
 * Loads counts and seeds through register wrappers and checks the shadows, which hold computed
 * generator states rather than the numbers passed in.
 */
#include "hardware/memctl/prbs_regs.h"

#include <gtest/gtest.h>

#include "hardware/memctl/quillon_regs.h"

namespace prbs_regs_test {

TEST(PrbsRegisters, LoadsWriteTheComputedState) {
  cHwQuillonHwObjs m(nullptr, false);
  cLfsrCounterReg counter(m.NoRd16(298));
  // A count is stored as the state that many advances before 1, so 0 stores 1 itself.
  counter.Load(0);
  EXPECT_EQ(m.NoRd16(298)->GetShadow(), 1);
  counter.Load(10);
  cPrbsGen g(15, 1);
  g.state = m.NoRd16(298)->GetShadow();
  EXPECT_EQ(g.Advance(10), 1u);

  cLfsrReg seed(m.NoRd32(268));
  seed.Load(5, 1000);
  EXPECT_EQ(m.NoRd32(268)->GetShadow(), 0x9EF02E34u);
  EXPECT_EQ(seed.LastSeed(), 5u);

  cPrbsReg prbs(m.NoRd32(20));
  // Range 2 has four lanes, so an offset of 4 is one whole generator state.
  prbs.Load(2, 77, 4);
  cPrbsGen h;
  h.state = 77;
  EXPECT_EQ(m.NoRd32(20)->GetShadow(), h.Advance(1));
}

}  // namespace prbs_regs_test
