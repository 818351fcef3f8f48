// The input's DAC block, offset driver, trigger-level driver and front end: the channel map, the
// null code of an offset, comparator codes and switching, the held scale, and the aux level.
#include "families/velmar/velmar_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "acquisition/acq_neighbours.h"
#include "acquisition/tests/probe_range_mode_neighbours.h"
#include "acquisition/hw_reg.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "probes/probe_settings.h"
#include "trigger/trigger_latch.h"

namespace velmar_front_end_test {

using Velmar::cVelmarChanDacs;
using Velmar::cVelmarFrontEnd;
using Velmar::cVelmarFtEndDriver;
using Velmar::cVelmarOffsetDriver;
using Velmar::cVelmarTrigLvlDriver;
using velmar_test::Chip;
using velmar_test::HwPresent;
using velmar_test::Input;

TEST(VelmarChanDacs, AttenuatorModesAndAModeOutsideThemIsOnlyStored) {
  HwPresent present;
  Chip c;
  cVelmarChanDacs dacs(&c.chip, 6);
  // Each attenuator is a pair of channels driven to opposite ends of the DAC: bit 1 of the mode
  // raises channel 5 and drops 4, bit 0 raises 3 and drops 2. Mode 2 therefore gives 0x3FFF, 0, 0,
  // 0x3FFF.
  const int32_t want[4][4] = {{0, 0x3FFF, 0, 0x3FFF},
                              {0, 0x3FFF, 0x3FFF, 0},
                              {0x3FFF, 0, 0, 0x3FFF},
                              {0x3FFF, 0, 0x3FFF, 0}};  // ch 5, 4, 3, 2
  for (int32_t mode = 0; mode < 4; ++mode) {
    dacs.Set15dBMode(mode);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(c.Code(5 - k), want[mode][k]) << mode;
  }
  // Clears the record of writes, so that the check below sees only what mode 4 causes.
  c.Forget();
  dacs.Set15dBMode(4);
  EXPECT_EQ(dacs.State().mode15dB, 4);
  for (int32_t ch = 0; ch < cAD5532Dac::kChannels; ++ch) EXPECT_FALSE(c.Written(ch)) << ch;
}

TEST(VelmarChanDacs, GainStagesByBoardRevision) {
  HwPresent present;
  // Revision 1 drives the gain stages with fixed voltages and ignores the stored on codes;
  // revisions 0 and 3 use the codes. The comparator's off level splits elsewhere, at 9.5 V up to
  // revision 2 and 6.0 V above it.
  for (int32_t revision : {0, 1, 3}) {
    Chip c;
    cVelmarChanDacs dacs(&c.chip, revision);
    dacs.Set1dBOnCode(12000);
    dacs.Set4dBOnCode(11000);
    dacs.Set1dBGain(1);
    dacs.Set4dBGain(1);
    EXPECT_EQ(c.Code(11), revision == 1 ? c.CodeOf(5.5) : 12000) << revision;
    EXPECT_EQ(c.Code(12), revision == 1 ? c.CodeOf(4.9) : 11000) << revision;
    dacs.SetHysteresisOn(0, 0);
    EXPECT_EQ(c.Code(22), c.CodeOf(revision <= 2 ? 9.5 : 6.0)) << "comparator off level";
    dacs.SetHysteresisOn(0, 1);
    EXPECT_EQ(c.Code(22), c.CodeOf(0.0));
  }
}

TEST(VelmarChanDacs, SymmetricThresholdsNegateTheVoltageWithinTheDac) {
  HwPresent present;
  Chip c;
  cVelmarChanDacs dacs(&c.chip, 6);
  dacs.SetSymmetricThresholds(0, 10000);
  EXPECT_EQ(c.Code(19), 10000);
  EXPECT_EQ(c.Code(20), c.CodeOf(-c.chip.CodeToVolts(10000)));
  // Code 0 stands for -10 V, whose negation needs more than the DAC's top code, so the negative
  // threshold is limited to 0x3FFF. The state keeps the limited code, not the one worked out.
  dacs.SetSymmetricThresholds(1, 0);  // -(-10 V) is past the top of the DAC
  EXPECT_EQ(c.Code(13), 0);
  EXPECT_EQ(c.Code(14), 0x3FFF);
  EXPECT_EQ(dacs.State().path[1].thresholdNeg, 0x3FFF);
}

TEST(VelmarOffset, ZeroWritesTheRoundedNullCodeAndOffsetsStayInTheDac) {
  Input in;
  in.block->vert[0].scale[0].offsetValue[0] = 100.3;
  in.block->vert[0].scale[0].offsetValue[1] = 0.5;
  cVelmarFtEndDriver gain(0, in.hw);
  cVelmarOffsetDriver offset(0, in.hw, &gain);
  // The scale comes first because the null code depends on the gain DAC: 0x3600 is the 13824 in
  // the sum below.
  gain.SelectScale(0);  // gain DAC 0x3600
  offset.SetOffset(0);
  EXPECT_EQ(in.chip.Code(6), cVelmarOffsetDriver::kDefaultNull) << "input-bias null";
  EXPECT_EQ(in.chip.Code(7), 7012) << "round-down(100.3 + 0.5 x 13824 + 0.5)";
  offset.SetOffset(0.01);
  // At 28000 codes per volt, 0.01 V takes 280 codes off the null code, giving 6732.
  EXPECT_EQ(offset.GetOffsetCode(), 7012 - 280);
  EXPECT_NEAR(offset.GetOffsetVolts(), -0.01, 1e-4) << "the offset the code stands for";
  // Ten volts either way would need 280000 codes, far past the 14-bit DAC, so the code stops at
  // 0x3FFF or at 0.
  offset.SetOffset(-10.0);
  EXPECT_EQ(in.chip.Code(7), 0x3FFF);
  offset.SetOffset(10.0);
  EXPECT_EQ(offset.GetOffsetCode(), 0);
  offset.WriteOffsetCode(-5);
  EXPECT_EQ(offset.GetOffsetCode(), 0);
  EXPECT_DOUBLE_EQ(offset.GetVoltsPerCode(), 1 / -28000.0);
}

class VelmarTrigLvl : public ::testing::Test {
 protected:
  // The latches are put in the hardware description before the drivers are built from it. The
  // level driver is given a bare pointer to the gain driver, so gain is declared first and
  // destroyed last. The 0.8 range selects scale 3, which the expected codes and the equation
  // indexes of these tests rely on.
  VelmarTrigLvl() {
    in.hw.pathLatch = &path;
    in.hw.mainTrigLatch = &main;
    gain = std::make_unique<cVelmarFtEndDriver>(0, in.hw);
    gain->SetRange(0.8, 1.0);  // scale 3
    level = std::make_unique<cVelmarTrigLvlDriver>(0, in.hw, gain.get());
  }
  Input in;
  alignas(4) unsigned int pathReg = 0, pathShadow = 0, mainReg = 0, mainShadow = 0;
  cLatchBits<unsigned int> path{&pathReg, &pathShadow, 1, 0};
  cLatchBits<unsigned int> main{&mainReg, &mainShadow, 1, 0};
  std::unique_ptr<cVelmarFtEndDriver> gain;
  std::unique_ptr<cVelmarTrigLvlDriver> level;
};

TEST_F(VelmarTrigLvl, LevelThroughTheCubicOfScaleHysteresisAndSlope) {
  level->SetLevel1(0, 0.1, 0);
  const auto& r = level->GetComparator(0);
  EXPECT_EQ(r.on, 1);
  EXPECT_EQ(r.slopeBit, 1);
  EXPECT_EQ(r.hystBit, 1);
  EXPECT_EQ(r.hystCode, 2048);
  // The code falls as the level rises: 5344 / 0.8 x 0.1 = 668, and 8192 - 668 + 0.5 cuts to 7524.
  EXPECT_EQ(r.levelCode, static_cast<int32_t>(8192 - 5344 / 0.8 * 0.1 + 0.5));
  EXPECT_EQ(in.chip.Code(19), r.levelCode);
  EXPECT_EQ(in.chip.Code(21), 2048);
  EXPECT_EQ(path.GetValue(), 0u);
  // The mode has to change before the level is set, because the hysteresis code is chosen while
  // the level is programmed.
  level->SetHystMode(0);
  level->SetLevel2(1, 0.0, 0);
  EXPECT_EQ(level->GetComparator(1).hystCode, cVelmarTrigLvlDriver::kNoHystCode);
  EXPECT_EQ(level->GetComparator(1).slopeBit, 0);
  EXPECT_EQ(in.chip.Code(13), 8192);
}

TEST_F(VelmarTrigLvl, ALevelPastTheComparatorWritesTheTopCode) {
  // With the other terms zeroed, the cubic gives c0 whatever the level. Both -3 and 20000 lie
  // outside 0 to 16383, and the negative one also ends at the top code, not at 0.
  for (double c0 : {-3.0, 20000.0}) {
    for (auto& eq : in.block->trigLvl[0].thresholdEq[0][3][1][0]) eq = 0;
    in.block->trigLvl[0].thresholdEq[0][3][1][0][0] = c0;
    level->SetLevel1(0, 0.2, 0);
    EXPECT_EQ(level->GetComparator(0).levelCode, 0x3FFF) << c0;
    EXPECT_EQ(in.chip.Code(19), 0x3FFF) << c0;
  }
}

TEST_F(VelmarTrigLvl, SwitchingOffWritesOnlyThatComparatorAndTheLastClearsTheRoutes) {
  level->SetLevel1(0, 0.1, 0);
  level->SetLevel2(0, 0.2, 0);
  // Both comparators were just programmed, so their writes are forgotten first; the loop below
  // then shows exactly which channels switching one off touches.
  in.chip.Forget();
  // Planted so that a write to the path latch would show: while comparator 0 is still on,
  // switching off comparator 1 must leave the shared path alone.
  pathShadow = 7;  // not a value the driver writes
  level->SetLevel2(0, 0, 1);
  for (int32_t ch = 0; ch < 32; ++ch)
    EXPECT_EQ(in.chip.Written(ch), ch == 13 || ch == 14 || ch == 18) << ch;
  EXPECT_EQ(in.chip.Code(13), cVelmarTrigLvlDriver::kParkedLevelCode);
  EXPECT_EQ(in.chip.Code(18), in.chip.CodeOf(0.0)) << "its route";
  EXPECT_EQ(pathShadow, 7u);
  // Comparator 0 is now the last one on, so besides its own route on channel 24 the driver also
  // sets the other route, channel 18, from 0 V to 6.0 V.
  level->SetLevel1(0, 0, 1);
  EXPECT_EQ(in.chip.Code(24), in.chip.CodeOf(0.0));
  EXPECT_EQ(in.chip.Code(18), in.chip.CodeOf(6.0)) << "the other route cleared";
  EXPECT_EQ(path.GetValue(), 1u);
}

TEST_F(VelmarTrigLvl, MainTriggerRoutesThePath) {
  // Set before the level, since programming the level applies the main routing. The same level
  // without it leaves the path latch at 0; here it becomes 1.
  level->SetMainTrigger(1);
  level->SetLevel1(0, 0.1, 0);
  EXPECT_EQ(level->GetComparator(0).mainBit, 1);
  EXPECT_EQ(in.chip.Code(24), in.chip.CodeOf(0.0));
  EXPECT_EQ(path.GetValue(), 1u);
}

TEST(VelmarTrigLvlSelect, AComparatorIsRoutedThroughTwoBanksOfThePrimaryChip) {
  // Stands in for the chip's bus and counts register writes, which is how the last check sees that
  // an input out of range causes none.
  struct Banks : cVexIIIF {
    void WriteRegister(int32_t, uint32_t) override { ++writes; }
    int writes = 0;
  } banks;
  PrimaryTriggerChip().SetChipIF(&banks);
  struct Case {
    int32_t channel, comparator;
    uint32_t bank0, bank1;
  };
  // Inputs 0 and 1 use bank 1, inputs 2 and 3 bank 0. Comparator 0 is bit 2 and comparator 1 bit
  // 0, moved up by 8 for the odd inputs: input 1 with comparator 0 gives 4 << 8 = 0x400.
  const Case cases[] = {{0, 0, 0, 4},     {0, 1, 0, 1}, {1, 0, 0, 0x400},
                        {1, 1, 0, 0x100}, {2, 1, 1, 0}, {3, 0, 0x400, 0}};
  // Nonzero in all four banks, so the checks show that banks 0 and 1 are replaced outright,
  // clearing the one not chosen, while banks 2 and 3 keep their values.
  const uint32_t start[4] = {0x11, 0x22, 0x33, 0x44};
  for (const Case& c : cases) {
    PrimaryTriggerChip().WriteBanks(start);
    cVelmarTrigLvlDriver(c.channel, Velmar::sVelmarChannelHw(), nullptr)
        .SelectComparator(c.comparator);
    uint32_t now[4];
    PrimaryTriggerChip().ReadBanks(now);
    EXPECT_EQ(now[0], c.bank0) << c.channel << " " << c.comparator;
    EXPECT_EQ(now[1], c.bank1) << c.channel << " " << c.comparator;
    EXPECT_EQ(now[2], 0x33u);
    EXPECT_EQ(now[3], 0x44u);
  }
  PrimaryTriggerChip().WriteBanks(start);
  const int before = banks.writes;
  cVelmarTrigLvlDriver(4, Velmar::sVelmarChannelHw(), nullptr).SelectComparator(0);
  EXPECT_EQ(banks.writes, before) << "no such input";
  // The chip object outlives this test and banks does not, so the pointer is taken out before
  // banks goes.
  PrimaryTriggerChip().SetChipIF(nullptr);
}

class VelmarFrontEnd : public ::testing::Test {
 protected:
  // The aux trigger gets a DAC chip of its own, so its writes cannot be mistaken for those of the
  // input's chip. The pointers are set here, before a test builds its front end from in.hw.
  VelmarFrontEnd() {
    in.hw.auxTrigDac = &aux.chip;
    in.hw.auxTrigLatch = &auxLatch;
  }
  Input in;
  Chip aux;
  alignas(4) unsigned int auxReg = 0, auxShadow = 0;
  cLatchBits<unsigned int> auxLatch{&auxReg, &auxShadow, 0x4, 0};
};

TEST_F(VelmarFrontEnd, AScaleWithinTheToleranceOfTheHeldOneDoesNothing) {
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.SetScale(0.8, 1);
  EXPECT_EQ(fe.GetGainDriver()->GetScale(), 3);
  in.chip.Forget();
  // 5e-6 above the held 0.8 counts as the same scale, so the gain DAC on channel 9 is not written;
  // 1.6 is a real change and moves to scale 4.
  fe.SetScale(0.8 + 5e-6, 1);
  EXPECT_FALSE(in.chip.Written(9));
  fe.SetScale(1.6, 1);
  EXPECT_EQ(fe.GetGainDriver()->GetScale(), 4);
  EXPECT_TRUE(in.chip.Written(9));
}

TEST_F(VelmarFrontEnd, AuxLevelWithANegativeCodeWritesTheTopCode) {
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.SetTrigLevels(36, 1.0f, 1, 0.0f, 0);
  // Source 36 is the aux input, at 810 codes per volt around 8192, so 1 V gives 9002. At -20 V the
  // sum is 8192 - 16200, below 0, and as with the comparators a negative code becomes the top
  // code.
  EXPECT_EQ(aux.Code(31), static_cast<int32_t>(8192 + 810 + 0.5));
  EXPECT_EQ(auxLatch.GetValue(), 1u);
  fe.SetTrigLevels(36, -20.0f, 1, 0.0f, 0);
  EXPECT_EQ(aux.Code(31), 0x3FFF);
}

TEST_F(VelmarFrontEnd, OwnSourceSetsBothComparators) {
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.SetScale(0.8, 1);
  fe.SetTrigLevels(0, 0.1f, 5, 0.0f, 0);  // kind 5: comparator 1 on path 0 at the same level
  EXPECT_EQ(fe.GetTrigLvlDriver()->GetComparator(1).on, 1);
  EXPECT_EQ(fe.GetTrigLvlDriver()->GetComparator(1).levelCode,
            fe.GetTrigLvlDriver()->GetComparator(0).levelCode);
  // Going from kind 5 to kind 2 must also switch comparator 1 off, or it would stay on at the
  // earlier level.
  fe.SetTrigLevels(0, 0.1f, 2, 0.0f, 0);
  EXPECT_EQ(fe.GetTrigLvlDriver()->GetComparator(1).on, 0);
  in.chip.Forget();
  // This front end belongs to input 0, so a level for source 2 must leave its level DAC on channel
  // 19 unwritten.
  fe.SetTrigLevels(2, 0.1f, 2, 0.0f, 0);  // another input's source
  EXPECT_FALSE(in.chip.Written(19));
  fe.SetTrigCoupling(3, 0);
  EXPECT_EQ(fe.GetTrigLvlDriver()->GetHystMode(), 0);
  fe.SetTrigCoupling(0, 0);
  EXPECT_EQ(fe.GetTrigLvlDriver()->GetHystMode(), 1);
}

// The offset of the working settings goes to the offset DAC, and the comparators, which see the
// input after the offset, take a level relative to it: a level keeps its code when the offset
// moves with it, and the held levels are programmed again when the offset moves alone.
TEST_F(VelmarFrontEnd, TheOffsetReachesItsDacAndTheComparatorsTakeLevelsRelativeToIt) {
  constexpr double kRange = 0.8;  // scale 3: -5200 offset codes per volt, no expansion
  constexpr int32_t kKindPath0 = 1, kLevelDac = 19, kOffsetDac = 7;
  constexpr float kHeldLevel = 0.3f, kOtherLevel = 0.1f;  // volts at the input
  // The expected comparator code at 6680 codes per volt: a relative level of 0.3 V gives 8192 -
  // 2004 + 0.5, cut to 6188.
  auto levelCode = [](double relative) {
    return static_cast<int32_t>(std::trunc(8192 - 5344 / kRange * relative + 0.5));
  };
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.SetScale(kRange, 1);
  fe.SetTrigLevels(0, kHeldLevel, kKindPath0, 0.0f, 0);
  EXPECT_EQ(in.chip.Code(kLevelDac), levelCode(kHeldLevel));
  for (const float offset : {0.5f, -0.5f, 0.0f}) {
    SCOPED_TRACE(offset);
    fe.Working().offset = offset;
    // Changing the working settings alone writes nothing that is checked here; SetOffset moves the
    // offset DAC and programs the held level again. For an offset of 0.5 V the DAC goes to 8192 -
    // 2600 = 5592, and the 0.3 V level becomes -0.2 V relative, code 9528.
    fe.SetOffset();
    EXPECT_EQ(in.chip.Code(kOffsetDac), static_cast<int32_t>(std::floor(8192 - 5200 * offset + 0.5)));
    EXPECT_EQ(in.chip.Code(kLevelDac), levelCode(kHeldLevel - offset))
        << "the held level stays where it is at the input";
    fe.SetTrigLevels(0, kOtherLevel, kKindPath0, 0.0f, 0);
    EXPECT_EQ(in.chip.Code(kLevelDac), levelCode(kOtherLevel - offset));
    // Makes 0.3 V the held level again, because the next pass expects SetOffset to program that
    // one and not the 0.1 V just set.
    fe.SetTrigLevels(0, kHeldLevel, kKindPath0, 0.0f, 0);
  }
}

// A self test drives the offset driver itself to push the input past the levels: levels programmed
// while it does stay relative to the offset the settings hold, so the drive moves the input
// against them.
TEST_F(VelmarFrontEnd, LevelsStayRelativeToTheSettingsOffsetWhileATestDrivesTheOffset) {
  constexpr double kRange = 0.8;
  constexpr int32_t kKindPath0 = 1, kLevelDac = 19;
  constexpr float kLevel = 0.1f, kSettingsOffset = 0.5f;
  auto levelCode = [](double relative) {
    return static_cast<int32_t>(std::trunc(8192 - 5344 / kRange * relative + 0.5));
  };
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.SetScale(kRange, 1);
  fe.Working().offset = kSettingsOffset;
  fe.SetOffset();
  for (const double driven : {-2.4, 2.4}) {
    SCOPED_TRACE(driven);
    // Goes straight to the driver, past the working settings, which still hold 0.5 V. The level
    // code therefore stays that of 0.1 - 0.5 = -0.4 V; taken from the drive of -2.4 V it would be
    // that of 2.5 V.
    fe.GetOffsetDriver()->SetOffset(driven);
    fe.SetTrigLevels(0, kLevel, kKindPath0, 0.0f, 0);
    EXPECT_EQ(in.chip.Code(kLevelDac), levelCode(kLevel - kSettingsOffset));
  }
  fe.SetOffset();
  EXPECT_EQ(in.chip.Code(kLevelDac), levelCode(kLevel - kSettingsOffset))
      << "the settings' offset back: the levels stand";
}

TEST_F(VelmarFrontEnd, ResetWritesEveryChannelAndTheChipOffset) {
  // Not a default, so finding it in the chip's offset register shows that the reset takes the
  // stored calibration value, while the 32 channels go to mid-code.
  in.block->vert[0].fedacOffset = 1234;
  cVelmarFrontEnd fe(0, 0, in.hw);
  fe.ResetChannelDacs();
  for (int32_t ch = 0; ch < 32; ++ch) EXPECT_EQ(in.chip.Code(ch), 8192) << ch;
  EXPECT_EQ(in.chip.chip.GetOffsetCode(), 1234);
}

}  // namespace velmar_front_end_test

namespace velmar_front_end_test {

// A probe with its own offset control offsets in the probe unless the front end keeps the offset
// in the scope; a probe without one leaves the offset to the scope.
TEST_F(VelmarFrontEnd, AProbeWithItsOwnOffsetControlOffsetsInTheProbe) {
  struct Case {
    const char* what;
    int32_t rangeMode;
    int32_t offsetInScope;
    bool probeOffsets;
  };
  constexpr float kOffset = 0.25f;
  // Read from the same functions the probe's offset conversion uses, so the expected DAC value
  // follows them and not a number fixed here.
  const double zero = GetProbeOffsetDacZero(0), gain = GetProbeOffsetDacGain(0);
  for (const Case c : {Case{"range mode 0", 0, 0, false}, Case{"offset in the scope", 1, 1, false},
                       Case{"offset in the probe", 1, 0, true}}) {
    SCOPED_TRACE(c.what);
    InstallAcqLoopNeighbours(std::make_unique<acqtest::cProbeRangeModeNeighbours>(c.rangeMode));
    std::vector<float> probe;
    // The lambda holds this pass's vector by reference, so it is valid only until the pass ends;
    // each pass installs its own before it builds the front end.
    in.hw.setProbeOffset = [&](int32_t, float v) { probe.push_back(v); };
    cVelmarFrontEnd fe(0, 0, in.hw);
    fe.SetScale(0.8, 1);
    fe.ProbeCal().forceTable = c.offsetInScope;
    fe.Working().offset = kOffset;
    fe.SetOffset();
    // The offset is applied in one place only: when the probe takes it, the scope's driver holds
    // 0, since otherwise the input would be shifted twice.
    EXPECT_FLOAT_EQ(fe.GetOffsetDriver()->GetHeldOffset(), c.probeOffsets ? 0.0f : kOffset);
    if (c.rangeMode == 0) {
      EXPECT_TRUE(probe.empty());
    } else {
      // One write in all, so SetScale sends nothing to the probe. With the offset kept in the
      // scope the probe is still written, with its zero value, so that it adds no offset of its
      // own.
      ASSERT_EQ(probe.size(), 1u);
      EXPECT_FLOAT_EQ(probe[0], static_cast<float>(c.probeOffsets ? zero + gain * kOffset : zero));
    }
  }
  // The installed neighbours are not tied to this fixture, so they are removed here to keep them
  // from the tests that follow.
  InstallAcqLoopNeighbours(nullptr);
}

}  // namespace velmar_front_end_test
