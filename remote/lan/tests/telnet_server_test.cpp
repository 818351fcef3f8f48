// The telnet server over real TCP on 127.0.0.1: option negotiation, echo, line editing, the
// prompt, ^C as device clear, ^D to disconnect, IAC IAC, output translation and binary blocks.
#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

const std::string kOffer = "\xFF\xFB\x01\xFF\xFB\x03";  // IAC WILL ECHO, IAC WILL SGA
const std::string kTelnetPrompt = "SCPI> ";
const std::string kTelnetIdn = "VANTOR,FAKE,0,1.00\r\n";

std::string Iac(uint8_t verb, uint8_t option) {
  return std::string{'\xFF', static_cast<char>(verb), static_cast<char>(option)};
}

class TelnetServerTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    ASSERT_TRUE(inst.Start(true)) << telsock_lastStartMessage();
  }
  // Connects and reads the server's opening offer.
  std::unique_ptr<Client> Connect() {
    auto c = std::make_unique<Client>(inst.port());
    EXPECT_EQ(c->ReadExactly(kOffer.size()), kOffer);
    return c;
  }
  Instrument inst;
};

TEST_F(TelnetServerTest, EchoLineEditingAndPrompt) {
  auto c = Connect();
  // Characters are echoed as they arrive; the line reaches the parser only at its end.
  ASSERT_TRUE(c->Send("*IDX"));
  EXPECT_EQ(c->ReadExactly(4), "*IDX");
  ASSERT_TRUE(c->Send("\bN?"));  // a backspace in a later packet erases the X
  EXPECT_EQ(c->ReadExactly(3), "\bN?");
  ASSERT_TRUE(c->Send("\r\n"));
  EXPECT_EQ(c->ReadExactly(2 + kTelnetIdn.size() + kTelnetPrompt.size()), "\r\n" + kTelnetIdn + kTelnetPrompt);
  auto session = inst.WaitSession(1);
  ASSERT_EQ(session->messages.size(), 1u);
  EXPECT_EQ(session->messages[0], "*IDN?");

  // CR NUL ends a line as CR LF does; a command without reply still gets its prompt.
  ASSERT_TRUE(c->Send(std::string("SRE 0\r\0", 7)));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), "SRE 0\r\n" + kTelnetPrompt);
  // A bare line feed ends a line too.
  ASSERT_TRUE(c->Send("*IDN?\n"));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), "*IDN?\n" + kTelnetIdn + kTelnetPrompt);
}

TEST_F(TelnetServerTest, EveryBufferedLineIsServedWithoutFurtherInput) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("TEXT? one\r\nTEXT? two\r\nTEXT? three\r\n"));
  std::string got = c->ReadThrough("three\r\n" + kTelnetPrompt);
  EXPECT_NE(got.find("one\r\n" + kTelnetPrompt), std::string::npos) << got;
  EXPECT_NE(got.find("two\r\n" + kTelnetPrompt), std::string::npos) << got;
  EXPECT_NE(got.find("three\r\n" + kTelnetPrompt), std::string::npos) << got;
}

TEST_F(TelnetServerTest, OutputLineEndsAreTranslated) {
  auto c = Connect();
  c->Send("LINES?\r\n");
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), "LINES?\r\nA\r\nB\r\n" + kTelnetPrompt);
  c->Send("CR?\r\n");
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), std::string("CR?\r\n\r\0\r\n", 9) + kTelnetPrompt);
}

TEST_F(TelnetServerTest, IacIacIsOneByteAndByte255IsEscapedOnOutput) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("TEXT? a\xFF\xFF"
                      "b\r\n"));
  std::string got = c->ReadThrough(kTelnetPrompt);
  EXPECT_EQ(got, "TEXT? a\xFF\xFF"
                 "b\r\na\xFF\xFF"
                 "b\r\n" + kTelnetPrompt);
  auto session = inst.WaitSession(1);
  EXPECT_EQ(session->messages.back(), "TEXT? a\xFF"
                                      "b");
}

// Telnet commands among the data take no data with them and never hold a line: a lone IAC before
// the line end, a subnegotiation (skipped whole, or up to its bound when it never ends), NOP, GA,
// erase character and "are you there".
TEST_F(TelnetServerTest, TelnetCommandsAmongTheDataNeverHoldTheLine) {
  const std::string sb = std::string("\xFF\xFA\x18\x00", 4) + "VT100" + "\xFF\xF0";
  const struct {
    std::string sent;
    std::string message;  // as the parser gets it
  } cases[] = {
      {"TEXT? a\xFF\r\n", "TEXT? a"},
      {"TEXT? a\xFF" "b\r\n", "TEXT? ab"},
      {"TEXT? " + sb + "c\r\n", "TEXT? c"},
      {"TEXT? d\xFF\xF1\xFF\xF9" "e\r\n", "TEXT? de"},
      {"TEXT? fx\xFF\xF7g\r\n", "TEXT? fg"},
      // The option byte and 255 of the z's are the longest subnegotiation skipped.
      {"TEXT? " + std::string("\xFF\xFA\x18", 3) + std::string(300, 'z') + "\r\n",
       "TEXT? " + std::string(300 - 255, 'z')},
  };
  auto c = Connect();
  size_t served = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    ASSERT_TRUE(c->Send(k.sent));
    c->ReadThrough(kTelnetPrompt);
    auto session = inst.WaitSession(1);
    ASSERT_EQ(session->messages.size(), ++served);
    EXPECT_EQ(session->messages.back(), k.message);
  }
  ASSERT_TRUE(c->Send("\xFF\xF6"));
  EXPECT_EQ(c->ReadThrough("[Yes]\r\n"), "\r\n[Yes]\r\n");
}

TEST_F(TelnetServerTest, BinaryBlockPassesUntranslated) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("BLOCK? 600\r\n"));
  std::string expect = "BLOCK? 600\r\n#3600";
  for (int i = 0; i < 600; ++i) {
    expect += static_cast<char>(i & 0xFF);
    if ((i & 0xFF) == 0xFF) expect += '\xFF';  // telnet's data byte 255
  }
  expect += "\r\n" + kTelnetPrompt;
  EXPECT_EQ(c->ReadExactly(expect.size()), expect);
}

TEST_F(TelnetServerTest, ControlCIsDeviceClear) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("*ID\x03"));
  EXPECT_TRUE(inst.WaitDeviceClears(1));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), "*ID <Device Clear> \r\n" + kTelnetPrompt);
  // IAC IP is a device clear too; afterwards the session goes on.
  ASSERT_TRUE(c->Send("\xFF\xF4"));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), " <Device Clear> \r\n" + kTelnetPrompt);
  ASSERT_TRUE(c->Send("*IDN?\r\n"));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), "*IDN?\r\n" + kTelnetIdn + kTelnetPrompt);
  EXPECT_EQ(inst.deviceClears(), 2);
}

TEST_F(TelnetServerTest, ControlDDisconnects) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("\x04"));
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_TRUE(inst.WaitClosedSessions(1));
  EXPECT_EQ(inst.disconnects(), 1);
  auto next = Connect();
  ASSERT_TRUE(next->Send("*IDN?\r\n"));
  EXPECT_EQ(next->ReadThrough(kTelnetPrompt), "*IDN?\r\n" + kTelnetIdn + kTelnetPrompt);
}

TEST_F(TelnetServerTest, OptionNegotiation) {
  auto c = Connect();
  struct Case {
    std::string send, answer;
  } cases[] = {
      {Iac(253, 1), ""},                   // DO ECHO: already echoing
      {Iac(253, 3), ""},                   // DO SGA: already
      {Iac(253, 24), Iac(252, 24)},        // DO terminal type: WONT
      {Iac(251, 31), Iac(254, 31)},        // WILL window size: DONT
      {Iac(251, 3), Iac(253, 3)},          // WILL SGA: DO
      {Iac(251, 3), ""},                   // again: no answer
      {Iac(254, 1), Iac(252, 1)},          // DONT ECHO: WONT ECHO, echo off
      {Iac(252, 0), ""},                   // WONT BINARY while not agreed: nothing
      {Iac(253, 1), Iac(251, 1)},          // DO ECHO: WILL ECHO, echo on
      {Iac(251, 1), Iac(253, 1)},          // WILL ECHO: DO ECHO, our echo off
  };
  for (const auto& k : cases) {
    // A query after each step shows what was answered before it, and whether input is echoed.
    ASSERT_TRUE(c->Send(k.send + "*IDN?\r\n"));
    std::string got = c->ReadThrough(kTelnetPrompt);
    ASSERT_EQ(got.substr(0, k.answer.size()), k.answer) << testing::PrintToString(k.send);
  }
  // Our echo is off now: the query comes back without its echo.
  ASSERT_TRUE(c->Send("*IDN?\r\n"));
  EXPECT_EQ(c->ReadThrough(kTelnetPrompt), kTelnetIdn + kTelnetPrompt);
}

TEST_F(TelnetServerTest, BadInputEndsWithErrorOrCloseAndServerKeepsServing) {
  {
    auto c = Connect();
    // Over-long line: it fills the input ring more than once.
    std::string longLine(200000, 'a');
    ASSERT_TRUE(c->Send(longLine + "\r\nSYST:ERR?\r\n"));
    std::string got = c->ReadThrough("-223,\"Too much data\"\r\n" + kTelnetPrompt, 30000);
    EXPECT_NE(got.find("-223"), std::string::npos);
  }
  {
    auto c = Connect();
    std::string junk;
    uint32_t x = 12345;
    for (int i = 0; i < 50000; ++i) {
      x = x * 1103515245u + 12345u;
      junk += static_cast<char>(x >> 24);
    }
    c->Send(junk);
    c->Abort();
  }
  auto next = Connect();
  ASSERT_TRUE(next->Send("*IDN?\r\n"));
  EXPECT_NE(next->ReadThrough(kTelnetIdn + kTelnetPrompt).find(kTelnetIdn), std::string::npos);
}

}  // namespace
}  // namespace lan_test
