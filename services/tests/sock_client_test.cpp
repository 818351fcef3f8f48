#include "services/sock_client.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "services/tests/mail_test_support.h"

namespace sock_client_test {

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// A port on 127.0.0.1 where nothing listens: bound once, then freed.
uint16_t ClosedPort() {
  const plat::net::SOCKET s = plat::net::ListenTcp(plat::net::Endpoint{0x7F000001u, 0}, 1);
  plat::net::Endpoint at;
  plat::net::LocalEndpoint(s, &at);
  plat::net::CloseSocket(s);
  return at.port;
}

TEST(SockClient, SendAndReceiveBeforeConnectAreRefused) {
  cSockClient client;
  char buffer[8];
  EXPECT_EQ(client.Send("x", 1), -1);
  EXPECT_EQ(client.ErrorCode(), cSockClient::kNotConnected);
  EXPECT_STREQ(client.ErrorText(), "Error: Attempt To Send/Receive On Unconnected Socket");
  client.SetErrorState(0);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(client.ErrorCode(), cSockClient::kNotConnected);
}

TEST(SockClient, RefusedConnectionNamesTheServerAndKeepsNoDescriptor) {
  const uint16_t port = ClosedPort();
  cSockClient client;
  const int before = OpenDescriptors();
  EXPECT_EQ(client.Connect("127.0.0.1", port), -1);
  EXPECT_EQ(client.ErrorCode(), plat::net::WSAECONNREFUSED);
  EXPECT_STREQ(client.ErrorText(), "Error:  Unable To Connect To Server");
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(client.IsConnected());
}

TEST(SockClient, UnresolvableHostGivesTheWinSockNumber) {
  cSockClient client;
  EXPECT_EQ(client.Connect("no-such-host.invalid", 25), -1);
  const std::string expected =
      "Error Code " + std::to_string(client.ErrorCode()) + ": WinSock Socket Error";
  EXPECT_NE(client.ErrorCode(), 0);
  EXPECT_EQ(client.ErrorText(), expected);
}

TEST(SockClient, SecondConnectReusesTheConnectionAndDataFlows) {
  mail_test::ScriptedPeer peer([](mail_test::PeerLink& link) {
    link.Send("hello\r\n");
    EXPECT_EQ(link.ReadLine(), "ping");
    link.WaitClosed();
  });
  cSockClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(client.Connect("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(client.ErrorCode(), 0);
  char buffer[16] = {};
  int got = 0;
  while (got < 7) {
    const int n = client.Receive(buffer + got, static_cast<int>(sizeof buffer) - 1 - got);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_STREQ(buffer, "hello\r\n");
  EXPECT_EQ(client.Send("ping\r\n", 6), 0);
  EXPECT_EQ(client.Disconnect(), 0);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(peer.accepted(), 1);
}

TEST(SockClient, ConnectFromPortsStopsAtARefusal) {
  const uint16_t port = ClosedPort();
  cSockClient client;
  EXPECT_EQ(client.ConnectFromPorts("127.0.0.1", port, 0, 0), -1);
  EXPECT_EQ(client.ErrorCode(), plat::net::WSAECONNREFUSED);
}

}  // namespace
