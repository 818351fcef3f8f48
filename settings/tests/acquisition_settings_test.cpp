// The acquisition settings: sample rate and memory depth in their automatic and manual modes,
// stepping and limits, averaging, roll mode's conditions, muxing, the whole-state routines and
// the on-demand passes.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/run_control.h"
#include "core/settings_bracket.h"
#include "platform/os/sync.h"
#include "settings/acquisition_settings.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace {

using namespace settings_test;

uint16_t Step(sControl* c, int32_t clicks) {
  sControlRequest r{};
  r.value.i = clicks;
  r.flags = kReqStep;
  return SetControl(c, &r);
}
sControl* Acq(int32_t id) { return FindControl(kGroupAcquisition, id); }

class AcqSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAcqSettingsNeighbours();
    ResetTimebaseNeighbours();
    StartDatabase();
    UpdateControls(0, 44);
  }
};

TEST_F(AcqSettings, Defaults) {
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 4096);
  EXPECT_DOUBLE_EQ(GetDefaultValue(Acq(kAcqSampleRate)), 1e7);
  // In the automatic mode the window gives the rate: 4096 points over 1 us, the table's top.
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 1e9f);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 1);
  EXPECT_EQ(V(Acq(kAcqSamplingMode)), 1);
  EXPECT_EQ(I(Acq(kAcqAverageCount)), 16);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqCompletion), 90);
  char text[40];
  EXPECT_STREQ(FormatControlValue(Acq(kAcqSamplingMode), text, sizeof text, 0, 0), "real time");
  EXPECT_STREQ(FormatControlValue(Acq(kAcqDecimation), text, sizeof text, 0, 0),
               "Decimation Mode Equal Space");
}

TEST_F(AcqSettings, TheRateKnobInAutomaticModeGoesManualAndStepsTheTable) {
  EXPECT_EQ(Step(Acq(kAcqSampleRate), -1), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 0);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 5e8f);
  Step(Acq(kAcqSampleRate), -1);
  Step(Acq(kAcqSampleRate), -1);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 2.5e8f);  // 5e8, 4e8, 2.5e8
  EXPECT_FLOAT_EQ(GetManualSampleRate(), 2.5e8f);
  Step(Acq(kAcqSampleRate), 1);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 4e8f);

  // At the table's end the knob reports the limit and the rate stays.
  SetF(Acq(kAcqSampleRate), 1e9f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 1e9f);
  EXPECT_EQ(Step(Acq(kAcqSampleRate), 1), kResultUnchanged);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 1e9f);
}

TEST_F(AcqSettings, RatesSnapToTheTableAndStopAtItsLimits) {
  struct Case {
    float asked, expected;
  } cases[] = {{3.3e6f, 4e6f}, {2.6e6f, 2.5e6f}, {1e7f, 1e7f}, {5e9f, 1e9f}, {0.1f, 0.5f}};
  for (const Case& c : cases) {
    SetF(Acq(kAcqSampleRate), c.asked);
    UpdateControls(0, 44);
    EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), c.expected) << c.asked;
  }
  EXPECT_EQ(V(Acq(kAcqRateMode)), 0);
  EXPECT_FLOAT_EQ(GetControlDouble(kGroupAcquisition, kAcqSampleRate), 0.5);
}

TEST_F(AcqSettings, DepthStepsThroughTheFamilyTable) {
  Step(Acq(kAcqMemoryDepth), 1);
  UpdateControls(0, 44);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 8192);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 0);
  EXPECT_EQ(GetManualMemoryDepth(), 8192);
  Step(Acq(kAcqMemoryDepth), -1);
  Step(Acq(kAcqMemoryDepth), -1);
  UpdateControls(0, 44);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 2048);
  SetI(Acq(kAcqMemoryDepth), 16);
  UpdateControls(0, 44);
  EXPECT_EQ(Step(Acq(kAcqMemoryDepth), -1), kResultUnchanged);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 16);
}

TEST_F(AcqSettings, EquivalentTimeCapsTheDepthAtTheFixedDepth) {
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  SetI(Acq(kAcqMemoryDepth), 1000000);
  UpdateControls(0, 44);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 8192);
  EXPECT_EQ(GetAcqDisplayMode(), 3);
}

TEST_F(AcqSettings, RollModeWantsDeepMemoryAndNoAveragingOrEquivalentTime) {
  SetOneOfNById(kGroupDisplayConfig, 5, 1);
  SetI(Acq(kAcqMemoryDepth), 1000);
  UpdateControls(0, 44);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 65536);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqAveraging)), 0);
  EXPECT_EQ(V(Acq(kAcqSamplingMode)), 1);
  // Manual rate is not offered either.
  SetControlIntById(kGroupAcquisition, kAcqRateMode, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);

  SetOneOfNById(kGroupDisplayConfig, 5, 0);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqAveraging)), 1);
}

TEST_F(AcqSettings, PeakDetectIsRefusedWhileTheMaskTestRuns) {
  SetOneOfNById(kGroupMaskTest, 0, 1);
  SetControlIntById(kGroupAcquisition, kAcqDecimation, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqDecimation)), 0);
  SetOneOfNById(kGroupMaskTest, 0, 0);
  SetControlIntById(kGroupAcquisition, kAcqDecimation, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqDecimation)), 1);
  EXPECT_EQ(GetAcqDisplayMode(), 1);
  // Peak detect in real time takes averaging away.
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqAveraging)), 0);
}

TEST_F(AcqSettings, AverageCountKnobUsesItsTable) {
  struct Case {
    int32_t from, clicks, to;
    uint16_t result;
  } cases[] = {{16, 1, 64, kResultChanged},    {16, -1, 4, kResultChanged},
               {5, 1, 16, kResultChanged},     {5, -1, 4, kResultChanged},
               {4096, 1, 4096, kResultSetToMax}, {2, -1, 2, kResultSetToMin}};
  for (const Case& c : cases) {
    SetI(Acq(kAcqAverageCount), c.from);
    UpdateControls(0, 44);
    EXPECT_EQ(Step(Acq(kAcqAverageCount), c.clicks), c.result) << c.from << " " << c.clicks;
    UpdateControls(0, 44);
    EXPECT_EQ(I(Acq(kAcqAverageCount)), c.to) << c.from << " " << c.clicks;
  }
}

TEST(AcqMuxing, ChoosesThePairing) {
  struct Case {
    uint32_t inUse;
    int32_t mode;
  } cases[] = {{0, 1},   {1, 1},   {2, 3},   {4, 1},   {8, 2},  {1 | 8, 2}, {2 | 8, 4},
               {1 | 4, 1}, {1 | 2, 0}, {4 | 8, 0}, {1 | 2 | 4, 0}, {15, 0}, {2 | 4, 3}};
  for (const Case& c : cases) EXPECT_EQ(ChooseMuxMode(c.inUse), c.mode) << c.inUse;
}

TEST_F(AcqSettings, SetAcquisitionStateLeavesZeroValuesAutomatic) {
  SetControlIntById(kGroupAcquisition, kAcqRateMode, 0);
  SetControlIntById(kGroupAcquisition, kAcqDepthMode, 0);
  UpdateControls(0, 44);
  SetAcquisitionState(0, 1, 64, 100, 1, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 1);
  EXPECT_EQ(V(Acq(kAcqAveraging)), 1);
  EXPECT_EQ(I(Acq(kAcqAverageCount)), 64);
  EXPECT_EQ(V(Acq(kAcqCompletionSwitch)), 1);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqCompletion), 100);

  SetAcquisitionState(32768, 0, 500, 50, 1, 2e8);
  UpdateControls(0, 44);
  EXPECT_EQ(I(Acq(kAcqMemoryDepth)), 32768);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 2e8f);
  EXPECT_EQ(I(Acq(kAcqEnsembleCount)), 500);
  int32_t sampling, mode, count, mux, completion;
  GetAveragingState(&sampling, &mode, &count, &mux, &completion);
  EXPECT_EQ(sampling, 1);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(count, 500);
  EXPECT_EQ(completion, 50);
}

TEST_F(AcqSettings, CommunicationModeFixesBothModes) {
  SetCommunicationMode(1);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 2);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 2);
  SetCommunicationMode(0);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 1);
}

class AcqPass : public AcqSettings {};

TEST_F(AcqPass, ReportsAnAcquisitionThatCompleted) {
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(RunAcquisitionPass(10), 0);
  EXPECT_EQ(g_CompletionCounter.load(), 0);
  g_DigitizeDoneEvent->Set();
  g_DigitizeResult = 2;
  EXPECT_EQ(RunAcquisitionPass(10), 1);
}

TEST_F(AcqPass, TimesOutWithoutATrigger) {
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  EXPECT_EQ(RunAcquisitionPass(0), 2);
  EXPECT_EQ(g_CompletionCounter.load(), 0);
}

TEST_F(AcqPass, APassWithoutLimitEndsOnADeviceClear) {
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  auto pass = std::async(std::launch::async, [] { return RunAcquisitionAbortable(-1); });
  // The abort may come before the pass waits: repeat it until the pass has ended.
  while (pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    AbortAcquisitionPass();
    std::this_thread::yield();
  }
  EXPECT_EQ(pass.get(), 2);
}

}  // namespace

namespace {

TEST_F(AcqPass, StopEndsAPassThatWaits) {
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  auto pass = std::async(std::launch::async, [] { return RunAcquisitionPass(-1); });
  while (pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    StopAcquisitionRun();
    std::this_thread::yield();
  }
  EXPECT_EQ(pass.get(), 2);
}

}  // namespace

namespace {

TEST_F(AcqPass, AnEnsemblePassOffersModeThreeOnlyForItsLength) {
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  static int32_t s_seen = -1;
  s_seen = -1;
  AcqSettingsNeighbours().installDigitizeCycle = [](int32_t on) {
    if (on) s_seen = GetControlInt(kGroupAcquisition, kAcqAveraging);
  };
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(RunEnsemblePass(10), 0);
  EXPECT_EQ(s_seen, 3);
  EXPECT_EQ(V(Acq(kAcqAveraging)), 1);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 3);
  UpdateControls(0, 44);
  EXPECT_NE(V(Acq(kAcqAveraging)), 3);
  EXPECT_FALSE(AnyAcquisitionChangePending());  // no signals in this test
}

}  // namespace
