// The fixture of the trigger and digital handler tests: the settings roots' fixture on a model
// with its trigger sources (the digital channels of a mixed-signal model) and the inputs the
// trigger set-up offers, which the tests' models change and the fixture gives back.
#pragma once
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"

namespace setting_test {

class TriggerFixture : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    saved_ = g_TriggerCapableSources;
    savedInputs_ = g_ActiveInputs;
    UseModel(kVelmarModel);
    // The trigger group keeps its values from test to test: each starts from the edge trigger.
    ResetGroupDefaults(kTriggerGroup, 1);
    Settle();
  }
  void TearDown() override {
    SettingCommands::TearDown();
    g_TriggerCapableSources = saved_;
    g_ActiveInputs = savedInputs_;
  }
  static void UseModel(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    g_InstrumentInfo.SelectModel();
    BuildChannelSets();
    SettingCommands::UseModel(id);
    for (int32_t n = 0; n < g_InstrumentInfo.GetAnalogChannelCount(); ++n) g_ActiveInputs.Add(n);
    if (g_InstrumentInfo.HasExtTriggerChannel()) g_ActiveInputs.Add(kExternalInput);
  }
  // Commands run, their change applied, and the oldest error they left.
  static int Run(const std::string& commands) {
    Internal(commands);
    Settle();
    const int error = Error();
    Internal("*CLS");
    return error;
  }

  static constexpr int32_t kTriggerGroup = 3;
  static constexpr int32_t kExternalInput = 3;
  static constexpr int32_t kMixedSignalModel = 17;  // four channels, two pods, the feature flag
  static constexpr int32_t kFourChannelModel = 9;   // four channels, no pods, the feature flag
  static constexpr int32_t kTwoChannelModel = 5;    // two channels and the external input

 private:
  sSignalSet saved_, savedInputs_;
};

}  // namespace setting_test
