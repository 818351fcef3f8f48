/*
 * Checks the e-mail service from the entered texts to the mail a server receives. The fixture
 * installs fake neighbours that write pictures and setups and record every call in one sRecord,
 * while MailSink takes the mails over a real local connection. A trigger passes through two steps:
 * NoteTrigger marks the armed actions as pending, and RunFrameActions hands them over to be run.
 * Tests that care about the hand-over replace the neighbours and call RunPendingTriggerActions
 * themselves. The service and the utility group live as long as the process, so SetUp reapplies
 * the group and TearDown removes the fakes.
 */
#include "services/email_service.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/registry_values.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "platform/os/config.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "services/gif_writer.h"
#include "services/smtp_connection.h"
#include "services/tests/mail_test_support.h"
#include "services/utility_group_owner.h"
#include "settings/control_db.h"
#include "settings/setup_slots.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"
#include "testing/temp_root.h"

namespace email_service_test {

using mail_test::MailSink;

// Lives in the fixture rather than in the fake, so the counts can be read after the service has
// taken ownership of the neighbours, and survive a change of neighbours within a test.
struct sRecord {
  bool network = true;
  bool realSetup = false;  // the setup file as the instrument writes it
  int stops = 0;
  int restores = 0;
  int fromChanges = 0;
  std::vector<std::string> pictures, setups;
};

// PostTriggerActions is left to the base class, with which RunFrameActions carries out the pending
// actions before it returns. The Posting class further down overrides it to hold them back.
class FakeNeighbours : public cEmailNeighbours {
 public:
  explicit FakeNeighbours(sRecord* r) : r_(r) {}
  bool HasNetwork() override { return r_->network; }
  void RestoreMainFrame() override { ++r_->restores; }
  bool SaveScreenImage(const std::string& path) override {
    r_->pictures.push_back(path);
    // A 4 x 2 screen of three colours.
    std::vector<uint8_t> px = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255,
                               0, 0, 0,   0, 0,   0, 0,   0, 0, 0, 0, 255};
    // 4 x 2 pixels at three bytes each make the 24 bytes above. The bytes are in blue, green, red
    // order: the first pixel 0, 0, 255 must come back from the file as pure red.
    return WriteGifFile(path, 4, 2, px);
  }
  int32_t SaveSetup(const std::string& path) override {
    r_->setups.push_back(path);
    // The real writer is needed only where a test loads the mailed setup again; elsewhere five
    // bytes are enough to attach.
    if (r_->realSetup) return cEmailNeighbours::SaveSetup(path);
    plat::crt::File f;
    if (!f.Open(path, "wb")) return 104;
    f.Write("SETUP", 1, 5);
    // Close is checked too, since buffered data may fail to reach the file only then.
    return f.Close() ? 0 : 104;
  }
  void StopAcquisition() override { ++r_->stops; }
  void FromChanged() override { ++r_->fromChanges; }

 private:
  sRecord* r_;
};

bool IsActive(int32_t n) {
  const auto a = ActiveUserMessages();
  return std::find(a.begin(), a.end(), n) != a.end();
}
bool SentMessageShown() {
  for (const auto& e : ActiveMessageElements())
    if (std::string(e.text).find("has sent e-mail to") != std::string::npos) return true;
  return false;
}

// The fixture gives every test the fake neighbours, a forced model and freshly built control
// groups.
class EmailServiceTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    InitUserMessages();
    plat::config::Set(kMailReplyTimeoutKey, "20000");
    InstallEmailNeighbours(std::make_unique<FakeNeighbours>(&rec));
    InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
    // The instrument without hardware: its setups are setups of a real model.
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    // The model is selected before the descriptors and groups are built, so that they are built
    // for it. ReapplyGroup comes last because it needs the groups, and it drops the texts an
    // earlier test left in them.
    g_InstrumentInfo.SelectModel();
    InitControlDescriptors();
    BuildAllControlGroups();
    ReapplyGroup(kGroupUtilities, 0, 0);
  }
  // The installed neighbours hold a pointer to rec, which dies with the fixture, so they must be
  // gone before that.
  void TearDown() override {
    InstallUtilityGroupNeighbours(nullptr);
    InstallEmailNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  void UseServer(uint16_t port) {
    plat::config::Set(kMailPortKey, std::to_string(port));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(service.SetServer("127.0.0.1"));
  }
  sRecord rec;
  cEmailService& service = EmailService();
};

TEST(EmailServiceText, AddressesSplitAtBlanksAndSemicolons) {
  const struct {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {{"a@x;b@y", {"a@x", "b@y"}},
               {"a@x b@y", {"a@x", "b@y"}},
               {" a@x ;; b@y ", {"a@x", "b@y"}},
               {"", {}}};
  // Separators in a row yield no empty item: " a@x ;; b@y " gives two addresses, and an empty text
  // gives none.
  for (const auto& c : cases) EXPECT_EQ(cEmailService::SplitAddresses(c.text), c.items) << c.text;
  EXPECT_EQ(cEmailService::FirstAddress("me@x; you@y"), "me@x");
}

TEST(EmailServiceText, FileStemIsOneSafeComponent) {
  const struct {
    std::string subject, stem;
  } cases[] = {{"a\\b", "a-b"},
               {"C:\\scope\\x", "C--scope-x"},
               {"..\\..\\evil", "-..-evil"},
               {"E-mail from Lumetra.", "E-mail from Lumetra"},
               {"tab\there>", "tab-here-"},
               {"...", "Screen"},
               {std::string(100, 'n'), std::string(64, 'n')}};
  // Backslash, colon, tab and > each become a dash, so "C:\scope\x" gives "C--scope-x". Dots at
  // either end are dropped: "..\..\evil" loses its first two, and the inner pair stays between
  // dashes. When nothing remains, as with "...", the stem is "Screen". Long subjects are cut to 64
  // characters.
  for (const auto& c : cases) EXPECT_EQ(cEmailService::SafeFileStem(c.subject), c.stem) << c.subject;
}

TEST_F(EmailServiceTest, UnsafeEntriesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(service.SetTo("a@x"));
  ASSERT_TRUE(service.SetSubject("ok"));
  // A line break would end the SMTP command early and let the rest pass as a command of its own.
  // The explicit length 4 keeps the NUL inside the string; without it the text would end after
  // "b". The last entry is one character over 200.
  for (const std::string& bad : {std::string("b@y\r\nDATA"), std::string("b@y\n"),
                                 std::string("b\0@y", 4), std::string("<b@y>"),
                                 std::string(201, 'b')})
    EXPECT_FALSE(service.SetTo(bad)) << bad;
  EXPECT_FALSE(service.SetFrom("me@x>"));
  EXPECT_FALSE(service.SetSubject("hi\r\nBcc: x@y"));
  EXPECT_FALSE(service.SetSubject(std::string(257, 's')));
  EXPECT_TRUE(service.SetSubject(std::string(256, 's')));
  EXPECT_FALSE(service.SetServer("mail\r\n"));
  // After all the refusals the first entry still stands: a refused text is not stored, not even in
  // part.
  EXPECT_EQ(UtilityText(kUtilMailTo), "a@x");
}

TEST_F(EmailServiceTest, ToWithFromEmptyFillsFromAndTheRegistryKeepsBoth) {
  ASSERT_TRUE(service.SetTo("first@x;second@y"));
  EXPECT_EQ(UtilityText(kUtilMailFrom), "first@x");
  // The neighbours are told of the From that the service filled in by itself, so a display can
  // follow.
  EXPECT_EQ(rec.fromChanges, 1);
  ASSERT_TRUE(service.SetTo("third@z"));
  // From is filled only while it is empty; a later To does not overwrite it.
  EXPECT_EQ(UtilityText(kUtilMailFrom), "first@x");
  ASSERT_TRUE(service.SetSubject("Bench"));
  // A recall empties the texts and reads the registry's copies back.
  ReapplyGroup(kGroupUtilities, 0, 0);
  EXPECT_EQ(UtilityText(kUtilMailTo), "third@z");
  EXPECT_EQ(UtilityText(kUtilMailFrom), "first@x");
  EXPECT_EQ(UtilityText(kUtilMailSubject), "Bench");
  // A reset brings back the default subject but leaves the address alone.
  ResetGroup(kGroupUtilities, 0);
  EXPECT_EQ(UtilityText(kUtilMailSubject), kDefaultEmailSubject);
  EXPECT_EQ(UtilityText(kUtilMailTo), "third@z");
}

TEST_F(EmailServiceTest, MailOnTriggerNeedsToServerAndNetwork) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  // Only the port is set here. UseServer would enter the server as well, and the missing server is
  // one of the steps being tested.
  plat::config::Set(kMailPortKey, std::to_string(sink.port()));
  EXPECT_FALSE(service.SetMailOnTrigger(true));  // nothing entered
  ASSERT_TRUE(service.SetTo("a@x"));
  EXPECT_FALSE(service.SetMailOnTrigger(true));  // no server
  ASSERT_TRUE(service.SetServer("127.0.0.1"));
  // The network is asked for at each call: the same entries count as incomplete while it is away
  // and are accepted once it is back.
  rec.network = false;
  EXPECT_FALSE(service.SetMailOnTrigger(true));
  EXPECT_FALSE(service.IsMailSetupComplete());
  rec.network = true;
  EXPECT_TRUE(service.SetMailOnTrigger(true));
  EXPECT_TRUE(service.MailArmed());
}

TEST_F(EmailServiceTest, CountIsLimitedToTwentyWhileMailOnTriggerIsOn) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  EXPECT_EQ(service.SetTriggerCount(50), 50);
  EXPECT_EQ(service.SetTriggerCount(5000), kMaxTriggerActions);
  // Counts are clamped, not refused, and the return value is the count in force: 0 becomes 1.
  EXPECT_EQ(service.SetTriggerCount(0), 1);
  ASSERT_TRUE(service.SetTo("a@x"));
  UseServer(sink.port());
  service.SetTriggerCount(50);
  ASSERT_TRUE(service.SetMailOnTrigger(true));
  // Switching mail on lowers the 50 stored before to the mail limit, so the order of the two
  // settings cannot get round it.
  EXPECT_EQ(UtilityValue(kUtilActionCount), kMaxTriggerMails);
  EXPECT_EQ(service.SetTriggerCount(21), kMaxTriggerMails);
}

TEST_F(EmailServiceTest, ThirdTriggerMailStopsWithScreenAndSetupAttached) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  // A blank separates the two addresses, which must arrive as two recipients of one mail.
  ASSERT_TRUE(service.SetTo("a@x.example b@y.example"));
  ASSERT_TRUE(service.SetFrom("scope@lab.example"));
  UseServer(sink.port());
  service.SetAttachSetup(true);
  rec.realSetup = true;
  service.SetTriggerCount(3);
  ASSERT_TRUE(service.SetMailOnTrigger(true));
  for (int i = 1; i <= 3; ++i) {
    // Noting the trigger only marks the mail as pending; it is sent in RunFrameActions.
    service.NoteTrigger();
    EXPECT_TRUE(service.PendingMail());
    service.RunFrameActions();
    EXPECT_FALSE(service.PendingMail());
    // Waiting for each mail's own line shows that every pass sent exactly the next mail.
    ASSERT_EQ(sink.WaitFor("MAIL "), "MAIL " + std::to_string(i));
    if (i < 3) {
      EXPECT_EQ(rec.stops, 0) << i;
    }
  }
  // The third mail reaches the count of 3, which disarms the action and stops acquisition once. A
  // fourth trigger then leaves nothing pending.
  EXPECT_FALSE(service.MailArmed());
  EXPECT_EQ(rec.stops, 1);
  service.NoteTrigger();
  EXPECT_FALSE(service.PendingMail());

  const auto s = sink.Summary(1);
  EXPECT_EQ(s.find("subject")->second.rfind("Your Lumetra has triggered. (Serial Number: ", 0), 0u);
  auto rcpts = s.equal_range("rcpt");
  EXPECT_EQ(std::distance(rcpts.first, rcpts.second), 2);
  std::vector<std::string> files;
  std::string gif, setup;
  for (auto [it, end] = s.equal_range("part"); it != end; ++it) {
    const std::string& v = it->second;
    // The name stands between the first and second bar, and the content follows in hex after the
    // second.
    const size_t a = v.find('|'), b = v.find('|', a + 1);
    files.push_back(v.substr(a + 1, b - a - 1));
    if (files.back() == "Screen.gif") gif = mail_test::Unhex(v.substr(b + 1));
    if (files.back() == "Setup.set") setup = mail_test::Unhex(v.substr(b + 1));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"-", "Screen.gif", "Setup.set"}));
  EXPECT_EQ(rec.pictures.front(), "C:\\scope\\temp\\Screen.gif");
  EXPECT_EQ(rec.setups.front(), "C:\\scope\\temp\\Setup.set");
  // giflib reads the mailed picture back.
  root.WriteFile("mailed.gif", gif);
  int error = 0;
  GifFileType* in = DGifOpenFileName(root.Host("mailed.gif").c_str(), &error);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(DGifSlurp(in), GIF_OK);
  EXPECT_EQ(in->SWidth, 4);
  EXPECT_EQ(in->SHeight, 2);
  // The first pixel is looked up through the colour map, so the check does not depend on the order
  // the writer gave its palette.
  const GifColorType& first = in->SColorMap->Colors[in->SavedImages[0].RasterBits[0]];
  EXPECT_EQ(first.Red, 255);
  EXPECT_EQ(first.Green, 0);
  DGifCloseFile(in, &error);
  // The mailed setup loads as a setup.
  root.WriteFile("drives/c/scope/temp/mailed.set", setup);
  // This path is the same file as the one just written below the test root, seen through the
  // emulated C: drive.
  EXPECT_EQ(LoadSetupFile("C:\\scope\\temp\\mailed.set", 0, 0), 0);
}

// Acquisition goes on while the GUI thread mails: a trigger noted during the mail that reaches
// the count, or before e-mail on trigger was switched off, sends nothing once the action is off.
TEST_F(EmailServiceTest, ATriggerNotedBeforeTheActionWentOffSendsNoMail) {
  class Noting : public FakeNeighbours {
   public:
    using FakeNeighbours::FakeNeighbours;
    bool SaveScreenImage(const std::string& path) override {
      // The nested trigger arrives while the first mail is being made, before that mail has been
      // counted.
      EmailService().NoteTrigger();  // the acquisition thread, meanwhile
      return FakeNeighbours::SaveScreenImage(path);
    }
  };
  InstallEmailNeighbours(std::make_unique<Noting>(&rec));
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  ASSERT_TRUE(service.SetTo("a@x.example"));
  UseServer(sink.port());
  // With a count of 1 the first mail already ends the action, so the trigger noted during it has
  // to lapse.
  service.SetTriggerCount(1);
  ASSERT_TRUE(service.SetMailOnTrigger(true));
  service.NoteTrigger();
  service.RunPendingTriggerActions();
  ASSERT_EQ(sink.WaitFor("MAIL "), "MAIL 1");
  EXPECT_FALSE(service.MailArmed());
  service.RunFrameActions();
  service.RunPendingTriggerActions();
  EXPECT_EQ(rec.pictures.size(), 1u) << "the count was reached";
  EXPECT_EQ(service.TriggerActionsDone(), 1);

  ASSERT_TRUE(service.SetMailOnTrigger(true));
  service.NoteTrigger();
  // The return value is the resulting state, not success, so false is right when switching off.
  EXPECT_FALSE(service.SetMailOnTrigger(false));
  service.RunFrameActions();
  service.RunPendingTriggerActions();
  EXPECT_EQ(rec.pictures.size(), 1u) << "switched off before the GUI thread ran it";
  EXPECT_EQ(rec.stops, 1);
}

// The acquisition thread draws every record over the screen: the picture is taken with
// acquisition paused, and acquisition goes on before the mail is sent.
TEST_F(EmailServiceTest, ThePictureIsTakenWithAcquisitionPaused) {
  class Watching : public FakeNeighbours {
   public:
    using FakeNeighbours::FakeNeighbours;
    bool SaveScreenImage(const std::string& path) override {
      // Records the state at the moment of capture. The start value -1 keeps a capture that never
      // happened from looking like a paused one.
      runningAtCapture = g_AcqRunning.load();
      return FakeNeighbours::SaveScreenImage(path);
    }
    int32_t runningAtCapture = -1;
  };
  auto watching = std::make_unique<Watching>(&rec);
  Watching* w = watching.get();
  InstallEmailNeighbours(std::move(watching));
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  ASSERT_TRUE(service.SetTo("a@x.example"));
  UseServer(sink.port());
  // These globals make acquisition look running to the service. They belong to the process, so
  // they are put back to zero at the end of the test.
  g_AcqEnabled = 1;
  SetRunState(1);
  g_AcqRunning = 1;
  EXPECT_TRUE(service.SendScopeMail(false));
  EXPECT_EQ(w->runningAtCapture, 0);
  EXPECT_EQ(g_AcqRunning.load(), 1) << "acquisition goes on";
  g_AcqRunning = 0;
  g_AnalyzerRunning = 0;
  SetRunState(0);
  g_AcqEnabled = 0;
}

TEST_F(EmailServiceTest, QuickActionOnTriggerCountsWithTheSameStopRule) {
  service.SetTriggerCount(2);
  service.SetQuickActionOnTrigger(true);
  service.NoteTrigger();
  service.RunFrameActions();
  EXPECT_TRUE(service.QuickActionArmed());
  // The first trigger has used one of the two counts. The second stays pending while inhibited, so
  // the count remains 1; once released it runs without a new trigger, reaches 2, disarms and
  // stops.
  service.SetPostAcquisitionInhibit(true);
  service.NoteTrigger();
  service.RunFrameActions();  // inhibited: the action waits
  EXPECT_EQ(service.TriggerActionsDone(), 1);
  service.SetPostAcquisitionInhibit(false);
  service.RunFrameActions();
  EXPECT_FALSE(service.QuickActionArmed());
  EXPECT_EQ(rec.stops, 1);
  // The main frame is restored once for each action that ran, and the inhibited pass adds none.
  EXPECT_EQ(rec.restores, 2);
}

// The end-of-cycle step runs on the acquisition thread: it only hands the pending actions over,
// once until they have run, and the GUI thread runs them.
TEST_F(EmailServiceTest, EndOfCycleHandsThePendingActionsOverOnce) {
  class Posting : public FakeNeighbours {
   public:
    using FakeNeighbours::FakeNeighbours;
    // Only counts the request and runs nothing, which leaves the moment of running to the test.
    void PostTriggerActions() override { ++posts; }
    int posts = 0;
  };
  auto posting = std::make_unique<Posting>(&rec);
  Posting* p = posting.get();
  InstallEmailNeighbours(std::move(posting));
  service.SetTriggerCount(5);
  service.RunFrameActions();
  EXPECT_EQ(p->posts, 0) << "nothing pending";
  service.SetQuickActionOnTrigger(true);
  service.NoteTrigger();
  // The second pass finds the hand-over still outstanding and must not post again.
  service.RunFrameActions();
  service.RunFrameActions();
  EXPECT_EQ(p->posts, 1);
  EXPECT_EQ(service.TriggerActionsDone(), 0) << "nothing ran on the acquisition thread";
  service.RunPendingTriggerActions();
  EXPECT_EQ(service.TriggerActionsDone(), 1);
  // Running the actions ends the outstanding hand-over, so a new trigger is posted again and the
  // count goes from 1 to 2.
  service.NoteTrigger();
  service.RunFrameActions();
  EXPECT_EQ(p->posts, 2);
}

TEST_F(EmailServiceTest, RequestedMailNamesThePictureAfterTheSubject) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  ASSERT_TRUE(service.SetTo("a@x.example"));
  UseServer(sink.port());
  ASSERT_TRUE(service.SetSubject("Run 5\\probe A"));
  EXPECT_TRUE(service.SendScopeMail(false));
  ASSERT_EQ(sink.WaitFor("MAIL "), "MAIL 1");
  EXPECT_TRUE(SentMessageShown());
  // Only the file name is changed for the file system; the subject checked below keeps its
  // backslash.
  EXPECT_EQ(rec.pictures.back(), "C:\\scope\\temp\\Run 5-probe A.gif");
  const auto s = sink.Summary(1);
  EXPECT_EQ(s.find("subject")->second, "Run 5\\probe A");
  EXPECT_EQ(s.find("mailfrom")->second, "a@x.example");  // From filled from To
  bool named = false;
  for (auto [it, end] = s.equal_range("part"); it != end; ++it)
    named |= it->second.find("|Run 5-probe A.gif|") != std::string::npos;
  EXPECT_TRUE(named);
  // A mail sent on request does not use up any of the trigger count.
  EXPECT_EQ(service.TriggerActionsDone(), 0);
}

TEST_F(EmailServiceTest, UnreachableServerShows47AndIsNotCounted) {
  // Port 0 lets the system pick a free port. Closing the listener at once leaves a port number
  // where nobody answers, so the connection fails without relying on a fixed number.
  const plat::net::SOCKET s = plat::net::ListenTcp(plat::net::Endpoint{0x7F000001u, 0}, 1);
  plat::net::Endpoint at;
  plat::net::LocalEndpoint(s, &at);
  plat::net::CloseSocket(s);
  plat::config::Set(kMailPortKey, std::to_string(at.port));
  ASSERT_TRUE(service.SetTo("a@x"));
  ASSERT_TRUE(service.SetServer("127.0.0.1"));
  ShowUserMessage(0);
  EXPECT_FALSE(service.SendScopeMail(true));
  EXPECT_TRUE(IsActive(47));
  EXPECT_FALSE(SentMessageShown());
  EXPECT_EQ(service.TriggerActionsDone(), 0);
}

TEST_F(EmailServiceTest, RefusedMailShowsNoSentMessage) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  // Unlike the unreachable server, this one answers and turns the recipient down, so the failure
  // comes in the middle of the dialogue.
  ASSERT_TRUE(service.SetTo("refuse@x.example"));
  UseServer(sink.port());
  EXPECT_FALSE(service.SendScopeMail(false));
  EXPECT_FALSE(SentMessageShown());
}

TEST_F(EmailServiceTest, MissingScreenImageSendsNothing) {
  class NoScreen : public FakeNeighbours {
   public:
    using FakeNeighbours::FakeNeighbours;
    bool SaveScreenImage(const std::string&) override { return false; }
  };
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  InstallEmailNeighbours(std::make_unique<NoScreen>(&rec));
  ASSERT_TRUE(service.SetTo("a@x.example"));
  UseServer(sink.port());
  // A picture of an earlier mail lies there: it must not go out instead.
  plat::vfs::CreateDirectories("C:\\scope\\temp");
  plat::crt::File f;
  ASSERT_TRUE(f.Open("C:\\scope\\temp\\Screen.gif", "wb"));
  f.Close();
  EXPECT_FALSE(service.SendScopeMail(true));
  // Reads the sink's output up to QUIT, so that Commands() covers the whole session and not just
  // its beginning.
  sink.WaitFor("CMD QUIT");
  // An SMTP transaction opens with MAIL, so its absence shows that no mail was even started.
  for (const auto& c : sink.Commands()) EXPECT_NE(c.rfind("MAIL", 0), 0u) << c;
}

}  // namespace
