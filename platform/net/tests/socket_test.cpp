/*
 * Runs the socket layer against the host's real network stack over loopback, from error
 * translation and stream transfer to Select and address conversion. Tests that need a connection
 * build a Pair, whose constructor listens, connects and accepts in turn and whose destructor
 * closes what is still open. A test that closes one end early sets that member to INVALID_SOCKET,
 * or the number would be closed twice. Failures are checked by return value first and LastError()
 * right after, before another call can replace the error.
 */
#include "platform/net/socket.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace plat::net {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// A connected pair over 127.0.0.1: listener on a free port, client, accepted server side.
struct Pair {
  SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET, server = INVALID_SOCKET;
  Pair() {
    listener = ListenTcp({kLoopback, 0}, 5);
    EXPECT_NE(listener, INVALID_SOCKET);
    Endpoint at;
    EXPECT_TRUE(LocalEndpoint(listener, &at));
    EXPECT_NE(at.port, 0);
    // One thread can connect first and accept afterwards, because the host completes the
    // connection while it waits in the listener's backlog.
    client = ConnectTcp(at);
    EXPECT_NE(client, INVALID_SOCKET);
    server = Accept(listener, nullptr, nullptr);
    EXPECT_NE(server, INVALID_SOCKET);
  }
  ~Pair() {
    for (SOCKET s : {listener, client, server})
      if (s != INVALID_SOCKET) CloseSocket(s);
  }
};

TEST(SocketErrors, HostErrorsBecomeWinSockNumbers) {
  // Some host values share a result: EBADF gives 10038 (WSAENOTSOCK), not 10009, and EINPROGRESS
  // gives 10035, not 10036, so callers test a single number for "would block".
  struct Case {
    int err, wsa;
  } cases[] = {
      {EACCES, 10013},       {EINVAL, 10022},      {EAGAIN, 10035},     {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10035},  {ENOTSOCK, 10038},    {EBADF, 10038},      {EPROTONOSUPPORT, 10043},
      {EADDRINUSE, 10048},   {ENETDOWN, 10050},    {ECONNABORTED, 10053}, {ECONNRESET, 10054},
      {EPIPE, 10054},        {ENOTCONN, 10057},    {ESHUTDOWN, 10058},  {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061}, {EADDRNOTAVAIL, 10049}, {EHOSTUNREACH, 10065}, {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorFromErrno(c.err), c.wsa) << "errno " << c.err;
}

TEST(SocketErrors, LastErrorIsPerThread) {
  SetLastError(WSAECONNRESET);
  std::thread([] {
    EXPECT_EQ(LastError(), 0);
    SetLastError(WSAEINVAL);
  }).join();
  EXPECT_EQ(LastError(), WSAECONNRESET);
  EXPECT_EQ(Startup(1, 1), 0);
  EXPECT_EQ(Startup(1, 0), WSAVERNOTSUPPORTED);
}

TEST(Sockets, DataFlowsBothWaysAndEndOfStreamReadsZero) {
  Pair p;
  ASSERT_EQ(Send(p.client, "*IDN?\n", 6), 6);
  char buf[16] = {};
  ASSERT_EQ(Recv(p.server, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "*IDN?\n");
  ASSERT_EQ(Send(p.server, "x", 1), 1);
  // The client empties its receive buffer before closing; a close with unread data can reset the
  // connection, and the server would then get an error instead of 0.
  ASSERT_EQ(Recv(p.client, buf, 1), 1);
  CloseSocket(p.client);
  p.client = INVALID_SOCKET;
  EXPECT_EQ(Recv(p.server, buf, sizeof buf), 0);
}

TEST(Sockets, NonBlockingReceiveWouldBlock) {
  Pair p;
  ASSERT_EQ(SetNonBlocking(p.server, true), 0);
  char c;
  EXPECT_EQ(Recv(p.server, &c, 1), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAEWOULDBLOCK);
  // Back in blocking mode, the last Recv waits for the byte, so its arrival time does not matter.
  ASSERT_EQ(SetNonBlocking(p.server, false), 0);
  ASSERT_EQ(Send(p.client, "a", 1), 1);
  EXPECT_EQ(Recv(p.server, &c, 1), 1);
}

TEST(Sockets, SendToVanishedPeerFailsWithoutSignal) {
  // Default SIGPIPE disposition: a send through the host's plain send() would kill the test.
  auto old = std::signal(SIGPIPE, SIG_DFL);
  {
    Pair p;
    // The peer resets: SO_LINGER 0 makes its close send RST.
    linger l{1, 0};
    ASSERT_EQ(SetSockOpt(p.client, SOL_SOCKET, SO_LINGER, &l, sizeof l), 0);
    CloseSocket(p.client);
    p.client = INVALID_SOCKET;
    std::string big(65536, 'x');
    int rc = 0;
    // Early sends may succeed by merely filling the send buffer, so the loop repeats until one
    // fails, bounded at 100 rounds of 65536 bytes (about 6.5 MB).
    for (int i = 0; i < 100 && rc != SOCKET_ERROR; ++i) rc = Send(p.server, big.data(), 65536);
    ASSERT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(LastError(), WSAECONNRESET);
  }
  std::signal(SIGPIPE, old);
}

TEST(Sockets, OwnShutdownGivesShutdownError) {
  Pair p;
  ASSERT_EQ(Shutdown(p.server, SD_BOTH), 0);
  char c;
  // The host's own recv() would return 0 here, just as for a peer's close; the error tells the two
  // apart.
  EXPECT_EQ(Recv(p.server, &c, 1), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAESHUTDOWN);
  EXPECT_EQ(Send(p.server, "a", 1), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAESHUTDOWN);
  // The peer sees the end of the stream.
  EXPECT_EQ(Recv(p.client, &c, 1), 0);
  EXPECT_EQ(Shutdown(p.server, 7), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAEINVAL);
}

TEST(Sockets, OptionsTakeEffect) {
  Pair p;
  ASSERT_EQ(SetKeepAlive(p.server, true), 0);
  ASSERT_EQ(SetNoDelay(p.server, true), 0);
  int v = 0;
  socklen_t len = sizeof v;
  ASSERT_EQ(GetSockOpt(p.server, SOL_SOCKET, SO_KEEPALIVE, &v, &len), 0);
  EXPECT_NE(v, 0);
  ASSERT_EQ(GetSockOpt(p.server, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
  EXPECT_NE(v, 0);
  // Cleared so that a nonzero value must come from the next call, not from TCP_NODELAY.
  v = 0;
  ASSERT_EQ(GetSockOpt(p.listener, SOL_SOCKET, SO_REUSEADDR, &v, &len), 0);
  EXPECT_NE(v, 0);
  EXPECT_EQ(SetKeepAlive(-1, true), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAENOTSOCK);
}

TEST(Sockets, PortInUseAndRefusedConnection) {
  SOCKET a = ListenTcp({kLoopback, 0}, 1);
  ASSERT_NE(a, INVALID_SOCKET);
  Endpoint at;
  ASSERT_TRUE(LocalEndpoint(a, &at));
  // SO_REUSEADDR does not let a second socket bind a port that is already being listened on.
  EXPECT_EQ(ListenTcp(at, 1), INVALID_SOCKET);
  EXPECT_EQ(LastError(), WSAEADDRINUSE);
  CloseSocket(a);
  EXPECT_EQ(ConnectTcp(at), INVALID_SOCKET);
  EXPECT_EQ(LastError(), WSAECONNREFUSED);
}

TEST(Sockets, PrivilegedPortWithoutRightIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every port may be bound";
  EXPECT_EQ(ListenTcp({kLoopback, 23}, 1), INVALID_SOCKET);
  EXPECT_EQ(LastError(), WSAEACCES);
}

TEST(Select, ReportsOnlyReadyMembers) {
  Pair p;
  SocketSet rd;
  rd.Add(p.server);
  rd.Add(p.client);
  EXPECT_EQ(Select(&rd, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(rd.Empty());

  ASSERT_EQ(Send(p.client, "z", 1), 1);
  rd.Add(p.server);
  rd.Add(p.client);
  SocketSet wr;
  wr.Add(p.server);
  // The result is 2 because p.server counts once in each set: readable through the "z" and
  // writable as well.
  ASSERT_EQ(Select(&rd, &wr, nullptr, -1), 2);
  EXPECT_TRUE(rd.Contains(p.server));
  EXPECT_FALSE(rd.Contains(p.client));
  EXPECT_TRUE(wr.Contains(p.server));

  // A pending connection makes a listener readable; a closed peer makes a connection readable.
  SOCKET c2 = ConnectTcp([&] {
    Endpoint at;
    LocalEndpoint(p.listener, &at);
    return at;
  }());
  ASSERT_NE(c2, INVALID_SOCKET);
  CloseSocket(p.client);
  p.client = INVALID_SOCKET;
  char c;
  // Takes the "z" out, so that only the client's close can make p.server readable below.
  ASSERT_EQ(Recv(p.server, &c, 1), 1);
  rd.Clear();
  rd.Add(p.listener);
  rd.Add(p.server);
  EXPECT_EQ(Select(&rd, nullptr, nullptr, -1), 2);
  CloseSocket(c2);
}

TEST(Select, BadArguments) {
  SocketSet rd;
  EXPECT_EQ(Select(&rd, nullptr, nullptr, -1), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAEINVAL);
  // Opening and closing a pipe yields a plausible descriptor number that is no longer open.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  ::close(fds[0]);
  rd.Add(fds[0]);
  EXPECT_EQ(Select(&rd, nullptr, nullptr, 0), SOCKET_ERROR);
  EXPECT_EQ(LastError(), WSAENOTSOCK);
}

TEST(Sockets, BlockedAcceptEndsWhenListenerIsShutDown) {
  SOCKET l = ListenTcp({kLoopback, 0}, 1);
  ASSERT_NE(l, INVALID_SOCKET);
  int err = 0;
  std::thread t([&] {
    if (Accept(l, nullptr, nullptr) == INVALID_SOCKET) err = LastError();
  });
  // The accepting thread may not have blocked yet; shutdown then makes its accept fail at once.
  Shutdown(l, SD_BOTH);
  t.join();
  EXPECT_NE(err, 0);
  // Closed only after the join, so the number cannot be reused while Accept still works on it.
  CloseSocket(l);
}

TEST(Addresses, ParseResolveAndName) {
  uint32_t a = 1;
  EXPECT_TRUE(ParseAddress("127.0.0.1", &a));
  EXPECT_EQ(a, kLoopback);
  EXPECT_TRUE(ParseAddress("*", &a));
  EXPECT_EQ(a, 0u);
  for (const char* bad : {"", "1.2.3", "256.1.1.1", "localhost", "1.2.3.4 "})
    EXPECT_FALSE(ParseAddress(bad, &a)) << bad;
  EXPECT_EQ(Resolve("127.0.0.1", &a), 0);
  EXPECT_EQ(a, kLoopback);
  EXPECT_EQ(Resolve("localhost", &a), 0);
  // Only the top byte is compared, since a host may map localhost to another 127.x.x.x address.
  EXPECT_EQ(a >> 24, 127u);
  EXPECT_NE(Resolve("no-such-host.invalid", &a), 0);
  EXPECT_EQ(HostName(kLoopback, true), "127.0.0.1");
  EXPECT_FALSE(HostName(kLoopback, false).empty());
  Endpoint ep{kLoopback, 7777};
  // Catches a byte swap missing in one direction: 7777 is 0x1E61 and would come back as 0x611E,
  // 24862.
  EXPECT_EQ(Endpoint::FromSockaddr(ep.ToSockaddr()).port, 7777);
  EXPECT_EQ(ep.AddressText(), "127.0.0.1");
}

}  // namespace
}  // namespace plat::net
