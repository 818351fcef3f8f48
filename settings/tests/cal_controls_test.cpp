// The calibration controls of group 38: their defaults, the choices allowed outside and in
// internal mode, the limits of "level" and "curve fit", and the presses and changes that reach
// the group's owner.
#include "settings/cal_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/options.h"
#include "settings/cal_group.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace cal_controls_test {

struct sOwnerLog {
  std::vector<std::string> calls;
  std::vector<std::string> entries{"Init Main Cal", "Gain", "Linearity"};
};

class cFakeCalOwner final : public cCalGroupNeighbours {
 public:
  explicit cFakeCalOwner(sOwnerLog* log) : log_(log) {}
  void StartCalibration(bool command) override {
    log_->calls.push_back(command ? "calibrate" : "start");
  }
  void StartCalLog() override { log_->calls.push_back("log"); }
  void ExportCalDef() override { log_->calls.push_back("export"); }
  void SetCalOutputMode(int32_t mode) override {
    log_->calls.push_back("mode " + std::to_string(mode));
  }
  void SetCalOutputLevel(double volts) override {
    log_->calls.push_back("level " + std::to_string(volts).substr(0, 5));
  }
  std::vector<std::string> LogEntryNames() override { return log_->entries; }

 private:
  sOwnerLog* log_;
};

int32_t Value(int32_t id) { return GetControlInt(kGroupCalibration, id); }
void Set(int32_t id, int32_t value) {
  SetControlIntById(kGroupCalibration, id, value, kReqNoMessage);
  UpdateControls(0, 44);
}

class CalControls : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCalGroupNeighbours(std::make_unique<cFakeCalOwner>(&log));
    settings_test::StartDatabase();
    ResetGroupDefaults(kGroupCalibration, 0);
    RefreshCalChoices();
  }
  void TearDown() override {
    g_CmdSwitches.internalMode = 0;
    RefreshCalChoices();
    InstallCalGroupNeighbours(nullptr);
  }
  sOwnerLog log;
};

TEST_F(CalControls, DefaultsAndTheSetupBlock) {
  const struct {
    int32_t id, value;
  } defaults[] = {{kCalDiagnostics, 0}, {kCalOutput, 1},   {kCalSlot, kCalSlotAll},
                  {kCalCurveFit, 24},   {kCalDetails, 0},  {kCalMemProtect, 1},
                  {kCalLine, 0},        {kCalToLog, 0},    {kCalCount, 1},
                  {kCalIndivResults, 0}, {kCalStopOnFailure, 0}, {kCalServiceFlag, 0}};
  for (const auto& d : defaults) EXPECT_EQ(Value(d.id), d.value) << d.id;
  EXPECT_GE(GetGroupSettingsBlock(kGroupCalibration).size, sizeof(sCalGroupRecord));
  EXPECT_EQ(CalSlotChannels(kCalSlotAll), 0xFu);
  EXPECT_EQ(CalSlotChannels(kCalSlotOneTwo), 0x3u);
  EXPECT_EQ(CalSlotChannels(kCalSlotThreeFour), 0xCu);
  EXPECT_EQ(CalSlotChannels(kCalSlotNone), 0u) << "no channel pass";
  EXPECT_EQ(CalSlotChannels(2), 0x4u);
}

// Outside internal mode "Diagnostics" allows "off" only and "slot" 4, 6 and 7 (mask 208);
// internal mode allows all; "output" 12 needs the secondary trigger chip.
TEST_F(CalControls, AllowedChoicesFollowInternalMode) {
  const struct {
    int internal;
    int32_t id, from, to, stands;
  } cases[] = {
      {0, kCalDiagnostics, 0, 1, 0}, {0, kCalDiagnostics, 0, 3, 0}, {0, kCalSlot, 4, 0, 4},
      {0, kCalSlot, 4, 5, 4},        {0, kCalSlot, 4, 6, 6},        {0, kCalSlot, 4, 7, 7},
      {1, kCalDiagnostics, 0, 3, 3}, {1, kCalSlot, 4, 0, 0},        {1, kCalSlot, 4, 5, 5},
      {0, kCalOutput, 1, 12, 1},     {0, kCalOutput, 1, 9, 9},      {0, kCalOutput, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "internal " << c.internal << " id " << c.id << " to "
                                    << c.to);
    g_CmdSwitches.internalMode = c.internal;
    RefreshCalChoices();
    Set(c.id, c.from);
    Set(c.id, c.to);
    EXPECT_EQ(Value(c.id), c.stands);
  }
}

// "curve fit" holds at 24 while "Diagnostics" is "off" or "on", and takes 4 to 64 beyond.
TEST_F(CalControls, CurveFitLimitsFollowTheDiagnostics) {
  g_CmdSwitches.internalMode = 1;
  RefreshCalChoices();
  const struct {
    int32_t diagnostics, asked, stands;
  } cases[] = {{0, 40, 24}, {1, 4, 24}, {2, 40, 40}, {3, 2, 4}, {3, 70, 64}, {2, 24, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.diagnostics << " " << c.asked);
    Set(kCalDiagnostics, c.diagnostics);
    Set(kCalCurveFit, c.asked);
    EXPECT_EQ(Value(kCalCurveFit), c.stands);
  }
}

// Output choice 9 is the "Demo Clock" of the Velmar and Tolvi families and "150 MHz" elsewhere,
// whichever family the group was built under: the instrument's model is known only once its board
// is found.
TEST_F(CalControls, OutputChoiceNineFollowsTheFamily) {
  const struct {
    int32_t model;
    const char* name;
  } cases[] = {{21, "Demo Clock"}, {5, "150 MHz"}, {25, "Demo Clock"}, {24, "Demo Clock"}};
  const sControl* output = FindControl(kGroupCalibration, kCalOutput);
  ASSERT_NE(output, nullptr);
  const sOneOfNEntry& nine = output->value->oneofn.entries[kCalOutputDemoClock];
  ASSERT_NE(nine.name, nullptr);
  for (const auto& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    g_InstrumentInfo.SelectModel();
    RefreshCalChoices();
    EXPECT_STREQ(*nine.name, c.name) << c.model;
  }
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
  RefreshCalChoices();
}

TEST_F(CalControls, PressesAndChangesReachTheOwner) {
  PressControlById(kGroupCalibration, kCalCalibrate);
  PressControlById(kGroupCalibration, kCalStart);
  PressControlById(kGroupCalibration, kCalStartLog);
  PressControlById(kGroupCalibration, kCalExportDef);
  Set(kCalOutput, 0);
  SetControlDoubleById(kGroupCalibration, kCalLevel, 3.0, kReqNoMessage);
  SetControlDoubleById(kGroupCalibration, kCalLevel, -1.25, kReqNoMessage);
  const std::vector<std::string> expected = {"calibrate", "start",       "log",        "export",
                                             "mode 0",    "level 2.400", "level -1.25"};
  EXPECT_EQ(log.calls, expected) << "a level beyond 2.4 V is limited";
}

TEST_F(CalControls, TheLogChoicesAreTheOwnersEntries) {
  RebuildCalLogChoices();
  const sControl* c = FindControl(kGroupCalibration, kCalToLog);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->value->oneofn.count, 3);
  EXPECT_STREQ(*c->value->oneofn.entries[2].name, "Linearity");
  Set(kCalToLog, 2);
  EXPECT_EQ(Value(kCalToLog), 2);
  log.entries = {"Init Main Cal"};
  RebuildCalLogChoices();
  EXPECT_EQ(Value(kCalToLog), 0) << "a choice that is gone falls back to the first";
}

// A board whose calibration has no log entries (a Kandor board without the secondary trigger
// chip) offers no choice: re-applying the stored one at start-up shows no "not a valid
// selection" message; once entries come the control validates again.
TEST_F(CalControls, ALogWithoutEntriesIsNoInvalidSelection) {
  log.entries.clear();
  RebuildCalLogChoices();
  settings_test::Messages().clear();
  SetControlIntById(kGroupCalibration, kCalToLog, 0, 0);
  EXPECT_TRUE(settings_test::Messages().empty());
  log.entries = {"Init Main Cal"};
  RebuildCalLogChoices();
  const sControl* c = FindControl(kGroupCalibration, kCalToLog);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->flags & kCtlSilent, 0u);
}

}  // namespace cal_controls_test
