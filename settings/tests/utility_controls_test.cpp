// The utility group's controls: the setup block, the mail texts that refuse header-breaking
// entries whole, e-mail on trigger with its server check and count limit, the probe-bus command
// texts, and the group handlers that reach the owner.
#include "settings/utility_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mail_text.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/utility_group.h"

namespace utility_controls_test {

// Each test scripts the owner's answers through the bools and reads back the calls through the
// counters and lists. The log belongs to the fixture, not to the fake, because the fake is handed
// over to the installed group.
struct sOwnerLog {
  bool network = false, complete = false, serverAnswers = false;
  int serverChecks = 0, reapplies = 0, resets = 0;
  std::vector<int32_t> changed;
  std::vector<std::string> probeCommands;
};

// Keeps only a pointer to the log, so the log must outlive the installed owner.
class cFakeOwner final : public cUtilityGroupNeighbours {
 public:
  explicit cFakeOwner(sOwnerLog* log) : log_(log) {}
  bool HasNetwork() override { return log_->network; }
  bool IsMailSetupComplete() override { return log_->complete; }
  bool CheckMailServer() override {
    ++log_->serverChecks;
    return log_->serverAnswers;
  }
  void ControlChanged(int32_t id) override { log_->changed.push_back(id); }
  void RunProbeCommand(int32_t id, std::string* text) override {
    log_->probeCommands.push_back(std::to_string(id) + ":" + *text);
    // Only the read command rewrites the text. The write's text comes back as it was, so the probe
    // test can tell a taken result from an echo.
    if (id == kUtilProbeRead) *text = "0x2a";
  }
  void Reapply() override {
    ++log_->reapplies;
    // Stored directly, as the owner would hand over its own copy. The reapply test never sets this
    // control, so finding the text there proves that the owner was asked.
    StoreUtilityText(kUtilMailTo, "kept@x");  // the registry's copy
  }
  void ResetDefault() override { ++log_->resets; }

 private:
  sOwnerLog* log_;
};

uint16_t SetText(int32_t id, const char* text) {
  return SetControlPointerById(kGroupUtilities, id, text, kReqNoMessage);
}
uint16_t SetValue(int32_t id, int32_t value) {
  return SetControlIntById(kGroupUtilities, id, value, kReqNoMessage);
}

class UtilityControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The owner goes in before the database starts, so a question the groups ask while they are
    // being built already reaches the fake.
    InstallUtilityGroupNeighbours(std::make_unique<cFakeOwner>(&log));
    settings_test::StartDatabase();
  }
  // The installed fake points at this fixture's log, so it has to go before the fixture does.
  void TearDown() override { InstallUtilityGroupNeighbours(nullptr); }
  sOwnerLog log;
};

TEST_F(UtilityControls, TheSetupBlockHoldsTheDebugAndTriggerSettingsAndTheFileName) {
  const sSettingsBlock block = GetGroupSettingsBlock(kGroupUtilities);
  ASSERT_EQ(block.size, kUtilityBlockSize);
  for (int32_t id : {kUtilDebugLog, kUtilDebugOutput, kUtilDebugFileMode, kUtilDebugFile,
                     kUtilMailOnTrigger, kUtilQuickAction, kUtilActionCount, kUtilAttachSetup}) {
    const sControlCells cells = GetControlCells(FindControl(kGroupUtilities, id));
    const auto* at = static_cast<const uint8_t*>(cells.current);
    // The whole cell must lie inside the block, its end as well as its start. A cell that merely
    // began inside would be cut off when the block is saved.
    EXPECT_TRUE(at >= block.current && at + cells.size <= block.current + block.size) << id;
  }
  // The registry-held and passing settings stay out of it.
  for (int32_t id : {kUtilGpibAddress, kUtilMailTo, kUtilMailServer, kUtilMailSubject,
                     kUtilSoftwareNotify, kUtilProbeRead}) {
    const auto* at =
        static_cast<const uint8_t*>(GetControlCells(FindControl(kGroupUtilities, id)).current);
    EXPECT_FALSE(at >= block.current && at < block.current + block.size) << id;
  }
  EXPECT_EQ(UtilityValue(kUtilDebugOutput), kDebugToBoth);
  EXPECT_EQ(UtilityText(kUtilDebugFile), kDefaultDebugFileName);
  EXPECT_EQ(UtilityValue(kUtilActionCount), 1);
  EXPECT_EQ(UtilityValue(kUtilGpibAddress), static_cast<int32_t>(kDefaultGpibAddress));
  EXPECT_EQ(UtilityText(kUtilMailSubject), kDefaultEmailSubject);
}

TEST_F(UtilityControls, MailTextsRefuseHeaderBreakingEntriesWhole) {
  ASSERT_EQ(SetText(kUtilMailTo, "a@x"), kResultChanged);
  ASSERT_EQ(SetText(kUtilMailSubject, "ok"), kResultChanged);
  // Two of the entries are one character over their limit. The others break a line or put an angle
  // bracket into an address.
  const struct {
    int32_t id;
    std::string text;
  } refused[] = {{kUtilMailTo, "b@y\r\nRCPT TO:<c@z>"},
                 {kUtilMailTo, "b@y\n"},
                 {kUtilMailTo, "<b@y>"},
                 {kUtilMailFrom, "me@x>"},
                 {kUtilMailTo, std::string(kMaxMailAddressChars + 1, 'b')},
                 {kUtilMailServer, "mail\rhost"},
                 {kUtilMailSubject, "hi\r\nBcc: x@y"},
                 {kUtilMailSubject, std::string(kMaxMailSubjectChars + 1, 's')}};
  // Any result but a change counts as a refusal, so the test does not depend on which code a
  // refusal returns.
  for (const auto& r : refused) EXPECT_NE(SetText(r.id, r.text.c_str()), kResultChanged) << r.text;
  // The earlier texts must stand untouched. An entry cut at its line break would leave "b@y" here
  // instead of "a@x".
  EXPECT_EQ(UtilityText(kUtilMailTo), "a@x");
  EXPECT_EQ(UtilityText(kUtilMailSubject), "ok");
  EXPECT_EQ(UtilityText(kUtilMailFrom), "");
  // A subject may hold angle brackets and any byte but the line breaks; the longest text fits.
  EXPECT_EQ(SetText(kUtilMailSubject, "<Run> caf\xE9"), kResultChanged);
  EXPECT_EQ(SetText(kUtilMailSubject, std::string(kMaxMailSubjectChars, 's').c_str()),
            kResultChanged);
  EXPECT_EQ(SetText(kUtilMailServer, std::string(kMaxServerChars, 'm').c_str()), kResultChanged);
  // Each accepted text reached the owner once.
  std::vector<int32_t> mailChanges;
  // Only the three controls set successfully are compared. The expected list has one recipient,
  // three subjects and one server, so a refused entry that still reached the owner would show as
  // an extra id.
  for (int32_t id : log.changed)
    if (id == kUtilMailTo || id == kUtilMailSubject || id == kUtilMailServer)
      mailChanges.push_back(id);
  EXPECT_EQ(mailChanges, (std::vector<int32_t>{kUtilMailTo, kUtilMailSubject, kUtilMailSubject,
                                               kUtilMailSubject, kUtilMailServer}));
}

TEST_F(UtilityControls, MailOnTriggerNeedsACompleteSetupAndAnAnsweringServer) {
  // The first row expects no server check: an incomplete setup is refused before the server is
  // asked. The second asks once and is refused, the third asks once and stands.
  const struct {
    bool complete, answers;
    int32_t stands;
    int checks;
  } cases[] = {{false, true, 0, 0}, {true, false, 0, 1}, {true, true, 1, 1}};
  for (const auto& c : cases) {
    // Starting from off makes the later 1 a real change. The check counter is cleared after this,
    // so it counts just the switch-on.
    SetValue(kUtilMailOnTrigger, 0);
    log.complete = c.complete;
    log.serverAnswers = c.answers;
    log.serverChecks = 0;
    SetValue(kUtilMailOnTrigger, 1);
    EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), c.stands) << c.complete << c.answers;
    EXPECT_EQ(log.serverChecks, c.checks) << c.complete << c.answers;
  }
}

TEST_F(UtilityControls, TheActionCountStopsAtTwentyWhileMailOnTriggerIsOn) {
  ASSERT_EQ(SetValue(kUtilActionCount, 50), kResultChanged);
  SetValue(kUtilActionCount, 5000);
  EXPECT_EQ(UtilityValue(kUtilActionCount), kMaxTriggerActions);
  // Back to a count above the mail limit, so that switching mail on has something to clamp.
  SetValue(kUtilActionCount, 50);
  log.complete = log.serverAnswers = true;
  SetValue(kUtilMailOnTrigger, 1);
  EXPECT_EQ(UtilityValue(kUtilActionCount), kMaxTriggerMails) << "switching on clamps the count";
  SetValue(kUtilActionCount, 21);
  EXPECT_EQ(UtilityValue(kUtilActionCount), kMaxTriggerMails);
  SetValue(kUtilMailOnTrigger, 0);
  // The value refused a moment ago now stands, which shows that the lower limit goes with the mail
  // switch and leaves no trace behind.
  SetValue(kUtilActionCount, 21);
  EXPECT_EQ(UtilityValue(kUtilActionCount), 21);
}

TEST_F(UtilityControls, TheOffControlSwitchesBothTriggerActionsOff) {
  // Without a complete setup and an answering server the mail switch would stay off, and the check
  // after the press would prove nothing.
  log.complete = log.serverAnswers = true;
  SetValue(kUtilMailOnTrigger, 1);
  SetValue(kUtilQuickAction, 1);
  PressControlById(kGroupUtilities, kUtilTriggerActionsOff);
  EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), 0);
  EXPECT_EQ(UtilityValue(kUtilQuickAction), 0);
}

TEST_F(UtilityControls, NotificationsMayBeSwitchedOnOnlyWithANetwork) {
  for (bool network : {false, true}) {
    log.network = network;
    // The permitted choices are worked out from the network state, so they are refreshed after
    // each change of it and before the control is set.
    RefreshUtilityChoices();
    SetValue(kUtilSoftwareNotify, 0);
    SetValue(kUtilSoftwareNotify, 1);
    EXPECT_EQ(UtilityValue(kUtilSoftwareNotify), network ? 1 : 0) << network;
  }
}

TEST_F(UtilityControls, ProbeCommandTextsRunTheirCommandAndTheReadTakesItsResult) {
  ASSERT_EQ(SetText(kUtilProbeWrite, "w 0x50 2 0x1234"), kResultChanged);
  ASSERT_EQ(SetText(kUtilProbeRead, "r 0x50"), kResultChanged);
  // The fake logs the control id before the text, so these strings also pin the ids 17 for the
  // write and 18 for the read.
  EXPECT_EQ(log.probeCommands, (std::vector<std::string>{"17:w 0x50 2 0x1234", "18:r 0x50"}));
  EXPECT_EQ(UtilityText(kUtilProbeRead), "0x2a");
}

TEST_F(UtilityControls, ReapplyTurnsTheTriggerActionsOffAndTakesTheOwnersCopies) {
  log.complete = log.serverAnswers = true;
  SetValue(kUtilMailOnTrigger, 1);
  SetText(kUtilMailServer, "mail.example");
  SetText(kUtilMailSubject, "Bench");
  // Cleared so that the count below covers this one reapply, whatever the start-up did.
  log.reapplies = 0;
  ReapplyGroup(kGroupUtilities, 1, 0);
  EXPECT_EQ(log.reapplies, 1);
  EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), 0);
  EXPECT_EQ(UtilityText(kUtilMailServer), "");
  EXPECT_EQ(UtilityText(kUtilMailSubject), kDefaultEmailSubject);
  EXPECT_EQ(UtilityText(kUtilMailTo), "kept@x");
}

TEST_F(UtilityControls, ResetDefaultPutsTheBlockBackThenReapplies) {
  SetValue(kUtilDebugOutput, kDebugToScreen);
  SetText(kUtilDebugFile, "c:\\scope\\data\\other.txt");
  SetValue(kUtilAttachSetup, 1);
  // One reset must produce one reset call and one reapply call: the group runs its reapply itself,
  // so a caller need not ask for it.
  ResetGroup(kGroupUtilities, 1);
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(log.reapplies, 1);
  EXPECT_EQ(UtilityValue(kUtilDebugOutput), kDebugToBoth);
  EXPECT_EQ(UtilityText(kUtilDebugFile), kDefaultDebugFileName);
  EXPECT_EQ(UtilityValue(kUtilAttachSetup), 0);
}

}  // namespace utility_controls_test
