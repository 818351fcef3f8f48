#include "families/tolvi/tolvi_offset_driver.h"

#include <gtest/gtest.h>

#include "families/tolvi/tests/tolvi_front_end_rig.h"
#include "families/tolvi/tolvi_ftend_driver.h"

namespace {

using namespace Tolvi;
using tolvitest::FrontEndRig;

TEST(TolviOffsetDriver, OffsetCodesFromTheAttenuatorsLine) {
  struct sCase {
    double range, volts;
    int32_t atten, mainCode;
  };
  // 8 V full scale: attenuator 7 (-150 codes per volt); 0.16 V: step 0 (-8565).
  const sCase cases[] = {{0.16, 0.0, 0, 8192},
                         {0.16, 0.01, 0, static_cast<int32_t>(8192 - 85.65 + 0.5)},
                         {8.0, 1.0, 7, 8192 - 150},
                         {8.0, -2.0, 7, 8192 + 300}};
  for (const sCase& c : cases) {
    FrontEndRig rig;
    cTolviFtEndDriver gain(0, rig.hw);
    cTolviOffsetDriver offset(0, rig.hw, &gain);
    gain.SetRange(c.range, 1.0);
    ASSERT_EQ(gain.GetAttenuatorStep(), c.atten) << c.range;
    offset.SetOffset(c.volts);
    EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanOffset10M), c.mainCode) << c.volts;
    // The compensating DAC follows at -0.71 of the main DAC's volts.
    const int32_t tracking = rig.dac.VoltsToCode(-0.71 * rig.dac.CodeToVolts(c.mainCode));
    EXPECT_EQ(rig.dac.GetChannelCode(cPellowChip::kChanOffset10P), tracking) << c.volts;
  }
}

TEST(TolviOffsetDriver, CentringAClippedSignal) {
  FrontEndRig rig;
  cTolviFtEndDriver gain(0, rig.hw);
  cTolviOffsetDriver offset(0, rig.hw, &gain);
  rig.lowHigh = {0, 255};
  EXPECT_EQ(offset.CentreSignal(), 0);
  EXPECT_EQ(offset.GetMainCode(), 8192) << "clipped both ends: the code stays";
  EXPECT_EQ(rig.records, 13);
  rig.records = 0;
  int32_t span = -1, code = -1;
  EXPECT_EQ(offset.CentreSignalChecked(&span, &code), 1);
  EXPECT_EQ(rig.records, 1) << "fails at once";
  EXPECT_TRUE(rig.Logged("The signal is so large that it clips both ends of the screen"));
  // Clipped high only: the code comes down every step.
  rig.lowHigh = {10, 255};
  EXPECT_EQ(offset.CentreSignalChecked(&span, &code), 0);
  EXPECT_EQ(code, 8192 - 8191);
  EXPECT_EQ(span, 245);
}

TEST(TolviOffsetDriver, MidScaleSearch) {
  FrontEndRig rig;
  cTolviFtEndDriver gain(0, rig.hw);
  cTolviOffsetDriver offset(0, rig.hw, &gain);
  // Exactly mid-scale moves the code down; then below it, up.
  rig.means = {127.5, 100.0};
  for (int32_t i = 0; i < 11; ++i) rig.means.push_back(127.0);
  double volts = 0;
  EXPECT_EQ(offset.FindMidScaleOffset(&volts), 0);
  EXPECT_EQ(offset.GetMainCode(), 8192) << "the closest mean";
  EXPECT_DOUBLE_EQ(volts, 0.0);
  // A failed measurement fails the search.
  rig.means.clear();
  EXPECT_EQ(offset.FindMidScaleOffset(&volts), 1);
}

TEST(TolviOffsetDriver, MidScaleSearchFirstStepDown) {
  FrontEndRig rig;
  std::vector<int32_t> codes;
  rig.hw.acquireMean = [&](int32_t, int32_t, double* mean) {
    codes.push_back(rig.dac.GetChannelCode(cPellowChip::kChanOffset10M));
    *mean = codes.size() == 1 ? 127.5 : 200.0;
    return true;
  };
  cTolviFtEndDriver gain2(0, rig.hw);
  cTolviOffsetDriver offset2(0, rig.hw, &gain2);
  double volts = 0;
  offset2.FindMidScaleOffset(&volts);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], 8192);
  EXPECT_EQ(codes[1], 8192 - 4096) << "a mean of exactly 127.5 moves the code down";
}

}  // namespace
