/*
 * Checks how a duration becomes a counter value made of a 32-bit low word and a high byte, held at
 * zero and at all ones outside the range, and how a counter register encodes what it stores.
 */
#include "hardware/memctl/quillon_counter_reg.h"

#include <gtest/gtest.h>

#include "calibration/numeric/prbs_gen.h"
#include "hardware/memctl/quillon_regs.h"

namespace quillon_counter_reg_test {

TEST(QuillonCounter, CountsOfTimes) {
  const double period = 16 / 1e9;  // 16 samples at 1 GS/s
  const struct {
    double seconds;
    uint32_t low;
    int32_t high;
  } cases[] = {
      {-1.0, 0, 0},
      {0.0, 0, 0},
      {17e-9, 2, 0},  // a partial period counts as a whole one
      {period * static_cast<double>(kCounterMax) * 1.001, 0xFFFFFFFFu, 0xFF},
      {1e30, 0xFFFFFFFFu, 0xFF},
  };
  for (const auto& c : cases) {
    const sCounterCount n = CounterCountFor(c.seconds, period);
    EXPECT_EQ(n.low, c.low) << c.seconds;
    EXPECT_EQ(n.high, c.high) << c.seconds;
  }
}

TEST(QuillonCounter, BytesGoThroughThePatternTable) {
  cHwQuillonHwObjs regs(nullptr, false);
  cQuillonCounterReg c(regs.NoRd8(343), regs.NoRd32(336));
  c.Write(0xFEDCBA98u, 0xFF);
  EXPECT_EQ(regs.NoRd32(336)->GetShadow(), 0x051459CAu);
  EXPECT_EQ(regs.NoRd8(343)->GetShadow(), PrbsPatternWindow(0xFF));
  // LastLow gives the count as it was passed in, whereas the register's shadow holds the encoded
  // bytes.
  EXPECT_EQ(c.LastLow(), 0xFEDCBA98u);
}

}  // namespace quillon_counter_reg_test
