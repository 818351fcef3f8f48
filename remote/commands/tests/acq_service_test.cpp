// The acquisition service operations every board family shares, called directly and through
// their :CALibrate and :DEBug:TRIGger headers.
#include "remote/commands/acq_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "core/run_state.h"
#include "platform/os/config.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/channel_groups.h"
#include "settings/control_values.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace acq_service_test {

// Runs the shared acquisition services against a fixture-owned acquisition object and a recording
// trigger driver, then checks status codes, control values and replies. Some tests call the
// service functions directly with a null first argument, others send header text through Internal
// or Ask. Settle stands between a change and the reading of its control. The interface pointer,
// driver pointer and running flag are globals, so the fixture swaps them in for a test and puts
// them back.
constexpr int32_t kOutput = 3, kLevel = 4;

struct sDelayCall {
  const char* which;
  double seconds;
  int32_t mode;
  int32_t acqRunning;  // the loop's running flag when the driver was called
};

class RecordingDriver : public cTrigDriver {
 public:
  void SetClockDelay(double s, int32_t mode) override {
    // The flag is sampled inside the call, so the record shows whether acquisition had stopped
    // before the driver was reached. Reading it after the command could not prove that order.
    calls.push_back({"clock", s, mode, g_AcqRunning.load()});
  }
  void SetDataDelay(double s, int32_t mode) override {
    calls.push_back({"data", s, mode, g_AcqRunning.load()});
  }
  std::vector<sDelayCall> calls;
};

class AcqService : public setting_test::SettingCommands {
 protected:
  static constexpr int32_t kTwoChannelModel = 5;
  void SetUp() override {
    SettingCommands::SetUp();
    plat::config::Set(kServiceCommandsKey, "1");
    InstallAcqServiceRoutines();
    savedAcqIF_ = g_pAcqIF;
    g_pAcqIF = &acqIF_;
    savedDriver_ = g_pTrigDriver;
    g_pTrigDriver = &driver_;
  }
  void TearDown() override {
    // Both globals point into this fixture object, which is destroyed after the test, so they
    // would dangle if left as they are.
    g_pTrigDriver = savedDriver_;
    g_pAcqIF = savedAcqIF_;
    // Two tests set the flag to 1 and rely on the command to clear it; this keeps a failed one
    // from leaving it set.
    g_AcqRunning = 0;
    plat::config::Set(kServiceCommandsKey, "0");
    SettingCommands::TearDown();
  }
  static int32_t Output() { return GetOneOfNValue(FindControl(kGroupCalibration, kOutput)); }
  static double Level() {
    // The cast holds only while this control stores its level as a double.
    return *static_cast<double*>(FindControl(kGroupCalibration, kLevel)->value->continuous.current);
  }
  static double Skew(int32_t channel) {
    return GetControlDouble(ChannelGroup(channel), kChSkew);
  }

  RecordingDriver driver_;

 private:
  cAcqIF acqIF_;
  cAcqIF* savedAcqIF_ = nullptr;
  cTrigDriver* savedDriver_ = nullptr;
};

TEST_F(AcqService, CalibratorOutputTakesALevelOnlyForDc) {
  struct Case {
    uint32_t mode;
    double level;
    int32_t valueType;
    uint32_t status;
    int32_t output;  // after; -1: unchanged, -2: not asked (the control holds 0-12)
    double levelAfter;
  };
  constexpr int32_t kGiven = 11, kNone = kNoLevelGiven, kSame = -1, kAny = -2;
  const Case cases[] = {
      {0, 0.0, kNone, 0xFFDB, kSame, 0.25},  // DC needs its level
      {5, 0.3, kGiven, 0xFFDA, kSame, 0.25}, // only DC takes one
      {1, 0.3, kGiven, 0xFFDA, kSame, 0.25},
      {10, 0.0, kNone, 0, kAny, 0.25},
      {200, 0.0, kNone, 0, kAny, 0.25},
      {0xFFFFFFFFu, 0.0, kNone, 0, kAny, 0.25},
      {0, 0.5, kGiven, 0, 0, 0.5},
  };
  for (const Case& c : cases) {
    // These three calls leave selection 2 with the level 0.25 kept from the DC step. A refused 0.3
    // therefore shows as output 2 and level 0.25, while the accepted DC row ends at 0 and 0.5.
    ASSERT_EQ(SetAcqModeService(nullptr, 2, 0, kNone), 0u);
    ASSERT_EQ(SetAcqModeService(nullptr, 0, 0.25, kGiven), 0u);
    ASSERT_EQ(SetAcqModeService(nullptr, 2, 0, kNone), 0u);
    Settle();
    EXPECT_EQ(SetAcqModeService(nullptr, c.mode, c.level, c.valueType), c.status) << c.mode;
    Settle();
    if (c.output != kAny) EXPECT_EQ(Output(), c.output == kSame ? 2 : c.output) << c.mode;
    EXPECT_DOUBLE_EQ(Level(), c.levelAfter) << c.mode;
  }
}

TEST_F(AcqService, OutputQueryAnswersDcWithTheLevelOrTheSelection) {
  Internal(":CAL:OUTP 0,0.5");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":CAL:OUTP?"), "DC,5.000E-01");
  Internal(":CAL:OUTP 0");  // DC without its level
  EXPECT_EQ(Error(), -109);
  // Selection 13 is taken without an error, and the query must then answer in some form other than
  // DC with a level; the exact text is left open.
  Internal(":CAL:OUTP 13");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_NE(Ask(":CAL:OUTP?").rfind("DC,", 0), 0u);
}

TEST_F(AcqService, TwoChannelModelsListMinusOneForTheAbsentChannels) {
  struct Case {
    int32_t model;
    const char* reply;
  };
  // The replies differ in the sixth to ninth of ten entries; the tenth stays 1 on both models.
  const Case cases[] = {
      {kTwoChannelModel, "1,1,1,1,1,-1,-1,-1,-1,1"},
      {kVelmarModel, "1,1,1,1,1,1,1,1,1,1"},
  };
  for (const Case& c : cases) {
    UseModel(c.model);
    EXPECT_EQ(Ask(":CAL:STAT?"), c.reply) << c.model;
  }
}

TEST_F(AcqService, SkewReachesOnlyTheFourChannels) {
  struct Case {
    int32_t source;
    uint32_t status;
  };
  const Case cases[] = {
      {-1, 0xFFC7}, {-2, 0xFFC7}, {4, 0xFFC7}, {99, 0xFFC7}, {100, 0xFFC7},
  };
  // The first channel's skew is compared after each refusal, so a bad source that fell back to
  // channel 0 would be noticed.
  const double before = Skew(0);
  for (const Case& c : cases) {
    EXPECT_EQ(SetChannelParamService(nullptr, c.source, 1e-9), c.status) << c.source;
    Settle();
    EXPECT_DOUBLE_EQ(Skew(0), before) << c.source;
  }
  for (int32_t channel : {-1, 4, 7})
    EXPECT_EQ(QueryChannelParamService(nullptr, channel, nullptr), 0xFFC7u) << channel;

  for (const char* keyword : {"CHAN2", "CHANNEL2"}) {
    Internal(std::string(":CAL:SKEW ") + keyword + ",2E-9");
    EXPECT_EQ(Error(), 0) << keyword;
    Settle();
    EXPECT_NEAR(Skew(1), 2e-9, 1e-15) << keyword;
    const std::string reply = Ask(std::string(":CAL:SKEW? ") + keyword);
    EXPECT_EQ(reply.rfind("CHANNEL2,", 0), 0u) << reply;
    // The prefix "CHANNEL2," is nine characters long, so the number starts at index 9.
    EXPECT_NEAR(std::stod(reply.substr(9)), 2e-9, 1e-15) << reply;
    // Zero is put back so that the second spelling has to set 2E-9 itself.
    Internal(":CAL:SKEW CHAN2,0");
  }
}

TEST_F(AcqService, DelaysReachTheDriverInSecondsAfterAPause) {
  g_AcqRunning = 1;
  Internal(":DEB:TRIG:SDD 1500");
  EXPECT_EQ(Error(), 0);
  Internal(":DEB:TRIG:SCD 20");
  EXPECT_EQ(Error(), 0);
  // This must be an ASSERT, because the lines below index both entries.
  ASSERT_EQ(driver_.calls.size(), 2u);
  EXPECT_STREQ(driver_.calls[0].which, "data");
  EXPECT_DOUBLE_EQ(driver_.calls[0].seconds, 1.5e-9);
  EXPECT_EQ(driver_.calls[0].mode, 0);
  EXPECT_EQ(driver_.calls[0].acqRunning, 0);  // paused first
  EXPECT_STREQ(driver_.calls[1].which, "clock");
  EXPECT_DOUBLE_EQ(driver_.calls[1].seconds, 2e-11);

  struct Case {
    int64_t ps;
  };
  // The 1 is widened before the shift, since shifting a 32-bit value by 40 is undefined. The
  // result is about 1.1E12 ps, or 1.1 seconds.
  for (const Case& c : {Case{-1}, Case{int64_t{1} << 40}}) {
    EXPECT_NE(SetTrigDelayService(nullptr, c.ps), 0u) << c.ps;
    EXPECT_NE(SetTrigDelay2Service(nullptr, c.ps), 0u) << c.ps;
  }
  EXPECT_EQ(driver_.calls.size(), 2u);  // refused delays reach nothing
}

TEST_F(AcqService, TriggerChipWritesReachThePrimaryChipAfterAPause) {
  g_AcqRunning = 1;
  Internal(":DEB:TRIG:LTR 2,77");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(g_AcqRunning.load(), 0);
  EXPECT_EQ(PrimaryTriggerChip().GetChipIF()->GetCached(2), 77u);
}

}  // namespace acq_service_test
