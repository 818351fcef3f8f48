// The socket server over real TCP on 127.0.0.1: message framing, replies, several clients,
// disconnects mid-message and mid-reply, the control connection and service requests.
#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

class SocketServerTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();
  }
  Instrument inst;
};

TEST_F(SocketServerTest, MessagesEndAtLineFeedAndRepliesEndWithOneLineFeed) {
  Client c(inst.port());
  struct Case {
    std::string send, reply;
  } cases[] = {
      {"*IDN?\n", "VANTOR,FAKE,0,1.00\n"},
      {"*IDN?\r\n", "VANTOR,FAKE,0,1.00\n"},        // CR LF accepted
      {"TEXT? a;b c\n", "a;b c\n"},
      {"LINES?\n", "A\nB\n"},                        // no translation on sockets
      {"TEXT? \xFF\xFE\n", "\xFF\xFE\n"},            // every byte value passes
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.Send(k.send));
    EXPECT_EQ(c.ReadExactly(k.reply.size()), k.reply) << k.send;
  }
  // A message may span several writes.
  ASSERT_TRUE(c.Send("*ID"));
  ASSERT_TRUE(c.Send("N?"));
  ASSERT_TRUE(c.Send("\n"));
  EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  // Commands without reply send nothing; the next query is answered alone.
  ASSERT_TRUE(c.Send("SRE 0\nNOSUCH\nSYST:ERR?\nSYST:ERR?\n"));
  EXPECT_EQ(c.ReadLine(), "-113,\"Undefined header\"\n");
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"\n");
}

TEST_F(SocketServerTest, BinaryBlockArrivesWhole) {
  Client c(inst.port());
  ASSERT_TRUE(c.Send("BLOCK? 1000\n"));
  std::string expect = "#41000";
  for (int i = 0; i < 1000; ++i) expect += static_cast<char>(i & 0xFF);
  expect += '\n';
  EXPECT_EQ(c.ReadExactly(expect.size()), expect);
}

TEST_F(SocketServerTest, SeveralClientsInTurnAndTogether) {
  for (int i = 0; i < 4; ++i) {
    Client c(inst.port());
    ASSERT_TRUE(c.Send("TEXT? client " + std::to_string(i) + "\n"));
    EXPECT_EQ(c.ReadLine(), "client " + std::to_string(i) + "\n");
  }
  EXPECT_TRUE(inst.WaitClosedSessions(4));
  EXPECT_EQ(inst.disconnects(), 4);
  // An idle connection does not keep others waiting.
  Client idle(inst.port());
  Client busy(inst.port());
  ASSERT_TRUE(busy.Send("*IDN?\n"));
  EXPECT_EQ(busy.ReadLine(), "VANTOR,FAKE,0,1.00\n");
}

TEST_F(SocketServerTest, DisconnectMidMessageOrMidReplyLeavesServerServing) {
  {
    Client c(inst.port());
    ASSERT_TRUE(c.Send("*IDN"));  // no end of message
  }
  {
    Client c(inst.port());
    ASSERT_TRUE(c.Send("LONG? 4000000\n"));
    EXPECT_FALSE(c.ReadExactly(1000).empty());  // the reply has started
    c.Abort();
  }
  {
    Client c(inst.port());
    ASSERT_TRUE(c.Send("LONG? 4000000\n"));
    c.Close();  // orderly end while the reply is under way
  }
  EXPECT_TRUE(inst.WaitClosedSessions(3));
  Client next(inst.port());
  ASSERT_TRUE(next.Send("*IDN?\n"));
  EXPECT_EQ(next.ReadLine(), "VANTOR,FAKE,0,1.00\n");
}

TEST_F(SocketServerTest, ControlConnectionClearsDeviceAndAnswersLines) {
  Client data(inst.port());
  auto session = inst.WaitSession(1);
  ASSERT_TRUE(session);
  auto port = static_cast<int>(pxl_stream_status(session->h, ios_sockets_portno));
  ASSERT_GT(port, 0);
  Client control(port);

  struct Case {
    std::string line;
    std::string answer;  // empty: a device clear, acknowledged "DCL\n" after release
  } cases[] = {
      {"\n", "\n"},
      {"hello\n", "\n"},
      {"dcl\n", "DCL\n"},
      {"anything then Dcl\n", "DCL\n"},
      {std::string(30, 'z') + "\n", "\n"},  // too long: dropped from the front, one answer
  };
  int clears = 0;
  for (const auto& k : cases) {
    ASSERT_TRUE(control.Send(k.line));
    EXPECT_EQ(control.ReadExactly(k.answer.size()), k.answer) << k.line;
    if (k.answer == "DCL\n") {
      EXPECT_TRUE(inst.WaitDeviceClears(++clears));
    }
  }
  EXPECT_EQ(inst.deviceClears(), 2);
  // The data connection goes on after the clears.
  ASSERT_TRUE(data.Send("*IDN?\n"));
  EXPECT_EQ(data.ReadLine(), "VANTOR,FAKE,0,1.00\n");

  // A second control connection is refused; the first goes on.
  Client control2(port);
  EXPECT_TRUE(control2.WaitClosed());
  ASSERT_TRUE(control.Send("\n"));
  EXPECT_EQ(control.ReadExactly(1), "\n");
}

TEST_F(SocketServerTest, DeviceClearDropsPendingInputAndOutput) {
  Client data(inst.port());
  auto session = inst.WaitSession(1);
  auto port = static_cast<int>(pxl_stream_status(session->h, ios_sockets_portno));
  Client control(port);
  // A reply the client does not read fills the socket; the clear must still get through.
  ASSERT_TRUE(data.Send("LONG? 8000000\n"));
  ASSERT_TRUE(control.Send("DCL\n"));
  EXPECT_EQ(control.ReadExactly(4), "DCL\n");
  ASSERT_TRUE(data.Send("*IDN?\n"));
  std::string got = data.ReadThrough("VANTOR,FAKE,0,1.00\n");
  EXPECT_NE(got.find("VANTOR,FAKE,0,1.00\n"), std::string::npos);
}

TEST_F(SocketServerTest, ServiceRequestGoesOutOnControlConnection) {
  Client data(inst.port());
  auto session = inst.WaitSession(1);
  auto port = static_cast<int>(pxl_stream_status(session->h, ios_sockets_portno));
  Client control(port);
  ASSERT_TRUE(control.Send("\n"));  // the control connection is taken once this is answered
  ASSERT_EQ(control.ReadExactly(1), "\n");

  ASSERT_TRUE(data.Send("SRQ 4\nSRE 32\n*IDN?\n"));  // bit 4 not enabled: nothing
  EXPECT_EQ(data.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  // Had a request gone out, it would come before this answer.
  ASSERT_TRUE(control.Send("\n"));
  EXPECT_EQ(control.ReadExactly(1), "\n");
  ASSERT_TRUE(data.Send("SRQ 32\n*IDN?\n"));
  EXPECT_EQ(control.ReadLine(), "SRQ +100\n");  // 0x20 | 0x04 | RQS 0x40
  EXPECT_EQ(data.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  // Enabling a bit that is already set requests service at once.
  ASSERT_TRUE(data.Send("CLS 32\nSRE 4\n*IDN?\n"));
  EXPECT_EQ(control.ReadLine(), "SRQ +68\n");
  EXPECT_EQ(data.ReadLine(), "VANTOR,FAKE,0,1.00\n");
}

TEST_F(SocketServerTest, StoppedServerKeepsOpenConnections) {
  Client c(inst.port());
  ASSERT_TRUE(inst.WaitSession(1));
  int port = inst.port();
  inst.StopServer();
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  EXPECT_EQ(ConnectTcp({kLoopback, static_cast<uint16_t>(port)}), INVALID_SOCKET);
}

}  // namespace
}  // namespace lan_test
