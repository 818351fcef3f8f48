// A test on the setup slots of the instrument without hardware: a root with its setups folder,
// the user messages, the settings bracket, the run controls and the slots at their start, the
// mask test reset and the instrument stopped. The test starts the control database itself, after
// the neighbours it scripts.
#pragma once
#include <filesystem>

#include "core/instrument_info.h"
#include "app/run_control.h"
#include "settings/settings_bracket.h"
#include "core/user_messages.h"
#include "settings/mask_polygons.h"
#include "settings/setup_slots.h"
#include "testing/temp_root.h"

namespace settings_test {

class SetupSlotsTest : public vantor::testing::TempRootTest {
 protected:
  void PrepareSetupSlots() {
    std::filesystem::create_directories(root.Host("drives/c/scope/setups"));
    InitUserMessages();
    InitSettingsBracket();
    ResetRunControlNeighbours();
    ResetSetupSlotNeighbours();
    ResetSetupSlots();
    ResetMaskTest();
    SetRunState(0);
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
  }
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

}  // namespace settings_test
