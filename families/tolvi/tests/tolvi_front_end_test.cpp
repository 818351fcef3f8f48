/*
 * Checks how an input's front end turns ranges, trigger levels, offsets and calibration set-ups
 * into chip, DAC, probe and converter settings. Each test builds a cTolviFrontEnd on a
 * FrontEndRig, whose block already holds the default calibration, then reads the codes left in the
 * recording chip and DAC. Calibration values and hooks are put into the rig before the front end
 * is built. Two tests also replace global objects, the trigger driver and the acquisition
 * neighbours, and have to put them back.
 */
#include "families/tolvi/tolvi_front_end.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/tests/probe_range_mode_neighbours.h"
#include "families/tolvi/tests/tolvi_front_end_rig.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "probes/probe_settings.h"
#include "trigger/trig_driver.h"

namespace {

using namespace Tolvi;
using tolvitest::FrontEndRig;

TEST(TolviFrontEnd, ARangeWithinATolerancedStepDoesNothingUnlessForced) {
  FrontEndRig rig;
  cTolviFrontEnd fe(0, 9, rig.hw);
  fe.SetRange(1.6, 0);
  EXPECT_EQ(fe.IsForced(), 0);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainVernier), 14710);
  // A change of 5e-6 counts as the same range, so the old value stays, both in GetRange and as the
  // basis of the next comparison. After ForceUpdate the same request is carried out.
  fe.SetRange(1.6 + 5e-6, 0);
  EXPECT_DOUBLE_EQ(fe.GetRange(), 1.6);
  fe.ForceUpdate();
  fe.SetRange(1.6 + 5e-6, 0);
  EXPECT_DOUBLE_EQ(fe.GetRange(), 1.6 + 5e-6);
  fe.SetRange(0.8, 1);
  EXPECT_DOUBLE_EQ(fe.GetRange(), 0.8);
  EXPECT_EQ(rig.chip.GetAttenBits(), 3) << "0.8 V: the 15 dB step with Gain3 1";
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainStage3), 1);
}

TEST(TolviFrontEnd, TheExternalTriggerLevelIsHeldToTheDac) {
  struct sCase {
    float level;
    int32_t type, code;
  };
  // Rising (slope 1, the negative line) {100, 5000}; falling (type 1: slope 0, the positive line)
  // {8000, 1000}.
  const sCase cases[] = {{0.5f, 2, 2600}, {10.0f, 2, 0x3FFF}, {-1.0f, 2, 0}, {1.0f, 1, 9000},
                         {-9.0f, 1, 0}};
  // The code is c0 + c1 * level, held to 0 to 0x3FFF. Rising: 100 + 5000 * 0.5 = 2600, while 10 V
  // would give 50100 and -1 V -4900. Falling: 8000 + 1000 = 9000, while -9 V would give -1000.
  for (const sCase& c : cases) {
    FrontEndRig rig;
    rig.block->auxTrigLvlNeg[0] = 100.0;
    rig.block->auxTrigLvlNeg[1] = 5000.0;
    rig.block->auxTrigLvlPos[0] = 8000.0;
    rig.block->auxTrigLvlPos[1] = 1000.0;
    std::vector<std::pair<unsigned int, unsigned int>> switches;
    sTolviAuxTrigHw aux;
    aux.dac = &rig.dac;
    aux.channel = 31;
    aux.block = rig.block.get();
    aux.writeSwitch = [&](unsigned int mask, unsigned int v) { switches.emplace_back(mask, v); };
    rig.hw.boardRevision = 2;
    cTolviFrontEnd fe(0, 9, rig.hw, aux);
    fe.SetTrigLevels(kTrigSourceExternal, c.level, c.type, 0.0f, 0);
    EXPECT_EQ(rig.dac.GetChannelCode(31), c.code) << c.level;
    // Both edges make the same two switch writes, in this order.
    EXPECT_EQ(switches, (std::vector<std::pair<unsigned int, unsigned int>>{{0x100, 0}, {0x4, 1}}));
    EXPECT_EQ(fe.Comparator(0).park, 1) << "the channel's own comparators stay parked";
  }
}

TEST(TolviFrontEnd, ComparatorRequestsOfTheOwnChannel) {
  struct sCase {
    const char* what;
    int32_t source, type;
    float level2;
    int32_t useSecond;
    sTolviComparatorRequest a, b;
  };
  // A request reads slope, level, park. A follows the edge; B takes the opposite slope when it is
  // in use, either at its own second level or, for type 5, at A's level. A parked comparator is
  // left at 0 V.
  const sCase cases[] = {
      {"rising edge: B parked", 0, 2, 0.0f, 0, {1, 0.25f, 0}, {1, 0.0f, 1}},
      {"falling edge", 0, 1, 0.0f, 0, {0, 0.25f, 0}, {0, 0.0f, 1}},
      {"type 5 without a second level: B at A's level", 0, 5, 0.0f, 0, {1, 0.25f, 0}, {0, 0.25f, 0}},
      {"a second level", 0, 2, -0.1f, 1, {1, 0.25f, 0}, {0, -0.1f, 0}},
      {"another channel's source leaves them", 2, 2, 0.0f, 0, {1, 0.0f, 1}, {1, 0.0f, 1}},
  };
  for (const sCase& c : cases) {
    FrontEndRig rig;
    cTolviFrontEnd fe(0, 9, rig.hw);
    fe.SetTrigLevels(c.source, 0.25f, c.type, c.level2, c.useSecond);
    for (int32_t n = 0; n < 2; ++n) {
      const sTolviComparatorRequest& want = n == 0 ? c.a : c.b;
      EXPECT_EQ(fe.Comparator(n).slope, want.slope) << c.what << " " << n;
      EXPECT_FLOAT_EQ(fe.Comparator(n).level, want.level) << c.what << " " << n;
      EXPECT_EQ(fe.Comparator(n).park, want.park) << c.what << " " << n;
    }
  }
}

TEST(TolviFrontEnd, ResetFrontEndDacWritesMidCodesAndTheOffset) {
  FrontEndRig rig;
  rig.block->fedacOffset = 4321;
  cTolviFrontEnd fe(0, 9, rig.hw);
  // Setting a range clears the forced state, so the one seen at the end comes from the reset.
  fe.SetRange(1.6, 0);
  fe.ResetFrontEndDac();
  for (int32_t ch : {0, 10, 11, 27, 31}) EXPECT_EQ(rig.dac.GetChannelCode(ch), 8192) << ch;
  EXPECT_EQ(rig.dac.GetOffsetCode(), 4321);
  EXPECT_EQ(fe.IsForced(), 1) << "the next range programs the chip again";
}

}  // namespace

namespace {

// The trigger driver's level calls.
struct cLevelsDriver : cTrigDriver {
  struct sCall {
    int32_t source;
    float level1, level2;
    int32_t dual;
  };
  std::vector<sCall> calls;
  void SetLevels(int32_t source, float level1, float level2, int32_t dual) override {
    calls.push_back({source, level1, level2, dual});
  }
};

// The input's own levels as last set go to the trigger driver again, less the offset; another
// source's levels are not the input's.
TEST(TolviFrontEnd, TheOwnLevelsLessTheOffsetGoToTheTriggerDriverAgain) {
  FrontEndRig rig;
  cTolviFrontEnd fe(1, 10, rig.hw);
  cLevelsDriver driver;
  // The driver is a global and the replacement a local object, so the old pointer goes back before
  // the assertions, one of which can leave the test early.
  cTrigDriver* before = g_pTrigDriver;
  g_pTrigDriver = &driver;
  fe.Working().offset = 0.05f;
  fe.SetTrigLevels(1, 0.25f, 2, -0.1f, 1);
  // Comes after the input's own levels and must not replace them as the ones remembered.
  fe.SetTrigLevels(2, 0.75f, 2, 0.5f, 1);
  fe.ReapplyTriggerLevels();
  g_pTrigDriver = before;
  // A single call shows that SetTrigLevels sends nothing to this driver by itself; only the
  // reapply does. The level is 0.25 - 0.05 = 0.2.
  ASSERT_EQ(driver.calls.size(), 1u);
  EXPECT_EQ(driver.calls[0].source, 1);
  EXPECT_FLOAT_EQ(driver.calls[0].level1, 0.2f);
  EXPECT_FLOAT_EQ(driver.calls[0].level2, 0.0f) << "one level: the input's trigger uses one";
  EXPECT_EQ(driver.calls[0].dual, 0);
}

}  // namespace

namespace {

// The calibration set-ups put the converters in their mode: every input on its own converter at
// 20 GSa/s (also after a 40 GSa/s set-up), the input's pair at 40 GSa/s (mode 1 for an even input,
// 4 for an odd one), and the input's gain path takes the path state of that mode.
TEST(TolviFrontEnd, TheCalibrationSetUpsPutTheConvertersInTheirMode) {
  struct sCase {
    int32_t input, rate40, flag, mode, pathState;
  };
  const sCase cases[] = {{0, 1, 1, 1, cTolviFtEndDriver::kPathPair},
                         {1, 1, 1, 4, cTolviFtEndDriver::kPathPair},
                         {2, 0, 0, 0, cTolviFtEndDriver::kPathOwn},
                         {3, 0, 0, 0, cTolviFtEndDriver::kPathOwn}};
  for (const sCase& c : cases) {
    FrontEndRig rig(c.input);
    cTolviOstrelMgr converters;
    rig.hw.ostrel = &converters;
    cTolviFrontEnd fe(c.input, 9 + c.input, rig.hw);
    // The 40 GSa/s set-up runs in every case, so for inputs 2 and 3 the 20 GSa/s one has to undo a
    // paired mode and not merely keep the starting state.
    fe.SetupCal40();
    if (!c.rate40) fe.SetupCal20();
    EXPECT_EQ(converters.GetInputFlag(), c.flag) << c.input;
    EXPECT_EQ(converters.GetInputMode(), c.mode) << c.input;
    EXPECT_EQ(fe.GetFtEndDriver()->GetPathState(), c.pathState) << c.input;
  }
}

}  // namespace


namespace {

// A probe with its own offset control takes the offset (zero + gain x offset) and the input's
// offset DAC stays at 0 V, unless the scope keeps the offset (the probe's control at 0); a probe
// without one leaves its control alone.
TEST(TolviFrontEnd, AProbeWithItsOwnOffsetControlOffsetsInTheProbe) {
  struct sCase {
    const char* what;
    int32_t rangeMode, offsetInScope;
    bool probeOffsets;
  };
  constexpr float kOffset = 0.25f;
  const double zero = GetProbeOffsetDacZero(0), gain = GetProbeOffsetDacGain(0);
  const sCase cases[] = {{"range mode 0", 0, 0, false},
                         {"offset in the scope", 1, 1, false},
                         {"offset in the probe", 1, 0, true}};
  // A second rig without any probe handling supplies the two codes to compare with: the offset DAC
  // at 0 V and at kOffset. Both are read at the range used below, and they must differ or the
  // comparison would prove nothing.
  FrontEndRig reference;
  cTolviFrontEnd plain(0, 9, reference.hw);
  plain.SetRange(1.6, 0);
  plain.GetOffsetDriver()->SetOffset(0.0);
  const int32_t zeroVolts = reference.chip.Get(cPellowChip::kOffset10M);
  plain.GetOffsetDriver()->SetOffset(kOffset);
  const int32_t offsetVolts = reference.chip.Get(cPellowChip::kOffset10M);
  ASSERT_NE(zeroVolts, offsetVolts);
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed before the front end is used, since the probe's range mode is taken from these
    // neighbours; each case replaces those of the case before.
    InstallAcqLoopNeighbours(std::make_unique<acqtest::cProbeRangeModeNeighbours>(c.rangeMode));
    FrontEndRig rig;
    std::vector<float> probe;
    rig.hw.setProbeOffset = [&](int32_t, float v) { probe.push_back(v); };
    cTolviFrontEnd fe(0, 9, rig.hw);
    fe.SetRange(1.6, 0);
    fe.ProbeCal().forceTable = c.offsetInScope;
    fe.Working().offset = kOffset;
    fe.ApplyOffset();
    EXPECT_EQ(rig.chip.Get(cPellowChip::kOffset10M), c.probeOffsets ? zeroVolts : offsetVolts);
    if (c.rangeMode == 0) {
      EXPECT_TRUE(probe.empty());
    } else {
      // Exactly one call reaches the probe. With the offset kept in the scope it is an explicit 0,
      // which clears whatever the probe's control held.
      ASSERT_EQ(probe.size(), 1u);
      EXPECT_FLOAT_EQ(probe[0], c.probeOffsets ? static_cast<float>(zero + gain * kOffset) : 0.0f);
    }
  }
  // Takes the last case's neighbours away again, so they do not serve later tests.
  InstallAcqLoopNeighbours(nullptr);
}

}  // namespace
