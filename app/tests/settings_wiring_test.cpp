// The application's answers to the settings' contracts: the family's window template, the remote
// device clear, the run controls behind a recalled run state, and
// the run controls' group in the control database.
#include "app/settings_wiring.h"

#include <gtest/gtest.h>

#include "acquisition/acq_loop.h"
#include "acquisition/window_template.h"
#include "app/run_control.h"
#include "core/instrument_info.h"
#include "gui/scope_view.h"
#include "remote/device_clear.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "settings/acquisition_settings.h"
#include "settings/measure_setup.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/recording_window_template.h"
#include "signals/signal_mgr.h"
#include "trigger/model/trig_debug_items.h"
#include "settings/timebase.h"

using namespace settings_test;

namespace settings_wiring_test {

class SettingsWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRunState(0);
    StartDatabase();
    UpdateControls(0, 44);
    InstallSettingsContracts();
  }
  void TearDown() override {
    InstallSettingsNeighbours(nullptr);
    InstallBracketNeighbours(nullptr);
    InstallSetupSlotNeighbours(nullptr);
    InstallAcqSettingsNeighbours(nullptr);
    InstallTimebaseNeighbours(nullptr);
    InstallMeasureSetupNeighbours(nullptr);
    InstallFunctionSettingsNeighbours(nullptr);
    SetRunState(0);
  }
};

TEST_F(SettingsWiring, TheHorizontalApplyReachesTheFamilysWindowTemplate) {
  RecordingTemplate t;
  g_pWindowTemplate = &t;
  const sWindowConfig cfg{1, 1, 0, 1, 0, 0, 1, 2, 1, 2, 1};
  int32_t depth = 4096, maxDepth = 0;
  float rate = 1e7f;
  EXPECT_TRUE(TimebaseNeighbours().ConfigureWindow(cfg, &depth, &rate, &maxDepth));
  EXPECT_EQ(t.seenWindow, 1);
  EXPECT_EQ(t.seen.reference, 2);
  EXPECT_EQ(depth, 65536);
  EXPECT_FLOAT_EQ(rate, 2e8f);
  EXPECT_EQ(maxDepth, 1 << 20);
  g_pWindowTemplate = nullptr;
}

int g_cleared = 0;
void CountClear(void*) { ++g_cleared; }

TEST_F(SettingsWiring, ARemoteDeviceClearReachesAPassWhileItIsRegistered) {
  g_cleared = 0;
  void* handle = AcqSettingsNeighbours().RegisterDeviceClear(CountClear, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(RunDeviceClearCallbacks(), 1);
  EXPECT_EQ(g_cleared, 1);
  AcqSettingsNeighbours().UnregisterDeviceClear(handle);
  EXPECT_EQ(RunDeviceClearCallbacks(), 0);
  EXPECT_EQ(g_cleared, 1);
}

TEST_F(SettingsWiring, TheRunControlsCarryOutARecalledRunState) {
  SetupSlotNeighbours().StartRun();
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(GetShownRunStopState(), 1);
  SetupSlotNeighbours().StopRun();
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_EQ(GetShownRunStopState(), 0);
  SetupSlotNeighbours().ShowRunStopState(1);
  EXPECT_EQ(GetShownRunStopState(), 1);
  ShowRunStopState(0);
}

TEST_F(SettingsWiring, TheRunControlsGroupIsHandedToTheControlDatabase) {
  SetRunActionsGroupDescriptor(nullptr);
  InstallSettingsContracts();
  EXPECT_EQ(StaticGroupDescriptor(kGroupRunActions), g_RunActionsDescriptor);
}

// The service group's items and handlers reach it whenever the wiring hands them in, also when
// the group tables were built before (as this fixture builds them): the next start of the
// database holds them, and takes them away again when they are withdrawn.
TEST_F(SettingsWiring, TheServiceGroupTakesItsItemsWhenTheyAreHandedIn) {
  constexpr int32_t kStandIn = 13, kVelmarChannel = 71;
  for (const bool handedIn : {false, true, false, true}) {
    if (handedIn) {
      InstallSettingsContracts();
    } else {
      SetServiceGroupTriggerItems(nullptr);
      SetServiceGroupFamilyItems(nullptr);
      SetServiceGroupHandlers(nullptr, nullptr);
    }
    StartDatabase();
    EXPECT_NE(FindControl(kGroupBoardService, kStandIn), nullptr) << handedIn;
    EXPECT_EQ(FindControl(kGroupBoardService, trig_debug::kRefresh) != nullptr, handedIn);
    EXPECT_EQ(FindControl(kGroupBoardService, kVelmarChannel) != nullptr, handedIn);
  }
}

// Velmar's and Tolvi's debug pages share ids of group 40: the model chosen decides whose page
// the group holds (id 117 is Velmar's stream button, Tolvi's chip choice).
TEST_F(SettingsWiring, TheServiceGroupHoldsTheDebugPageOfTheModelsFamily) {
  constexpr int32_t kSharedId = 117, kVelmarChannel = 71;
  for (const int32_t model : {cInstrumentInfo::kTolviModelId, 21}) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    InstallServiceGroupFamilyItems();
    StartDatabase();
    const sControl* shared = FindControl(kGroupBoardService, kSharedId);
    ASSERT_NE(shared, nullptr) << model;
    EXPECT_STREQ(*shared->name, model == 21 ? "Do DoStream" : "Ostrel Select");
    EXPECT_EQ(FindControl(kGroupBoardService, kVelmarChannel) != nullptr, model == 21);
  }
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
  InstallServiceGroupFamilyItems();
}

TEST_F(SettingsWiring, TheMathFunctionsAnswerTheAcquisitionAndTheMeasurements) {
  InstallFunctionSettingsNeighbours(nullptr);  // a section of defaults of its own
  EnsureSignalMgr(sSignalMgrConfig());
  sFuncSettings& f1 = *FunctionRecord(4);
  sFuncSettings& f2 = *FunctionRecord(5);
  f1.operatorKind = kKindAdd;  // ch2 + memory 1
  f1.sources[0] = 1;
  f1.sources[1] = 40;
  f2.operatorKind = kKindAdd;  // Function 1 + ch1
  f2.sources[0] = 48;
  f2.sources[1] = 0;
  sSignalSet channels(55);
  MeasureSetupNeighbours().AddFunctionChannelSources(49, channels);
  EXPECT_TRUE(channels.Contains(0));
  EXPECT_TRUE(channels.Contains(1));
  EXPECT_FALSE(channels.Contains(40));
  EXPECT_EQ(channels.Count(), 2);
  cAcqSettingsNeighbours& acq = AcqSettingsNeighbours();
  EXPECT_TRUE(acq.IsFunctionAllowed(4, 1));
  // "FFT phase" of a constant is no function it can compute, nor one resting on it.
  f1.operatorKind = kKindFftPhase;
  f1.operand1Kind = kOperandConstant;
  EXPECT_FALSE(acq.IsFunctionAllowed(4, 0));
  EXPECT_FALSE(acq.IsFunctionAllowed(5, 0));
  EXPECT_FALSE(acq.IsFunctionAllowed(8, 0));
  EXPECT_FALSE(acq.IsFunctionAllowed(-1, 0));
  DeleteSignalMgr();
}

}  // namespace settings_wiring_test
