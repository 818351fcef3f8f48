/*
 * Starts an Xvfb process and learns from it which display it chose. Start creates a pipe, hands
 * the write end to the child and reads the number from the other end, which also serves as the
 * sign that the server is ready. Call Start once per object: the destructor ends only the process
 * whose id was stored last.
 */
#include "platform/ui/testkit/x_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ui::testkit {

namespace {
constexpr int kStartWatchdogMs = 20000;
constexpr const char* kXvfb = "/usr/bin/Xvfb";
}  // namespace

bool PrivateXServer::Start(std::string* why) {
  if (access(kXvfb, X_OK) != 0) {
    *why = "Xvfb is not installed (scripts/setup.sh installs the xvfb package)";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  // The child inherits the write end under the same descriptor number, so the number can be passed
  // as text.
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {kXvfb,        "-displayfd", fd.c_str(), "-screen", "0",
                        "640x480x24", "-nolisten",  "tcp",      nullptr};
  if (posix_spawn(&pid_, kXvfb, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    *why = "Xvfb could not be started";
    return false;
  }
  // The parent's copy must be closed: if Xvfb dies early, the read then sees the end of the pipe
  // at once instead of waiting out the watchdog.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The time limit applies to each character, not to the whole number. The bytes "99" and a
  // newline give display ":99".
  while (poll(&p, 1, kStartWatchdogMs) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb did not report a display";
    return false;
  }
  display_ = ":" + number;
  return true;
}

PrivateXServer::~PrivateXServer() {
  // The id stays -1 until a start, and kill with -1 would signal every process this user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting for the child keeps it from remaining as a zombie.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace ui::testkit
