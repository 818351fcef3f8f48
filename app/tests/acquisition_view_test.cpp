// The front-panel Run and Stop keys on the view drive the acquisition thread's cycles over the
// acquisition engine's test family: the real control database, run control and settings bracket,
// the view's action table, and the acquisition thread on a thread of its own. Every hand-over is
// waited for with a watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_ring_setup.h"
#include "acquisition/acq_thread.h"
#include "acquisition/tests/acq_test_family.h"
#include "app/acquisition_wiring.h"
#include "app/core_wiring.h"
#include "app/run_control.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/thread_control.h"
#include "core/user_messages.h"
#include "gui/scope_view.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "signals/signal_mgr.h"

using namespace settings_test;

namespace acquisition_view_test {

constexpr DWORD kWatchdogMs = 10000;
constexpr WPARAM kRunKey = 48;
constexpr WPARAM kStopSingleKey = 49;
constexpr int32_t kMsgStopped = 33;

// The cycles the family hands out: the engine's own, counted; each call signals its event.
std::atomic<int> g_runCycles{0};
std::atomic<int> g_singleCycles{0};
std::shared_ptr<plat::Event> g_cycleEnded;
int32_t CountedRunCycle() {
  ++g_runCycles;
  const int32_t code = RunAcqCycle();
  g_cycleEnded->Set();
  return code;
}
int32_t CountedSingleCycle() {
  ++g_singleCycles;
  const int32_t code = SingleAcqCycle();
  g_cycleEnded->Set();
  return code;
}

class ViewAcqIF : public testfamily::AcqIF {
 public:
  AcqCycleFn GetRunCycle() override { return CountedRunCycle; }
  AcqCycleFn GetSingleCycle() override { return CountedSingleCycle; }
};

// The family's chips: each start is signalled to the test.
class ViewNeighbours : public testfamily::Neighbours {
 public:
  using testfamily::Neighbours::Neighbours;
  void StartChips() override {
    testfamily::Neighbours::StartChips();
    started->Set();
  }
  std::shared_ptr<plat::Event> started = plat::Event::Create(false, false);
};

// The main frame exists, so every key commits and resumes the acquisition.
class FrameBracket : public cBracketNeighbours {
 public:
  bool MainFrameExists() override { return true; }
};

bool IsActiveMessage(int32_t n) {
  const std::vector<int32_t> a = ActiveUserMessages();
  return std::find(a.begin(), a.end(), n) != a.end();
}

class AcquisitionView : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadControl();
    InstallCoreContracts();
    InitUserMessages();
    ClearKeyBindings();
    InitKeyQueue();
    InitSettingsBracket();
    InstallBracketNeighbours(std::make_unique<FrameBracket>());
    InstallAcquisitionContracts();
    auto n = std::make_unique<ViewNeighbours>(&status);
    chips = n.get();
    InstallAcqLoopNeighbours(std::move(n));
    // The ring set-up acquires the channels these neighbours have in use (channel 1).
    InstallAcqRingNeighbours(nullptr);
    SetRunState(0);
    StartDatabase();
    TestSettingsNeighbours().showUserMessages = true;
    UpdateControls(0, 44);

    g_runCycles = 0;
    g_singleCycles = 0;
    g_cycleEnded = plat::Event::Create(false, false);
    g_pAcqIF = &acqIF;
    g_pAcqStatus = &status;
    for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
    ASSERT_TRUE(view.Create(frame.Create("frame")));

    // The thread starts as the start-up starts it: paused, so it builds its state and parks.
    g_HwPresent = 1;
    g_AcqEnabled = 1;
    g_AcqRunning = 0;
    status.SetStopRequest(1);
    g_AcqIdleEvent->Reset();
    SetThreadRunFlag(kThreadAcquisition, 1);
    thread = std::thread([] { AcqThreadProc(); });
    ASSERT_EQ(plat::WaitFor(g_AcqIdleEvent, kWatchdogMs), WAIT_OBJECT_0);
    // One record that acquires channel 1, as the ring builder makes it.
    BuildAcqRing(1);
  }
  void TearDown() override {
    if (thread.joinable()) {
      status.SetStopRequest(1);
      SetThreadRunFlag(kThreadAcquisition, 0);
      g_AcqResumeEvent->Set();
      thread.join();
    }
    EXPECT_FALSE(status.watchdog) << "a run never ended";
    InitAcqRing();
    for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, nullptr);
    g_pAcqIF = nullptr;
    g_pAcqStatus = nullptr;
    g_HwPresent = 0;
    SetAcqCycle(nullptr);
    DeleteSignalMgr();
    InstallAcqLoopNeighbours(nullptr);
    InstallRunControlNeighbours(nullptr);
    InstallBracketNeighbours(nullptr);
  }

  // Posts a key's action to the view as the front panel does, and lets the view run it.
  void PressKey(WPARAM code) {
    ASSERT_TRUE(ui::PostMessage(view.GetSafeHwnd(), WM_SYSTEM_ACTION, code, 0));
    ui::testkit::PumpUntilIdle();
  }
  // Waits (handling the view's messages) until the thread has returned from a cycle.
  bool CycleEnded() { return ui::testkit::PumpUntilSignalled(g_cycleEnded, kWatchdogMs); }

  ViewNeighbours* chips = nullptr;
  testfamily::Counter counter{false};  // the thread polls in real time
  testfamily::ScriptedStatus status{counter};
  testfamily::MainLoop main;
  ViewAcqIF acqIF;
  ui::testkit::Recorder frame;
  CScopeView view;
  std::thread thread;
};

TEST_F(AcquisitionView, RunAndStopKeysDriveTheRunCycleAndStopShowsItsMessage) {
  // Run: the thread leaves its pause and runs the run cycle, which starts the chips and waits
  // for a trigger that never comes.
  PressKey(kRunKey);
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(GetShownRunStopState(), 1);
  ASSERT_TRUE(ui::testkit::PumpUntilSignalled(chips->started, kWatchdogMs));

  // Stop: the pause ends the cycle, the thread parks, the screen says "stopped".
  PressKey(kStopSingleKey);
  ASSERT_TRUE(CycleEnded());
  EXPECT_EQ(g_runCycles.load(), 1);
  EXPECT_EQ(g_singleCycles.load(), 0);
  EXPECT_EQ(chips->chipStarts, 1);
  EXPECT_EQ(chips->chipStops, 1) << "the ended cycle stopped the chips";
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_EQ(GetShownRunStopState(), 0);
  EXPECT_TRUE(IsActiveMessage(kMsgStopped));

  // Stop while stopped runs no cycle.
  PressKey(kStopSingleKey);
  EXPECT_EQ(g_runCycles.load(), 1);
  EXPECT_EQ(GetRunState(), 0);
}

TEST_F(AcquisitionView, UnderTheSingleSweepRunTakesOneAcquisitionAndStops) {
  SetControlIntById(kGroupTrigger, 0, 1);  // trigger sweep "single"
  UpdateControls(0, 44);
  status.triggers = {0.002};
  PressKey(kRunKey);
  // The single cycle completes its record, posts "acquisition done" to the view and parks.
  ASSERT_TRUE(CycleEnded());
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(g_singleCycles.load(), 1);
  EXPECT_EQ(g_runCycles.load(), 0);
  EXPECT_EQ(main.runs, 1);
  EXPECT_EQ(GetRunState(), 0) << "acquisition done stopped the scope";
  EXPECT_EQ(g_SingleArmed.load(), 0);
  EXPECT_EQ(g_AcqEnabled.load(), 1);
  EXPECT_TRUE(IsActiveMessage(kMsgStopped));
}

}  // namespace acquisition_view_test
