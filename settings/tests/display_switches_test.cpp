// The display configuration switches: their reset, the horizontal re-apply that "Cfg Any
// Functions" asks for, and what switching roll mode does to the roll hook and flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "core/run_state.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/tests/control_test_kit.h"
#include "signals/buffer_mgr.h"

namespace display_switches_test {

using namespace settings_test;

// The recorder is handed over to the switches by unique_ptr, so tests read its notes here instead
// of through the object. The order of entries matters, because tests compare the whole list.
std::vector<std::string> g_calls;

// Notes what roll mode asks of the trigger and the markers.
class RecordingNeighbours : public cDisplaySwitchNeighbours {
 public:
  void ResetTriggerIndicators() override { g_calls.push_back("reset indicators"); }
  void EnterRollTrigger() override { g_calls.push_back("enter"); }
  void LeaveRollTrigger() override { g_calls.push_back("leave"); }
  void RefreshTriggerPanel() override { g_calls.push_back("panel"); }
  void SetMarkerRollFlag(int32_t on) override { g_calls.push_back(on ? "markers 1" : "markers 0"); }
};

class DisplaySwitches : public ::testing::Test {
 protected:
  // The second clear drops what starting the database and the first update pass noted, so a test
  // sees just its own calls. The stop flag goes to 0 because several tests expect the switch-off
  // to raise it to 1.
  void SetUp() override {
    g_calls.clear();
    InstallDisplaySwitchNeighbours(std::make_unique<RecordingNeighbours>());
    SetRunState(0);
    StartDatabase();
    UpdateControls(0, 44);
    g_calls.clear();
    g_RollStopFlag = 0;
  }
  void TearDown() override { InstallDisplaySwitchNeighbours(nullptr); }
};

TEST_F(DisplaySwitches, NamesAndEntries) {
  const char* names[] = {"Cfg Single Trig", "Cfg Mask Test", "Cfg Any Functions",
                         "Cfg Color Grade", "Cfg Hist Mode", "Cfg RollMode"};
  // The names are ordered by control id, so the position in the array is the id being looked up.
  for (int32_t id = 0; id < 6; ++id) EXPECT_EQ(ControlName(FindControl(1, id)), names[id]);
  SetControlIntById(kGroupDisplayConfig, kCfgColorGrade, 2);
  char text[20];
  EXPECT_STREQ(FormatControlValue(FindControl(1, kCfgColorGrade), text, sizeof text, 0, 0),
               "Vastview");
  // The mask test switch refuses the 2 that the colour grade switch has just accepted, and its
  // stored 0 survives the refusal.
  EXPECT_NE(SetControlIntById(kGroupDisplayConfig, kCfgMaskTest, 2), kResultChanged);
  EXPECT_EQ(GetControlInt(kGroupDisplayConfig, kCfgMaskTest), 0);
}

TEST_F(DisplaySwitches, ResetPutsEverySwitchBackToZero) {
  for (int32_t id = 0; id < 6; ++id) SetControlIntById(kGroupDisplayConfig, id, 1);
  ResetGroupDefaults(kGroupDisplayConfig, 1);
  for (int32_t id = 0; id < 6; ++id) EXPECT_EQ(GetControlInt(kGroupDisplayConfig, id), 0) << id;
  EXPECT_EQ(GetGroupSettingsBlock(kGroupDisplayConfig).size, 24);
}

TEST_F(DisplaySwitches, AnyFunctionsRefreshesTheHorizontalApplyOnlyInAutomaticModes) {
  // Looks control 13 up by id, since its position in the slot list is not fixed, and steps over
  // slots without a control. A missing control also reads as not pending.
  auto pending13 = [] {
    int32_t n = 0;
    const sControlSlot* slots = GetGroupSlots(kGroupTimebase, &n);
    for (int32_t i = 0; i < n; ++i)
      if (slots[i].control && slots[i].control->id == 13) return slots[i].pending != 0;
    return false;
  };
  SetControlIntById(kGroupAcquisition, 1, 0);  // manual rate
  // The pass clears the marks left by the rate change, so a later mark can come from the "Any
  // Functions" switch alone.
  UpdateControls(0, 44);
  SetControlIntById(kGroupDisplayConfig, kCfgAnyFunctions, 1);
  EXPECT_FALSE(pending13());
  SetControlIntById(kGroupAcquisition, 1, 1);
  UpdateControls(0, 44);
  // The switch still holds 1 from the manual case, so 0 is the value that makes a change here.
  SetControlIntById(kGroupDisplayConfig, kCfgAnyFunctions, 0);
  EXPECT_TRUE(pending13());
}

TEST_F(DisplaySwitches, RollModeOnWhileStoppedRegistersTheHookOnce) {
  SetControlIntById(kGroupDisplayConfig, kCfgRollMode, 1);
  // Run state 0 from the set-up keeps the start flag down; the running case has its own test.
  EXPECT_EQ(GetRollStartFlag(), 0);
  void* const hook = GetRollHookHandle();
  EXPECT_NE(hook, nullptr);
  EXPECT_TRUE(IsCycleHookDispatchOn()) << "the run loop's roll hook is registered";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset indicators", "enter", "markers 1"}));
  g_calls.clear();
  sControlRequest r{};
  r.value.i = 1;
  // The switch already holds 1. Forcing the request makes the switch-over run again, as the second
  // set of recorded calls shows.
  r.flags = kReqForce;
  SetControl(FindControl(1, kCfgRollMode), &r);  // on again: no second hook
  EXPECT_EQ(GetRollHookHandle(), hook);
  EXPECT_EQ(RemoveCycleHook(nullptr), 1) << "one hook on the run loop's list";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset indicators", "enter", "markers 1"}));

  g_calls.clear();
  // Leaving has its own order: the markers lose their roll flag before the trigger leaves roll
  // mode, and the panel is refreshed last.
  SetControlIntById(kGroupDisplayConfig, kCfgRollMode, 0);
  EXPECT_EQ(GetRollHookHandle(), nullptr);
  EXPECT_FALSE(IsCycleHookDispatchOn()) << "the roll hook is removed again";
  EXPECT_EQ(g_RollStopFlag.load(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"markers 0", "leave", "panel"}));
}

TEST_F(DisplaySwitches, TheRollHookRunsInTheRunLoopWhileRollModeIsOn) {
  BuildAcqRing(2);
  // With the loop pointer emptied first, finding the trigger search there after the dispatch
  // proves that the hook ran.
  AcqRingRecord(1)->currentLoop = nullptr;
  SetOneOfNById(kGroupDisplayConfig, kCfgRollMode, 1);
  UpdateControls(0, 44);
  ASSERT_TRUE(IsCycleHookDispatchOn());
  EXPECT_EQ(DispatchCycleHooks(), 0) << "the roll hook does not end the cycle";
  EXPECT_EQ(AcqRingRecord(1)->currentLoop, &cFindFirstTrig::Instance()) << "the roll hook ran";
  SetOneOfNById(kGroupDisplayConfig, kCfgRollMode, 0);
  UpdateControls(0, 44);
  EXPECT_FALSE(IsCycleHookDispatchOn());
  EXPECT_EQ(DispatchCycleHooks(), 0);
}

TEST_F(DisplaySwitches, RollModeOnWhileRunningSetsTheStartFlag) {
  SetRunState(1);
  SetControlIntById(kGroupDisplayConfig, kCfgRollMode, 1);
  EXPECT_EQ(GetRollStartFlag(), 1);
  // The run state is global and outlives the fixture, so it is put back for tests that do not set
  // it.
  SetRunState(0);
}

TEST_F(DisplaySwitches, RollOffWithoutAHookOnlyStopsAndTellsTheTrigger) {
  sControlRequest r{};
  r.value.i = 0;
  // The switch is already 0, so without force there would be no change to act on.
  r.flags = kReqForce;
  SetControl(FindControl(1, kCfgRollMode), &r);
  EXPECT_EQ(g_RollStopFlag.load(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"markers 0", "leave", "panel"}));
}

// The same search as in the horizontal test, for any group and id. It returns false both for a
// control that is not pending and for one that is not in the group.
bool Pending(int32_t group, int32_t id) {
  int32_t n = 0;
  const sControlSlot* slots = GetGroupSlots(group, &n);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].control && slots[i].control->id == id) return slots[i].pending != 0;
  return false;
}

TEST_F(DisplaySwitches, AResetMarksEverySwitchForTheNextUpdatePass) {
  for (int32_t id = 0; id < 6; ++id) SetControlIntById(kGroupDisplayConfig, id, id == 3 ? 2 : 1);
  // Settles the marks made by setting the switches, so those checked below come from the reset.
  UpdateControls(0, 44);
  // With 0 as second argument the reset waits for the update pass; the tests that pass 1 read the
  // zeros without one.
  ResetGroupDefaults(kGroupDisplayConfig, 0);
  for (int32_t id = 0; id < 6; ++id) EXPECT_TRUE(Pending(kGroupDisplayConfig, id)) << id;
  // The colour-grade switch keeps its value in its shadow until the pass applies it.
  EXPECT_EQ(GetControlInt(kGroupDisplayConfig, kCfgColorGrade), 2);
  UpdateControls(0, 44);
  for (int32_t id = 0; id < 6; ++id) {
    EXPECT_FALSE(Pending(kGroupDisplayConfig, id)) << id;
    EXPECT_EQ(GetControlInt(kGroupDisplayConfig, id), 0) << id;
  }
}

TEST_F(DisplaySwitches, ARunResetLeavesRollModeThroughItsSwitchOver) {
  SetRunState(1);
  SetControlIntById(kGroupDisplayConfig, kCfgRollMode, 1);
  EXPECT_EQ(GetRollStartFlag(), 1);
  g_calls.clear();
  // The reset happens while the run state is still 1. The recorded calls show that it goes through
  // the normal switch-off and does not merely overwrite the value.
  ResetGroupDefaults(kGroupDisplayConfig, 1);
  SetRunState(0);
  EXPECT_EQ(GetControlInt(kGroupDisplayConfig, kCfgRollMode), 0);
  EXPECT_EQ(GetRollHookHandle(), nullptr);
  EXPECT_FALSE(IsCycleHookDispatchOn()) << "the roll hook is off the run loop";
  EXPECT_EQ(GetRollStartFlag(), 0);
  EXPECT_EQ(g_RollStopFlag.load(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"markers 0", "leave", "panel"}));
}

TEST_F(DisplaySwitches, RollModeOnSetsTheTriggerControlToZero) {
  sControl* trigger119 = FindControl(kGroupTrigger, 119);
  if (!trigger119) GTEST_SKIP() << "no trigger control 119 in this database";
  SetControlIntById(kGroupTrigger, 119, 1);
  // Trigger control 119 is brought to 1 and settled first, so the 0 at the end must come from roll
  // mode.
  UpdateControls(0, 44);
  SetControlIntById(kGroupDisplayConfig, kCfgRollMode, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 119), 0);
}

// Needs no database, hence no fixture. Clearing drops the record flag but keeps the display flag,
// which the buffer settings mirror; the last write returns that mirror to 0.
TEST(RollFlags, PlainReadsAndWrites) {
  SetRollDisplayFlag(1);
  SetRollRecordFlag(1);
  EXPECT_EQ(GetRollDisplayFlag(), 1);
  EXPECT_EQ(GetRollRecordFlag(), 1);
  ClearRollFlags();
  EXPECT_EQ(GetRollRecordFlag(), 0);
  EXPECT_EQ(GetRollDisplayFlag(), 1);
  EXPECT_EQ(g_BufferMgrSettings.rollDisplay.load(), 1) << "the buffer managers limit by it";
  SetRollDisplayFlag(0);
  EXPECT_EQ(g_BufferMgrSettings.rollDisplay.load(), 0);
}

}  // namespace display_switches_test
