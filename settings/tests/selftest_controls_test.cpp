// Control group 39: the loop count's limits, the attenuator counters "Reset Atten Count" sets,
// and "Clear Logs", which only a remote command carries out.
#include "settings/selftest_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/instrument_info.h"
#include "core/options.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/selftest_group.h"
#include "settings/tests/control_test_kit.h"

namespace selftest_controls_test {

// Sets and presses the self-test group's controls and checks which calls reach the installed
// neighbour object. That object is handed over to the group, so it notes its calls in a record
// that the fixture holds and the tests can still read. The record's remote word goes the other
// way: a test sets it and the object reports it to the group. The forced channel count and the
// service mode are process-wide, so TearDown sets both back to 0.
struct sOwnerRecord {
  // Channel and count of each call, in call order; the tests compare the whole sequence.
  std::vector<std::pair<int32_t, int32_t>> counts;
  int32_t clears = 0, starts = 0;
  bool remote = false;
};

class cRecordingOwner : public cSelfTestGroupNeighbours {
 public:
  explicit cRecordingOwner(sOwnerRecord* r) : r_(r) {}
  void StartSelfTest() override { ++r_->starts; }
  void ClearAllLogs() override { ++r_->clears; }
  bool InRemoteCommand() override { return r_->remote; }
  void SetAttenCount(int32_t channel, int32_t count) override {
    r_->counts.push_back({channel, count});
  }

 private:
  // Not owned: it points at the fixture's record, which must outlive the installed object.
  sOwnerRecord* r_;
};

class SelfTestControls : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    InstallSelfTestGroupNeighbours(std::make_unique<cRecordingOwner>(&rec));
  }
  void TearDown() override {
    // Taken out while rec still exists, since the object holds a bare pointer to it.
    InstallSelfTestGroupNeighbours(nullptr);
    g_InstrumentInfo.SetForceTwoChannel(0);
    g_CmdSwitches.serviceMode = 0;
  }
  sOwnerRecord rec;
};

TEST_F(SelfTestControls, LoopCountFollowsTheLoopMode) {
  struct sCase {
    int32_t loopSelect, asked, kept;
  };
  const sCase cases[] = {{kLoopOff, 5, 1}, {kLoopNTimes, 5, 5}, {kLoopNTimes, 500, 100},
                         {kLoopStopOnFailure, 100, 100}, {kLoopOff, 100, 1}};
  for (const sCase& c : cases) {
    // The mode goes first because it decides the limits the count is held to: with the loop off
    // 100 becomes 1, and with N times 500 becomes 100.
    SetControlIntById(kGroupSelfTest, kSelfTestLoopSelect, c.loopSelect, kReqNoMessage);
    SetControlIntById(kGroupSelfTest, kSelfTestLoopCount, c.asked, kReqNoMessage);
    EXPECT_EQ(GetControlInt(kGroupSelfTest, kSelfTestLoopCount), c.kept)
        << c.loopSelect << " " << c.asked;
  }
}

TEST_F(SelfTestControls, LoopCountMaximumBeforeTheFirstChange) {
  sControl* count = FindControl(kGroupSelfTest, kSelfTestLoopCount);
  ASSERT_NE(count, nullptr);
  auto* limits = static_cast<sLimitsInt*>(count->value->continuous.limits);
  EXPECT_EQ(limits->max, 10);
  g_CmdSwitches.serviceMode = 1;
  // The service mode is taken into account as the database starts, so the switch is set first. The
  // limits pointer fetched earlier stays good, as the new maximum of 1000 is read through it.
  settings_test::StartDatabase();
  EXPECT_EQ(limits->max, 1000);
}

TEST_F(SelfTestControls, ResetAttenCountSetsTheChosenCounters) {
  struct sCase {
    int32_t forceTwo, channel;
    std::vector<std::pair<int32_t, int32_t>> counts;
  };
  // With two channels forced, "all" leaves out index 2 but keeps index 3, the external input.
  const sCase cases[] = {
      {1, kAttenChannelAll, {{0, 7}, {1, 7}, {3, 7}}},
      {0, kAttenChannelAll, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
      {1, kAttenChannelExternal, {{3, 7}}},
      {0, 2, {{2, 7}}},
  };
  for (const sCase& c : cases) {
    g_InstrumentInfo.SetForceTwoChannel(c.forceTwo);
    settings_test::StartDatabase();
    // Cleared before the two settings are made, so the comparison also shows that setting the
    // count and the channel calls nothing until the press.
    rec.counts.clear();
    SetControlIntById(kGroupSelfTest, kSelfTestAttenInitCount, 7, kReqNoMessage);
    SetControlIntById(kGroupSelfTest, kSelfTestAttenChannel, c.channel, kReqNoMessage);
    PressControlById(kGroupSelfTest, kSelfTestResetAttenCount);
    EXPECT_EQ(rec.counts, c.counts) << c.forceTwo << " " << c.channel;
  }
}

TEST_F(SelfTestControls, ClearLogsOnlyInsideARemoteCommand) {
  PressControlById(kGroupSelfTest, kSelfTestClearLogs);
  EXPECT_EQ(rec.clears, 0);
  rec.remote = true;
  // The same press as before; only the owner's answer about the remote command has changed.
  PressControlById(kGroupSelfTest, kSelfTestClearLogs);
  EXPECT_EQ(rec.clears, 1);
  PressControlById(kGroupSelfTest, kSelfTestStart);
  EXPECT_EQ(rec.starts, 1);
}

TEST_F(SelfTestControls, DefaultsAndChannelChoices) {
  EXPECT_EQ(GetControlInt(kGroupSelfTest, kSelfTestSelect), kSelfTestScope);
  const char* const names[] = {"All", "Channel 1", "Channel 2"};
  SetSelfTestChannelChoices(names, 3);
  // Three names offer the values 0 to 2, so 2 is the last valid choice.
  SetControlIntById(kGroupSelfTest, kSelfTestChannelSelect, 2, kReqNoMessage);
  EXPECT_EQ(SelfTestControlValues().channel, 2);
}

}  // namespace selftest_controls_test
