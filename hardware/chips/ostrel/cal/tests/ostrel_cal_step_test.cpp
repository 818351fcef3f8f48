/*
 * Covers what the calibration steps have in common: which block a setup leads to, which chips
 * count as inverted, the default weights, the rounding to DAC steps and the cancel code. The
 * accessors are tested through a step with an empty Run, so no calibration disturbs the pointers
 * and counts. Cancelling needs a step that does run, and the timing step serves for that.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace ostrel_cal_step_test {
using namespace ostrel_cal_fixture;

// Makes the base class's accessors usable without running a calibration.
class cProbeStep : public cOstrelCalStep {
 public:
  using cOstrelCalStep::cOstrelCalStep;
  int32_t Run() override { return 0; }
};

TEST_F(OstrelCalTest, AnInterleavedSetupPointsIntoThePairBlock) {
  sOstrelPairCalBlock pair{};
  struct Case {
    int32_t interleaved;
    int32_t slices, groups, chips, majors;
  };
  // An interleaved setup covers two chips, so the other counts double with it.
  for (const Case& c : {Case{0, 80, 4, 1, 20}, Case{1, 160, 8, 2, 40}}) {
    // A copy, so that the fixture's own setup keeps pointing at the single block.
    sOstrelStepSetup s = setup;
    s.pairBlock = &pair;
    s.interleaved = c.interleaved;
    cProbeStep step(s);
    EXPECT_EQ(step.Slices(), c.slices);
    EXPECT_EQ(step.Groups(), c.groups);
    EXPECT_EQ(step.Chips(), c.chips);
    EXPECT_EQ(step.MajorVerniers(), c.majors);
    if (c.interleaved) {
      EXPECT_EQ(step.GetBlock(), &pair);
      EXPECT_EQ(step.GroupGains(), pair.groupGainDac);
      EXPECT_EQ(step.ChipGains(), pair.chipGainDac);
      EXPECT_EQ(step.SlicePairs(), pair.sliceDac);
      EXPECT_EQ(step.RadixRecords(), pair.radix);
      EXPECT_EQ(step.MajorVernierValues(), pair.majorVernier);
      EXPECT_EQ(step.MinorVernierValues(), pair.minorVernier);
      // The mode must go to the pair block alone; a write that also reached the single block would
      // show in the second check.
      step.SetRadixMode(1);
      EXPECT_EQ(pair.twelveBitMode, 1);
      EXPECT_EQ(block.twelveBitMode, 0);
    } else {
      EXPECT_EQ(step.GetBlock(), &block);
      // The single block has one chip gain, not an array, so its address stands in for an array of
      // one.
      EXPECT_EQ(step.ChipGains(), &block.chipGainDac);
      EXPECT_EQ(step.MinorVernierValues(), block.minorVernier);
    }
  }
}

TEST_F(OstrelCalTest, OnlyTolviChipsZeroAndTwoAreInverted) {
  // Checked before UseModel, so the fixture's starting model is covered as well.
  for (int32_t chip = 0; chip < 4; ++chip) EXPECT_FALSE(IsInvertedChip(chip)) << chip;
  UseModel(kTolviModel);
  for (int32_t chip = 0; chip < 4; ++chip) EXPECT_EQ(IsInvertedChip(chip), chip % 2 == 0) << chip;
}

TEST(OstrelCalBlock, DefaultWeightsKeepTheirBitPatterns) {
  const uint32_t bits[13] = {0x4031C5D6, 0x40C5CAC1, 0x4130872B, 0x418EAF4F, 0x41E54BFB,
                             0x42376C8B, 0x4292C312, 0x42EA8588, 0x433B7E4D, 0x439602F2,
                             0x43F001AA, 0x443FFF2B, 0x44807B96};
  // Comparing bits catches a change in the last place of a weight, which a comparison with a
  // tolerance would let through. The thirteenth pattern is the offset.
  for (int32_t k = 0; k < 12; ++k)
    EXPECT_EQ(std::bit_cast<uint32_t>(kOstrelDefaultRadix.weight[k]), bits[k]) << k;
  EXPECT_EQ(std::bit_cast<uint32_t>(kOstrelDefaultRadix.offset), bits[12]);
}

// The step is found by adding 0.499 away from zero and cutting off the fraction, so 1.51 becomes
// 2.009 and gives 2, while 1.4 becomes 1.899 and gives 1. An exact half does not move a DAC, in
// either direction.
TEST(OstrelCalStep, DacStepsRoundAwayFromHalf) {
  struct Case {
    double value;
    int32_t step;
  };
  // 0.5 + 0.499 truncates to 0; 0.502 + 0.499 to 1.
  for (const Case& c : {Case{0.5, 0}, Case{0.502, 1}, Case{-0.5, 0}, Case{-0.502, -1},
                        Case{1.4, 1}, Case{1.51, 2}, Case{0.0, 0}})
    EXPECT_EQ(OstrelRoundStep(c.value), c.step) << c.value;
}

TEST_F(OstrelCalTest, ACancelledStepAnswersTheCancelCode) {
  // The cancel comes at the first opportunity. The answer 3 is distinct from the 1 of a failed
  // step, and the acquisition count shows that nothing was captured first.
  progress->cancelAt = 1;
  cOstrelTimingCalStep step(setup);
  EXPECT_EQ(step.Run(), 3);
  EXPECT_EQ(ifs[0]->acquisitions, 0);
}

}  // namespace ostrel_cal_step_test
