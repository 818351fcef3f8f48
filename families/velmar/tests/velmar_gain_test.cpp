// The gain driver: the scale chosen for a range, the effective range and expansion, the stage
// codes and correction table of the default block, the overload detector, and codes that stay
// inside the DAC.
#include "families/velmar/velmar_gain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "families/velmar/tests/velmar_test_board.h"

namespace velmar_gain_test {

using Velmar::cVelmarChanDacs;
using Velmar::cVelmarFtEndDriver;
using velmar_test::Input;

TEST(VelmarGain, ScaleEffectiveRangeAndExpansionForARange) {
  struct Case {
    double range;
    int32_t scale;
    double effective, expansion;
  };
  const Case cases[] = {
      {0.05, 0, 0.08, 1.0},     // below scale 0's minimum, which is below 0.08
      {0.3, 2, 0.36, 0.9},      // below scale 2's minimum 0.36
      {1.6, 4, 1.6, 1.0},       // 200 mV/div
      {100.0, 6, 100.0, 12.5},  // above every maximum
  };
  for (const Case& c : cases) {
    Input in;
    cVelmarFtEndDriver gain(0, in.hw);
    gain.SetRange(c.range, 1.0);
    EXPECT_EQ(gain.GetScale(), c.scale) << c.range;
    EXPECT_DOUBLE_EQ(gain.GetExpansion(), c.expansion) << c.range;
    const double gainCode =
        4096 + 8192 / cVelmarFtEndDriver::GetNominalRange(c.scale) * c.effective;
    EXPECT_EQ(in.block->vert[0].scale[c.scale].setting.gain6dB,
              static_cast<int32_t>(gainCode + 0.5));
  }
  EXPECT_DOUBLE_EQ(cVelmarFtEndDriver::GetNominalRange(7), 8.01);
  EXPECT_DOUBLE_EQ(cVelmarFtEndDriver::GetNominalRange(-1), 8.01);
}

TEST(VelmarGain, TwoHundredMillivoltsPerDivisionOnTheDefaultBlock) {
  for (int32_t revision : {5, 6}) {
    Input in(1, revision);
    cVelmarFtEndDriver gain(1, in.hw);
    gain.SetRange(1.6, 1.0);
    const auto& c = in.chip;
    EXPECT_EQ(c.Code(0), 0x3FFF) << "20 dB pad in";
    EXPECT_EQ(c.Code(1), 0);
    EXPECT_EQ(c.Code(5), 0) << "attenuator mode 0";
    EXPECT_EQ(c.Code(4), 0x3FFF);
    EXPECT_EQ(c.Code(3), 0);
    EXPECT_EQ(c.Code(2), 0x3FFF);
    EXPECT_EQ(c.Code(9), 12288) << "gain DAC from the range curve";
    EXPECT_EQ(c.Code(10), 8192) << "vernier";
    EXPECT_EQ(c.Code(11), c.CodeOf(-3.0)) << "1 dB stage off";
    EXPECT_EQ(c.Code(12), c.CodeOf(-3.0)) << "4 dB stage off";
    EXPECT_EQ(c.Code(8), revision >= 6 ? 16383 : 5300) << "bandwidth of input 2";
    ASSERT_EQ(in.table.size(), 256u);
    EXPECT_EQ(in.table[0], -32736);
    EXPECT_EQ(in.table[255], 30720);
    EXPECT_EQ(in.table[128], static_cast<int16_t>(std::round(0.5 * 63456 / 255 - 1008)));
    EXPECT_DOUBLE_EQ(in.increment, 2 * 0.006 * 127.5 / 63456);
    EXPECT_NE(in.reg0.word & (1u << 5), 0u) << "overload detector of input 2 armed";
  }
}

// Below 90 mV the gain DAC is set for the effective range: the volts per code follow it, relative
// to the range the linearity curve was taken at (scale 0's nominal 80 mV on the default block).
TEST(VelmarGain, VoltsPerCodeBelowNinetyMillivoltsFollowTheGainDac) {
  const double linear = 2 * 0.0005 * 127.5 / 63456;  // scale 0's default linearity
  const struct {
    double range, minRange, volts;
  } cases[] = {
      {0.075, 0.072, linear * 0.075 / 0.08},  // inside the scale's least range: expanded
      {0.085, 0.072, linear * 0.085 / 0.08},
      {0.08, 0.072, linear},
      {0.05, 0.072, linear},                  // below it: the smallest range, as nominal
      {0.05, 0.085, linear},                  // a least range above 80 mV is the curve's own
      {0.087, 0.085, linear * 0.087 / 0.085},
  };
  for (const auto& c : cases) {
    Input in;
    in.block->vert[0].scale[0].minRange = c.minRange;
    cVelmarFtEndDriver gain(0, in.hw);
    gain.SetRange(c.range, 1.0);
    EXPECT_EQ(gain.GetScale(), 0) << c.range;
    EXPECT_NEAR(in.increment, c.volts, 1e-15) << c.range << " " << c.minRange;
  }
}

TEST(VelmarGain, VoltsPerCodeTakeTheExpansionAndTheProbeFactorFromNinetyMillivolts) {
  Input in;
  cVelmarFtEndDriver gain(0, in.hw);
  gain.SetRange(0.3, 10.0);
  EXPECT_DOUBLE_EQ(in.increment, 2 * 0.0015 * 127.5 / 63456 * 0.9 * 10.0);
  in.block->vert[0].scale[0].minRange = 0.085;  // an expansion below 90 mV is not applied
  gain.SetRange(0.05, 1.0);
  EXPECT_DOUBLE_EQ(gain.GetExpansion(), 0.085 / 0.08);
  EXPECT_DOUBLE_EQ(in.increment, 2 * 0.0005 * 127.5 / 63456);
}

TEST(VelmarGain, CodesStayInsideTheDac) {
  Input in;
  cVelmarFtEndDriver gain(0, in.hw);
  in.block->vert[0].scale[6].range[1] = 1e6;  // a range curve far past the DAC
  gain.SetRange(8.0, 1.0);
  EXPECT_EQ(in.chip.Code(9), 0x3FFF);
  in.block->vert[0].scale[6].range[1] = -1e6;
  gain.SetRange(7.9, 1.0);
  EXPECT_EQ(in.chip.Code(9), 0);
}

TEST(VelmarGain, OverloadDetectorArmsAndParks) {
  Input in;
  cVelmarFtEndDriver gain(2, in.hw);
  EXPECT_EQ(gain.SelectScale(3), 1);
  const double a = 0.8 * 2.5;
  EXPECT_EQ(in.chip.Code(cVelmarChanDacs::kNegOverload), in.chip.CodeOf(0.55 * a));
  EXPECT_EQ(in.chip.Code(cVelmarChanDacs::kPosOverload), in.chip.CodeOf(-0.55 * a));
  EXPECT_EQ(in.chip.Code(cVelmarChanDacs::kOverloadReset), in.chip.CodeOf(0.0))
      << "reset pulse ended";
  EXPECT_NE(in.reg0.word & (1u << 6), 0u);
  gain.DisableOverload();
  EXPECT_EQ(in.reg0.word & (1u << 6), 0u);
  EXPECT_EQ(gain.RearmOverload(), 1);
  EXPECT_EQ(in.reg0.word & (1u << 6), 0u) << "stays disabled";
  EXPECT_EQ(in.chip.Code(cVelmarChanDacs::kNegOverload), in.chip.CodeOf(9.5)) << "parked";
  EXPECT_EQ(in.chip.Code(cVelmarChanDacs::kPosOverload), in.chip.CodeOf(-10.0));
}

TEST(VelmarGain, ApplyProgramsTheMaximumOnCodesOfTheStages) {
  Input in(0, 5);
  in.block->vert[0].maxDac1dB = 16000;
  in.block->vert[0].maxDac4dB = 15000;
  cVelmarFtEndDriver gain(0, in.hw);
  gain.SetRange(0.08, 1.0);  // scale 0: the 4 dB stage on
  EXPECT_EQ(in.chip.Code(12), 15000);
  ASSERT_NE(gain.GetSetting(), nullptr);
  EXPECT_EQ(gain.GetSetting()->stage4dB, 1);
}

}  // namespace velmar_gain_test
