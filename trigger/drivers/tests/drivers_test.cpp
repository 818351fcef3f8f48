/*
 * Checks the trigger driver and its two chip models by recording what reaches the registers, DACs
 * and front ends. Most tests build a DriverRig, call the driver or a chip model, and compare the
 * recorded writes or the image with values worked out by hand. The fixture installs recording
 * front ends and resets the shared auto-trigger state before each of its tests. Recordings grow
 * until cleared, so a test clears them just before the call whose output it checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/user_messages.h"
#include "core/busy_notice.h"
#include "trigger/drivers/display_board_regs.h"
#include "trigger_fakes.h"

using namespace trigger_test;

namespace {

// The recording front ends receive the addresses of these vectors, so TearDown removes them before
// the fixture's members are destroyed.
class TriggerDriver : public ::testing::Test {
 protected:
  std::vector<FrontEndCall> coupling, hysteresis, levels;
  void SetUp() override {
    InstallTrigDriverNeighbours(
        std::make_unique<RecordingFrontEnds>(&coupling, &hysteresis, &levels));
    // This state is shared by the whole process; without the reset a test would start from the
    // values of the one before.
    AutoTriggerOverrideState() = {};
  }
  void TearDown() override { InstallTrigDriverNeighbours(nullptr); }
};

// ---- the interface

TEST_F(TriggerDriver, AutoTriggerTimesBySweep) {
  // Each sweep code has its own rule for the time: code 3 ignores the 5 s passed and uses 0.02 s,
  // code 2 takes the argument, and code 4 turns the override on with 1 s.
  DriverRig rig;
  cTrigDriver& d = *rig.driver;
  EXPECT_EQ(d.SetAutoTrigger(3, 5.0f), 1);
  EXPECT_EQ(AutoTriggerOverrideState().type, 1);
  EXPECT_DOUBLE_EQ(AutoTriggerOverrideState().seconds, 0.02);
  d.SetAutoTrigger(2, 0.5f);
  EXPECT_DOUBLE_EQ(AutoTriggerOverrideState().seconds, 0.5);
  d.SetAutoTrigger(0, 7.0f);  // off, the time stays
  EXPECT_EQ(AutoTriggerOverrideState().type, 0);
  EXPECT_DOUBLE_EQ(AutoTriggerOverrideState().seconds, 0.5);
  d.SetAutoTrigger(4, 0.0f);
  EXPECT_EQ(AutoTriggerOverrideState().type, 1);
  EXPECT_DOUBLE_EQ(AutoTriggerOverrideState().seconds, 1.0);
  // Without a driver the same state changes.
  SetAutoTrigger(1, 0.0f);
  EXPECT_EQ(AutoTriggerOverrideState().type, 0);
}

TEST_F(TriggerDriver, LevelsCouplingAndHysteresisReachTheSourcesFrontEnd) {
  DriverRig rig;
  cTrigDriver& d = *rig.driver;
  // The slope is set first because the front end receives it together with the levels.
  d.SetSourceSlope(36, 0);
  d.SetLevels(36, 0.25f, 0.0f, 0);
  ASSERT_EQ(levels.size(), 1u);
  // Sources 36-39 share the front ends of sources 0-3: 36 goes to front end 0 and 39 to front end
  // 3.
  EXPECT_EQ(levels[0].frontEnd, 0);
  EXPECT_EQ(levels[0].source, 36);
  EXPECT_FLOAT_EQ(levels[0].level1, 0.25f);
  EXPECT_EQ(levels[0].a, kVexFalling);  // the slope code of the source
  d.SetLevels(2, 1.0f, -1.0f, 1);
  EXPECT_EQ(levels[1].frontEnd, 2);
  EXPECT_EQ(levels[1].b, 1);

  // SetCoupling takes the source as its second argument, whereas SetHysteresis and SetLevels take
  // it first.
  d.SetCoupling(1, 2);
  d.DisableReArm();
  d.SetHysteresis(39, 2);
  ASSERT_EQ(hysteresis.size(), 1u);
  EXPECT_EQ(hysteresis[0].frontEnd, 3);
  EXPECT_EQ(hysteresis[0].source, 39);
  EXPECT_EQ(d.GetHysteresis(39), 2);
  EXPECT_EQ(d.GetCoupling(), 1);
  EXPECT_FALSE(d.IsReArmEnabled());
  d.SetCoupling(3, 39);
  EXPECT_EQ(coupling.back().frontEnd, 3);

  // Sources without a front end are stored only; sources outside 0-39 change nothing at all.
  d.SetHysteresis(12, 1);
  EXPECT_EQ(d.GetHysteresis(12), 1);
  d.SetHysteresis(-1, 2);
  d.SetHysteresis(40, 2);
  d.SetCoupling(0, 40);
  EXPECT_EQ(hysteresis.size(), 1u);
  // The two calls are those for sources 2 and 39; source 40 added none.
  EXPECT_EQ(coupling.size(), 2u);
  EXPECT_EQ(d.GetHysteresis(-1), 0);
}

TEST_F(TriggerDriver, ReArmWaitsForEnable) {
  DriverRig rig;
  cTrigDriver& d = *rig.driver;
  d.SetMode(2, 2, 1);
  d.DisableReArm();
  d.ReArm();
  EXPECT_TRUE(rig.logic.writes.empty());
  d.EnableReArm();
  d.ReArm();
  // The exact list also shows that enabling alone writes nothing and that the refused call is not
  // made up for later.
  EXPECT_EQ(rig.logic.writes, (std::vector<RegWrite>{{0, 0}, {0, 1}, {0, 3}}));
  // In the pattern sub-mode nothing is re-armed.
  rig.logic.writes.clear();
  // The recording was cleared before this call, so the mode change itself must not write to the
  // logic chip either.
  d.SetMode(2, 0, 0);
  d.ReArm();
  EXPECT_TRUE(rig.logic.writes.empty());
}

// ---- the primary chip model

TEST_F(TriggerDriver, EitherSlopeSelectsTheFamilysEitherColumn) {
  // Only Velmar has a nonzero entry for either slope in bank 1, and it has to be the same in both
  // alternate phases.
  struct Case {
    eVexFamily family;
    uint32_t bank1;
  } cases[] = {{eVexFamily::kKandor, 0}, {eVexFamily::kTolvi, 0}, {eVexFamily::kVelmar, 0x4}};
  for (const Case& c : cases) {
    DriverRig rig(c.family);
    cVexIIPrimaryTrigger& p = rig.driver->Primary();
    p.SelectSingleSource(0);
    p.SetSourceSlope(0, 2);
    EXPECT_EQ(p.GetSourceValue(0), kVexEither);
    for (int32_t alternate = 0; alternate < 2; ++alternate) {
      p.SetAlternateSelect(alternate);
      // Clearing lets each phase be checked on its own, without bits left by the previous pass.
      p.ClearBanks();
      p.EdgeWord();
      EXPECT_EQ(p.Bank(1), c.bank1) << static_cast<int>(c.family);
      EXPECT_EQ(p.Bank(3), 0xA050u);
      // Edge bits only for values 0-2.
      p.EdgeBits(false);
      EXPECT_EQ(p.Bank(2), 0u);
    }
  }
}

TEST_F(TriggerDriver, TablesGiveTheSelectAndPatternBits) {
  DriverRig kandor;
  cVexIIPrimaryTrigger& p = kandor.driver->Primary();
  EXPECT_EQ(p.Select(0, 0), 0x2u);
  EXPECT_EQ(p.Select(1, 1), 0x100u);
  EXPECT_EQ(p.Select(3, 3), 0x2000u);
  EXPECT_EQ(p.Select(36, 1), 0x810u);
  EXPECT_EQ(p.Select(37, 0), 0x410u);
  EXPECT_EQ(p.Select(0, 6), 0u);  // outside the six columns
  // Pattern A of source 2, code 9: low field 1 (0x2) OR high field 2 (0x8), into bank 0;
  // pattern B of source 1, code 2: low field 2 (0x10) shifted into the second comparator pair.
  p.ClearBanks();
  // Code 9 splits into 9 & 3 = 1 and 9 >> 2 = 2, and 0x2 | 0x8 = 0xA. For code 2 the low field's
  // 0x10 moved up eight bits gives 0x1000 in bank 1.
  p.Pattern(2, 9, 1, 2);
  EXPECT_EQ(p.Bank(0), 0xAu);
  EXPECT_EQ(p.Bank(1), 0x1000u);
  DriverRig tolvi(eVexFamily::kTolvi);
  tolvi.driver->Primary().SetAlternateSelect(1);
  EXPECT_EQ(tolvi.driver->Primary().Select(0, 3), 0x80u);
}

TEST_F(TriggerDriver, DelayRecordsBySpan) {
  DriverRig rig;
  cVexIIPrimaryTrigger& p = rig.driver->Primary();
  struct Case {
    // The first three times each fall into a record of their own; from 16 ns on the fourth is
    // used, however long the time. The rig's data records have a first coefficient one above the
    // clock's, so a mix-up of the two sets would show.
    double t, c0;
  } cases[] = {{2e-9, 10}, {7e-9, 20}, {1.2e-8, 30}, {1.6e-8, 40}, {2e-8, 40}, {1e-6, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetClockCoefficients(c.t).c0, c.c0) << c.t;
    EXPECT_EQ(p.GetDataCoefficients(c.t).c0, c.c0 + 1) << c.t;
  }
}

TEST_F(TriggerDriver, SourcesSelectionAndRunt) {
  DriverRig rig;
  cVexIIPrimaryTrigger& p = rig.driver->Primary();
  p.SetSourceValue(0, 1);
  p.SetSourcePattern(5, 0);
  // Source -1 selects none, which must also undo the value and the pattern set just before.
  p.SelectSingleSource(-1);
  for (int32_t s = 0; s < cVexIIPrimaryTrigger::kSources; ++s) EXPECT_FALSE(p.IsSourceEnabled(s));
  p.SetSourcePattern(3, 1);
  EXPECT_TRUE(p.IsSourceEnabled(3));
  p.SetSourcePattern(3, 2);  // don't care removes it
  EXPECT_FALSE(p.IsSourceEnabled(3));
  // Nothing is asserted here; the call only has to return without disturbing the checks that
  // follow.
  p.SetSourceValue(99, 1);  // out of range: ignored
  p.ClearBanks();
  p.RuntWord();  // default polarity 3
  EXPECT_EQ(p.Bank(3), 0u);
  p.SetRuntPolarity(2);
  // Bank 3 is still 0 from the check above, so the whole word comes from this call.
  p.RuntWord();
  EXPECT_EQ(p.Bank(3), 0xAC30u);
}

TEST_F(TriggerDriver, BanksAreWrittenHighFirstAndCached) {
  DriverRig rig;
  const uint32_t words[4] = {1, 2, 3, 4};
  // Each word differs from its index, so a swapped bank or a reversed order would show in the
  // recording.
  PrimaryTriggerChip().WriteBanks(words);
  EXPECT_EQ(rig.vex.writes, (std::vector<RegWrite>{{3, 4}, {2, 3}, {1, 2}, {0, 1}}));
  uint32_t back[4];
  PrimaryTriggerChip().ReadBanks(back);
  EXPECT_EQ(back[2], 3u);
  PrimaryTriggerChip().InvalidateBanks();
  PrimaryTriggerChip().ReadBanks(back);
  // Reading back the unknown mark rather than 1 shows that ReadBanks answers from the cache and
  // not from the chip.
  EXPECT_EQ(back[0], cVexIIIF::kUnknown);
  rig.vex.WriteReg(4, 9);  // not a bank register
  EXPECT_EQ(rig.vex.writes.size(), 4u);
}

// ---- the logic trigger

TEST_F(TriggerDriver, LogicCountersAndCodes) {
  sLogicImage li;
  li.Init(&LogicTrigger(), nullptr, nullptr);
  struct Case {
    const char* what;
    void (*set)(sLogicImage&);
    // A countReg of -1 means the count is carried by the code alone, so the count registers are
    // not compared.
    int32_t codeReg, code, countReg, counts[3];
  } cases[] = {
      {"holdoff 6 events", [](sLogicImage& l) { l.SetHoldoffCount(6); }, 4, 118, -1, {}},
      {"holdoff 7 events", [](sLogicImage& l) { l.SetHoldoffCount(7); }, 4, 102, 6, {1, 0, 0}},
      {"delay 50 ns", [](sLogicImage& l) { l.SetDelayTime(50e-9); }, 16, 33, -1, {}},
      {"delay 100 ns", [](sLogicImage& l) { l.SetDelayTime(100e-9); }, 16, 98, 18, {2, 0, 0}},
      {"holdoff 100 ns", [](sLogicImage& l) { l.SetHoldoffTime(100e-9); }, 4, 118, -1, {}},
      {"delay 70000 events", [](sLogicImage& l) { l.SetDelayCount(70000); }, 16, 98, 18,
       {69994, 69994 >> 8, 69994 >> 16}},
      {"negative count", [](sLogicImage& l) { l.SetHoldoffCount(-5); }, 4, 4, -1, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from the defaults, because small counts leave the count registers as an
    // earlier case set them.
    li.Init(&LogicTrigger(), nullptr, nullptr);
    c.set(li);
    EXPECT_EQ(li.regs[c.codeReg], c.code) << c.what;
    if (c.countReg >= 0) {
      for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(li.regs[c.countReg + i], c.counts[i]) << c.what;
    }
  }
  // The two holdoff setters follow each other on one image to show that register 5 changes with
  // the kind of holdoff.
  li.SetHoldoffTime(100e-9);
  EXPECT_EQ(li.regs[5], 23);
  li.SetHoldoffCount(3);
  EXPECT_EQ(li.regs[5], 1);
  li.SetDelayCount(0);
  EXPECT_EQ(li.regs[10], 8);
}

TEST_F(TriggerDriver, LogicDumpMarksChanges) {
  sLogicImage li;
  li.Init(&LogicTrigger(), nullptr, nullptr);
  const std::string first = li.Dump();
  EXPECT_EQ(first.rfind("Ad Data   Ad Data   Ad Data   Ad Data\n", 0), 0u);
  // Register 1 holds 10 (changed from the zeros), register 0 holds 0 (unchanged).
  EXPECT_NE(first.find("00: 00  \t01**0a**\t"), std::string::npos);
  // Each dump becomes the reference for the next, so an unchanged image gives no marks at all.
  const std::string second = li.Dump();
  EXPECT_EQ(second.find("**"), std::string::npos);
  li.regs[48] = 0x12;
  const std::string third = li.Dump();
  EXPECT_NE(third.find("48**12**"), std::string::npos);
  // One changed register brings two pairs of asterisks; more would mean that another register was
  // marked too.
  EXPECT_EQ(std::count(third.begin(), third.end(), '*'), 4);
}

TEST_F(TriggerDriver, LogicRegistersOutsideTheChipAreRefused) {
  RecordingLogic chip;
  EXPECT_FALSE(chip.WriteReg(50, 1));
  EXPECT_FALSE(chip.WriteReg(-1, 1));
  EXPECT_TRUE(chip.WriteReg(49, 7));
  // Only the write to register 49 was passed on, so the range check comes before the chip is
  // reached.
  EXPECT_EQ(chip.writes.size(), 1u);
  EXPECT_EQ(chip.GetCached(49), 7u);
  EXPECT_EQ(chip.GetCached(50), cLogicTrigIF::kUnknown);
  // Register 77 is outside the range, so the 0 comes from the check and the chip is not asked.
  EXPECT_EQ(chip.ReadReg(77), 0u);
}

TEST_F(TriggerDriver, LogicInputsOfTheKandorMap) {
  sLogicImage li;
  li.Init(&LogicTrigger(), nullptr, nullptr);
  li.SetInput(0, 0);  // slot 0: mask 0x30, code 0
  // The register starts at 98, not 34, but the mask 0x30 leaves 0x20 of either, so the result is
  // 0x2C.
  EXPECT_EQ(li.regs[33], (34 & 0x30) | 0 | 12);
  EXPECT_EQ(li.regs[34], 34 | 76);
  li.SetInput(2, 1);  // slot 2: mask 3, code 0x10
  // Slot 2 shares register 34 with slot 3: 0x6E & 3 keeps 2, and 2 | 0x10 | 0x4C gives 0x5E.
  EXPECT_EQ(li.regs[34], ((34 | 76) & 3) | 0x10 | 76);
  li.SetTerm1(1, 0);
  // Term 1 must end with bit 6 set and term 2 with it clear, although both go through the same
  // slot code.
  EXPECT_EQ(li.regs[40] & 64, 64);
  li.SetTerm2(1, 0);
  EXPECT_EQ(li.regs[36] & 64, 0);
  li.SetInput(7, 0);  // not an analog source: nothing
}

// ---- the driver

TEST_F(TriggerDriver, QualifierTimeCounterOrDataDelay) {
  DriverRig rig;
  cVexLTTrigger& d = *rig.driver;
  d.SetMode(1, 6, 0);
  d.SetQualifierTime(1, 1, 19.5e-9);
  EXPECT_TRUE(d.Counted());
  EXPECT_TRUE(rig.dataDac.codes.empty());
  // A 10 ns clock: n = trunc(2.45 - 1) = 1 in counter A, bit 7 for a single bound.
  EXPECT_EQ(d.LogicImage().regs[23], 4 | 0x80);
  d.SetQualifierTime(0, 0, 1e-6);  // the greater-than bound: counter B, n = 99
  EXPECT_EQ(d.LogicImage().regs[28], 102);
  // 99 is above 6, so counter B gets the overflow code 102 and the rest, 99 - 6 = 93.
  EXPECT_EQ(d.LogicImage().regs[30], 93);
  d.SetQualifierTime(1, 1, 19e-9);
  EXPECT_FALSE(d.Counted());
  // One code in total, so neither of the counted calls above touched the data DAC.
  ASSERT_EQ(rig.dataDac.codes.size(), 1u);
  // Fourth data record: trunc(1e-9 / 19e-9 + 41) = 41.
  EXPECT_EQ(rig.dataDac.codes[0], 41);
  EXPECT_EQ(d.DataDelayCode(), 41);
}

TEST_F(TriggerDriver, ShortDelaysTakeTheDacEnd) {
  DriverRig rig;
  cVexLTTrigger& d = *rig.driver;
  d.SetClockDelay(1e-9, 1);
  // The short ends are opposite: the clock DAC goes to 4095 and the data DAC to 0.
  EXPECT_EQ(rig.clockDac.codes.back(), 4095);
  EXPECT_FLOAT_EQ(d.ClockDelayTime(), 1e-9f);
  d.SetDataDelay(5e-10, 2);
  EXPECT_EQ(rig.dataDac.codes.back(), 0);
  // A time at the record's pole gives the fallback code, not an overflow.
  rig.clock[1] = {0, 1e-9, 7e-9f};
  d.SetClockDelay(7e-9, 0);
  EXPECT_EQ(rig.clockDac.codes.back(), 4095);
  // Puts the second record back, since the next check uses it: trunc(1e-9 / 6e-9 + 20) = 20.
  rig.clock[1] = {20, 1e-9, 0};
  // Offset mode 3 adds offset B before the record is chosen: 4e-9 + 2e-9 = 6e-9, second record.
  d.SetClockDelay(4e-9, 3);
  EXPECT_EQ(d.ClockDelayCode(), static_cast<int32_t>(1e-9 / 6e-9 + 20));
}

TEST_F(TriggerDriver, NestedBusyNoticesShowTheMessageOnce) {
  struct Counting : cUserMessageNeighbours {
    int32_t* shown;
    explicit Counting(int32_t* n) : shown(n) {}
    void ReportShownMessage(int32_t n) override {
      if (n == 170) ++*shown;
    }
  };
  int32_t shown = 0;
  InstallUserMessageNeighbours(std::make_unique<Counting>(&shown));
  InitUserMessages();
  {
    sBusyNotice outer;
    {
      sBusyNotice inner;
      sBusyNotice idle(0);
      // A notice built with 0 does not count as a holder, so the three live objects give 2.
      EXPECT_EQ(sBusyNotice::Holders(), 2);
    }
    // The end of the inner notice must not take the message down while the outer one still holds
    // it.
    EXPECT_EQ(sBusyNotice::Holders(), 1);
    const auto active = ActiveUserMessages();
    EXPECT_NE(std::find(active.begin(), active.end(), 170), active.end());
  }
  EXPECT_EQ(shown, 1);
  const auto active = ActiveUserMessages();
  EXPECT_EQ(std::find(active.begin(), active.end(), 170), active.end());
  // The installed object holds a pointer to the local counter, so it is replaced before the
  // counter goes out of scope.
  InstallUserMessageNeighbours(nullptr);
}

TEST_F(TriggerDriver, EdgeTriggerOnChannelOneIsProgrammed) {
  struct Case {
    eVexFamily family;
    uint32_t bank1;
  } cases[] = {{eVexFamily::kKandor, 0x2}, {eVexFamily::kVelmar, 0x4}};
  for (const Case& c : cases) {
    DriverRig rig(c.family);
    cVexLTTrigger& d = *rig.driver;
    d.SetMode(0, 0, 0);
    d.SelectSingleSource(0);
    d.SetSourceSlope(0, 1);
    d.SetLevels(0, 0.0f, 0.0f, 0);
    rig.logic.writes.clear();
    d.Apply(0, 0);
    // The primary recording was not cleared, so this also shows that the set-up calls before Apply
    // write no banks.
    EXPECT_EQ(rig.vex.writes, (std::vector<RegWrite>{{3, 0xA050}, {2, 0}, {1, c.bank1}, {0, 0}}));
    // Run control 0, the 50 registers from 49 down, then the direct start.
    ASSERT_EQ(rig.logic.writes.size(), 52u);
    EXPECT_EQ(rig.logic.writes.front(), (RegWrite{0, 0}));
    EXPECT_EQ(rig.logic.writes[1], (RegWrite{49, 0}));
    // Register r is found at index 1 + 49 - r: one run-control write comes first, then the
    // registers count down from 49.
    EXPECT_EQ(rig.logic.writes[1 + 49 - 44], (RegWrite{44, 98}));
    EXPECT_EQ(rig.logic.writes[1 + 49 - 43], (RegWrite{43, 34}));
    EXPECT_EQ(rig.logic.writes[1 + 49 - 10], (RegWrite{10, 0}));
    EXPECT_EQ(rig.logic.writes[1 + 49 - 1], (RegWrite{1, 10}));
    EXPECT_EQ(rig.logic.writes.back(), (RegWrite{0, 2}));
    ASSERT_FALSE(levels.empty());
    // The fixture's vector collects the calls of both families, so only the latest entry belongs
    // to this pass.
    EXPECT_EQ(levels.back().frontEnd, 0);
    EXPECT_FLOAT_EQ(levels.back().level1, 0.0f);
    EXPECT_EQ(levels.back().a, kVexRising);
  }
}

TEST_F(TriggerDriver, CountedModesStartCounting) {
  DriverRig rig;
  cVexLTTrigger& d = *rig.driver;
  d.SetMode(2, 2, 1);  // delay by events
  rig.logic.writes.clear();
  d.Apply(2, 2);
  ASSERT_GE(rig.logic.writes.size(), 2u);
  // Counted modes end with 1 and then 3 in register 0, where the plain edge trigger ends with a
  // single 2.
  EXPECT_EQ(rig.logic.writes[rig.logic.writes.size() - 2], (RegWrite{0, 1}));
  EXPECT_EQ(rig.logic.writes.back(), (RegWrite{0, 3}));
  EXPECT_EQ(d.LogicImage().regs[9], 12);
  // TV: pair C in registers 2 and 3.
  d.SetMode(2, 4, 0);
  // Pair C is the last of the three calibrated pairs; the rig gives its words distinct values, so
  // another pair would be noticed.
  EXPECT_EQ(d.LogicImage().regs[2], 301);
  EXPECT_EQ(d.LogicImage().regs[3], 302);
}

TEST_F(TriggerDriver, ComparatorProbeReadsTheLogicTrigger) {
  DriverRig rig;
  cVexLTTrigger& d = *rig.driver;
  // Source 5 has no comparator and is refused before any write, which is why the recording below
  // begins with source 1's selects.
  EXPECT_FALSE(d.ProbeComparator(5, 1));
  // Source 1 is slot 1: test selects 2 and 0x22; its sense word (map[1 + 4 + 4], 0x10) is not
  // zero, so the output is not inverted.
  rig.logic.readValue = 0x80;
  EXPECT_TRUE(d.ProbeComparator(1, 1));
  EXPECT_EQ(rig.logic.writes[0], (RegWrite{41, 2}));
  EXPECT_EQ(rig.logic.writes[1], (RegWrite{42, 0x22}));
  // Source 0 is slot 0 with sense word 0: inverted.
  EXPECT_FALSE(d.ProbeComparator(0, 1));
}

TEST_F(TriggerDriver, AlternateSlopeMovesTheBitsOfEachPhase) {
  DriverRig rig;
  cVexLTTrigger& d = *rig.driver;
  d.SetMode(0, 0, 0);
  d.SelectSingleSource(0);
  d.Primary().SetAlternateSelect(1);
  rig.vex.writes.clear();
  d.SetAlternateSlope(1);
  // Banks go out from 3 down to 0, so index 2 is bank 1. The slope change reaches the chip without
  // a call to Apply.
  EXPECT_EQ(rig.vex.writes[2], (RegWrite{1, 0x2}));
  rig.vex.writes.clear();
  d.SetAlternateSlope(0);
  EXPECT_EQ(rig.vex.writes[2], (RegWrite{1, 0x8}));
}

}  // namespace

// Needs no driver rig: without a mapped window, creating the set must leave its pointers null, and
// deleting it must be harmless.
TEST(DisplayBoardRegs, WithoutAWindowTheSetStaysEmpty) {
  CreateDisplayBoardRegs();
  EXPECT_EQ(GetDisplayMemoryBase(), nullptr);
  EXPECT_EQ(DisplayBoardRegs().w800000, nullptr);
  EXPECT_EQ(DisplayBoardRegs().cellA48000, nullptr);
  DeleteDisplayBoardRegs();  // nothing to delete
  EXPECT_EQ(DisplayBoardRegs().wA5C00A, nullptr);
}
