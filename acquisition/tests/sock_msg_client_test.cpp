/*
 * Drives the socket message client against a real TCP peer on the loopback interface and checks
 * what it returns, the status code it leaves and whether it stays connected. A message on the wire
 * is a four-byte big-endian length followed by the text. Each Link connects the client and accepts
 * it on the server side; the tests then exchange raw bytes from that side, so framing, split
 * messages and broken input are set up byte by byte.
 */
#include "acquisition/sock_msg_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/net/socket.h"

namespace sock_msg_client_test {

namespace net = plat::net;
constexpr uint32_t kLoopback = 0x7F000001;

// A test server on a free loopback port with the client connected to it.
struct Link {
  Link() {
    // Port 0 leaves the choice to the system, so LocalEndpoint has to tell which port the client
    // must dial.
    listener = net::ListenTcp({kLoopback, 0}, 1);
    EXPECT_NE(listener, net::INVALID_SOCKET);
    net::Endpoint at;
    EXPECT_TRUE(net::LocalEndpoint(listener, &at));
    EXPECT_EQ(client.Connect("127.0.0.1", at.port), 0);
    // Accept waits for a connection, so after a failed Connect it would hang the test instead of
    // letting it fail.
    if (client.IsConnected()) server = net::Accept(listener, nullptr, nullptr);
    EXPECT_NE(server, net::INVALID_SOCKET);
  }
  ~Link() {
    for (net::SOCKET s : {listener, server})
      if (s != net::INVALID_SOCKET) net::CloseSocket(s);
  }
  void ServerSends(const std::string& bytes) {
    ASSERT_EQ(net::Send(server, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
  }
  void ServerCloses() {
    net::CloseSocket(server);
    // The destructor closes each handle that is not INVALID_SOCKET, so this keeps it from closing
    // the server twice.
    server = net::INVALID_SOCKET;
  }
  int32_t Status() {
    cSockMsgClient::sStatus s;
    client.GetStatus(&s);
    return s.code;
  }

  net::SOCKET listener = net::INVALID_SOCKET, server = net::INVALID_SOCKET;
  cSockMsgClient client;
};
class SockMsgClientTest : public ::testing::Test, public Link {};

TEST_F(SockMsgClientTest, SendFramesTheTextWithItsBigEndianLength) {
  char buffer[64] = {};
  // The text starts at offset 4 because SendMessage puts the length into the first four bytes of
  // the same buffer.
  std::strcpy(buffer + 4, "RMEM");
  ASSERT_EQ(client.SendMessage(buffer), 0);
  char got[16] = {};
  ASSERT_EQ(net::Recv(server, got, sizeof got), 8);
  EXPECT_EQ(std::string(got, 8), std::string("\0\0\0\4RMEM", 8));
  EXPECT_EQ(Status(), 0);
}

TEST_F(SockMsgClientTest, ReceiveAnswersTheTextNulTerminated) {
  // The text may come in pieces, the length field too.
  ServerSends(std::string("\0\0", 2));
  // Completes the length as 0x0000000A = 10: the six characters of STATUS here and the four of the
  // next piece.
  ServerSends(std::string("\0\x0ASTATUS", 8));
  ServerSends(" OK!");
  char buffer[32];
  ASSERT_EQ(client.ReceiveMessage(buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "STATUS OK!");
  EXPECT_EQ(Status(), 0);
}

TEST(SockMsgClient, BadMessagesFailWithTheirOwnCodes) {
  struct Case {
    const char* name;
    std::string sent;
    bool close;
    int32_t size;
    int32_t code;
    bool stillConnected;
  };
  // A text of 0x1C = 28 characters and its four length bytes fill all 32 bytes, which leaves none
  // for the NUL. In the last case the literal is split because a, b and c are hex digits and would
  // otherwise extend the \x0A escape.
  const Case cases[] = {
      {"zero length", std::string("\0\0\0\0", 4), false, 32, cSockMsgClient::kInvalidMessage, true},
      {"negative length", std::string("\xFF\xFF\xFF\xFF", 4), false, 32,
       cSockMsgClient::kInvalidMessage, true},
      {"longer than the buffer", std::string("\0\0\0\x40xy", 6), false, 32,
       cSockMsgClient::kBufferTooSmall, true},
      {"no room for the NUL", std::string("\0\0\0\x1C", 4) + std::string(28, 'a'), false, 32,
       cSockMsgClient::kBufferTooSmall, true},
      {"silence", "", true, 32, cSockMsgClient::kNotResponding, true},
      {"closed within the text", std::string("\0\0\0\x0A" "abc", 7), true, 32, -1, false},
  };
  for (const Case& c : cases) {
    // Each case needs its own connection, since the one before may leave unread bytes or a closed
    // server.
    Link link;
    if (!c.sent.empty()) link.ServerSends(c.sent);
    if (c.close) link.ServerCloses();
    char buffer[64];
    EXPECT_EQ(link.client.ReceiveMessage(buffer, c.size), -1) << c.name;
    EXPECT_EQ(link.Status(), c.code) << c.name;
    EXPECT_EQ(link.client.IsConnected(), c.stillConnected) << c.name;
  }
}

TEST_F(SockMsgClientTest, ATwoByteBufferFailsBeforeAnyReceive) {
  ServerSends(std::string("\0\0\0\2ok", 6));
  // Two bytes cannot even hold the length field, so the size alone decides the failure.
  char small[2];
  EXPECT_EQ(client.ReceiveMessage(small, sizeof small), -1);
  EXPECT_EQ(Status(), cSockMsgClient::kBufferTooSmall);
  char buffer[16];
  ASSERT_EQ(client.ReceiveMessage(buffer, sizeof buffer), 2);  // the message is still there
  EXPECT_STREQ(buffer, "ok");
}

TEST_F(SockMsgClientTest, UnconnectedClientRefusesToSendAndReceive) {
  client.Disconnect();
  char buffer[16] = {};
  EXPECT_EQ(client.SendMessage(buffer), -1);
  EXPECT_EQ(Status(), cSockMsgClient::kNotConnected);
  EXPECT_EQ(client.ReceiveMessage(buffer, sizeof buffer), -1);
  EXPECT_EQ(Status(), cSockMsgClient::kNotConnected);
}

}  // namespace sock_msg_client_test
