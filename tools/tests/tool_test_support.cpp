/*
 * Gives the tests a scripted instrument on loopback and a way to run the tools as child processes.
 * The peer serves a data and a control connection from one background thread; test threads see
 * what it received only through copies taken under a lock. A tool's output comes back through a
 * pipe, which must be drained while the child runs and is read to its end once it has exited. A
 * test normally starts the peer, writes its port to the configuration, and only then opens a
 * session or starts a tool.
 */
#include "tools/tests/tool_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/os/config.h"
#include "platform/os/root.h"

extern char** environ;

namespace tool_test {
namespace {

// Also the longest the peer's thread sleeps in poll before it looks at the stop flag again.
constexpr int kPollMs = 20;
// Bounds the waits of a test: a program or peer that hangs fails the test, it does not hang it.
constexpr int kWatchdogMs = 30000;
const std::string kControlQuery = ":SYSTem:COMMunicate:TCPip:CONTrol?";

// Binds to port 0, so the system picks a free port, and getsockname reads back which one. Peers
// can thus exist side by side without agreeing on numbers. The caller owns the returned socket.
int Listen(uint16_t* port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(s, 4);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

// A send may take only part of the text, so it loops until all is gone. MSG_NOSIGNAL turns a
// connection closed by the other side into an error return instead of a SIGPIPE that would end the
// test program.
void SendText(int s, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(s, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Uses the steady clock, so that setting the system time cannot stretch or cut a deadline.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Only the lower-case form needs a script, since Serve() answers the upper-case "*OPC?" before
// asking one.
std::optional<std::string> OpcOnly(const std::string& line) {
  if (line == "*opc?") return std::string("1\n");
  return std::nullopt;
}

// The thread starts last, when both listeners and port numbers are set. A client can connect as
// soon as the constructor returns, even before the thread first accepts.
cScriptedPeer::cScriptedPeer(Answer answer) : answer_(std::move(answer)) {
  listener_ = Listen(&port_);
  controlListener_ = Listen(&controlPort_);
  thread_ = std::thread([this] { Serve(); });
}

cScriptedPeer::~cScriptedPeer() {
  // The thread is joined before the listeners are closed, because it may still be polling them.
  stop_ = true;
  thread_.join();
  ::close(listener_);
  ::close(controlListener_);
}

// Holds at most one connection of each kind. A descriptor of -1 means there is none, and the
// listener is polled in its place, so a client can connect again after a hang-up.
void cScriptedPeer::Serve() {
  int data = -1;
  int control = -1;
  std::string dataIn;
  std::string controlIn;
  while (!stop_) {
    std::vector<pollfd> fds;
    fds.push_back({data < 0 ? listener_ : data, POLLIN, 0});
    fds.push_back({control < 0 ? controlListener_ : control, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
    if (fds[0].revents) {
      if (data < 0) {
        data = ::accept(listener_, nullptr, nullptr);
      } else {
        char buf[4096];
        ssize_t n = ::recv(data, buf, sizeof buf, 0);
        // The unfinished line is dropped with the connection, or it would become the start of the
        // next client's first line.
        if (n <= 0) {
          ::close(data);
          data = -1;
          dataIn.clear();
        } else {
          dataIn.append(buf, static_cast<size_t>(n));
          size_t lf;
          // TCP keeps no message boundaries, so one receive may hold several lines or part of one.
          // From "A?\nB" the line "A?" is taken, and "B" waits for more bytes.
          while ((lf = dataIn.find('\n')) != std::string::npos) {
            std::string line = dataIn.substr(0, lf);
            dataIn.erase(0, lf + 1);
            {
              // Recorded before it is answered, so a client that has its reply will find the line
              // in Lines(). The lock is released before the script runs, which may therefore call
              // Lines() itself.
              std::lock_guard<std::mutex> hold(lock_);
              lines_.push_back(line);
            }
            std::optional<std::string> reply =
                line == kControlQuery ? std::optional<std::string>(std::to_string(controlPort_) + "\n")
                : line == "*OPC?"     ? std::optional<std::string>("1\n")
                                      : answer_(line);
            if (reply && *reply == kCloseConnection) {
              ::close(data);
              data = -1;
              dataIn.clear();
              // The socket is gone, so lines that came in the same receive must not be answered.
              break;
            }
            if (reply) SendText(data, *reply);
          }
        }
      }
    }
    if (fds[1].revents) {
      if (control < 0) {
        control = ::accept(controlListener_, nullptr, nullptr);
      } else {
        char buf[256];
        ssize_t n = ::recv(control, buf, sizeof buf, 0);
        if (n <= 0) {
          ::close(control);
          control = -1;
        } else {
          controlIn.append(buf, static_cast<size_t>(n));
          size_t lf;
          while ((lf = controlIn.find('\n')) != std::string::npos) {
            std::string line = controlIn.substr(0, lf);
            controlIn.erase(0, lf + 1);
            {
              std::lock_guard<std::mutex> hold(lock_);
              controlLines_.push_back(line);
            }
            if (line == "DCL") SendText(control, "DCL\n");
          }
        }
      }
    }
  }
  if (data >= 0) ::close(data);
  if (control >= 0) ::close(control);
}

std::vector<std::string> cScriptedPeer::Lines() {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<std::string> cScriptedPeer::ControlLines() {
  std::lock_guard<std::mutex> hold(lock_);
  return controlLines_;
}

bool cScriptedPeer::WaitLines(size_t count) {
  const int64_t end = NowMs() + kWatchdogMs;
  while (NowMs() < end) {
    if (Lines().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return false;
}

cRunningTool::cRunningTool(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  const std::string path = std::string(VANTOR_TOOLS_DIR) + "/" + program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // Headless: no desktop the test's environment may name.
  std::vector<char*> env;
  // Only pointers are copied; the strings stay in the test's own environment, which must not
  // change until the spawn returns.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", std::strlen("DISPLAY=")) != 0) env.push_back(*e);
  env.push_back(nullptr);
  if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
  // The test's own write end is closed next. While it stayed open, the final read in Finish()
  // would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

cRunningTool::~cRunningTool() {
  // A positive pid means the child has not been reaped yet, so the signal cannot reach an
  // unrelated process that was given the same number.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

// Makes at most one read, and only after poll reports something, so it does not block for longer
// than `waitMs`.
void cRunningTool::Drain(int waitMs) {
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return;
  char buf[4096];
  ssize_t n = ::read(out_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<size_t>(n));
}

bool cRunningTool::WaitOutput(const std::string& text, int boundMs) {
  const int64_t end = NowMs() + (boundMs < 0 ? kWatchdogMs : boundMs);
  // Searches everything received since the start, so text that arrived before the call counts at
  // once.
  while (output_.find(text) == std::string::npos) {
    if (NowMs() > end) return false;
    Drain(kPollMs);
  }
  return true;
}

void cRunningTool::Interrupt() {
  // The guard matters, since kill() with a pid of -1 would signal every process the user may
  // signal.
  if (pid_ > 0) ::kill(pid_, SIGINT);
}

sRun cRunningTool::Finish() {
  sRun run;
  const int64_t end = NowMs() + kWatchdogMs;
  int status = 0;
  while (pid_ > 0) {
    // The pipe is emptied while waiting. A child that filled it would block in its write and never
    // exit.
    Drain(kPollMs);
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      break;
    }
    if (NowMs() > end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      // The exit code keeps its initial -1, and the marker in the output tells this case from a
      // program that returned 255.
      run.output = output_ + "\n[killed by the watchdog]";
      return run;
    }
  }
  // The child may have written more between the last drain and its exit, so the rest is read up to
  // the end of the pipe.
  for (;;) {
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
  }
  // The cast makes the status signed, so a program that exits with -1 is seen as -1 and not 255. A
  // child ended by a signal gives -2.
  run.exitCode = WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -2;
  run.output = output_;
  return run;
}

sRun RunTool(const std::string& program, const std::vector<std::string>& args) {
  cRunningTool tool(program, args);
  return tool.Finish();
}

void PointSocketPortAt(uint16_t port) {
  // Replaces the whole file, so settings written earlier are lost. The temporary stream closes
  // before the reload, which therefore reads the complete line.
  std::ofstream(plat::RootPath("platform.conf")) << "lan.socket.port = " << port << "\n";
  plat::config::Reload();
}

}  // namespace tool_test
