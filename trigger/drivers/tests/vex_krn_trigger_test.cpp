// The secondary-chip trigger driver over a recording primary chip and a recording secondary chip.
#include "trigger/drivers/vex_krn_trigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "trigger_fakes.h"

namespace vex_krn_trigger_test {

using trigger_test::KrnDriverRig;
using trigger_test::RegWrite;

// Edge triggering routes by the sources selected: analog alone stays on the primary chip, a
// digital channel or the forced secondary chip goes through the secondary chip.
TEST(KrnTriggerDriver, EdgeRoutingFollowsTheSelectedSources) {
  struct Row {
    const char* what;
    void (*select)(cVexKrnTrigger&);
    // Whether the primary chip alone is expected to handle the trigger, without a route through
    // the secondary chip.
    bool alone;
  };
  const Row rows[] = {
      {"analog", [](cVexKrnTrigger& d) { d.SetLogicInput(1, 0); }, true},
      {"digital logic input", [](cVexKrnTrigger& d) { d.SetLogicInput(6, 0); }, false},
      {"digital pattern", [](cVexKrnTrigger& d) { d.SetSourcePattern(9, 1); }, false},
      {"digital don't care", [](cVexKrnTrigger& d) { d.SetSourcePattern(9, 2); }, true},
      {"forced", [](cVexKrnTrigger& d) { d.SetForceSecondary(); }, false},
      {"forced and cleared",
       [](cVexKrnTrigger& d) {
         d.SetForceSecondary();
         d.ClearForceSecondary();
       },
       true},
  };
  for (const Row& row : rows) {
    KrnDriverRig rig;
    cVexKrnTrigger& d = *rig.driver;
    d.SetMode(0, 0, 0);
    // Source 1 is an analog edge source on the primary chip. Each row starts from this state, so
    // its select step alone decides the route.
    d.SetEdgeSource(0, 1);
    row.select(d);
    d.Apply(0, 0);
    // Must come before BanksOf, which clears the banks.
    const std::vector<uint32_t> applied = rig.Banks();
    EXPECT_EQ(d.PrimaryAlone(), row.alone) << row.what;
    if (row.alone) {
      EXPECT_EQ(applied, rig.BanksOf(&cVexIIPrimaryTrigger::EdgeWord)) << row.what;
      // Bits 19-20 of register 1 are the clock source select: 1 while the primary chip works
      // alone, 0 once the secondary chip takes part.
      EXPECT_EQ(rig.Bits(1, 19, 2), 1u) << row.what;
    } else {
      EXPECT_EQ(applied, rig.BanksOf(&cVexIIPrimaryTrigger::SecondaryRouteWord)) << row.what;
      EXPECT_EQ(rig.Bits(1, 19, 2), 0u) << row.what;
      // The secondary chip's edge words: unit 0 in AND/NOR mode, both outputs on.
      EXPECT_EQ(rig.Bits(36, 3, 1), 1u) << row.what;
      EXPECT_EQ(rig.Bits(28, 16, 2), 1u) << row.what;
    }
    // The image reached the chip.
    EXPECT_EQ(rig.port.GetCached(1), rig.K().GetShadowRegister(1)) << row.what;
  }
}

TEST(KrnTriggerDriver, ShortQualifierTimesUseTheDataDelayOnlyWithThePrimaryChipAlone) {
  {
    KrnDriverRig rig;
    cVexKrnTrigger& d = *rig.driver;
    d.SetMode(1, 0, 0);
    // Drops the writes from construction and SetMode, so that the empty list below speaks for
    // SetQualifierTime alone.
    rig.krn.writes.clear();
    d.SetQualifierTime(1, 1, 15e-9);
    EXPECT_FALSE(d.Counted());
    ASSERT_EQ(rig.dataDac.codes.size(), 1u);
    // The time went to the data delay DAC, while the qualifier counter in register 29 stays at 0
    // and the secondary chip sees no write.
    EXPECT_EQ(rig.dataDac.codes[0], d.DataDelayCode());
    EXPECT_EQ(rig.K().GetShadowRegister(29), 0u);
    EXPECT_TRUE(rig.krn.writes.empty());
  }
  {
    KrnDriverRig rig;
    cVexKrnTrigger& d = *rig.driver;
    // A digital source makes the secondary chip take part. It is selected before the time is set,
    // because the same 15 ns is then counted and no longer sent to the DAC.
    d.SetLogicInput(12, 0);
    d.SetMode(1, 0, 0);
    d.SetQualifierTime(1, 1, 15e-9);
    EXPECT_TRUE(d.Counted());
    EXPECT_TRUE(rig.dataDac.codes.empty());
    // Glitch words: qualifier 1 counts; 15 ns with the chip's clock is d 20.5: coarse 1, fine 0,
    // on the less-than counter (upper bound) with the external clock.
    EXPECT_EQ(rig.K().ActiveQualifier(), 0);
    EXPECT_EQ(rig.K().GetShadowRegister(29), 0u);
    // The coarse count 1 is split as 0 * 16 + 1: 0 in register 29 and 1 in the nibble.
    EXPECT_EQ(rig.Bits(31, 4, 4), 1u);
    EXPECT_EQ(rig.Bits(28, 7, 2), 2u);
    EXPECT_EQ(rig.Bits(28, 9, 2), 0u);
    // Single edge delay: fine 0 plus the external-oscillator count of the chip's clock.
    EXPECT_EQ(rig.Bits(28, 18, 6), rig.constants.durExtOscKrnClk);
    EXPECT_EQ(rig.Bits(32, 18, 6), rig.constants.durExtOscKrnClk);
  }
}

TEST(KrnTriggerDriver, DelayEventsLoadCountMinusOne) {
  struct Row {
    int32_t events;
    uint32_t counter, nibble, output;
  };
  // The count loaded is events - 1, split into sixteenths and remainder: 5 gives 4, so 0 and 4; 33
  // gives 32, so 2 and 0. With 0 events there is nothing to subtract from: the count stays 0 and
  // the output select becomes 3.
  const Row rows[] = {{0, 0, 0, 3}, {5, 0, 4, 0}, {33, 2, 0, 0}};
  for (const Row& row : rows) {
    KrnDriverRig rig;
    rig.driver->SetDelayEvents(row.events);
    EXPECT_EQ(rig.K().GetShadowRegister(30), row.counter) << row.events;
    EXPECT_EQ(rig.Bits(31, 0, 4), row.nibble) << row.events;
    EXPECT_EQ(rig.Bits(28, 16, 2), row.output) << row.events;
    // Bits 11-12 and 13-14 are set the other way round from the delay by time, which expects 2 and
    // 0 where events expect 0 and 2.
    EXPECT_EQ(rig.Bits(28, 11, 2), 0u) << row.events;
    EXPECT_EQ(rig.Bits(28, 13, 2), 2u) << row.events;
  }
}

TEST(KrnTriggerDriver, DelayTimeCountsOnQualifierOnesGreaterThanCounter) {
  KrnDriverRig rig;
  rig.driver->SetDelayTime(100e-9);  // d 190.5: coarse 18, fine 0
  // The coarse count 18 is 1 * 16 + 2: 1 in the counter register and 2 in the nibble.
  EXPECT_EQ(rig.K().GetShadowRegister(30), 1u);
  EXPECT_EQ(rig.Bits(31, 0, 4), 2u);
  EXPECT_EQ(rig.Bits(28, 11, 2), 2u);
  EXPECT_EQ(rig.Bits(28, 13, 2), 0u);
  EXPECT_EQ(rig.Bits(28, 18, 6), rig.constants.durExtOscKrnClk);
}

TEST(KrnTriggerDriver, FrameHoldoffQualifierShowsItsNoticeOncePerRun) {
  KrnDriverRig rig;
  rig.driver->SetFrameHoldoffQual(0, 1);
  rig.driver->SetFrameHoldoffQual(0, 1);
  // This rig installs its own recorder in place of the first one, so a repeated notice would land
  // in other.notices. That is why the two sizes are added.
  KrnDriverRig other;
  other.driver->SetFrameHoldoffQual(0, 1);
  // An upper bound and not an exact count: the notice is shown once per run, so a use earlier in
  // the same process may already have spent it.
  ASSERT_LE(rig.notices.size() + other.notices.size(), 1u);
  for (const std::string& n : rig.notices)
    EXPECT_EQ(n, "KRN SetFrameHoldoffQual not yet implemented");
}

TEST(KrnTriggerDriver, SelectingNoSingleSourceLeavesNoSourceInEitherChip) {
  KrnDriverRig rig;
  cVexKrnTrigger& d = *rig.driver;
  d.SetMode(2, 5, 0);
  d.SelectSingleSource(7);
  EXPECT_TRUE(d.IsSelected(7));
  EXPECT_FALSE(d.PrimaryAlone());
  // Read once and kept, so that the later checks look at the unit that really held source 7.
  const int32_t unit = rig.K().CurrentUnit();
  EXPECT_EQ(rig.K().GetPatternWord(unit, 0, 0), 1u << 7);
  // Source 2 is an analog source and is therefore looked up in the primary chip, where source 7
  // was found in the secondary chip's pattern word.
  d.SelectSingleSource(2);
  EXPECT_TRUE(d.Primary().IsSourceEnabled(2));
  d.SelectSingleSource(-1);
  for (int32_t s = 0; s < krn::kSources; ++s) {
    EXPECT_FALSE(d.IsSelected(s)) << s;
    EXPECT_FALSE(d.Primary().IsSourceEnabled(s)) << s;
  }
  EXPECT_EQ(rig.K().GetPatternWord(unit, 0, 0), 0u);
  // The high word is checked too, since chip inputs from 32 up have their bits there.
  EXPECT_EQ(rig.K().GetPatternWord(unit, 0, 1), 0u);
  // With no digital source left, the driver falls back to the primary chip by itself.
  EXPECT_TRUE(d.PrimaryAlone());
}

TEST(KrnTriggerDriver, HoldoffAndDigitalSlopesGoToTheSecondaryChip) {
  KrnDriverRig rig;
  cVexKrnTrigger& d = *rig.driver;
  d.SetHoldoffTime(200e-9);
  // (200 - 40) / 10 is 16 steps, split as 1 * 16 + 0: 1 in register 2 and 0 in the low bits of
  // register 1.
  EXPECT_EQ(rig.K().GetShadowRegister(2), 1u);
  EXPECT_EQ(rig.Bits(1, 0, 4), 0u);
  // The slope goes to the polarity word of the current unit, so the unit is fixed here to know
  // where to look.
  rig.K().SetCurrentUnit(1);
  d.SetSourceSlope(10, 1);
  EXPECT_EQ(rig.K().GetPatternWord(1, 1, 0), 1u << 10);
  d.SetSourceSlope(10, 0);
  EXPECT_EQ(rig.K().GetPatternWord(1, 1, 0), 0u);
}

// Which set-ups start the secondary chip's counters, use its delay elements and its clock.
TEST(KrnTriggerDriver, CountingModesUseTheSecondaryClockAndTheDelayElements) {
  struct Row {
    const char* what;
    // With mode 2 and subMode 2, arg chooses the kind of delay: 0 by time, 1 by events. Both start
    // the counters, but the delay by events leaves the delay elements bypassed.
    int32_t mode, subMode, arg;
    bool digital;
    bool counts, elements;
  };
  const Row rows[] = {
      {"edge", 0, 0, 0, false, false, false},
      {"edge digital", 0, 0, 0, true, true, false},
      {"glitch digital", 1, 0, 0, true, true, true},
      {"delay by time", 2, 2, 0, false, true, true},
      {"delay by events", 2, 2, 1, false, true, false},
      {"tv", 2, 4, 0, false, true, false},
      {"state", 2, 1, 0, false, false, false},
  };
  for (const Row& row : rows) {
    KrnDriverRig rig;
    cVexKrnTrigger& d = *rig.driver;
    // Selected before SetMode, so that the mode is set up with the digital source already in
    // place.
    if (row.digital) d.SetLogicInput(20, 1);
    d.SetMode(row.mode, row.subMode, row.arg);
    d.Apply(row.mode, row.subMode);
    EXPECT_EQ(d.SecondaryCounts(row.mode, row.subMode), row.counts) << row.what;
    // A counting set-up runs on clock select 0, the others on 1.
    EXPECT_EQ(rig.Bits(1, 19, 2), row.counts ? 0u : 1u) << row.what;
    // Bit 27 is the bypass flag of the two path elements, in registers 35 and 31. It is the
    // inverse of elements: 0 when the delay element is in use.
    EXPECT_EQ(rig.Bits(35, 27, 1), row.elements ? 0u : 1u) << row.what;
    EXPECT_EQ(rig.Bits(31, 27, 1), row.elements ? 0u : 1u) << row.what;
  }
}

TEST(KrnTriggerDriver, ReArmRestartsTheSecondaryChipInDelayAndTvModes) {
  struct Row {
    int32_t mode, subMode;
    bool restarts;
  };
  const Row rows[] = {{2, 2, true}, {2, 4, true}, {2, 0, false}, {0, 0, false}};
  for (const Row& row : rows) {
    KrnDriverRig rig;
    rig.driver->SetMode(row.mode, row.subMode, 0);
    // Drops the writes from construction and SetMode; the comparison below takes in the whole
    // list.
    rig.krn.writes.clear();
    rig.driver->ReArm();
    // A restart is a 1 and then a 0 to register 0. Comparing the complete list also shows that
    // ReArm does not send the rest of the image again.
    const std::vector<RegWrite> restart = {{0, 1}, {0, 0}};
    EXPECT_EQ(rig.krn.writes == restart, row.restarts) << row.mode << " " << row.subMode;
    rig.krn.writes.clear();
    // Runs in each row, so it also covers the modes that did restart above: once disabled, ReArm
    // must leave the secondary chip alone.
    rig.driver->DisableReArm();
    rig.driver->ReArm();
    EXPECT_TRUE(rig.krn.writes.empty());
  }
}

}  // namespace vex_krn_trigger_test
