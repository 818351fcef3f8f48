// The Kandor calibration value accessors over the family's block: the tunes without either chip,
// the external trigger's fixed record, the mean of mode 2, the coupling classes, and the zero
// record of a source without a path.
#include <gtest/gtest.h>

#include "families/kandor/kandor_cal_block.h"
#include "families/kandor/kandor_cal_values.h"
#include "families/kandor/kandor_hw_obj.h"
#include "trigger/drivers/krn_reg_port.h"

namespace kandor_cal_values_test {

using namespace Kandor;

class KandorCalValues : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = KandorCalBlock();
    sKandorCalBlock& b = KandorCalBlock();
    // Each record's equations carry its channel and class, positive and negative apart.
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t k = 0; k < 4; ++k) {
        sKandorTrigPathCal& p = b.trigPath[c][k];
        p.posLev[0][0] = 100.0 * c + 10.0 * k + 1;
        p.posLev[0][1] = 2.0;
        p.negLev[0][0] = 100.0 * c + 10.0 * k + 3;
        p.negLev[0][1] = 4.0;
        p.posSupLev[0][0] = 100.0 * c + 10.0 * k + 5;
        p.negSupLev[0][0] = 100.0 * c + 10.0 * k + 7;
      }
    b.auxPath[0].posLev[0][0] = 900.0;
    b.auxPath[0].negLev[0][0] = 901.0;
    b.ltOscTune = 4000;
  }
  void TearDown() override { KandorCalBlock() = saved_; }
  sKandorCalBlock saved_;
};

TEST_F(KandorCalValues, BothTunesAre1280BeforeEitherChip) {
  ASSERT_EQ(gKandorLogicTrigIF, nullptr);
  ASSERT_EQ(g_pKrnRegPort, nullptr);
  EXPECT_EQ(GetOscTuneCal1(), 1280);
  EXPECT_EQ(GetOscTuneCal2(), 1280);
}

TEST_F(KandorCalValues, TheLevelRecordBySourceModeCouplingAndMain) {
  struct Case {
    int32_t source, mode, coupling, main;
    double pos, neg;
  };
  const Case cases[] = {
      // The external trigger: the auxiliary path's class-0 record whatever the rest.
      {36, 0, 0, 1, 900, 901},
      {36, 2, 2, 0, 900, 901},
      // Mode 2: both the mean of the main (or supplementary) offsets.
      {1, 2, 0, 1, 102, 102},
      {1, 2, 0, 0, 106, 106},
      // Couplings: DC class 0, AC and LF reject class 1, HF reject class 2.
      {2, 0, 0, 1, 201, 203},
      {2, 0, 1, 1, 211, 213},
      {2, 0, 3, 1, 211, 213},
      {2, 0, 2, 0, 225, 227},
      // No path: zero.
      {37, 0, 0, 1, 0, 0},
      {39, 2, 0, 1, 0, 0},
      {-1, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.mode << " " << c.coupling << " "
                                    << c.main);
    EXPECT_EQ(GetTrigLevelCalPos(c.source, c.mode, c.coupling, c.main).offset, c.pos);
    EXPECT_EQ(GetTrigLevelCalNeg(c.source, c.mode, c.coupling, c.main).offset, c.neg);
  }
  EXPECT_EQ(GetTrigLevelCalMean(0, 1, 1).gain, 2.0) << "the mean keeps the positive gain";
}

TEST_F(KandorCalValues, SkewAndNullThresholds) {
  sKandorCalBlock& b = KandorCalBlock();
  b.auxTrigSkew = 1.5e-10f;
  b.nullThreshVolts[1] = -0.25;
  EXPECT_EQ(GetAuxTrigSkewCal(), 1.5e-10f);
  EXPECT_EQ(GetLogicNullThreshCal(1), -0.25);
  EXPECT_EQ(GetLogicNullThreshCal(2), 0.0);
}

}  // namespace kandor_cal_values_test
