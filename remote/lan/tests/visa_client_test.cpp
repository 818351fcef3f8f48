// A real VISA client: pyvisa with its pure-Python backend (Debian's python3-pyvisa-py) opens
// TCPIP0::127.0.0.1::<port>::SOCKET against the socket server and writes, reads and queries,
// including a binary block.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

extern char** environ;

namespace lan_test {
namespace {

class VisaClientTest : public vantor::testing::TempRootTest {};

TEST_F(VisaClientTest, PyvisaSocketResourceWritesReadsAndQueries) {
  plat::config::Set("lan.bind", "127.0.0.1");
  plat::config::Set("lan.reverse_lookup", "0");
  Instrument inst;
  ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();
  std::string script = std::string(LAN_TEST_DIR) + "/visa_client.py";
  std::string port = std::to_string(inst.port());
  // Debian's interpreter, which the python3-pyvisa-py package serves (another python3 earlier
  // on the PATH would not see it).
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const char* argv[] = {python, script.c_str(), port.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, python, nullptr, nullptr, const_cast<char**>(argv), environ), 0)
      << "python3 is needed (scripts/setup.sh installs it with python3-pyvisa-py)";
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the VISA client failed; see its output above";
  inst.Stop();
  EXPECT_GE(inst.connects(), 1);
}

}  // namespace
}  // namespace lan_test
