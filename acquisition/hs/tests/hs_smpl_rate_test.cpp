/*
 * Checks which sample-rate codes a cHSAcqSmplRate object allows, for analog (0) and digital (1)
 * objects, for memory-controller modes and for the double-rate flag. The flags are globals that
 * outlive the object, so the fixture zeroes them around each test. The tests build an object,
 * change a flag or call Rebuild, then compare single codes or the whole set. For rates up to 2e9
 * the ratio is 2e9 divided by the rate.
 */
#include "acquisition/hs/hs_smpl_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace hs_smpl_rate_test {

std::vector<int32_t> AllowedCodes(const cAcqSmplRate& r) {
  std::vector<int32_t> v;
  for (int32_t c = 0; c < 56; ++c)
    if (r.IsAllowed(c)) v.push_back(c);
  return v;
}

struct RateFlags : ::testing::Test {
  void SetUp() override {
    g_DoubleRateFlag = 0;
    g_FullRateOverride = 0;
  }
  // Zeroing again here keeps a flag set by one test from reaching tests outside this fixture.
  void TearDown() override { SetUp(); }
};

TEST_F(RateFlags, AnalogObjectReachesCode54AndTheDoubleRateFlagAdds55) {
  cHSAcqSmplRate r(0);
  EXPECT_EQ(r.MaxIndex(), 54);
  EXPECT_EQ(r.NominalCode(), 48);
  EXPECT_FALSE(r.IsAllowed(55));
  EXPECT_FALSE(r.IsAllowed(49));
  r.SetDoubleRateMode(1);
  EXPECT_TRUE(r.IsAllowed(55));
  EXPECT_TRUE(r.IsAllowed(49));
  EXPECT_EQ(r.NominalCode(), 49);
  // Codes never reached on this layer.
  for (int32_t c : {0, 45, 51, 53}) EXPECT_FALSE(r.IsAllowed(c)) << c;
}

TEST_F(RateFlags, DigitalObjectAllowsEvenRatiosFromFourAndNothingAbove2GSa) {
  cHSAcqSmplRate d(1);
  EXPECT_EQ(d.MaxRateCode(), 48);
  EXPECT_EQ(d.MemCtlMode(), 10);
  EXPECT_TRUE(d.IsAllowed(48));   // ratio exactly 1
  EXPECT_FALSE(d.IsAllowed(47));  // 1e9: ratio 2
  EXPECT_TRUE(d.IsAllowed(46));   // 5e8: ratio 4
  EXPECT_FALSE(d.IsAllowed(45));  // 4e8: ratio 5 (and never a candidate)
  EXPECT_TRUE(d.IsAllowed(44));   // 2.5e8: ratio 8
  EXPECT_TRUE(d.IsAllowed(42));   // 1.25e8: ratio 16
  EXPECT_EQ(d.MaxIndex(), 48);
  const std::vector<int32_t> before = AllowedCodes(d);
  d.SetDoubleRateMode(1);
  d.SetFullRateOverride(1);
  EXPECT_EQ(AllowedCodes(d), before);
  EXPECT_EQ(g_DoubleRateFlag, 0);
  // A rebuild while the global flag is set drops 2e9 as well.
  g_DoubleRateFlag = 1;
  // Rebuild keeps the set when mode and code are unchanged, so the detour through mode 9 makes the
  // second call build mode 10 afresh with the flag set.
  d.Rebuild(48, 9);
  d.Rebuild(48, 10);
  EXPECT_FALSE(d.IsAllowed(48));
  EXPECT_TRUE(d.IsAllowed(46));
}

TEST_F(RateFlags, UnpackedModeZeroAllowsOnlyTheBaseRate) {
  cHSAcqSmplRate r(0);
  r.Rebuild(kPickMaxRateCode, 0);
  EXPECT_EQ(AllowedCodes(r), (std::vector<int32_t>{48}));
  g_DoubleRateFlag = 1;
  r.Rebuild(kPickMaxRateCode, 3);
  // Mode 3 in between forces mode 0 to be built again, now with the flag set, which adds 49 beside
  // 48.
  r.Rebuild(kPickMaxRateCode, 0);
  EXPECT_EQ(AllowedCodes(r), (std::vector<int32_t>{48, 49}));
}

TEST_F(RateFlags, ModeThreeNeedsAnEvenRatioOfAtLeastFour) {
  cHSAcqSmplRate r(0);
  r.Rebuild(kPickMaxRateCode, 3);
  EXPECT_FALSE(r.IsAllowed(47));  // ratio 2
  EXPECT_TRUE(r.IsAllowed(46));   // ratio 4
  EXPECT_TRUE(r.IsAllowed(44));   // ratio 8
  // Asked by rate, because 4e8 is code 45, which is never a candidate: 2e9 / 4e8 = 5 is odd and
  // fails.
  EXPECT_FALSE(r.IsRateAllowed(4e8, false));  // ratio 5
  EXPECT_TRUE(r.IsAllowed(48));   // ratio exactly 1 always passes
}

TEST_F(RateFlags, RebuildWithTheSameModeAndCodeKeepsTheSet) {
  cHSAcqSmplRate r(0);
  const std::vector<int32_t> before = AllowedCodes(r);
  g_DoubleRateFlag = 1;
  // The object already holds code 54 and mode 1, so the set stays as built although the flag has
  // changed since.
  r.Rebuild(54, 1);
  EXPECT_EQ(AllowedCodes(r), before);
  EXPECT_EQ(r.NominalCode(), 48);
}

TEST_F(RateFlags, AcquisitionModesMapToMemoryControllerModes) {
  cHSAcqSmplRate r(0);
  const struct {
    int32_t acqMode, memMode;
  } cases[] = {{1, 6}, {2, 5}, {0, 1}, {3, 1}};
  for (const auto& c : cases) {
    r.SelectAcqMode(kPickMaxRateCode, c.acqMode);
    EXPECT_EQ(r.MemCtlMode(), c.memMode) << c.acqMode;
  }
}

TEST_F(RateFlags, PickedMaximumFollowsTheFlags) {
  EXPECT_EQ(PickMaxRateCode(1, 1), 48);
  EXPECT_EQ(PickMaxRateCode(0, 0), 54);
  EXPECT_EQ(PickMaxRateCode(0, 1), 55);
  EXPECT_FALSE(IsHalfRateActive());
}

TEST_F(RateFlags, DecimationRatioOfUnreachableRatesIsZero) {
  cHSAcqSmplRate r(0);
  EXPECT_EQ(r.GetDecimationRatio(8e10), 0.0);  // above the picked maximum
  EXPECT_EQ(r.GetDecimationRatio(4e9), 0.0);   // needs the double-rate flag
  EXPECT_EQ(r.GetDecimationRatio(1e10), 8.0);
  EXPECT_DOUBLE_EQ(r.GetDecimationRatio(5e8), 4.0);
  EXPECT_EQ(r.GetDecimationRatio(0.0), 0.0);
  EXPECT_EQ(r.GetDecimationRatio(-1.0), 0.0);
}

}  // namespace hs_smpl_rate_test
