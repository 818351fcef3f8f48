// The acquisition settings: sample rate and memory depth in their automatic and manual modes,
// stepping and limits, averaging, roll mode's conditions, muxing, the whole-state routines and
// the on-demand passes.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"
#include "app/run_control.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "remote/device_clear.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/recording_window_template.h"
#include "settings/timebase.h"
#include "signals/measurement_state.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace acquisition_settings_test {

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
    InstallAcqSettingsNeighbours(nullptr);
    InstallTimebaseNeighbours(nullptr);
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override {
    InstallAcqSettingsNeighbours(nullptr);
    InstallTimebaseNeighbours(nullptr);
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

// A forced update pass re-applies the stored rate and depth (a setup recall, the start-up): that
// is no value asked for by hand, so the automatic modes stay, and the pass comes to an end.
TEST_F(AcqSettings, AForcedUpdatePassKeepsTheAutomaticModes) {
  for (int32_t g : {kGroupAcquisition, kGroupTimebase}) MarkGroupChanged(g, 0, 1);
  UpdateControls(1, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 1);
  EXPECT_EQ(LastUpdateCycle(), "");
  // A value of its own still puts the mode to manual.
  SetF(Acq(kAcqSampleRate), 2.5e8f);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 0);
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
  EXPECT_EQ(Acq(kAcqRateMode)->value->oneofn.count, 2) << "no communication entry listed";
  SetCommunicationMode(1);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 2);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 2);
  EXPECT_EQ(Acq(kAcqRateMode)->value->oneofn.count, 3);
  SetCommunicationMode(0);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 1);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 1);
  EXPECT_EQ(Acq(kAcqRateMode)->value->oneofn.count, 2);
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

// A board that arms at a given read of its status and sees a trigger at a later one (when it sees
// the trigger, the record it took is done); before a given read it still shows the trigger of the
// last record.
class ArmingStatus : public cAcqStatus {
 public:
  static constexpr int32_t kNever = 1 << 30;
  ArmingStatus(int32_t armedAfter, int32_t triggerAfter, int32_t lastTriggerUntil)
      : armedAfter_(armedAfter), triggerAfter_(triggerAfter), lastTriggerUntil_(lastTriggerUntil) {}
  uint32_t ReadStatus() override { return static_cast<uint32_t>(++reads_); }
  bool IsTrigArmed(uint32_t) override { return reads_ > armedAfter_; }
  bool IsAcqDone(uint32_t) override { return false; }
  bool IsTriggeredNormally(uint32_t) override { return false; }
  bool IsAutoTriggered(uint32_t) override { return false; }
  bool IsAcqDoneImplicit(uint32_t) override { return false; }
  bool IsAcqEventPending(uint32_t) override { return false; }
  bool IsTriggerSeen() override {
    if (reads_ <= lastTriggerUntil_) return true;
    if (reads_ <= triggerAfter_) return false;
    g_DigitizeDoneEvent->Set();
    return true;
  }
  bool IsBusy() override { return false; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on); }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }

 private:
  int32_t armedAfter_, triggerAfter_, lastTriggerUntil_;
  int32_t reads_ = 0;
};

// The limit is the board's wait for a trigger: it runs from the arm, and a record triggered in it
// is waited for to its end. On a loaded machine the loop may arm the board after the limit has run
// out, and a triggered record's read-out may outlast it; neither is a pass without a trigger.
TEST_F(AcqPass, TheLimitRunsFromTheArmAndATriggeredRecordIsWaitedFor) {
  constexpr int32_t kNever = ArmingStatus::kNever;
  const struct {
    const char* name;
    int32_t armedAfter, triggerAfter, lastTriggerUntil;
    int32_t result;
  } cases[] = {
      {"armed, never triggered", 0, kNever, 0, 2},
      {"triggered, read out after the limit", 0, 0, 0, 0},
      {"armed after the limit, then triggered", 3, 3, 0, 0},
      {"the last record's trigger, then armed and never triggered", 2, kNever, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_DigitizeDoneEvent = plat::Event::Create(false, false);
    g_DigitizeResult = 400;
    ArmingStatus status(c.armedAfter, c.triggerAfter, c.lastTriggerUntil);
    cAcqStatus* held = g_pAcqStatus;
    g_pAcqStatus = &status;
    EXPECT_EQ(RunAcquisitionPass(0), c.result);
    g_pAcqStatus = held;
    EXPECT_EQ(g_CompletionCounter.load(), 0);
  }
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



TEST_F(AcqPass, StopEndsAPassThatWaits) {
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  auto pass = std::async(std::launch::async, [] { return RunAcquisitionPass(-1); });
  while (pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    StopAcquisitionRun();
    std::this_thread::yield();
  }
  EXPECT_EQ(pass.get(), 2);
}



TEST_F(AcqPass, AnEnsemblePassOffersModeThreeOnlyForItsLength) {
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  static int32_t s_seen = -1;
  s_seen = -1;
  // The averaging mode the digitize cycle starts with.
  struct AveragingAtCycle : cAcqSettingsNeighbours {
    void InstallDigitizeCycle(int32_t on) override {
      if (on) s_seen = GetControlInt(kGroupAcquisition, kAcqAveraging);
    }
  };
  InstallAcqSettingsNeighbours(std::make_unique<AveragingAtCycle>());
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


// ---- Device clear, digitize passes, the ring records


// The remote device clear of the instrument reaches the passes.
class DeviceClearReachesPasses : public cAcqSettingsNeighbours {
 public:
  void* RegisterDeviceClear(void (*callback)(void*), void* context) override {
    return RegisterDeviceClearCallback(callback, context);
  }
  void UnregisterDeviceClear(void* handle) override { UnregisterDeviceClearCallback(handle); }
};

TEST_F(AcqPass, ADeviceClearEndsOnlyTheAbortablePasses) {
  InstallAcqSettingsNeighbours(std::make_unique<DeviceClearReachesPasses>());
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  auto pass = std::async(std::launch::async, [] { return RunAcquisitionAbortable(-1); });
  // The callback exists only while the pass runs: clear until it has ended.
  while (pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    RunDeviceClearCallbacks();
    std::this_thread::yield();
  }
  EXPECT_EQ(pass.get(), 2);
  EXPECT_EQ(RunDeviceClearCallbacks(), 0) << "the pass released its callback";
  EXPECT_EQ(g_CompletionCounter.load(), 0);
}

TEST_F(AcqPass, AbortablePassesRestartTheRingAndDigitizeWithACountRaisesTheCounter) {
  BuildAcqRing(3);
  for (int32_t i = 0; i < 3; ++i) {
    AcqRingRecord(i)->currentLoop = nullptr;
    AcqRingRecord(i)->restart = 0;
  }
  static int32_t s_counter = -1;
  // The digitize pass counter the digitize cycle starts with.
  struct CounterAtCycle : cAcqSettingsNeighbours {
    void InstallDigitizeCycle(int32_t on) override {
      if (on) s_counter = g_DigitizePassCounter;
    }
  };
  InstallAcqSettingsNeighbours(std::make_unique<CounterAtCycle>());
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(RunAcquisitionAbortable(10), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(AcqRingRecord(i)->currentLoop, &cFindFirstTrig::Instance()) << i;
    EXPECT_EQ(AcqRingRecord(i)->restart, 1) << i;
  }
  EXPECT_EQ(s_counter, 0);

  struct Case {
    int32_t count, during;
  } cases[] = {{1, 1}, {0, 0}};
  for (const Case& c : cases) {
    g_DigitizeDoneEvent->Set();
    EXPECT_EQ(RunDigitizePass(10, c.count), 0);
    EXPECT_EQ(s_counter, c.during) << c.count;
    EXPECT_EQ(g_DigitizePassCounter, 0) << "lowered again after the pass";
  }
}

TEST(DeviceClearCallbacks, RegisterRunAndRelease) {
  static int s_runs[2] = {0, 0};
  auto bump = [](void* ctx) { ++*static_cast<int*>(ctx); };
  EXPECT_EQ(RegisterDeviceClearCallback(nullptr, nullptr), nullptr);
  void* a = RegisterDeviceClearCallback(bump, &s_runs[0]);
  void* b = RegisterDeviceClearCallback(bump, &s_runs[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(RunDeviceClearCallbacks(), 2);
  UnregisterDeviceClearCallback(a);
  UnregisterDeviceClearCallback(a);        // twice: nothing more happens
  UnregisterDeviceClearCallback(nullptr);  // nor for null
  EXPECT_EQ(RunDeviceClearCallbacks(), 1);
  UnregisterDeviceClearCallback(b);
  EXPECT_EQ(RunDeviceClearCallbacks(), 0);
  EXPECT_EQ(s_runs[0], 1);
  EXPECT_EQ(s_runs[1], 2);
}

// ---- Reconstruction filter bandwidth

const float kReconTable[] = {1e9f, 2e9f, 4e9f, 6e9f};
float g_reconSet = -1;

// A reconstruction filter of four bandwidths, at most 2 GHz now.
class ReconFilter : public cAcqSettingsNeighbours {
 public:
  int32_t ReconFilterTable(const float** t) override {
    *t = kReconTable;
    return 4;
  }
  float ReconFilterMaximum() override { return 2e9f; }
  void SetReconFilter(float v, int32_t flag) override { g_reconSet = flag == 1 ? v : -2; }
};

class AcqBandwidth : public AcqSettings {
 protected:
  void SetUp() override {
    InstallAcqSettingsNeighbours(std::make_unique<ReconFilter>());
    g_reconSet = -1;
    InstallTimebaseNeighbours(nullptr);
    StartDatabase();
    UpdateControls(0, 44);
  }
};

TEST_F(AcqBandwidth, TheEnhancedModeChoosesThePartOfTheTable) {
  struct Case {
    int32_t mode;
    float asked, expected;
  } cases[] = {
      {1, 6e9f, 2e9f},  // standard: only the filter's maximum
      {0, 1e9f, 4e9f},  // increased: the table above the maximum
      {0, 9e9f, 6e9f},
      {2, 6e9f, 1e9f},  // noise reduction: the table below it
  };
  for (const Case& c : cases) {
    SetControlIntById(kGroupAcquisition, kAcqEnhancedBandwidth, c.mode);
    UpdateControls(0, 44);
    SetF(Acq(kAcqFilterBandwidth), c.asked);
    UpdateControls(0, 44);
    EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), c.expected) << c.mode << " " << c.asked;
    EXPECT_FLOAT_EQ(g_reconSet, c.expected) << "the filter follows";
  }
}

// A reset (Default Setup, *RST) goes back to the filter's own bandwidth, the one value the
// standard mode allows: the default follows the filter's maximum.
TEST_F(AcqBandwidth, AResetGoesBackToTheFiltersOwnBandwidth) {
  const sContinuousValue& v = Acq(kAcqFilterBandwidth)->value->continuous;
  ASSERT_NE(v.defaultValue, nullptr);
  EXPECT_FLOAT_EQ(*static_cast<const float*>(v.defaultValue), 2e9f);
  SetControlIntById(kGroupAcquisition, kAcqEnhancedBandwidth, 2);
  UpdateControls(0, 44);
  SetF(Acq(kAcqFilterBandwidth), 1e9f);
  UpdateControls(0, 44);
  ASSERT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 1e9f);
  ResetGroupDefaults(kGroupAcquisition, 0);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 2e9f);
}

TEST_F(AcqBandwidth, KnobStepsWalkTheTableAndStoredValuesSnapUp) {
  SetControlIntById(kGroupAcquisition, kAcqEnhancedBandwidth, 0);
  UpdateControls(0, 44);
  SetF(Acq(kAcqFilterBandwidth), 4e9f);
  UpdateControls(0, 44);
  EXPECT_EQ(Step(Acq(kAcqFilterBandwidth), 1), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 6e9f);
  EXPECT_EQ(Step(Acq(kAcqFilterBandwidth), 1), kResultUnchanged) << "at the table's end";
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 6e9f);
  Step(Acq(kAcqFilterBandwidth), -1);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 4e9f);

  // A stored value snaps up to the next table entry (within half the resolution).
  sControlRequest r{};
  r.flags = kReqUseStored;
  *static_cast<float*>(Acq(kAcqFilterBandwidth)->value->continuous.shadow) = 4.9e9f;
  SetControl(Acq(kAcqFilterBandwidth), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 6e9f);
  *static_cast<float*>(Acq(kAcqFilterBandwidth)->value->continuous.shadow) = 4.1e9f;
  SetControl(Acq(kAcqFilterBandwidth), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Acq(kAcqFilterBandwidth)), 4e9f);
}

// ---- Channel processing

class AcqProcessing : public AcqSettings {
 protected:
  void TearDown() override {
    g_CmdSwitches.internalMode = 0;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    AcqSettings::TearDown();
  }
  void Model(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    StartDatabase();
    UpdateControls(0, 44);
  }
  // The entries of control 12 that a request keeps.
  std::vector<int32_t> Allowed() {
    std::vector<int32_t> kept;
    for (int32_t v = 0; v <= 8; ++v) {
      SetControlIntById(kGroupAcquisition, kAcqProcessingMode, v);
      UpdateControls(0, 44);
      if (V(Acq(kAcqProcessingMode)) == v) kept.push_back(v);
    }
    return kept;
  }
};

TEST_F(AcqProcessing, TheAllowedModesFollowTheFamilyAndTheInternalSwitch) {
  struct Case {
    int32_t model, internal;
    std::vector<int32_t> allowed;
  } cases[] = {{5, 0, {6, 7}}, {5, 1, {0, 1, 6, 7, 8}}, {22, 0, {6}}, {22, 1, {0, 6}}, {25, 0, {6}}};
  for (const Case& c : cases) {
    g_CmdSwitches.internalMode = c.internal;
    Model(c.model);
    EXPECT_EQ(Allowed(), c.allowed) << c.model << " " << c.internal;
  }
}

bool g_maskTest = false, g_serial = false;

class MaskAndSerial : public cAcqSettingsNeighbours {
 public:
  bool MaskTestOn() override { return g_maskTest; }
  bool MaskOrSerialActive() override { return g_maskTest || g_serial; }
};

TEST_F(AcqProcessing, TheFlagAndLevelFollowTheMaskTestAndSerialAnalysis) {
  Model(5);
  InstallAcqSettingsNeighbours(std::make_unique<MaskAndSerial>());
  struct Case {
    bool mask, serial;
    int32_t level, flag, effectiveLevel;
  } cases[] = {
      {true, false, 1, 1, 6},   // the mask test wants the full level
      {false, false, 1, 0, 1},  // level 1 clears the flag
      {false, true, 3, 1, 3},   // a serial analysis needs it
      {false, false, 3, 1, 3},  // levels 2 to 6 keep it
      {false, false, 0, 0, 0},
      {false, false, 4, 0, 4},  // ... also when it was clear
  };
  for (const Case& c : cases) {
    g_maskTest = c.mask;
    g_serial = c.serial;
    SetControlIntById(kGroupAcquisition, kAcqProcessingLevel, c.level);
    UpdateControls(0, 44);  // the level is applied in the update pass
    // The processing mode's notify configures every channel.
    SetControlIntById(kGroupAcquisition, kAcqProcessingMode,
                      V(Acq(kAcqProcessingMode)) == 6 ? 7 : 6);
    UpdateControls(0, 44);
    EXPECT_EQ(ChannelProcessingLevel(), c.effectiveLevel) << c.level;
    for (int32_t ch = 0; ch < 4; ++ch)
      EXPECT_EQ(GetChannelProcessingFlag(ch), c.flag) << c.level << " " << c.mask << c.serial;
  }
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelProcessingMode(), 2) << "equivalent time";
}

// ---- Sampling mode, averaging, communication, forced limits

int32_t g_remoteResets = 0;
std::vector<int32_t> g_instances;

// Function 2 works only in real time; the remote interface counts its state resets.
class RealTimeFunction : public cAcqSettingsNeighbours {
 public:
  bool IsFunctionAllowed(int32_t f, int32_t mode) override { return mode == 1 || f != 1; }
  void ResetRemoteAcqState() override { ++g_remoteResets; }
};

TEST_F(AcqSettings, EquivalentTimeSwitchesOffTheFunctionsThatCannotFollow) {
  InstallAcqSettingsNeighbours(std::make_unique<RealTimeFunction>());
  g_remoteResets = 0;
  SetControlIntById(FunctionGroup(0), 0, 1);
  SetControlIntById(FunctionGroup(1), 0, 1);
  UpdateControls(0, 44);
  ASSERT_EQ(GetControlInt(FunctionGroup(1), 0), 1);
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(FunctionGroup(0), 0), 1);
  EXPECT_EQ(GetControlInt(FunctionGroup(1), 0), 0);
  EXPECT_EQ(g_remoteResets, 1);
  EXPECT_EQ(TakeFirstTrigAction(), 0) << "armed for equivalent time";
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(TakeFirstTrigAction(), 1);
}

TEST_F(AcqSettings, AveragingReachesTheRunLoopAndTheMeasurements) {
  struct RecordingInstances : cAcqSettingsNeighbours {
    void AveragingInstances(int32_t on) override { g_instances.push_back(on); }
  };
  InstallAcqSettingsNeighbours(std::make_unique<RecordingInstances>());
  g_instances.clear();
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(IsAveragingActive(), 1);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(IsAveragingActive(), 0);
  EXPECT_EQ(g_instances, (std::vector<int32_t>{1, 0}));
}

TEST_F(AcqSettings, CommunicationInTriggerSubModeFiveFixesTheModesAndTheRate) {
  // The advanced trigger's sub-mode 5 asks for 200 MSa/s.
  struct TriggerSubModeFive : cAcqSettingsNeighbours {
    bool AdvancedTrigMode5() override { return true; }
    float TriggerModeRate() override { return 2e8f; }
  };
  InstallAcqSettingsNeighbours(std::make_unique<TriggerSubModeFive>());
  SetCommunicationMode(1);
  SetF(Acq(kAcqSampleRate), 5e6f);  // any change of the rate checks its limits first
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqRateMode)), 2);
  EXPECT_EQ(V(Acq(kAcqDepthMode)), 2);
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 2e8f);
}

TEST_F(AcqSettings, AForcingRemoteContextTakesARateBeyondTheLimitWithoutAMessage) {
  SetF(Acq(kAcqSampleRate), 1e9f);
  UpdateControls(0, 44);
  Messages().clear();
  SetF(Acq(kAcqSampleRate), 5e9f);
  UpdateControls(0, 44);
  EXPECT_FALSE(Messages().empty()) << "the limit is reported";
  struct ForcingRemote : cAcqSettingsNeighbours {
    bool RemoteForcedLimit() override { return true; }
  };
  InstallAcqSettingsNeighbours(std::make_unique<ForcingRemote>());
  Messages().clear();
  SetF(Acq(kAcqSampleRate), 5e9f);
  UpdateControls(0, 44);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FLOAT_EQ(F(Acq(kAcqSampleRate)), 1e9f);
}




// ---- Muxing and the window template on the board objects

struct RecordingMux : cMuxingConfig {
  void OnMuxingModeChange(int32_t mode) override { programmed.push_back(mode); }
  std::vector<int32_t> programmed;
};

TEST_F(AcqProcessing, MuxingIsProgrammedOnlyOnModelsThatMux) {
  RecordingMux mux;
  g_pMuxingConfig = &mux;
  Model(25);  // the Tolvi board muxes its ADCs
  ASSERT_TRUE(g_InstrumentInfo.IsMuxingEnabled());
  SetControlIntById(kGroupAcquisition, kAcqMuxing, 3);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqMuxing)), 3);
  // Back to real time: the pairing starts again at mode 1.
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqMuxing)), 1);
  EXPECT_EQ(mux.programmed, (std::vector<int32_t>{3, 1}));

  Model(22);
  mux.programmed.clear();
  SetControlIntById(kGroupAcquisition, kAcqMuxing, 3);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Acq(kAcqMuxing)), 0) << "a model without muxing stays at 2GSa/s";
  EXPECT_EQ(mux.programmed, (std::vector<int32_t>{0})) << "the board leaves the pairing";
  g_pMuxingConfig = nullptr;
}

// A new pairing computes the acquisition window again: its rates follow the pairing (a pair
// reaches twice the rate); before, the window kept the rate of the pairing it was computed for.
struct CountingWindows : cTimebaseNeighbours {
  explicit CountingWindows(int32_t* n) : count(n) {}
  bool ConfigureWindow(const sWindowConfig&, int32_t*, float*, int32_t*) override {
    ++*count;
    return false;
  }
  int32_t* count;
};

TEST_F(AcqProcessing, ANewPairingComputesTheWindowAgain) {
  RecordingMux mux;
  g_pMuxingConfig = &mux;
  Model(25);
  int32_t windows = 0;
  InstallTimebaseNeighbours(std::make_unique<CountingWindows>(&windows));
  for (int32_t mode : {1, 0}) {
    windows = 0;
    SetControlIntById(kGroupAcquisition, kAcqMuxing, mode);
    UpdateControls(0, 44);
    EXPECT_GT(windows, 0) << mode;
  }
  g_pMuxingConfig = nullptr;
}

TEST_F(AcqSettings, TheHorizontalApplyReachesTheFamilysWindowTemplate) {
  RecordingTemplate t;
  g_pWindowTemplate = &t;
  const sWindowConfig cfg{1, 1, 0, 1, 0, 0, 1, 2, 1, 2, 1};
  int32_t depth = 4096, maxDepth = 0;
  float rate = 1e7f;
  EXPECT_TRUE(ConfigureAcqWindow(cfg, &depth, &rate, &maxDepth));
  EXPECT_EQ(t.seenWindow, 1);
  EXPECT_EQ(t.seen.rollMode, 1);
  EXPECT_EQ(t.seen.automatic, 1);
  EXPECT_EQ(t.seen.reference, 2);
  EXPECT_EQ(t.seen.averagingMode, 1);
  EXPECT_EQ(t.seen.decimationMode, 2);
  EXPECT_EQ(t.seen.enhancedBandwidth, 1);
  EXPECT_EQ(t.seen.rateTable, CurrentRateTable());
  EXPECT_EQ(depth, 65536);
  EXPECT_FLOAT_EQ(rate, 2e8f);
  EXPECT_EQ(maxDepth, 1 << 20);
  g_pWindowTemplate = nullptr;
}


// Averaging switched on or off applies the window again, with the averaging: the window of an
// averaged record is limited to what the average holds (it kept the plain window, deeper than
// the average's buffers, until the timebase next changed).
TEST_F(AcqSettings, AveragingAppliesTheWindowAgain) {
  struct RecordingWindows : cTimebaseNeighbours {
    bool ConfigureWindow(const sWindowConfig& c, int32_t*, float*, int32_t*) override {
      configs.push_back(c);
      return false;
    }
    std::vector<sWindowConfig> configs;
  };
  auto owned = std::make_unique<RecordingWindows>();
  RecordingWindows* windows = owned.get();
  InstallTimebaseNeighbours(std::move(owned));
  for (const int32_t on : {1, 0}) {
    windows->configs.clear();
    SetControlIntById(kGroupAcquisition, kAcqAveraging, on);
    UpdateControls(0, 44);
    ASSERT_FALSE(windows->configs.empty()) << on;
    EXPECT_EQ(windows->configs.back().window, 0) << on;
    EXPECT_EQ(windows->configs.back().averagingMode, on);
  }
}

// ---- With the acquired signals

class AcqSignals : public AcqSettings {
 protected:
  void SetUp() override {
    AcqSettings::SetUp();
    EnsureSignalMgr(sSignalMgrConfig());
    for (int32_t w : {0, 1}) g_pSignalMgr->ClearChangeBits(0xFFFFFFFFu, w);
  }
  void TearDown() override { DeleteSignalMgr(); }
  static cScopeSignal* S(int32_t id) { return g_pSignalMgr->Signal(id); }
};

TEST_F(AcqSignals, AveragingWritesTheCountIntoTheAcquiredSignals) {
  SetI(Acq(kAcqAverageCount), 64);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(S(0)->GetAveragingCount(kContextIncoming1), 64);
  EXPECT_EQ(S(3)->GetAveragingCount(kContextIncoming2), 64);
  EXPECT_EQ(S(4)->GetAveragingCount(kContextIncoming1), 1) << "digital channels never average";
  SetI(Acq(kAcqAverageCount), 256);
  UpdateControls(0, 44);
  EXPECT_EQ(S(1)->GetAveragingCount(kContextIncoming1), 256);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(S(1)->GetAveragingCount(kContextIncoming1), 1);
}

TEST_F(AcqSignals, PendingChangesOfTheAcquiredSignalsAndOfTheAskedSources) {
  sSignalSet inUse(kAcquiredSignalCount);
  inUse.Add(0);
  g_pSignalMgr->SetChannelsInUse(inUse);
  sSignalSet memory(kSignalCount);
  memory.Add(kFirstMemory);
  const sSignalAnalysisRecord saved = *SignalAnalysisRecord(kFirstMemory);
  SignalAnalysisRecord(kFirstMemory)->windowMask = 3;  // shown in both windows
  for (int32_t ctx : {kContextWindow1, kContextWindow2}) S(kFirstMemory)->SetHorizontalChangeBits(0, ctx);
  S(kFirstMemory)->SetVerticalChangeBits(0, kContextCurrent);
  EXPECT_FALSE(AnyAcquisitionChangePending(memory));
  S(kFirstMemory)->SetVerticalChangeBits(0x10, kContextCurrent);
  EXPECT_TRUE(AnyAcquisitionChangePending(memory));
  EXPECT_FALSE(AnyAcquisitionChangePending()) << "not asked for the memory";
  S(kFirstMemory)->SetVerticalChangeBits(0x1000, kContextCurrent);
  EXPECT_FALSE(AnyAcquisitionChangePending(memory)) << "only bits 0xFFF count";
  S(kFirstMemory)->SetHorizontalChangeBits(4, kContextWindow2);
  EXPECT_TRUE(AnyAcquisitionChangePending(memory));
  g_pSignalMgr->SetChangeBits(1, 1);
  EXPECT_TRUE(AnyAcquisitionChangePending());
  *SignalAnalysisRecord(kFirstMemory) = saved;
}

// Only the analysis pass that draws a signal in a window applies (and clears) that window's
// changes: those of a window that does not show the signal wait there, and must not make every
// check find changes pending (each on-demand measurement would then take a new record).
TEST_F(AcqSignals, TheChangesOfAWindowThatDoesNotShowTheSourceAreNotPending) {
  g_pSignalMgr->SetChannelsInUse(sSignalSet(kAcquiredSignalCount));
  sSignalSet channel1(kSignalCount);
  channel1.Add(0);
  const sSignalAnalysisRecord saved = *SignalAnalysisRecord(0);
  S(0)->SetVerticalChangeBits(0, kContextCurrent);
  constexpr uint32_t kRestartedNewData = 9;
  struct Case {
    uint32_t shownIn;  // window mask
    int32_t changedWindow;
    bool pending;
  } cases[] = {
      {1, kContextWindow2, false}, {1, kContextWindow1, true}, {3, kContextWindow2, true},
      {2, kContextWindow1, false}, {0, kContextWindow1, false},
  };
  for (const Case& c : cases) {
    for (int32_t ctx : {kContextWindow1, kContextWindow2}) S(0)->SetHorizontalChangeBits(0, ctx);
    S(0)->SetHorizontalChangeBits(kRestartedNewData, c.changedWindow);
    SignalAnalysisRecord(0)->windowMask = c.shownIn;
    EXPECT_EQ(AnyAcquisitionChangePending(channel1), c.pending)
        << "shown in " << c.shownIn << ", changed window " << c.changedWindow;
  }
  *SignalAnalysisRecord(0) = saved;
}

// A channel's new vertical settings (scale, offset) wait in its incoming word until a record
// applies them: until then they are pending, so that a measurement takes that record.
TEST_F(AcqSignals, AVerticalChangeOfASourceIsPendingUntilARecordAppliesIt) {
  g_pSignalMgr->SetChannelsInUse(sSignalSet(kAcquiredSignalCount));
  sSignalSet channel1(kSignalCount);
  channel1.Add(0);
  for (int32_t ctx : {kContextWindow1, kContextWindow2}) S(0)->SetHorizontalChangeBits(0, ctx);
  S(0)->SetVerticalChangeBits(0, kContextCurrent);
  S(0)->SetVerticalChangeBits(0, kContextIncomingCurrent);
  EXPECT_FALSE(AnyAcquisitionChangePending(channel1));
  constexpr uint32_t kVerticalAndRange = 0x21;
  S(0)->SetVerticalChangeBitsOr(kVerticalAndRange, kContextIncomingCurrent);
  EXPECT_TRUE(AnyAcquisitionChangePending(channel1));
  S(0)->AcceptNewRecord(0, 0);
  S(0)->SetVerticalChangeBits(0, kContextCurrent);  // the analysis pass took it
  EXPECT_FALSE(AnyAcquisitionChangePending(channel1));
}

// Once the chips were started after the last taken record, the acquisition memory may hold
// another record than the one a channel shows: a channel source is pending until a record is
// taken; a memory is not.
TEST_F(AcqSignals, AChannelIsPendingWhileTheChipsRanSinceTheLastTakenRecord) {
  g_pSignalMgr->SetChannelsInUse(sSignalSet(kAcquiredSignalCount));
  sSignalSet channel1(kSignalCount), memory(kSignalCount);
  channel1.Add(0);
  memory.Add(kFirstMemory);
  for (int32_t id : {0, kFirstMemory}) {
    for (int32_t ctx : {kContextWindow1, kContextWindow2}) S(id)->SetHorizontalChangeBits(0, ctx);
    for (int32_t ctx : {kContextCurrent, kContextIncomingCurrent}) S(id)->SetVerticalChangeBits(0, ctx);
  }
  NoteRecordTaken();
  EXPECT_FALSE(AnyAcquisitionChangePending(channel1));
  StartAcquisitionBoards();
  EXPECT_TRUE(AnyAcquisitionChangePending(channel1));
  EXPECT_FALSE(AnyAcquisitionChangePending(memory));
  NoteRecordTaken();
  EXPECT_FALSE(AnyAcquisitionChangePending(channel1));
}

TEST_F(AcqSignals, AnAbortablePassRestartsTheRecordsOfTheChannelsInUse) {
  g_ChannelsInUse = sSignalSet(kAcquiredSignalCount);
  g_ChannelsInUse.Add(0).Add(2);
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(RunAcquisitionAbortable(10), 0);
  for (int32_t ctx : {kContextIncoming1, kContextIncoming2}) {
    EXPECT_TRUE(S(0)->GetHorizontalChangeBits(ctx) & 8u);
    EXPECT_TRUE(S(2)->GetHorizontalChangeBits(ctx) & 8u);
    EXPECT_FALSE(S(1)->GetHorizontalChangeBits(ctx) & 8u);
  }
}

TEST_F(AcqSignals, TheBaseWindowTemplateFillsTheWindowWithTheDepth) {
  cWindowTemplate t;
  sWindowRequest automatic{};
  automatic.samplingMode = 1;
  automatic.automatic = 1;
  automatic.rateTable = CurrentRateTable();
  struct Case {
    double span;
    int32_t depth;
    float rate;
  } cases[] = {{1e-6, 4096, 1e9f}, {1e-3, 4096, 4e6f}, {1e-3, 2000001, 1e9f}, {10.0, 16, 1.0f}};
  for (const Case& c : cases) {
    g_pSignalMgr->SetTimeSpan(static_cast<float>(c.span), 0);
    int32_t window = 0, depth = c.depth, maxDepth = 0;
    float rate = 0;
    EXPECT_FALSE(t.Configure(window, automatic, &depth, &rate, &maxDepth, 0));
    EXPECT_FLOAT_EQ(rate, c.rate) << c.span << " " << c.depth;
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(maxDepth, INT32_MAX);
  }
}



TEST_F(AcqPass, APassWithoutLimitGivesUpAtItsBound) {
  plat::clock::VirtualClock clock;
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  auto pass = std::async(std::launch::async, [] { return RunAcquisitionPass(-1); });
  // Expectations only: the pass must always reach its bound, or the test could not end.
  EXPECT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  clock.Advance(kAcqPassLongestWaitMs - 1);
  EXPECT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1)) << "still waiting just before the bound";
  EXPECT_EQ(pass.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.Advance(1);
  EXPECT_EQ(pass.get(), 2);
  EXPECT_EQ(g_CompletionCounter.load(), 0);
}



TEST_F(AcqPass, APassThatStopEndsLeavesTheRunningLoopStopped) {
  g_DigitizeDoneEvent = plat::Event::Create(false, false);
  struct Case {
    int32_t runState, released;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& c : cases) {
    SetRunState(c.runState);
    g_AcqRunning = 1;  // the loop runs when the pass starts
    auto pass = std::async(std::launch::async, [] { return RunAcquisitionPass(-1); });
    while (pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      AbortAcquisitionPass();
      std::this_thread::yield();
    }
    EXPECT_EQ(pass.get(), 1);
    EXPECT_EQ(g_AcqRunning.load(), c.released) << c.runState;
  }
  SetRunState(0);
  g_AcqRunning = 0;
}

}  // namespace acquisition_settings_test
