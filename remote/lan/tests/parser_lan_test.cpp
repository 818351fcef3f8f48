// The command-language parser with its small test tree, reading program messages from LAN
// connections and answering over them: the whole road from a TCP client to a handler and back.
#if LAN_HAVE_TEST_TREE
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan/tests/parser_host.h"
#include "remote/lang/testing/test_tree.h"
#include "testing/temp_root.h"

extern char** environ;

namespace lan_test {
namespace {

const std::string kIdn = "VANTOR,TEST-TREE,0,1.00";
const std::string kPrompt = "SCPI> ";
const std::string kBinary = std::string("\0\n\r\xFF\x01", 5) + "x";

class ParserLanTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
  }
};

TEST_F(ParserLanTest, SocketQueriesCommandsErrorsAndBlocks) {
  ParserHost host;
  ASSERT_TRUE(host.Start(false));
  Client c(host.port());
  struct Case {
    std::string send, reply;
  } cases[] = {
      {"*IDN?\n", kIdn + "\n"},
      {"*IDN?\r\n", kIdn + "\n"},
      {"*IDN?;*IDN?\n", kIdn + ";" + kIdn + "\n"},
      {":ACQ:POIN 500;:ACQ:POIN?\n", "+500\n"},
      {"FOO\n:SYST:ERR?\n", "-113,\"Undefined header\"\n"},
      {":SYST:ERR?\n", "0,\"No error\"\n"},
      {":DISP:DATA #16" + kBinary + "\n:DISP:DATA?\n", "#16" + kBinary + "\n"},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(c.Send(k.send));
    EXPECT_EQ(c.ReadExactly(k.reply.size()), k.reply) << k.send;
  }
}

TEST_F(ParserLanTest, TelnetSessionWithPromptDeviceClearAndBinaryBlock) {
  ParserHost host;
  ASSERT_TRUE(host.Start(true));
  Client c(host.port());
  ASSERT_EQ(c.ReadExactly(6), "\xFF\xFB\x01\xFF\xFB\x03");
  ASSERT_TRUE(c.Send("*IDN?\r\n"));
  EXPECT_EQ(c.ReadThrough(kPrompt), "*IDN?\r\n" + kIdn + "\r\n" + kPrompt);
  ASSERT_TRUE(c.Send(":ACQ:POIN 700\r\n"));
  EXPECT_EQ(c.ReadThrough(kPrompt), ":ACQ:POIN 700\r\n" + kPrompt);
  ASSERT_TRUE(c.Send(":ACQ:PO\x03"));
  EXPECT_EQ(c.ReadThrough(kPrompt), ":ACQ:PO <Device Clear> \r\n" + kPrompt);
  // Binary data in and out of a telnet session: IAC IAC in, byte 255 doubled out.
  ASSERT_TRUE(c.Send(":DISP:DATA #14ab\xFF\xFF" "c\r\n"));
  c.ReadThrough(kPrompt);
  ASSERT_TRUE(c.Send(":DISP:DATA?\r\n"));
  EXPECT_EQ(c.ReadThrough(kPrompt), ":DISP:DATA?\r\n#14ab\xFF\xFF" "c\r\n" + kPrompt);
  ASSERT_TRUE(c.Send(":ACQ:POIN?\r\n"));
  EXPECT_EQ(c.ReadThrough(kPrompt), ":ACQ:POIN?\r\n+700\r\n" + kPrompt);
}

TEST_F(ParserLanTest, ControlConnectionDeviceClearAndServiceRequest) {
  ParserHost host;
  ASSERT_TRUE(host.Start(false));
  Client data(host.port());
  auto conn = host.WaitConn(1);
  ASSERT_TRUE(conn);
  Client control(static_cast<int>(pxl_stream_status(conn->h, ios_sockets_portno)));
  ASSERT_TRUE(control.Send("\n"));
  ASSERT_EQ(control.ReadExactly(1), "\n");
  // Operation complete sets the event-status bit; enabled, it requests service (ESB 0x20).
  ASSERT_TRUE(data.Send("*ESE 1;*SRE 32;*OPC\n"));
  EXPECT_EQ(control.ReadLine(), "SRQ +96\n");
  ASSERT_TRUE(data.Send("*STB?\n"));
  EXPECT_EQ(data.ReadLine(), "+96\n");
  ASSERT_TRUE(data.Send("*CLS\n:ACQ:POIN"));  // an unfinished message, then a clear
  ASSERT_TRUE(control.Send("DCL\n"));
  EXPECT_EQ(control.ReadExactly(4), "DCL\n");
  ASSERT_TRUE(data.Send("*IDN?\n"));
  EXPECT_EQ(data.ReadLine(), kIdn + "\n");
}

TEST_F(ParserLanTest, PyvisaAgainstTheParser) {
  ParserHost host;
  ASSERT_TRUE(host.Start(false));
  std::string script = std::string(LAN_TEST_DIR) + "/visa_client.py";
  std::string port = std::to_string(host.port());
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const char* argv[] = {python, script.c_str(), port.c_str(), "tree", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, python, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the VISA client failed; see its output above";
}

// The ids of this process's threads and their names.
std::map<int, std::string> Threads() {
  std::map<int, std::string> ids;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return ids;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line)) ids[std::atoi(e->d_name)] = line;
  }
  ::closedir(d);
  return ids;
}

// A field of a thread's status file ("State:", "voluntary_ctxt_switches:"), as text.
std::string StatusField(int tid, const std::string& key) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  return {};
}
long VoluntarySwitches(int tid) {
  const std::string v = StatusField(tid, "voluntary_ctxt_switches:");
  return v.empty() ? -1 : std::atol(v.c_str());
}
bool Sleeping(int tid) { return StatusField(tid, "State:").find('S') != std::string::npos; }

// Polls `done` until it holds or 10 s have passed.
template <class F>
bool Within10s(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A query arriving while the session waits for it wakes the session alone: the connection's input
// thread sleeps through the exchange (it woke for every message as well, the two then raced for
// the same bytes).
TEST_F(ParserLanTest, AQueryArrivingWhileTheSessionWaitsWakesOnlyTheSession) {
  constexpr int kRoundTrips = 200;
  ParserHost host;
  ASSERT_TRUE(host.Start(false));
  const std::map<int, std::string> before = Threads();
  Client c(host.port());
  ASSERT_TRUE(c.Send("*IDN?\n"));
  ASSERT_EQ(c.ReadLine(), kIdn + "\n");
  // The connection's threads: its input thread (which names itself once it runs) and the session.
  int input = 0, session = 0;
  ASSERT_TRUE(Within10s([&] {
    for (const auto& [id, name] : Threads()) {
      if (before.count(id)) continue;
      (name == "lanInput" ? input : session) = id;
    }
    return input != 0 && session != 0;
  })) << "the connection's threads were not found";
  const long start = VoluntarySwitches(input);
  ASSERT_GE(start, 0);
  for (int i = 0; i < kRoundTrips; ++i) {
    ASSERT_TRUE(Within10s([&] { return Sleeping(session); })) << "the session never waited";
    ASSERT_TRUE(c.Send("*IDN?\n"));
    ASSERT_EQ(c.ReadLine(), kIdn + "\n");
  }
  EXPECT_LT(VoluntarySwitches(input) - start, kRoundTrips / 4);
}

}  // namespace
}  // namespace lan_test
#endif  // LAN_HAVE_TEST_TREE
