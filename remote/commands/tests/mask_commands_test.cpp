// The MTESt tree over test controls of the mask-test group and a mask test that records what it
// is asked: the gates, the run-until criteria, the automask's tolerances by units, the counters,
// and the mask files, which are read or written only inside the user's folders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "remote/commands/mask_test_link.h"
#include "remote/commands/tests/kit_commands_fixture.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace mask_commands_test {

// Runs the mask-test commands against test controls and two recorders: cRecordingMask answers for
// the mask test from g_mask and notes the paths it is given, and cRecordShown notes the numbers of
// messages shown to the user. Declare installs both and resets the globals, and TearDown takes
// them out again. A refusal can therefore be seen in three places: the error queue, the shown
// messages, and presses or paths that did not arrive. The test switch, control 0, starts off, so
// tests of gated commands call Enable first.
constexpr int32_t kGroup = 23;

std::vector<int32_t> g_presses;
void RecordPress(sControl* c, uint32_t) { g_presses.push_back(c->id); }

struct sMaskRecord {
  bool loaded = true;
  // The default is a loaded automask, which the save command accepts; a test that needs another
  // state changes g_mask before it sends the command.
  std::string title = "Automask";
  std::vector<std::string> opened, saved;
};
sMaskRecord g_mask;

// Ownership of the object goes to the link on installation, so its state lives in g_mask, where a
// test can still reach it. Opening and saving touch no file.
class cRecordingMask : public cMaskTestNeighbours {
 public:
  bool IsMaskLoaded() override { return g_mask.loaded; }
  std::string MaskTitle() override { return g_mask.title; }
  void SetMaskTitle(const std::string& title) override { g_mask.title = title; }
  void OpenMaskFile(const std::string& path) override { g_mask.opened.push_back(path); }
  void SaveMaskFile(const std::string& path) override { g_mask.saved.push_back(path); }
  // Returns the counter type itself as text, so the reply reveals which counter a command asked
  // for.
  std::string QueryMaskCounter(int32_t type) override { return std::to_string(type); }
};

std::vector<int32_t> g_shown;
class cRecordShown : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override { g_shown.push_back(n); }
};

class MaskCommands : public kit_test::KitCommands {
 protected:
  void Declare(settings_test::Kit& kit_) override {
    InitUserMessages();
    for (int32_t id : {0, 48, 52, 72, 81}) kit_.OneOfN(kGroup, id, {0, 1}, 0, 0);
    kit_.OneOfN(kGroup, 17, {0, 1}, 0, 0);
    kit_.OneOfN(kGroup, 23, {1, 2, 32}, 1, 1);
    // The upper limit is the largest int32_t, to which an oversized waveform count is clipped.
    kit_.Int(kGroup, 26, 0, 2147483647, 1, 10);
    kit_.Float(kGroup, 71, 0, 1e6f, 1e-3f, 1);
    for (int32_t id : {18, 20}) kit_.Double(kGroup, id, 0, 100, 1e-3, 1);
    for (int32_t id : {19, 21}) kit_.Float(kGroup, id, 0, 100, 1e-3f, 1);
    for (int32_t id : {22, 55, 68, 69, 77}) kit_.Momentary(kGroup, id, RecordPress);
    InstallMaskTestNeighbours(std::make_unique<cRecordingMask>());
    InstallUserMessageNeighbours(std::make_unique<cRecordShown>());
    g_mask = {};
    g_presses.clear();
    g_shown.clear();
  }
  void TearDown() override {
    InstallMaskTestNeighbours(nullptr);
    InstallUserMessageNeighbours(nullptr);
    KitCommands::TearDown();
  }
  // Flushes at once so that the switch has taken effect before the next command meets the gate.
  static void Enable() {
    SetControlIntById(kGroup, 0, 1);
    FlushControlChanges();
  }
  // Other messages may have been shown as well; their order and number do not matter.
  static bool WasShown(int32_t n) {
    for (int32_t m : g_shown)
      if (m == n) return true;
    return false;
  }
};

TEST_F(MaskCommands, GatedCommandsConflictWhileTheTestIsOffOrHasNoMask) {
  Internal(":MTES:DEL");
  EXPECT_EQ(Error(), -221);
  // Reading an error removes it, so this 0 shows that the refused command queued just one.
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(g_presses.empty());
  Internal(":MTES:FOLD ON");  // no gate
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":MTES:FOLD?"), "1");
  Enable();
  g_mask.loaded = false;
  Internal(":MTES:STAR");
  EXPECT_EQ(Error(), -221);
  EXPECT_TRUE(g_presses.empty());
  g_mask.loaded = true;
  // The presses must arrive in the order of the commands within the one message.
  Internal(":MTES:STAR;:MTES:STOP;:MTES:DEL;:MTES:ALIG");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(g_presses, (std::vector<int32_t>{68, 69, 55, 77}));
}

// A count of 5E9 is stored as 2147483647 without an error. FOR takes no number, so FOR,10 is
// refused with -108, but the criterion has changed to FOR by then.
TEST_F(MaskCommands, RunUntilTakesItsCountOrTime) {
  Enable();
  Internal(":MTES:RUM WAV,5E9");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(GetControlInt(kGroup, 26), 2147483647);
  EXPECT_EQ(Ask(":MTES:RUM?"), "WAV,2147483647");
  Internal(":MTES:RUM FOR,10");
  EXPECT_EQ(Error(), -108);
  EXPECT_EQ(GetControlInt(kGroup, 23), 1);
  EXPECT_EQ(Ask(":MTES:RUM?"), "FOR");
  Internal(":MTES:RUM TIME,2.5");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":MTES:RUM?").rfind("TIME,", 0), 0u);
}

// Each unit has tolerances of its own: XDEL goes to control 20 under CURR and to 18 under DIV.
// Back in DIV, the query therefore answers the untouched 1.0 and not the 0.1 set under CURR.
TEST_F(MaskCommands, TheAutomasksTolerancesFollowTheUnits) {
  Enable();
  Internal(":MTES:AMAS:UNIT CURR;:MTES:AMAS:XDEL 0.1");
  EXPECT_EQ(Error(), 0);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroup, 20), 0.1);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroup, 18), 1.0);
  EXPECT_NEAR(std::stod(Ask(":MTES:AMAS:XDEL?")), 0.1, 1e-9);
  Internal(":MTES:AMAS:UNIT DIV;:MTES:AMAS:YDEL 2");
  EXPECT_NEAR(GetControlDouble(kGroup, 19), 2.0, 1e-6);
  EXPECT_NEAR(std::stod(Ask(":MTES:AMAS:XDEL?")), 1.0, 1e-9);
}

TEST_F(MaskCommands, CountersAreUnavailableWhileTheTestIsOff) {
  EXPECT_EQ(Ask(":MTES:COUN:FAIL? REG3"), "9.99999E+37");
  Enable();
  EXPECT_EQ(Ask(":MTES:COUN:FAIL? REG3"), "87");
  EXPECT_EQ(Ask(":MTES:COUN:WAV?"), "81");
  EXPECT_EQ(Ask(":MTES:COUN:FWAV?"), "82");
  EXPECT_EQ(Ask(":MTES:PROB:IMP?"), "NONE");
  EXPECT_EQ(Error(), 0);
}

// The bare name is put into capitals and completed with the mask folder, and the message must
// quote that path. The failure is told by message 105 alone; the error queue stays empty.
TEST_F(MaskCommands, AMaskFileWithoutItsExtensionIsNotFound) {
  Enable();
  Internal(":MTES:LOAD \"mymask\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(WasShown(105));
  bool named = false;
  for (const sActiveMessage& m : ActiveMessageElements())
    named = named || std::string(m.text).find("C:\\scope\\masks\\MYMASK") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(g_mask.opened.empty());
  Internal(":MTES:LOAD \"C:\\scope\\masks\\eye.msk\"");
  EXPECT_EQ(g_mask.opened, std::vector<std::string>{"C:\\SCOPE\\MASKS\\EYE.MSK"});
}

TEST_F(MaskCommands, OnlyAnAutomaskIsSaved) {
  Enable();
  Internal(":MTES:AMAS:SAVE \"C:\\scope\\masks\\a.msk\"");
  EXPECT_EQ(Error(), 0);
  // The title was "Automask" before, so the check ignores case and the save writes the title back
  // in capitals.
  EXPECT_EQ(g_mask.title, "AUTOMASK");
  ASSERT_EQ(g_mask.saved.size(), 1u);
  EXPECT_NE(g_mask.saved[0].find("A.MSK"), std::string::npos);
  g_mask.title = "Eye";
  Internal(":MTES:AMAS:SAVE \"C:\\scope\\masks\\b.msk\"");
  EXPECT_TRUE(WasShown(137));
  EXPECT_EQ(g_mask.saved.size(), 1u);
}

// A name with a drive, or one that has SCOPE in it, is no licence to leave the user's folders.
TEST_F(MaskCommands, MaskFilesStayInsideTheUsersFolders) {
  Enable();
  for (const char* command :
       {":MTES:LOAD \"C:\\scope\\cal\\framecal.msk\"", ":MTES:LOAD \"C:\\scope\\..\\x.msk\"",
        ":MTES:AMAS:SAVE \"C:\\scope\\cal\\a.msk\"", ":MTES:LOAD \"C:\\windows\\a.msk\""}) {
    // Cleared for each command, so that a message from the one before cannot satisfy the check.
    g_shown.clear();
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
    EXPECT_FALSE(g_shown.empty()) << command;
  }
  // Outside every folder named SCOPE and off drive A: the save's own check refuses it.
  Internal(":MTES:AMAS:SAVE \"C:\\scope\\..\\a.msk\"");
  EXPECT_EQ(Error(), -120);
  // Covers all five commands above: none may have reached the mask test with a path.
  EXPECT_TRUE(g_mask.opened.empty());
  EXPECT_TRUE(g_mask.saved.empty());
}

}  // namespace mask_commands_test
