// The self test's surroundings on the simulated Velmar board, through the whole instrument: while
// a run goes the probe events are off, every input reads without its probe and the display
// board's start-up marker is cleared, and afterwards the probes, their events and the marker are
// back; a test started from the Start button puts the mouse pointer back where it was; the memory
// data test reads each chip's own channel whatever read-out the last acquisition left selected; a
// converter chip's report over the board's test points and memories.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/nvram.h"
#include "app/app.h"
#include "app/selftest_wiring.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_acq_selftest.h"
#include "families/velmar/selftest/velmar_trigger_selftest.h"
#include "families/velmar/velmar_hw_obj.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/selftest_group.h"
#include "sim/scope_device.h"
#include "sim/selftest_faults.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace velmar_selftest_sim_test {

constexpr uint32_t kEventsBit = 0x4;
constexpr uint32_t kCleanMarker = 0x5A;
constexpr int32_t kProbedInput = 1;
constexpr uint32_t kAllInputs = 0xF;
// Where a run leaves the pointer (the cancel box moves it over its button).
constexpr POINT kRunPointer{450, 300};

// What the one test of the run saw.
struct sSeen {
  int32_t runs = 0;
  uint32_t probeControl = 0;
  float probedGain = 0;
  uint32_t marker = 0;
};
sSeen g_seen;
sim::ScopeDevice* g_device = nullptr;

int32_t LookAround() {
  ++g_seen.runs;
  g_seen.probeControl = g_device->VelmarRegisters().board->Probes().Control();
  g_seen.probedGain = GetProbeGain(kProbedInput);
  g_seen.marker = g_pNvStartupMarker ? g_pNvStartupMarker->Read() : 0;
  ui::input::MouseMove(kRunPointer);
  return kSelfTestPassed;
}

// One group of one test that looks around.
class cLookingMgr final : public cSelfTestMgr {
 public:
  cLookingMgr() {
    auto root = std::make_unique<sSelfTestRootDesc>();
    root->name = "SelfTest Manager";
    root->groups.push_back(MakeSelfTestLeafDesc(
        {"Look", "LookST", 0, kNodeTest, 250, 0, kInputNone, 0, 1}, "Look", LookAround));
    std::vector<std::unique_ptr<cSelfTestGroup>> groups;
    for (auto& g : root->groups)
      groups.push_back(std::make_unique<cPlainSelfTestGroup>(std::move(g)));
    SetRoot(std::move(root));
    SetRootGroups(std::move(groups));
  }
  sSelfTestPath& ResetKeyTestSelection() override { return GetKeyTestSelection(); }
  sSelfTestPath& ResetLedTestSelection() override { return GetLedTestSelection(); }
  sSelfTestPath& ResetDefaultSelection() override { return GetDefaultSelection() = {0}; }
};

class VelmarSelfTestSim : public vantor::testing::SimDeviceRootTest {};

TEST_F(VelmarSelfTestSim, TheProbesAndTheStartupMarkerAreSetAsideForTheRunAndBack) {
  ui::testkit::BoxScript boxes;
  device->VelmarRegisters().board->Probes().Plug(kProbedInput, {sim::eSimProbe::kTenToOne, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_ProbeManager, nullptr);
  ASSERT_FLOAT_EQ(GetProbeGain(kProbedInput), 10.0f);
  g_device = device.get();
  g_seen = {};

  cSelfTestMgr* instrumentMgr = CurrentSelfTestMgr();
  cLookingMgr mgr;
  SetCurrentSelfTestMgr(&mgr);
  EXPECT_EQ(mgr.RunPath({0}), kSelfTestPassed);
  SetCurrentSelfTestMgr(instrumentMgr);

  ASSERT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g_seen.probeControl & kEventsBit, 0u) << "no probe events during the run";
  EXPECT_FLOAT_EQ(g_seen.probedGain, 1.0f) << "the input reads without its probe";
  EXPECT_EQ(g_seen.marker, 0u);

  EXPECT_NE(device->VelmarRegisters().board->Probes().Control() & kEventsBit, 0u);
  EXPECT_EQ(g_ProbeManager->GetProbe(kProbedInput)->GetType(), 6);
  EXPECT_FLOAT_EQ(GetProbeGain(kProbedInput), 10.0f);
  EXPECT_FLOAT_EQ(ChannelProbeOps().Factor(kProbedInput), 10.0f);
  ASSERT_NE(g_pNvStartupMarker, nullptr);
  EXPECT_EQ(g_pNvStartupMarker->Read(), kCleanMarker);

  // The events work again: unplugging is followed.
  device->VelmarRegisters().board->Probes().Plug(kProbedInput, {sim::eSimProbe::kNone, 0});
  Velmar::g_pVelmarHwObj->PollStatus();
  EXPECT_FLOAT_EQ(GetProbeGain(kProbedInput), 1.0f);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  g_device = nullptr;
}

TEST_F(VelmarSelfTestSim, ATestStartedFromTheStartButtonPutsTheMousePointerBack) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  g_device = device.get();
  g_seen = {};
  const POINT user{123, 45};
  ui::input::MouseMove(user);

  cSelfTestMgr* instrumentMgr = CurrentSelfTestMgr();
  cLookingMgr mgr;
  SetCurrentSelfTestMgr(&mgr);
  mgr.SetSelection(&mgr.ResetDefaultSelection());
  SelfTestGroupNeighbours().StartSelfTest();
  SetCurrentSelfTestMgr(instrumentMgr);

  ASSERT_EQ(g_seen.runs, 1);
  POINT after{};
  ASSERT_TRUE(ui::GetCursorPos(&after));
  EXPECT_EQ(after.x, user.x);
  EXPECT_EQ(after.y, user.y);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  g_device = nullptr;
}

TEST_F(VelmarSelfTestSim, TheMemoryDataTestReadsEachChipsOwnChannel) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(StopFromThePanel());
  ASSERT_NE(g_pQuillonMgr, nullptr);
  int32_t chips = 0;
  for (int32_t s = 0; s < kQuillonSlotCount; ++s)
    if (cQuillonChip* c = g_pQuillonMgr->Live(s)) {
      c->reducer.channelSelect->Write(1);  // a partner's read-out, as an acquisition leaves it
      ++chips;
    }
  ASSERT_GT(chips, 1);
  EXPECT_EQ(Velmar::cVelmarAcqSelfTestUtils::DataTest(), kSelfTestPassed);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// Every chain loops back, the memories pass their self tests and every voltage test point lies in
// its range: the report passes; a chip the board lacks has none.
TEST_F(VelmarSelfTestSim, AConvertersReportPassesOnTheHealthyBoard) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  bool passed = false;
  ASSERT_TRUE(RunConverterChipReport(2, &passed));
  EXPECT_TRUE(passed);
  const std::string report = root.ReadFile("drives/c/scope/data/Test.txt");
  for (const char* line :
       {"*** Ostril 2: Passed", "Serial Reg Test: Passed", "Voltage Test: Passed", "BIST: Passed"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_FALSE(RunConverterChipReport(4, &passed));

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The state trigger test on the simulated board with its inputs capped: each input clocks the
// others' states on both edges and the trigger chip fires only when the clock finds the pattern;
// an input stuck low at its trigger comparators fails a step of every clock: the whole test.
TEST_F(VelmarSelfTestSim, TheStateTriggerTestPassesAndAnInputStuckLowFailsIt) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(StopFromThePanel());
  // The inputs carry their shorting caps, as for any self test.
  device->VelmarRegisters().auxOut->Cap(kAllInputs);
  cSelfTestLog* instrumentLog = CurrentSelfTestLog();
  // Each run's lines open the service log afresh.
  const std::string logFile = "drives/c/scope/selftest/SerTestLog.txt";
  struct sCase {
    std::string fault;  // empty: the healthy board
    int32_t result;
    std::vector<std::string> lines;
  };
  const sCase cases[] = {
      {"", kSelfTestPassed, {}},
      {"ch2", kSelfTestFailed, {"State Trigger fails on all channels."}},
  };
  for (const sCase& c : cases) {
    if (!c.fault.empty()) EXPECT_EQ(sim::HandleFaultRequest(*device, {"fault", "input", c.fault, "low"})
                               .rfind("ok", 0), 0u);
    {
      cSelfTestLog log;
      SetCurrentSelfTestLog(&log);
      log.OpenRunLogs();
      EXPECT_EQ(Velmar::cVelmarTriggerSelfTest::StateTriggerTest(), c.result) << c.fault;
      log.CloseRunLogs();
    }
    SetCurrentSelfTestLog(instrumentLog);
    const std::string written = root.ReadFile(logFile);
    if (c.lines.empty()) EXPECT_EQ(written.find("State Trigger"), std::string::npos) << written;
    for (const std::string& line : c.lines)
      EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    sim::HandleFaultRequest(*device, {"fault", "clear"});
  }

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace velmar_selftest_sim_test
