// The fixture of the function commands' tests: the settings fixture with the function controls
// bound to their section and no derived definitions.
#pragma once
#include "math/derived_defs.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"

namespace setting_test {

class FunctionCommands : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    InitFunctionControls();
    ResetDerivedDefinitions();
  }
  // The functions go back to their factory settings, so that no later test finds one shown.
  void TearDown() override {
    InitFunctionControls();
    ResetDerivedDefinitions();
    SettingCommands::TearDown();
  }
  static int32_t Value(int32_t group, int32_t id) {
    Settle();
    return GetControlInt(group, id);
  }
  static double Number(int32_t group, int32_t id) {
    Settle();
    return GetControlDouble(group, id);
  }
};

}  // namespace setting_test
