// The group-18 records whose owner sits above the settings: where their cells lie in the stored
// block, and that their changes, checks and the group's handlers reach the installed owner.
#include "settings/preference_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_test_kit.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

using namespace settings_test;

namespace preference_records_test {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class RecordingOwner final : public cPreferenceRecords {
 public:
  void Changed(sControl* c, uint32_t) override { Calls().push_back("changed " + std::to_string(c->id)); }
  void Validate(sControl* c, sControlRequest* r) override {
    Calls().push_back("validate " + std::to_string(c->id));
    // Refuses to turn web access off, as a Cancel of the question does.
    if (c->id == kPrefWebAccess && r->value.i == 0) r->value.i = 1;
  }
  void AfterInit() override { Calls().push_back("after init"); }
  void Reapply(int32_t force) override {
    Calls().push_back("reapply");
    cPreferenceRecords::Reapply(force);
  }
  void Reset() override {
    Calls().push_back("reset");
    cPreferenceRecords::Reset();
  }
};

class PreferenceRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDatabase();
    InstallPreferenceRecords(std::make_unique<RecordingOwner>());
    Calls().clear();
  }
  void TearDown() override { InstallPreferenceRecords(nullptr); }
  Kit kit;
};

bool InBlock(const sSettingsBlock& b, const void* cell) {
  const auto* p = static_cast<const uint8_t*>(cell);
  return p >= b.current && p < b.current + b.size;
}

// A setup stores the block of group 18 as it is: the help language, the voice signal and the
// monitor are stored, the count of connected users never is.
TEST_F(PreferenceRecords, TheStoredBlockHoldsThePreferencesButNotTheUserCount) {
  const sSettingsBlock block = GetGroupSettingsBlock(kGroupPreferences);
  ASSERT_EQ(block.size, 108);
  for (int32_t id : {kPrefHelpLanguage, kPrefVoiceConfiguration, kPrefExternalMonitor, kPrefWebServer}) {
    const sControl* c = FindControl(kGroupPreferences, id);
    ASSERT_TRUE(IsOneOfN(c)) << id;
    EXPECT_TRUE(InBlock(block, c->value->oneofn.current)) << id;
  }
  const sControl* users = FindControl(kGroupPreferences, kPrefWebUsers);
  ASSERT_TRUE(IsContinuous(users));
  EXPECT_FALSE(InBlock(block, users->value->continuous.current));
  for (int32_t id : {kPrefJitterApp, kPrefDisplayProperties, kPrefDragEnd})
    EXPECT_TRUE(IsMomentary(FindControl(kGroupPreferences, id))) << id;
  EXPECT_EQ(FindControl(kGroupPreferences, kPrefHelpLanguage)->value->oneofn.count, 10);
}

TEST_F(PreferenceRecords, ChangesAndChecksReachTheOwner) {
  struct Case {
    int32_t id, value;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {kPrefHelpLanguage, 3, {"changed 19"}},
      {kPrefWebUsers, 2, {"changed 28"}},
      {kPrefExternalMonitor, 1, {"validate 31", "changed 31"}},
      {kPrefDragItem, 35, {"changed 5"}},
      {kPrefDragPointer, 0x00100020, {"changed 11"}},
      {kPrefJitterApp, 1, {"changed 32"}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    SetControlValueById(kGroupPreferences, c.id, c.value);
    EXPECT_EQ(Calls(), c.calls) << c.id;
  }
}

TEST_F(PreferenceRecords, TheOwnersCheckDecidesTheStoredValue) {
  sSignalSet* allowed = FindControl(kGroupPreferences, kPrefWebAccess)->value->oneofn.allowed;
  ASSERT_NE(allowed, nullptr);
  allowed->Add(1);
  SetControlValueById(kGroupPreferences, kPrefWebAccess, 1);
  Calls().clear();
  SetControlValueById(kGroupPreferences, kPrefWebAccess, 0);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebAccess), 1);
  EXPECT_EQ(Calls().front(), "validate 27");
  allowed->Remove(1);
}

TEST_F(PreferenceRecords, TheGroupsHandlersReachTheOwner) {
  const sGroupHandlers h = GetGroupHandlers(kGroupPreferences);
  ASSERT_TRUE(h.afterInit && h.reapply && h.reset);
  SetControlValueById(kGroupPreferences, kPrefHelpLanguage, 4);
  h.afterInit(kGroupPreferences);
  h.reapply(kGroupPreferences, 0);
  h.reset(kGroupPreferences);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"changed 19", "after init", "reapply", "reset"}));
}

}  // namespace preference_records_test

namespace preference_records_test {

// A default setup neither switches the web server nor web access off, nor forgets the users;
// the help language, a user's choice, survives it too.
TEST_F(PreferenceRecords, ADefaultSetupLeavesTheWebStateAndTheUsersChoices) {
  sSignalSet* allowed = FindControl(kGroupPreferences, kPrefWebAccess)->value->oneofn.allowed;
  ASSERT_NE(allowed, nullptr);
  allowed->Add(1);
  for (int32_t id : {kPrefWebServer, kPrefWebAccess}) SetControlValueById(kGroupPreferences, id, 1);
  SetControlValueById(kGroupPreferences, kPrefWebUsers, 2);
  SetControlValueById(kGroupPreferences, kPrefHelpLanguage, 5);
  SetControlValueById(kGroupPreferences, kPrefDragItem, 35);
  Calls().clear();
  ResetGroup(kGroupPreferences, 1);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebServer), 1);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebAccess), 1);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebUsers), 2);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefHelpLanguage), 5);
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefDragItem), 0);
  for (const std::string& call : Calls()) {
    EXPECT_NE(call, "changed 34");
    EXPECT_NE(call, "changed 27");
  }
  allowed->Remove(1);
}

}  // namespace preference_records_test
