#include "services/smtp_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/os/config.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "services/smtp_message.h"
#include "services/tests/mail_test_support.h"
#include "testing/temp_root.h"

namespace smtp_connection_test {

using mail_test::MailSink;
using mail_test::PeerLink;
using mail_test::ScriptedPeer;

class SmtpConnectionTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { plat::config::Set(kMailReplyTimeoutKey, "200"); }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    plat::vfs::CreateDirectories("C:\\scope\\temp");
    plat::crt::File f;
    ASSERT_TRUE(f.Open(path, "wb"));
    f.Write(bytes.data(), 1, bytes.size());
    ASSERT_TRUE(f.Close());
  }
  static std::string Normalised(std::string s) {
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
  }
};

TEST_F(SmtpConnectionTest, MailWithAttachmentReachesAiosmtpd) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0) << "python3-aiosmtpd is needed (scripts/setup.sh installs it)";
  plat::config::Set(kMailReplyTimeoutKey, "20000");
  std::string file;
  for (int i = 0; i < 1000; ++i) file += static_cast<char>(i * 31);
  WriteFile("C:\\scope\\temp\\Screen.gif", file);
  CSMTPMessage m;
  m.SetFrom(CSMTPAddress("scope@lab.example"));
  m.AddAddress(CSMTPAddress("a@x.example"), CSMTPMessage::kTo);
  m.AddAddress(CSMTPAddress("b@y.example"), CSMTPMessage::kTo);
  m.SetSubject("Trace \xE9t\xE9");
  const std::string body = "Line one\n.line two\n" + std::string(120, 'z') + "\nend";
  m.SetBodyText(body);
  ASSERT_TRUE(m.AttachFiles("C:\\scope\\temp\\Screen.gif"));

  CSMTPConnection c;
  c.SetHeloName("bench-7");
  ASSERT_TRUE(c.OpenSession("127.0.0.1", 0, "", "", sink.port(), "")) << c.LastError();
  ASSERT_TRUE(c.SendMail(m)) << c.LastError() << " " << c.LastReply();
  EXPECT_TRUE(c.CloseSession());
  ASSERT_EQ(sink.WaitFor("MAIL "), "MAIL 1");
  sink.WaitFor("CMD QUIT");
  const std::vector<std::string> expected = {"HELO bench-7", "MAIL FROM:<scope@lab.example>",
                                             "RCPT TO:<a@x.example>", "RCPT TO:<b@y.example>",
                                             "DATA", "QUIT"};
  EXPECT_EQ(sink.Commands(), expected);
  const auto s = sink.Summary(1);
  EXPECT_EQ(s.find("from")->second, "scope@lab.example");
  EXPECT_EQ(s.find("to")->second, "a@x.example,b@y.example");
  EXPECT_EQ(s.find("subject")->second, "Trace \xC3\xA9t\xC3\xA9");  // decoded to UTF-8
  EXPECT_FALSE(s.find("date")->second.empty());
  auto parts = s.equal_range("part");
  ASSERT_EQ(std::distance(parts.first, parts.second), 2);
  auto it = parts.first;
  EXPECT_EQ(it->second.substr(0, 13), "text/plain|-|");
  // The blank line that opens the attachment's separator leaves the text one line break.
  EXPECT_EQ(Normalised(mail_test::Unhex(it->second.substr(13))), body + "\n");
  ++it;
  EXPECT_EQ(it->second.substr(0, 36), "application/octet-stream|Screen.gif|");
  EXPECT_EQ(mail_test::Unhex(it->second.substr(36)), file);
}

TEST_F(SmtpConnectionTest, AutoHeloNameIsTheHostNameAndRefusedRecipientStopsBeforeData) {
  MailSink sink(root.path());
  ASSERT_NE(sink.port(), 0);
  plat::config::Set(kMailReplyTimeoutKey, "20000");
  CSMTPMessage m;
  m.SetFrom(CSMTPAddress("scope@lab.example"));
  m.AddAddress(CSMTPAddress("refuse@x.example"), CSMTPMessage::kTo);
  m.AddAddress(CSMTPAddress("b@y.example"), CSMTPMessage::kTo);
  m.SetBodyText("x");
  CSMTPConnection c;
  ASSERT_TRUE(c.OpenSession("127.0.0.1", 0, "", "", sink.port(), ""));
  char host[100] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(c.HeloName(), host);
  EXPECT_FALSE(c.SendMail(m));
  EXPECT_EQ(c.LastError(), 22);  // ERROR_BAD_COMMAND
  EXPECT_EQ(c.LastReplyCode(), 550);
  c.CloseSession();
  sink.WaitFor("CMD QUIT");
  const std::vector<std::string> expected = {std::string("HELO ") + host,
                                             "MAIL FROM:<scope@lab.example>",
                                             "RCPT TO:<refuse@x.example>", "QUIT"};
  EXPECT_EQ(sink.Commands(), expected);
}

TEST_F(SmtpConnectionTest, LoginsAreRefusedBeforeAnyCredentialIsSent) {
  for (int method : {1, 2, 3}) {
    std::vector<std::string> seen;
    ScriptedPeer peer([&](PeerLink& link) {
      link.Send("220 ready\r\n");
      for (std::string line; !(line = link.ReadLine()).empty();) {
        seen.push_back(line);
        link.Send(line == "QUIT" ? "221 bye\r\n" : "250 ok\r\n");
        if (line == "QUIT") break;
      }
    });
    CSMTPConnection c;
    c.SetHeloName("h");
    EXPECT_FALSE(c.OpenSession("127.0.0.1", method, "user", "secret", peer.port(), ""));
    EXPECT_EQ(c.LastError(), method == 1 ? 87 : 50) << method;  // invalid / not supported
    EXPECT_FALSE(c.IsConnected());
    peer.Stop();
    const std::vector<std::string> expected = {"EHLO h", "QUIT"};
    EXPECT_EQ(seen, expected) << method;
  }
}

// Replies a scripted server sends after the greeting, and what the client makes of them.
TEST_F(SmtpConnectionTest, RepliesAreReadWholeAndJudgedOnTheirLastLine) {
  const std::string big = "250-" + std::string(296, 'x') + "\r\n250 fine\r\n";
  const struct {
    const char* name;
    std::function<void(PeerLink&)> reply;  // the reply to HELO
    bool ok;
    int error;
  } cases[] = {
      {"split multi-line",
       [](PeerLink& l) {
         l.Send("250-first li");
         l.Send("ne\r\n250-sec");
         l.Send("ond\r\n250 last\r\n");
       },
       true, 0},
      {"300-byte reply", [&](PeerLink& l) { l.Send(big); }, true, 0},
      {"last line decides", [](PeerLink& l) { l.Send("250-ok so far\r\n550 no\r\n"); }, false,
       plat::net::WSAEPROTONOSUPPORT},
      {"codes differ", [](PeerLink& l) { l.Send("250-a\r\n251 b\r\n"); }, false,
       plat::net::WSAEPROTONOSUPPORT},
      {"no code", [](PeerLink& l) { l.Send("hello there\r\n"); }, false,
       plat::net::WSAEPROTONOSUPPORT},
      {"silence", [](PeerLink& l) { l.WaitClosed(); }, false, plat::net::WSAETIMEDOUT},
      {"trickle", [](PeerLink& l) { l.Trickle("250-" + std::string(40, 't') + "\r\n250 ok\r\n", 100); },
       false, plat::net::WSAETIMEDOUT},
      {"closed mid-reply",
       [](PeerLink& l) {
         l.Send("250-part");
         l.Close();
       }, false,
       plat::net::WSAECONNRESET},
      {"1 MB reply", [](PeerLink& l) { l.Send("250-" + std::string(1 << 20, 'm')); }, false,
       plat::net::WSAEMSGSIZE},
  };
  for (const auto& c : cases) {
    std::string after;
    ScriptedPeer peer([&](PeerLink& link) {
      link.Send("220 ready\r\n");
      if (link.ReadLine().rfind("HELO", 0) != 0) return;
      c.reply(link);
      after = link.ReadLine();
      if (after == "QUIT") link.Send("221 bye\r\n");
    });
    // Only the cases that wait for the time-out get the short one: on a loaded machine the others'
    // peers might not have answered within it.
    plat::config::Set(kMailReplyTimeoutKey, c.error == plat::net::WSAETIMEDOUT ? "200" : "20000");
    CSMTPConnection conn;
    conn.SetHeloName("h");
    EXPECT_EQ(conn.OpenSession("127.0.0.1", 0, "", "", peer.port(), ""), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(conn.LastError(), c.error) << c.name;
    } else {
      EXPECT_EQ(conn.LastReplyCode(), 250) << c.name;
      EXPECT_TRUE(conn.CloseSession()) << c.name;
    }
    EXPECT_FALSE(conn.IsConnected()) << c.name;
  }
}

TEST_F(SmtpConnectionTest, BytesAfterAReplyStayForTheNext) {
  ScriptedPeer peer([](PeerLink& link) {
    link.Send("220 ready\r\n");
    link.ReadLine();
    link.Send("250 hi\r\n221 early\r\n");  // both at once
    link.WaitClosed();
  });
  CSMTPConnection c;
  c.SetHeloName("h");
  ASSERT_TRUE(c.OpenSession("127.0.0.1", 0, "", "", peer.port(), ""));
  EXPECT_TRUE(c.CloseSession());
  EXPECT_EQ(c.LastReply(), "221 early");
}

TEST_F(SmtpConnectionTest, GreetingOtherThan220SendsQuitAndFails) {
  std::string got;
  ScriptedPeer peer([&](PeerLink& link) {
    link.Send("554 go away\r\n");
    got = link.ReadLine();
    link.Send("221 bye\r\n");
  });
  CSMTPConnection c;
  EXPECT_FALSE(c.OpenSession("127.0.0.1", 0, "", "", peer.port(), ""));
  EXPECT_EQ(c.LastReplyCode(), 221);
  EXPECT_FALSE(c.IsConnected());
  peer.Stop();
  EXPECT_EQ(got, "QUIT");
}

TEST_F(SmtpConnectionTest, UnsafeOrUnbuildableMailSendsNothing) {
  std::vector<std::string> seen;
  ScriptedPeer peer([&](PeerLink& link) {
    link.Send("220 ready\r\n");
    for (std::string line; !(line = link.ReadLine()).empty();) {
      seen.push_back(line);
      link.Send(line == "QUIT" ? "221 bye\r\n" : "250 ok\r\n");
      if (line == "QUIT") break;
    }
  });
  CSMTPConnection c;
  c.SetHeloName("h");
  ASSERT_TRUE(c.OpenSession("127.0.0.1", 0, "", "", peer.port(), ""));
  CSMTPMessage injected;
  injected.SetFrom(CSMTPAddress("me@x"));
  injected.AddAddress(CSMTPAddress("a@x>\r\nRCPT TO:<b@y"), CSMTPMessage::kTo);
  EXPECT_FALSE(c.SendMail(injected));
  EXPECT_EQ(c.LastError(), static_cast<int>(ERROR_INVALID_DATA));
  WriteFile("C:\\scope\\temp\\gone.gif", "x");
  CSMTPMessage vanished;
  vanished.SetFrom(CSMTPAddress("me@x"));
  vanished.AddAddress(CSMTPAddress("a@x"), CSMTPMessage::kTo);
  ASSERT_TRUE(vanished.AttachFiles("C:\\scope\\temp\\gone.gif"));
  plat::vfs::DeleteFile("C:\\scope\\temp\\gone.gif");
  EXPECT_FALSE(c.SendMail(vanished));
  EXPECT_TRUE(c.CloseSession());
  peer.Stop();
  const std::vector<std::string> expected = {"HELO h", "QUIT"};
  EXPECT_EQ(seen, expected);
}

TEST_F(SmtpConnectionTest, UnresolvableServerAndSettings) {
  CSMTPConnection c;
  EXPECT_FALSE(c.OpenSession("no-such-host.invalid", 0, "", "", 25, ""));
  EXPECT_EQ(c.LastError(), plat::net::WSAEINVAL);
  EXPECT_EQ(c.ReplyTimeoutMs(), 200u);
  EXPECT_EQ(ConfiguredSmtpPort(), 25);
  plat::config::Set(kMailPortKey, "2525");
  EXPECT_EQ(ConfiguredSmtpPort(), 2525);
  plat::config::Set(kMailPortKey, "70000");
  EXPECT_EQ(ConfiguredSmtpPort(), 25);
}

}  // namespace
