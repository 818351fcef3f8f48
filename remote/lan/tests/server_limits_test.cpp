// What the servers do without configuration (loopback only, peers named by address, at most 32
// connections each) and under many connections: a burst is taken without retransmitted
// handshakes, and a connection beyond the limit is closed at once.
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <fstream>

#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

const std::string kLimitsIdnReply = "VANTOR,FAKE,0,1.00\n";

class ServerLimitsTest : public vantor::testing::TempRootTest {};

TEST_F(ServerLimitsTest, WithoutConfigurationServersListenOnLoopbackOnly) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "socket");
    Instrument inst;
    ASSERT_TRUE(inst.Start(telnet)) << telsock_lastStartMessage();
    Endpoint at;
    ASSERT_TRUE(LocalEndpoint(inst.server()->listenSocket, &at));
    EXPECT_EQ(at.address, kLoopback);
    EXPECT_EQ(inst.server()->maxConnections, 32);
    Client c(inst.port());
    auto session = inst.WaitSession(1);
    ASSERT_TRUE(session);
    // No reverse lookup: the peer is named by its address.
    EXPECT_STREQ(reinterpret_cast<const char*>(pxl_stream_status(session->h, ios_hostname)),
                 "127.0.0.1");
    if (!telnet) {
      ASSERT_GT(pxl_stream_status(session->h, ios_sockets_portno), 0);
      ASSERT_TRUE(LocalEndpoint(session->h->controlListener.load(), &at));
      EXPECT_EQ(at.address, kLoopback);  // the control port listens where its server does
    }
  }
}

TEST_F(ServerLimitsTest, ConfiguredBindAddressAndLimit) {
  plat::config::Set("lan.bind", "0.0.0.0");
  plat::config::Set("lan.max_connections", "0x40");
  Instrument inst;
  ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();
  Endpoint at;
  ASSERT_TRUE(LocalEndpoint(inst.server()->listenSocket, &at));
  EXPECT_EQ(at.address, 0u);
  EXPECT_EQ(inst.server()->maxConnections, 64);
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  for (const char* bad : {"0", "-3", "many", "12x", "99999999999"}) {
    plat::config::Set("lan.max_connections", bad);
    int32_t st = 0;
    EXPECT_EQ(telsock_startSocketServer(0, -1, 0, mm, nullptr, 0, &st), nullptr) << bad;
    EXPECT_EQ(st, INET_ERR_PARAMETER) << bad;
    EXPECT_NE(telsock_lastStartMessage().find("\"lan.max_connections\""), std::string::npos) << bad;
  }
  mm->destroy(mm);
}

TEST_F(ServerLimitsTest, ConnectionBeyondTheLimitIsClosedAtOnceWhileTheOthersAreServed) {
  Instrument inst;
  ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();
  std::vector<std::unique_ptr<Client>> served;
  for (int i = 0; i < kDefaultMaxConnections; ++i) {
    served.push_back(std::make_unique<Client>(inst.port()));
    ASSERT_TRUE(inst.WaitSession(i + 1));  // taken in turn: the last one is the 32nd
  }
  {
    Client extra(inst.port());
    ASSERT_TRUE(extra.Send("*IDN?\n"));
    std::string got = extra.ReadUntil([](const std::string&) { return false; });
    EXPECT_EQ(got, "");  // closed, nothing answered
    EXPECT_TRUE(extra.WaitClosed(0));
  }
  EXPECT_EQ(inst.connects(), kDefaultMaxConnections);
  for (auto& c : served) {
    ASSERT_TRUE(c->Send("*IDN?\n"));
    EXPECT_EQ(c->ReadLine(), kLimitsIdnReply);
  }
  // A connection that ends makes room for the next.
  served.front().reset();
  ASSERT_TRUE(inst.WaitClosedSessions(1));
  Client next(inst.port());
  ASSERT_TRUE(next.Send("*IDN?\n"));
  EXPECT_EQ(next.ReadLine(), kLimitsIdnReply);
}

int SystemListenLimit() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int n = 0;
  return in >> n ? n : 0;
}

// Raises the open-file limit to at least `n`; false when the system does not allow it.
bool RaiseFileLimit(rlim_t n) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  if (r.rlim_cur >= n) return true;
  if (r.rlim_max < n) return false;
  r.rlim_cur = n;
  return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// Connections opened all at once wait in the listen queue rather than having their handshakes
// dropped and retransmitted a second later; every one is answered.
TEST_F(ServerLimitsTest, TwoHundredConnectionsOpenedAtOnceAreAllAnswered) {
  constexpr int kBurst = 200;
  // Per connection: the client, the accepted socket, the control port, the two wake-up pipes
  // and the reader's and the input thread's waits.
  constexpr rlim_t kFilesNeeded = kBurst * 8 + 256;
  if (!RaiseFileLimit(kFilesNeeded)) GTEST_SKIP() << "too few open files allowed";
  plat::config::Set("lan.max_connections", std::to_string(kBurst));
  Instrument inst;
  ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();

  std::vector<SOCKET> clients;
  sockaddr_in to = Endpoint{kLoopback, static_cast<uint16_t>(inst.port())}.ToSockaddr();
  for (int i = 0; i < kBurst; ++i) {
    SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    clients.push_back(s);
    SetNonBlocking(s, true);
    int r = Connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(r == 0 || LastError() == WSAEWOULDBLOCK || LastError() == WSAEINPROGRESS);
  }
  // Each connection completes; none needed its handshake sent twice (the queue held them all).
  bool queueHoldsBurst = SystemListenLimit() >= kBurst;
  for (SOCKET s : clients) {
    SocketSet wr;
    wr.Add(s);
    ASSERT_EQ(Select(nullptr, &wr, nullptr, kBoundMs), 1);
    int err = 0;
    socklen_t len = sizeof err;
    ASSERT_EQ(GetSockOpt(s, SOL_SOCKET, SO_ERROR, &err, &len), 0);
    ASSERT_EQ(err, 0);
    tcp_info info{};
    len = sizeof info;
    ASSERT_EQ(GetSockOpt(s, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
    if (queueHoldsBurst) {
      EXPECT_EQ(info.tcpi_total_retrans, 0u);
    }
    SetNonBlocking(s, false);
    ASSERT_EQ(Send(s, "*IDN?\n", 6), 6);
  }
  for (SOCKET s : clients) {
    std::string got;
    while (got.size() < kLimitsIdnReply.size()) {
      SocketSet rd;
      rd.Add(s);
      if (Select(&rd, nullptr, nullptr, kBoundMs) != 1) break;
      char buf[64];
      int n = Recv(s, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, kLimitsIdnReply);
  }
  EXPECT_EQ(inst.connects(), kBurst);
  for (SOCKET s : clients) CloseSocket(s);
  EXPECT_TRUE(inst.WaitClosedSessions(kBurst));
}

}  // namespace
}  // namespace lan_test
