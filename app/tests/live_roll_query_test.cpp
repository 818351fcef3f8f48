// Measurement queries of a rolling record on the simulated Velmar board, through the program's own
// command session: a query measures what the rolling record holds once it is whole, also when the
// roll has just started afresh (roll mode switched on, a channel's setting changed), where the
// query once started a record of its own that measured the part its memory had not filled yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "acquisition/acq_cycles.h"
#include "app/tests/live_board_app.h"
#include "core/run_state.h"
#include "settings/settings_bracket.h"
#include "testing/internal_command.h"
#include "trigger/model/trig_callbacks.h"

namespace live_roll_query_test {

using vantor::testing::RunInternalCommand;

// The reply of a query that found no value.
constexpr const char* kNoValue = "9.99999E+37";
// How far a rolling record's peak-to-peak may lie from the triggered record's (the same sine).
constexpr double kVppTolerance = 0.15;

class RollQueryLive : public vantor::testing::LiveBoardAppTest {
 protected:
  void TearDown() override {
    RunInternalCommand(":STOP");
    RunInternalCommand(":TIM:ROLL:ENAB 0");
    vantor::testing::LiveBoardAppTest::TearDown();
  }
};

TEST_F(RollQueryLive, AQueryRightAfterTheRollRestartsMeasuresTheWholeRecord) {
  struct sCase {
    const char* restart;
    bool rollingBefore;
    const char* command;
  };
  const sCase cases[] = {
      {"roll mode switched on", false, ":TIM:ROLL:ENAB 1"},
      {"an offset change while rolling", true, ":CHAN1:OFFS 0.1"},
  };
  RunInternalCommand(":TIM:SCAL 0.2");
  RunInternalCommand(":RUN");
  ASSERT_TRUE(PumpUntil([] { return GetRunState() != 0; }));
  const std::string triggered = RunInternalCommand(":MEAS:VPP? CHAN1");
  ASSERT_NE(triggered, kNoValue);
  const double vpp = std::strtod(triggered.c_str(), nullptr);
  ASSERT_GT(vpp, 0.0);
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.restart);
    RunInternalCommand(c.rollingBefore ? ":TIM:ROLL:ENAB 1" : ":TIM:ROLL:ENAB 0");
    if (c.rollingBefore) ASSERT_TRUE(PumpUntil([] { return RollRecordWhole(); }));
    RunInternalCommand(c.command);
    const std::string reply = RunInternalCommand(":MEAS:VPP? CHAN1");
    ASSERT_NE(reply, kNoValue);
    EXPECT_NEAR(std::strtod(reply.c_str(), nullptr), vpp, kVppTolerance * vpp);
    EXPECT_EQ(GetRunState(), 1) << "the query leaves the roll running";
  }
}

// The level lines' timer takes the lines away a few seconds after a level or offset change: that
// changes nothing the roll acquires, and the rolling record stays whole for the next read (it
// once started the roll afresh, and the query after it waited for a whole new record).
TEST_F(RollQueryLive, TakingTheLevelLinesAwayKeepsTheRollingRecord) {
  RunInternalCommand(":TIM:SCAL 0.2");
  RunInternalCommand(":TIM:ROLL:ENAB 1");
  RunInternalCommand(":RUN");
  ASSERT_TRUE(PumpUntil([] { return GetRunState() != 0 && RollRecordWhole(); }));
  trig_cb::KeyLevels(nullptr, 0);
  CommitSettingChange(0);
  PauseAcquisitionToRead();
  EXPECT_TRUE(RollRecordHeld()) << "the rolling cycle went on";
  EXPECT_TRUE(RollRecordWhole()) << "the roll did not start afresh";
  ResumeAcquisition();
}

}  // namespace live_roll_query_test
