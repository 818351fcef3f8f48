// The fixture of the settings roots' handler tests: the remote interface with the whole control
// database, the internal session to talk to it, the model to run on, and a record of the user
// messages shown.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "remote/control_handlers.h"
#include "remote/tests/remote_test_support.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace setting_test {

inline std::vector<int32_t>& Shown() {
  static std::vector<int32_t> shown;
  return shown;
}

class cRecordShown : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override { Shown().push_back(n); }
};

class SettingCommands : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
    Shown().clear();
    savedChannels_ = g_InstalledChannels;
    UseModel(kVelmarModel);
    InstallUserMessageNeighbours(std::make_unique<cRecordShown>());
  }
  void TearDown() override {
    InstallUserMessageNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    ChannelDescriptorsOfModel();
    BuildAllControlGroups();
    g_InstalledChannels = savedChannels_;
    RemoteTest::TearDown();
  }
  // Runs on model `id` with its control groups rebuilt and its analog channels installed.
  static constexpr int32_t kVelmarModel = 21;  // four channels, no bandwidth-limit filter
  static void UseModel(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    g_InstrumentInfo.SelectModel();
    ChannelDescriptorsOfModel();
    BuildAllControlGroups();
    InstallChannels(g_InstrumentInfo.GetAnalogChannelCount());
  }
  // The fourth channel group is the external trigger input's where the model has one.
  static void ChannelDescriptorsOfModel() {
    for (int32_t n = 0; n < kChannelCount; ++n)
      SetGroupDescriptor(ChannelGroup(n), ChannelGroupDescriptor(n));
  }
  // Applies the pending changes, as a query of a session does before it reads (the internal
  // session's queries do not).
  static void Settle() { FlushControlChanges(); }
  // Channels 1 to `count` are installed.
  static void InstallChannels(int32_t count) {
    g_InstalledChannels = sSignalSet(kChannelSetSize);
    for (int32_t n = 0; n < count; ++n) g_InstalledChannels.Add(n);
  }
  // The number of the oldest error of the internal session (0: none).
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
  static std::string Ask(const std::string& query) {
    std::string r = Internal(query);
    if (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }
  static bool WasShown(int32_t n) {
    for (int32_t m : Shown())
      if (m == n) return true;
    return false;
  }

 private:
  static constexpr int32_t kChannelSetSize = 36;
  sSignalSet savedChannels_;
};

}  // namespace setting_test
