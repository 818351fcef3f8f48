// The interface preferences of group 18 that act at once: each change handler reaches what it
// changes (one table), the two interface buttons, and the records acted on with their kinds.
#include "settings/interface_preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_test_kit.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

using namespace settings_test;

namespace interface_preferences_test {

// Records what reaches the windows.
struct PrefCalls {
  // An entry is a bare name for the two buttons, or a name, one blank and the value for the rest,
  // as "toolbar 1".
  std::vector<std::string> calls;
};
// The recorder is given away to InstallPreferenceNeighbours, so it writes to this static log
// instead of to itself. The log outlives each test, which is why SetUp clears it.
PrefCalls& PrefLog() {
  static PrefCalls log;
  return log;
}

class RecordingPrefs final : public cPreferenceNeighbours {
 public:
  void ShowFullScreenInterface() override { PrefLog().calls.push_back("full screen"); }
  void ShowGraphicalInterface() override { PrefLog().calls.push_back("graphical"); }
  void ShowMeasToolbar(int32_t v) override { Add("toolbar", v); }
  void SetMinimizeItem(int32_t v) override { Add("minimize item", v); }
  void ApplyDialogBackground(int32_t v) override { Add("background", v); }
  void SetDialogMode(int32_t v) override { Add("dialog mode", v); }
  void SetParentAccess(int32_t v) override { Add("parent access", v); }
  void SetOptimizeSpace(int32_t v) override { Add("optimize", v); }
  void SetDialogTimeout(int32_t v) override { Add("timeout", v); }

 private:
  // The text must match the table's expected strings exactly: Add("timeout", 2) records "timeout
  // 2".
  static void Add(const char* what, int32_t v) {
    PrefLog().calls.push_back(std::string(what) + " " + std::to_string(v));
  }
};

class InterfacePreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDatabase();
    InstallPreferenceNeighbours(std::make_unique<RecordingPrefs>());
    // Cleared last, so that neither an earlier test's entries nor calls made while starting up are
    // counted.
    PrefLog().calls.clear();
  }
  void TearDown() override { InstallPreferenceNeighbours(nullptr); }
  Kit kit;
};

TEST_F(InterfacePreferences, EachChangeReachesWhatItChanges) {
  struct Case {
    int32_t id, value;
    const char* expected;  // null: nothing happens
  } cases[] = {
      {kPrefDialogBackground, 2, "background 2"},
      {kPrefDialogMode, 1, "dialog mode 1"},
      {kPrefParentAccess, 1, "parent access 1"},
      {kPrefOptimizeSpace, 1, "optimize 1"},
      {kPrefDialogTimeout, 2, "timeout 2"},
      {kPrefMeasToolbar, 1, "toolbar 1"},
      {kPrefStopBeforeMin, 1, "minimize item 1"},
      {kPrefAutoscaleChannels, 1, nullptr},
      {kPrefAccelAmplitude, 7, nullptr},
  };
  // The log is emptied for each row and then compared as a whole, so a second call or one to the
  // wrong neighbour fails the row too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PrefLog().calls.clear();
    ASSERT_NE(FindControl(kGroupPreferences, c.id), nullptr);
    // kResultChanged asks for a real change, so a row's value must differ from what the control
    // holds after StartDatabase.
    EXPECT_EQ(SetControlIntById(kGroupPreferences, c.id, c.value, kReqNoMessage), kResultChanged);
    if (c.expected) {
      EXPECT_EQ(PrefLog().calls, std::vector<std::string>{c.expected});
    } else {
      // The two rows with a null text still change their control; they only reach no neighbour.
      EXPECT_TRUE(PrefLog().calls.empty());
    }
  }
}

TEST_F(InterfacePreferences, ANewStartTimePutsTheRampsStartFactorBackToOne) {
  // Any factor other than 1.0 would do; with 1.0 here the reset could not be seen.
  SetKnobRampStartFactor(3.5);
  EXPECT_EQ(SetControlIntById(kGroupPreferences, kPrefAccelStartTime, 40, kReqNoMessage),
            kResultChanged);
  EXPECT_EQ(KnobRampStartFactor(), 1.0);
  // The stop time leaves the start factor alone.
  SetKnobRampStartFactor(2.0);
  SetControlIntById(kGroupPreferences, kPrefAccelStopTime, 900, kReqNoMessage);
  EXPECT_EQ(KnobRampStartFactor(), 2.0);
  // Put back by hand, since TearDown only replaces the neighbours.
  SetKnobRampStartFactor(1.0);
  SetKnobRampStart(0);
  SetKnobRampStop(2000);
}

TEST_F(InterfacePreferences, TheGraphicalButtonClearsTheFullScreenChoiceWithoutItsHandler) {
  sControl* choice = FindControl(kGroupPreferences, kPrefFullScreenPreference);
  ASSERT_NE(choice, nullptr);
  int32_t handlerRuns = 0;
  // The lambda below captures nothing, so it reaches the counter through this static pointer. The
  // counter is a local of this test, so the handler must be taken off again before the test
  // returns.
  static int32_t* runs = nullptr;
  runs = &handlerRuns;
  choice->notify = [](sControl*, uint32_t) { ++*runs; };
  *choice->value->oneofn.current = 1;
  EXPECT_NE(PressControlById(kGroupPreferences, kPrefGraphicalInterface), kResultNoControl);
  EXPECT_EQ(PrefLog().calls, std::vector<std::string>{"graphical"});
  // The choice was put at 1 above and reads 0 now while the counter stayed at 0: the button writes
  // the value without running the control's own handler.
  EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefFullScreenPreference), 0);
  EXPECT_EQ(handlerRuns, 0);
  choice->notify = nullptr;
  PrefLog().calls.clear();
  PressControlById(kGroupPreferences, kPrefFullScreenInterface);
  EXPECT_EQ(PrefLog().calls, std::vector<std::string>{"full screen"});
}

TEST_F(InterfacePreferences, TheRecordsActedOnHaveTheirKinds) {
  for (int32_t id : {kPrefFullScreenInterface, kPrefGraphicalInterface})
    EXPECT_TRUE(IsMomentary(FindControl(kGroupPreferences, id))) << id;
  for (int32_t id : {kPrefDialogBackground, kPrefDialogMode, kPrefParentAccess, kPrefOptimizeSpace,
                     kPrefDialogTimeout, kPrefMeasToolbar, kPrefStopBeforeMin,
                     kPrefAutoscaleChannels, kPrefFullScreenPreference})
    EXPECT_TRUE(IsOneOfN(FindControl(kGroupPreferences, id))) << id;
  // The drag controls beside them keep their own cells.
  EXPECT_EQ(SetControlIntById(kGroupPreferences, 11, 1234, kReqNoMessage), kResultChanged);
  // Control 11 must still hold 1234 after its neighbour is written; records sharing a cell would
  // show up here.
  SetControlIntById(kGroupPreferences, kPrefStopBeforeMin, 1, kReqNoMessage);
  EXPECT_EQ(GetControlInt(kGroupPreferences, 11), 1234);
}

}  // namespace interface_preferences_test
