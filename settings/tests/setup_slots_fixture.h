// A test on the setup slots of the instrument without hardware: a root with its setups folder,
// the user messages, the settings bracket, the run controls and the slots at their start, the
// mask test reset and the instrument stopped. The test starts the control database itself, after
// the neighbours it scripts.
#pragma once
#include <filesystem>
#include <memory>

#include "app/run_control.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "testing/temp_root.h"

namespace settings_test {

// The slots' neighbours of the instrument's tests: a recalled run state is carried out by the
// run controls themselves.
class cSlotsWithRunControls : public cSetupSlotNeighbours {
 public:
  void StartRun() override { ::StartRun(); }
  void StopRun() override { StopAcquisitionRun(); }
};

// The bracket saves the current state after a committed change, as the instrument's does.
class cBracketSavingSetups : public cBracketNeighbours {
 public:
  void SaveCurrentSetup() override { ::SaveCurrentSetup(0); }
};

class SetupSlotsTest : public vantor::testing::TempRootTest {
 protected:
  void PrepareSetupSlots() {
    std::filesystem::create_directories(root.Host("drives/c/scope/setups"));
    InitUserMessages();
    InitSettingsBracket();
    InstallRunControlNeighbours(nullptr);
    InstallSetupSlotNeighbours(std::make_unique<cSlotsWithRunControls>());
    ResetSetupSlots();
    ResetMaskTest();
    SetRunState(0);
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
  }
  void TearDown() override {
    InstallSetupSlotNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

}  // namespace settings_test
