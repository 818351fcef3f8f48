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

namespace {

// The input null: the coarse search finds the main code where the converter's input crosses 0,
// the fine search the compensating code where the multimeter at the BNC does; a search that never
// crosses zero, or a multimeter that does not answer, fails with its message.
TEST(TolviOffsetDriver, NullInputFindsBothZeroes) {
  // Within the coarse search's reach (127 codes either side of mid-code), and 1000 codes from
  // the compensating code the default line gives there (the fine search reaches 4095).
  constexpr int32_t kMainZero = 8150, kBncShift = 1000;
  struct sCase {
    const char* name;
    bool converter, dmmCrosses, dmmAnswers;
    int32_t result;
    const char* message;
  };
  const sCase cases[] = {
      {"both cross", true, true, true, 0, "Center Screen Val"},
      {"multimeter always positive", true, false, true, 1,
       "Binary search trying to achieve 0.0V at input BNC failed"},
      {"no converter reading", false, true, true, 1,
       "Binary Search of the Offset 10M DAC to try to center the"},
      {"no multimeter", true, true, false, 1, "Error reading DC Voltage from DVM"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrontEndRig rig;
    const int32_t bncZero =
        rig.dac.VoltsToCode(rig.dac.CodeToVolts(kMainZero) * cTolviOffsetDriver::kDefault10PSlope) +
        kBncShift;
    if (c.converter)
      rig.hw.adcInputOffset = [&rig](int32_t, double* volts) {
        *volts = (rig.chip.Get(cPellowChip::kOffset10M) - kMainZero) * 1e-4;
        return true;
      };
    rig.hw.readDmm = [&rig, c, bncZero](double* volts) {
      const int32_t code = rig.chip.Get(cPellowChip::kOffset10P);
      *volts = c.dmmCrosses ? (bncZero - code) * 1e-5 : 0.5;
      return c.dmmAnswers;
    };
    // The drivers take the input's hardware as it is when they are made.
    cTolviFtEndDriver gain(0, rig.hw);
    cTolviOffsetDriver offset(0, rig.hw, &gain);
    int32_t main = -1, compensating = -1;
    EXPECT_EQ(offset.NullInput(&main, &compensating), c.result);
    EXPECT_TRUE(rig.Logged(c.message));
    if (c.result != 0) continue;
    EXPECT_NEAR(main, kMainZero, 1);
    EXPECT_EQ(rig.chip.Get(cPellowChip::kOffset10M), main);
    EXPECT_NEAR(compensating, bncZero, 1);
    EXPECT_EQ(rig.chip.Get(cPellowChip::kOffset10P), compensating);
  }
}

}  // namespace
