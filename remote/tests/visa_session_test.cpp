// A real client: pyvisa with its pure-Python backend (Debian's python3-pyvisa-py) talks to the LAN
// session of the running remote interface over TCPIP0::127.0.0.1::<port>::SOCKET, and a device
// clear on its control connection ends a waiting pass.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "remote/device_clear.h"
#include "remote/tests/remote_test_support.h"

extern char** environ;

namespace remote_test {
namespace {

// Reads one line from `fd` within the bound; empty when none came.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (line.empty() || line.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, lan_test::kBoundMs) <= 0) return {};
    if (::read(fd, &c, 1) != 1) return {};
    line += c;
  }
  return line;
}

TEST_F(RemoteTest, PyvisaClientQueriesAndClearsTheDevice) {
  ASSERT_EQ(Start(), 0);
  // A pass waiting for its record registers for the device clear.
  auto cleared = plat::Event::Create(true, false);
  void* pass = RegisterDeviceClearCallback(
      [](void* e) { static_cast<plat::Event*>(e)->Set(); }, cleared.get());

  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  const std::string script = std::string(REMOTE_TEST_DIR) + "/visa_session_client.py";
  const std::string port = std::to_string(SocketPort());
  // Debian's interpreter, which the python3-pyvisa-py package serves.
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const char* argv[] = {python, script.c_str(), port.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, python, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ASSERT_EQ(spawned, 0) << "python3 is needed (scripts/setup.sh installs it with python3-pyvisa-py)";

  const bool ready = ReadLine(fromChild[0]) == "ready\n";
  EXPECT_TRUE(ready) << "the VISA client failed before the device clear; see its output above";
  if (ready) {
    const auto control = pxl_stream_status(RemoteLanStream(), ios_sockets_portno);
    const std::string line = std::to_string(control) + "\n";
    EXPECT_EQ(::write(toChild[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  ::close(toChild[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(fromChild[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the VISA client failed; see its output above";
  if (ready) EXPECT_EQ(plat::WaitFor(cleared, lan_test::kBoundMs), WAIT_OBJECT_0);
  UnregisterDeviceClearCallback(pass);
}

}  // namespace
}  // namespace remote_test
