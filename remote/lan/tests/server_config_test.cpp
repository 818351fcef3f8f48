// Starting and stopping servers: configured ports, bind address and allow-list, start failures
// with a message naming the setting, bad input from peers, and connections no handle can take.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

// Runs the servers over loopback TCP, with the settings written before each start. Some tests call
// the telsock start functions with a memory manager of their own and look at the returned pointer,
// status and message. Others go through Instrument and judge the server by what a Client reads or
// by the close it sees. BadInputTest adds a running Instrument to this fixture and ends its tests
// with a fresh connection. AllowList needs no server and calls the parser and the peer check
// directly.
class ServerConfigTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
  }
};

TEST(AllowList, Syntax) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  EXPECT_TRUE(telsock_parseAllowList("", &out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(telsock_parseAllowList("127.0.0.1, 192.168.4.0/24 10.0.0.0/8", &out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], std::make_pair(0x7F000001u, 0xFFFFFFFFu));
  EXPECT_EQ(out[1], std::make_pair(0xC0A80400u, 0xFFFFFF00u));
  EXPECT_EQ(out[2], std::make_pair(0x0A000000u, 0xFF000000u));
  // Host names, wildcards, three-part addresses and prefixes that are missing, not numeric or
  // above 32 fail the parse.
  for (const char* bad : {"localhost", "1.2.3.4/33", "1.2.3.4/", "1.2.3.4/x", "*", "1.2.3"})
    EXPECT_FALSE(telsock_parseAllowList(bad, &out)) << bad;
  sInetServer s;
  s.allow = {{0x0A000000u, 0xFF000000u}};
  EXPECT_TRUE(telsock_peerAllowed(&s, 0x0A010203u));
  EXPECT_FALSE(telsock_peerAllowed(&s, 0x7F000001u));
  // A list without entries restricts nobody.
  s.allow.clear();
  EXPECT_TRUE(telsock_peerAllowed(&s, 0x7F000001u));
}

TEST_F(ServerConfigTest, PeerOutsideAllowListIsRefusedBeforeTheHostSeesIt) {
  plat::config::Set("lan.allow", "10.0.0.0/8");
  Instrument inst;
  ASSERT_TRUE(inst.Start(false));
  Client c(inst.port());
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_EQ(inst.connects(), 0);
}

TEST_F(ServerConfigTest, PeerInsideAllowListIsServed) {
  // The loopback client matches only the second entry, so one match anywhere in the list is
  // enough.
  plat::config::Set("lan.allow", "192.168.1.7, 127.0.0.0/8");
  Instrument inst;
  ASSERT_TRUE(inst.Start(false));
  Client c(inst.port());
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
}

TEST_F(ServerConfigTest, ServerListensOnConfiguredAddressAndPort) {
  // Find a free port, then ask for it through the configuration.
  SOCKET probe = ListenTcp({kLoopback, 0}, 1);
  Endpoint at;
  ASSERT_TRUE(LocalEndpoint(probe, &at));
  // The probe must let go of the port before the server can bind it.
  CloseSocket(probe);
  plat::config::Set("lan.socket.port", std::to_string(at.port));
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  // Starts nonzero so that the 0 expected below must have been written by the call.
  int32_t st = -1;
  // With -1 as the first argument the port comes from lan.socket.port.
  sInetServer* s = telsock_startSocketServer(-1, -1, 0, mm, nullptr, 0, &st);
  ASSERT_NE(s, nullptr) << telsock_lastStartMessage();
  EXPECT_EQ(st, 0);
  EXPECT_EQ(telsock_serverPort(s), at.port);
  Endpoint local;
  ASSERT_TRUE(LocalEndpoint(s->listenSocket, &local));
  EXPECT_EQ(local.address, kLoopback);
  EXPECT_EQ(telsock_stopServer(s), 0);
  EXPECT_EQ(telsock_stopServer(nullptr), INET_ERR_NOT_ESTABLISHED);
  // The manager goes last, since the server was started with it.
  mm->destroy(mm);
}

TEST_F(ServerConfigTest, StartFailuresNameTheSetting) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  int32_t st = 0;
  {
    plat::config::Set("lan.bind", "not-an-address");
    EXPECT_EQ(telsock_startTelnetServer(0, -1, 0, mm, nullptr, 0, &st), nullptr);
    EXPECT_EQ(st, INET_ERR_PARAMETER);
    EXPECT_NE(telsock_lastStartMessage().find("\"lan.bind\""), std::string::npos);
    // Restored so that the next failure can come only from the allow-list.
    plat::config::Set("lan.bind", "127.0.0.1");
  }
  {
    plat::config::Set("lan.allow", "everyone");
    EXPECT_EQ(telsock_startTelnetServer(0, -1, 0, mm, nullptr, 0, &st), nullptr);
    EXPECT_NE(telsock_lastStartMessage().find("\"lan.allow\""), std::string::npos);
    plat::config::Set("lan.allow", "");
  }
  // The telnet port is taken: the telnet server reports it, the socket server still runs.
  plat::config::Set("lan.port_wait", "0");
  // Stays open until both servers have been tried, so the telnet port is occupied throughout.
  SOCKET taken = ListenTcp({kLoopback, 0}, 1);
  Endpoint at;
  ASSERT_TRUE(LocalEndpoint(taken, &at));
  plat::config::Set("lan.telnet.port", std::to_string(at.port));
  plat::config::Set("lan.socket.port", "0");
  std::vector<std::string> messages;
  sInetServers both = telsock_startConfiguredServers(mm, nullptr, 0, &messages);
  EXPECT_EQ(both.telnet, nullptr);
  ASSERT_NE(both.sockets, nullptr);
  // Fatal, because messages[0] is read next.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("in use"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("\"lan.telnet.port\""), std::string::npos) << messages[0];
  telsock_stopServer(both.sockets);
  CloseSocket(taken);
  mm->destroy(mm);
}

// A port value that is no port is refused and named, not taken for the default port.
TEST_F(ServerConfigTest, AnUnparsablePortIsNamedAndRefused) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  // Covers text, fractions, signs, overflow, trailing characters and 65536, one above the largest
  // port. Hexadecimal is refused here too.
  for (const char* value : {"abc", "7833.5", "", "12345678901234567890", "nan", "-1", "65536",
                            "0x1F", " 7777x"}) {
    SCOPED_TRACE(value);
    plat::config::Set("lan.socket.port", value);
    // Reset for each value, so a status left by the previous one cannot pass the check.
    int32_t st = 0;
    EXPECT_EQ(telsock_startSocketServer(-1, -1, 0, mm, nullptr, 0, &st), nullptr);
    EXPECT_EQ(st, INET_ERR_PARAMETER);
    EXPECT_NE(telsock_lastStartMessage().find("\"lan.socket.port\""), std::string::npos)
        << telsock_lastStartMessage();
  }
  mm->destroy(mm);
}

// A port in use is tried again: one that its holder frees meanwhile (an instance that stops) is
// taken. The holder lets it go when the server first tries again.
SOCKET g_portHolder = INVALID_SOCKET;
TEST_F(ServerConfigTest, APortFreedWhileTheServerWaitsIsTaken) {
  g_portHolder = ListenTcp({kLoopback, 0}, 1);
  Endpoint at;
  ASSERT_TRUE(LocalEndpoint(g_portHolder, &at));
  plat::config::Set("lan.socket.port", std::to_string(at.port));
  plat::config::Set("lan.port_wait", "60");  // a bound only a broken retry reaches
  // The hook captures nothing and reaches the socket through the global. The test for
  // INVALID_SOCKET keeps a second call from closing it twice.
  telsock_setPortRetryHook([] {
    if (g_portHolder != INVALID_SOCKET) CloseSocket(g_portHolder);
    g_portHolder = INVALID_SOCKET;
  });
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  int32_t st = -1;
  sInetServer* s = telsock_startSocketServer(-1, -1, 0, mm, nullptr, 0, &st);
  // Removed before the assertion, which would return early and leave the hook set for later tests.
  telsock_setPortRetryHook(nullptr);
  ASSERT_NE(s, nullptr) << telsock_lastStartMessage();
  // Shows that the hook ran, so the port was taken on a retry and not at the first attempt.
  EXPECT_EQ(g_portHolder, INVALID_SOCKET);
  EXPECT_EQ(telsock_serverPort(s), at.port);
  telsock_stopServer(s);
  mm->destroy(mm);
}

TEST_F(ServerConfigTest, PrivilegedPortWithoutRightGivesClearMessage) {
  plat::config::Set("lan.telnet.port", "23");
  plat::config::Set("lan.socket.port", "0");
  // The check runs in a child without privileges, so it holds whoever runs the tests.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Assertions made in the child would not reach the parent, so the result travels as an exit
  // status: 0 passed, 1 failed, 3 could not drop privileges. _exit also keeps the child from
  // running the rest of the test program.
  if (pid == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
    std::vector<std::string> messages;
    sInetServers both = telsock_startConfiguredServers(mm, nullptr, 0, &messages);
    // The size is tested before messages[0] is touched; && stops at the first false term.
    bool ok = both.telnet == nullptr && both.sockets != nullptr && messages.size() == 1 &&
              messages[0].find("administrator rights") != std::string::npos &&
              messages[0].find("\"lan.telnet.port\"") != std::string::npos;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A memory manager that can be told to refuse every allocation.
struct FailingManager {
  // Must stay the first member: Alloc and Release receive its address and cast it back to the
  // whole struct.
  pxl_memmgr mm;
  pxl_memmgr* real;
  // Atomic because the test changes it while server threads may be allocating.
  std::atomic<bool> fail{false};
  static void* Alloc(pxl_memmgr* m, size_t n) {
    auto* self = reinterpret_cast<FailingManager*>(m);
    return self->fail ? nullptr : self->real->allocate(self->real, n);
  }
  // Works even while allocations are refused, so memory obtained earlier can still be returned.
  static void Release(pxl_memmgr* m, void* p) {
    auto* self = reinterpret_cast<FailingManager*>(m);
    self->real->release(self->real, p);
  }
  FailingManager() : real(pxl_create_memmgr(0, 0, 0, 0)) {
    // The copy keeps the real manager's other entries; only allocate and release are replaced.
    mm = *real;
    mm.allocate = Alloc;
    mm.release = Release;
  }
  ~FailingManager() { real->destroy(real); }
};

TEST_F(ServerConfigTest, ConnectionWithoutHandleIsClosedAndServerGoesOn) {
  // Declared before the Instrument so that it is destroyed after it.
  FailingManager fm;
  Instrument inst;
  ASSERT_TRUE(inst.Start(false, &fm.mm));
  // Set only once the server is up, so the refusal hits the connection and not the start.
  fm.fail = true;
  {
    Client c(inst.port());
    EXPECT_TRUE(c.WaitClosed());
  }
  fm.fail = false;
  Client c(inst.port());
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  inst.Stop();
}

class BadInputTest : public ServerConfigTest {
 protected:
  void SetUp() override {
    // The base settings must be in place before the server starts.
    ServerConfigTest::SetUp();
    ASSERT_TRUE(inst.Start(false));
  }
  // Uses a new connection, so it tests the server and not the state of the connection that got the
  // bad input.
  void ExpectServing() {
    Client c(inst.port());
    ASSERT_TRUE(c.Send("*IDN?\n"));
    EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
  }
  Instrument inst;
};

TEST_F(BadInputTest, RandomBytes) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Client c(inst.port());
    std::string junk;
    uint32_t x = seed;
    for (int i = 0; i < 100000; ++i) {
      // A linear congruential generator modulo 2^32, repeatable for each seed. The top byte is
      // taken because the low bits repeat with short periods. Seed 1 gives 0x41C67EA6 first, hence
      // the byte 0x41.
      x = x * 1103515245u + 12345u;
      junk += static_cast<char>(x >> 24);
    }
    // The leading line feed ends whatever line the junk left open, so the query stands on its own.
    ASSERT_TRUE(c.Send(junk + "\nSYST:ERR?\n"));
    // Whatever the junk did, the error query is answered with a standard error or none.
    std::string got = c.ReadThrough("\"\n");
    EXPECT_TRUE(got.find("-113,\"Undefined header\"\n") != std::string::npos ||
                got.find("-223,\"Too much data\"\n") != std::string::npos)
        << got.substr(0, 200);
  }
  ExpectServing();
}

TEST_F(BadInputTest, OverLongLine) {
  Client c(inst.port());
  // The 300000 characters yield a single error, and parsing resumes after their line feed: both
  // queries are answered in order.
  ASSERT_TRUE(c.Send(std::string(300000, 'A') + "\nSYST:ERR?\n*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "-223,\"Too much data\"\n");
  EXPECT_EQ(c.ReadLine(), "VANTOR,FAKE,0,1.00\n");
}

TEST_F(BadInputTest, FloodWithoutReadingReplies) {
  {
    Client c(inst.port());
    // A blocking send would hang here once the buffers are full.
    SetNonBlocking(c.socket(), true);
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += "LONG? 1000\n";
    // Send until both directions are full (bounded), never reading a reply.
    int blocked = 0;
    // At 11 bytes a command a burst is 11000 bytes, so 2000 rounds offer at most 22 MB.
    for (int round = 0; round < 2000 && blocked < 3; ++round) {
      int n = plat::net::Send(c.socket(), burst.data(), static_cast<int>(burst.size()));
      if (n == SOCKET_ERROR) {
        ASSERT_EQ(LastError(), WSAEWOULDBLOCK);
        SocketSet wr;
        wr.Add(c.socket());
        // Counts waits of 200 ms in which no room appeared. The count is not reset by a later
        // successful send.
        if (Select(nullptr, &wr, nullptr, 200) == 0) ++blocked;
      }
    }
    EXPECT_EQ(blocked, 3);
    c.Abort();
  }
  // The session must end although its replies could never be delivered.
  EXPECT_TRUE(inst.WaitClosedSessions(1));
  ExpectServing();
}

TEST_F(BadInputTest, HalfOpenAndIdleConnections) {
  // Stays open to the end, so the final check is served beside it.
  Client idle(inst.port());  // connects and never speaks
  {
    // The end of the peer's sending ends the connection; the server closes its side.
    Client half(inst.port());
    ASSERT_TRUE(half.Send("*IDN?\n*ID"));
    // Closes only the sending direction, leaving an unfinished "*ID" at the server.
    ASSERT_EQ(Shutdown(half.socket(), SD_SEND), 0);
    EXPECT_TRUE(half.WaitClosed());
  }
  // The one closed session is the half-open client's; the idle one is still connected.
  EXPECT_TRUE(inst.WaitClosedSessions(1));
  ExpectServing();
}

}  // namespace
}  // namespace lan_test
