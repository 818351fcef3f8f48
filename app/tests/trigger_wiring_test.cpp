// The application's trigger wiring over the trigger model's test database: the setup summary's
// trigger section installed as slot 7, and an edge trigger set through the controls reaching the
// chips of a board without the secondary trigger chip.
#include "app/trigger_wiring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/channel_groups.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/channel_sets.h"
#include "settings/display_switches.h"
#include "settings/hw_autoscale.h"
#include "settings/text_records.h"
#include "trigger/drivers/krn_secondary.h"
#include "trigger/drivers/tests/trigger_fakes.h"
#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_markers.h"
#include "trigger/model/trig_summary.h"
#include "trigger/trig_driver.h"

namespace trigger_wiring_test {

using namespace settings_test;
using namespace trigger_model_test;

class TriggerSummary : public TriggerModel {
 protected:
  void TearDown() override {
    InstallTextRecordNeighbours(nullptr);
    TriggerModel::TearDown();
  }
};

TEST_F(TriggerSummary, TheSectionIsInstalledAsSlotSeven) {
  // The application's wiring installs the section whenever the groups are built.
  InstallTriggerContracts();
  Start(kKandorFourChannel);
  ASSERT_NE(GetRecordTable(7), nullptr);
  EXPECT_EQ(GetRecordTable(7), TrigSummaryRecord());
  const sLabelRecord* r = GetRecordTable(7);
  ASSERT_NE(r->format, nullptr);
  std::vector<char> out(kTrigSummaryBytes);
  char* end = r->format(r, out.data());
  const std::string text(out.data(), end);
  EXPECT_EQ(text.rfind(" \nTrigger&", 0), 0u) << text;
  EXPECT_EQ(text.back(), ' ');
}

// ---- end to end

TEST_F(TriggerModel, AnEdgeTriggerOnChannelOneReachesTheChips) {
  std::vector<trigger_test::FrontEndCall> coupling, hysteresis, levels;
  Start(kVelmar);
  InstallTriggerContracts();
  InstallTrigDriverNeighbours(
      std::make_unique<trigger_test::RecordingFrontEnds>(&coupling, &hysteresis, &levels));
  trigger_test::DriverRig rig(eVexFamily::kVelmar);
  g_pTrigDriver = rig.driver.get();
  SetControlNumber(ChannelGroup(0), kChLevel, 0.5);
  Set(kTrigMode, 1);
  Set(kTrigEdgeSource, 1);
  UpdateControls(0, 44);
  rig.vex.writes.clear();
  rig.logic.writes.clear();
  levels.clear();

  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 0);
  SetControlIntById(ChannelGroup(0), kChSlope, 1);
  SetControlNumber(ChannelGroup(0), kChLevel, 0.0);
  UpdateControls(0, 44);
  SetI(TrigControl(kTrigApply), 1);
  UpdateControls(0, 44);

  // The four bank words of channel 1 rising in the Velmar table, highest bank first.
  ASSERT_GE(rig.vex.writes.size(), 4u);
  const std::vector<trigger_test::RegWrite> banks(rig.vex.writes.end() - 4, rig.vex.writes.end());
  EXPECT_EQ(banks, (std::vector<trigger_test::RegWrite>{{3, 0xA050}, {2, 0}, {1, 0x4}, {0, 0}}));
  // The logic trigger: run control 0, its 50 registers, then the start.
  ASSERT_GE(rig.logic.writes.size(), 52u);
  EXPECT_EQ(rig.logic.writes.back(), (trigger_test::RegWrite{0, 2}));
  EXPECT_EQ(rig.driver->LogicImage().regs[44], 98u);
  // The first front end has the level 0 V with the rising slope.
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.back().frontEnd, 0);
  EXPECT_EQ(levels.back().source, 0);
  EXPECT_FLOAT_EQ(levels.back().level1, 0.0f);
  EXPECT_EQ(levels.back().a, kVexRising);
  g_pTrigDriver = nullptr;
  InstallTrigDriverNeighbours(nullptr);
}

// The hardware autoscale counts trigger events on the secondary trigger chip of the installed
// driver; a driver without that chip counts nothing, and the search keeps its default period.
TEST(HwAutoscaleCounters, TheSecondaryChipCountsAndADriverWithoutItDoesNot) {
  cTrigDriver* const before = g_pTrigDriver;
  {
    trigger_test::KrnDriverRig rig;
    g_pTrigDriver = rig.driver.get();
    InstallTriggerContracts();
    HwAutoscaleNeighbours().StartTriggerCounters();
    EXPECT_EQ(rig.krn.chip[krn::kRegEventStart1], 0xFFFFFFFFu) << "the counters were loaded";
    // First counter 3 x 65536 + 0x1234 events, second 0x5678 x 2^20 + 0xABCDE clock counts.
    rig.krn.chip[krn::kRegEventRead0] = 0xABCDE000u;
    rig.krn.chip[krn::kRegEventRead1] = 0x12345678u;
    rig.krn.chip[krn::kRegEventRead2] = 0x00000003u;
    uint64_t events = 0, time = 0;
    ASSERT_TRUE(HwAutoscaleNeighbours().ReadTriggerCounters(&events, &time));
    EXPECT_EQ(events, 3u * 65536u + 0x1234u);
    EXPECT_EQ(time, uint64_t{0x5678} * 1048576u + 0xABCDEu);
  }
  {
    trigger_test::DriverRig rig(eVexFamily::kVelmar);
    g_pTrigDriver = rig.driver.get();
    InstallTriggerContracts();
    uint64_t events = 0, time = 0;
    EXPECT_FALSE(HwAutoscaleNeighbours().ReadTriggerCounters(&events, &time));
  }
  g_pTrigDriver = before;
  InstallHwAutoscaleNeighbours(nullptr);
  InstallTrigDriverNeighbours(nullptr);
}

// Roll mode through the application's wiring: entering it takes every trigger-level marker off
// and darkens the trigger lamps; leaving it rebuilds the markers, and the panel's refresh lights
// the lamps again, once.
TEST_F(TriggerModel, RollModeTakesTheLevelMarkersAndLampsAwayUntilItEnds) {
  Start(kKandorFourChannel);
  InstallTriggerContracts();
  g_DisplayedChannels = sSignalSet(36, 0, 3);
  g_ModelAnalogInputs = sSignalSet(4, 0, 3);
  Panel();
  auto onSlots = [] {
    std::vector<int32_t> on;
    for (int32_t s = 0; s < kTrigMarkerSlots; ++s)
      if (IsTrigMarkerOn(s)) on.push_back(s);
    return on;
  };
  Set(kTrigMode, 1);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  const std::vector<int32_t> edgeMarkers = onSlots();
  ASSERT_FALSE(edgeMarkers.empty());
  ASSERT_TRUE(Panel().On(kLedEdge));
  cDisplaySwitchNeighbours& n = DisplaySwitchNeighbours();
  n.ResetTriggerIndicators();
  n.EnterRollTrigger();
  EXPECT_TRUE(onSlots().empty());
  EXPECT_FALSE(Panel().On(kLedEdge));
  RebuildTrigMarkers();
  EXPECT_TRUE(onSlots().empty()) << "held off while roll mode lasts";
  n.LeaveRollTrigger();
  EXPECT_EQ(onSlots(), edgeMarkers);
  n.RefreshTriggerPanel();
  EXPECT_TRUE(Panel().On(kLedEdge));
  Set(kTrigMode, 1);
  Set(kTrigMode, 0);
  Panel().lit.clear();
  n.RefreshTriggerPanel();
  EXPECT_FALSE(Panel().On(kLedEdge)) << "no refresh outside roll mode";
  InstallDisplaySwitchNeighbours(nullptr);
}

}  // namespace trigger_wiring_test
