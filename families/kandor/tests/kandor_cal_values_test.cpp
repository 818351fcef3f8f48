// The Kandor calibration value accessors over the family's block: the tunes without either chip,
// the external trigger's fixed record, the mean of mode 2, the coupling classes, the zero record
// of a source without a path, and an input's hysteresis code and output amplitude by the gain
// range its front end is in.
#include <gtest/gtest.h>

#include "acquisition/acq_factory.h"
#include "core/instrument_info.h"
#include "families/kandor/kandor_cal_block.h"
#include "families/kandor/kandor_cal_values.h"
#include "families/kandor/kandor_family.h"
#include "families/kandor/kandor_front_end.h"
#include "families/kandor/kandor_hw_obj.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "trigger/drivers/krn_reg_port.h"

namespace kandor_cal_values_owner {

// The trigger group's hysteresis switch (control 6), alone in the group.
int32_t g_hysteresis = 0, g_hysteresisDefault = 0, g_hysteresisShadow = 0;
sOneOfNEntry g_hysteresisEntries[] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr}};
constinit sControlValue g_hysteresisValue =
    sOneOfNValue{2, 0, 0, &g_hysteresis, &g_hysteresisDefault, g_hysteresisEntries, nullptr,
                 nullptr, &g_hysteresisShadow};
constinit sControl g_hysteresisControl{kControlOneOfN, 0, kGroupTrigger, 6, nullptr,
                                       &g_hysteresisValue, nullptr, nullptr, 0, nullptr};
sControl* const g_list[] = {&g_hysteresisControl, nullptr};
constinit const sGroupTag g_descriptor[] = {GroupList(g_list), GroupEnd()};

}  // namespace kandor_cal_values_owner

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

// ---- an input's hysteresis code and trigger output amplitude

// A channel front end in the gain range the test gives its input.
int32_t g_gainRange[4] = {};
class RangedFrontEnd final : public cKandorFrontEnd {
 public:
  using cKandorFrontEnd::cKandorFrontEnd;
  sKandorPathState GetPathState() const override {
    sKandorPathState s;
    s.gainRange = g_gainRange[GetInput()];
    return s;
  }
};

class KandorTrigHysteresis : public KandorCalValues {
 protected:
  void SetUp() override {
    KandorCalValues::SetUp();
    previous_ = GetGroupDescriptor(kGroupTrigger);
    SetGroupDescriptor(kGroupTrigger, kandor_cal_values_owner::g_descriptor);
    BuildControlGroup(kGroupTrigger);
    // Each code names its channel and value.
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t v = 0; v < 3; ++v) KandorCalBlock().edgeTrigHyst[c][v] = 100 * c + v;
  }
  void TearDown() override {
    DeleteFrontEnds();
    InstallAcqFamily(kAcqFamilyKandor, sAcqFamilyMakers());
    kandor_cal_values_owner::g_hysteresis = 0;
    SetGroupDescriptor(kGroupTrigger, previous_);
    BuildControlGroup(kGroupTrigger);
    kandor_test::SelectModel(0);
    KandorCalValues::TearDown();
  }
  static void Hysteresis(int32_t h) { kandor_cal_values_owner::g_hysteresis = h; }
  const sGroupTag* previous_ = nullptr;
};

TEST_F(KandorTrigHysteresis, TheCodeAndAmplitudeFollowTheGainRangeAndHysteresis) {
  sAcqFamilyMakers makers;
  makers.makeFrontEnd = [](int32_t input, int32_t group) -> cFrontEnd* {
    return new RangedFrontEnd(input, group);
  };
  InstallAcqFamily(kAcqFamilyKandor, makers);
  kandor_test::SelectModel(11);
  CreateFrontEnds();
  struct Case {
    int32_t gainRange, hysteresis, value, amplitude;
  };
  const Case cases[] = {{0, 0, 2, 1}, {0, 1, 2, 1}, {1, 0, 0, 1},
                        {1, 1, 2, 1}, {2, 0, 0, 5}, {2, 1, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.gainRange << " h " << c.hysteresis);
    Hysteresis(c.hysteresis);
    // Channel 3 in the range; the others stay in range 0.
    g_gainRange[2] = c.gainRange;
    EXPECT_EQ(GetTrigHystCalCode(2), 200 + c.value);
    EXPECT_EQ(GetTrigOutputAmplitude(2), c.amplitude);
    EXPECT_EQ(GetTrigHystCalCode(1), 100 + 2);
    EXPECT_EQ(GetTrigOutputAmplitude(1), 1);
  }
  g_gainRange[2] = 0;
  for (int32_t input : {-1, 4}) EXPECT_EQ(GetTrigHystCalCode(input), 0) << input;
}

// The level records follow the hysteresis switch too, but the external trigger's never does.
TEST_F(KandorTrigHysteresis, TheLevelRecordsTakeTheHysteresisIndexButTheExternalTriggerNot) {
  KandorCalBlock().trigPath[2][0].posLev[1][0] = 250.0;
  KandorCalBlock().auxPath[0].posLev[1][0] = 950.0;
  Hysteresis(1);
  EXPECT_EQ(GetTrigLevelCalPos(2, 0, 0, 1).offset, 250.0);
  EXPECT_EQ(GetTrigLevelCalPos(36, 0, 0, 1).offset, 900.0);
  Hysteresis(0);
  EXPECT_EQ(GetTrigLevelCalPos(2, 0, 0, 1).offset, 201.0);
}

// The family's own front ends: a channel without its driver is in range 0; the external-trigger
// input of a two-channel model is always in range 2; the missing third input is range 0.
TEST_F(KandorTrigHysteresis, TheFamilysFrontEndsOfATwoChannelModel) {
  InstallKandorFamily();
  kandor_test::SelectModel(7);
  ASSERT_TRUE(g_InstrumentInfo.HasExtTriggerChannel());
  CreateFrontEnds();
  ASSERT_NE(dynamic_cast<cKandorExtTrigFtEnd*>(KandorFrontEnd(3)), nullptr);
  EXPECT_EQ(KandorFrontEnd(2), nullptr);
  Hysteresis(1);
  EXPECT_EQ(GetTrigHystCalCode(0), 2);
  EXPECT_EQ(GetTrigHystCalCode(2), 202);
  EXPECT_EQ(GetTrigHystCalCode(3), 301);
  EXPECT_EQ(GetTrigOutputAmplitude(0), 1);
  EXPECT_EQ(GetTrigOutputAmplitude(3), 5);
  EXPECT_EQ(KandorFrontEnd(3)->GetInputKind(), 1);
}

}  // namespace kandor_cal_values_test
