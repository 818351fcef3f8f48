// The vantor program as a child process for the tests that run it whole: its standard error read
// through a pipe, a client of its LAN socket server, and a client of the simulated instrument's
// sim-control socket.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "sim/sim_control_client.h"

extern char** environ;

namespace vantor::testing {

// The time the program promises to end in after SIGTERM or SIGINT, a long command under way
// included, and the bound the tests give it on this build: under the sanitizers the shutdown
// (and their leak check at the exit) takes two to three times as long as on the release build,
// more on a loaded machine.
constexpr int kShutdownPromiseMs = 5000;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerAllowance = 2;
#else
constexpr int kSanitizerAllowance = 1;
#endif
constexpr int kShutdownBoundMs = kShutdownPromiseMs * kSanitizerAllowance;

// One running vantor, its standard error read through a pipe.
class Vantor {
 public:
  explicit Vantor(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {VANTOR_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VANTOR_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    err_ = fds[0];
  }
  ~Vantor() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (err_ >= 0) ::close(err_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads standard error until the program says it runs; false when it ended first.
  bool WaitRunning() {
    while (text_.find("Vantor is running") == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads standard error until `text` has occurred `count` times; false when it ended first.
  bool WaitForText(const std::string& text, int count) {
    for (;;) {
      int seen = 0;
      for (size_t at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1))
        ++seen;
      if (seen >= count) return true;
      if (!ReadSome()) return false;
    }
  }
  // Whether `text` has occurred on standard error so far, reading what waits without waiting.
  bool Shows(const std::string& text) {
    for (pollfd p{err_, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && ReadSome();) {
    }
    return text_.find(text) != std::string::npos;
  }
  // Waits for the end; the exit status, or 128 + signal.
  int Wait() {
    if (ended_) return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    while (ReadSome()) {
    }
    return status_;
  }
  bool HasEnded() {
    if (ended_) return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  // Waits until the program has ended or `watchdogMs` have passed (a bound that only ends a hung
  // test); true when it ended.
  bool EndsWithin(int watchdogMs) {
    constexpr int kPollMs = 20;
    for (int waited = 0; waited < watchdogMs; waited += kPollMs) {
      if (HasEnded()) return true;
      ::poll(nullptr, 0, kPollMs);
    }
    return HasEnded();
  }
  void Signal(int signo) { ::kill(pid_, signo); }
  const std::string& ErrorText() const { return text_; }

 private:
  bool ReadSome() {
    char buffer[512];
    const ssize_t n = ::read(err_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int err_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string text_;
};

// A client of the instrument's LAN socket server. Every wait is bounded by a watchdog that only
// ends a hung test.
class LanClient {
 public:
  static constexpr int kWatchdogMs = 30000;
  static constexpr int kRetryMs = 50;

  // Connects, trying again while the server does not listen yet.
  LanClient(int port, Vantor& program) {
    for (int waited = 0; waited < kWatchdogMs && !program.HasEnded(); waited += kRetryMs) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
      ::close(fd_);
      fd_ = -1;
      ::poll(nullptr, 0, kRetryMs);
    }
  }
  ~LanClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& text) {
    return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(text.size());
  }
  // One reply line, without its newline; empty on a time-out or a closed connection. A line not
  // complete within `watchdogMs` is cut there.
  std::string ReadLine(int watchdogMs = kWatchdogMs) {
    std::string line;
    char c = 0;
    while (ReadByte(&c, watchdogMs) && c != '\n') line.push_back(c);
    return line;
  }
  // Reads and drops what arrives until `marker` has come; false when the connection closed or
  // nothing came within the watchdog's time.
  bool SkipThrough(const std::string& marker) {
    std::string tail;
    char buffer[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (fd_ < 0 || ::poll(&p, 1, kWatchdogMs) <= 0) return false;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      tail.append(buffer, static_cast<size_t>(n));
      if (tail.find(marker) != std::string::npos) return true;
      if (tail.size() > marker.size()) tail.erase(0, tail.size() - marker.size());
    }
  }
  // Closes the connection with a reset rather than an orderly end.
  void Abort() {
    if (fd_ < 0) return;
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd_);
    fd_ = -1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // The bytes of a definite-length block ("#<n><length><bytes>") and its newline.
  std::string ReadBlock() {
    char c = 0;
    if (!ReadByte(&c) || c != '#' || !ReadByte(&c) || c < '1' || c > '9') return "";
    std::string digits;
    for (int n = c - '0'; n > 0 && ReadByte(&c); --n) digits.push_back(c);
    std::string block;
    for (size_t n = std::stoul(digits); n > 0 && ReadByte(&c); --n) block.push_back(c);
    ReadByte(&c);
    return block;
  }

 private:
  bool ReadByte(char* c, int watchdogMs = kWatchdogMs) {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, watchdogMs) > 0 && ::recv(fd_, c, 1, 0) == 1;
  }
  int fd_ = -1;
};

// The sim-control socket of a running simulated instrument (VANTOR_ROOT/run/sim.sock): its front
// panel, its record count and its screen. Every wait polls the socket, bounded by a watchdog that
// only ends a hung test.
class SimControl {
 public:
  static constexpr int kWatchdogMs = 120000;
  static constexpr int kPollMs = 20;

  // Waits until the socket answers.
  explicit SimControl(Vantor& program) : program_(program) {
    for (int waited = 0; waited < kWatchdogMs && !program_.HasEnded(); waited += kPollMs) {
      if (Ask("records")) {
        reached_ = true;
        return;
      }
      ::poll(nullptr, 0, kPollMs);
    }
  }
  bool Reached() const { return reached_; }

  // One request; true when the answer is "ok ...", which `reply` receives.
  bool Ask(const std::string& line, std::string* reply = nullptr,
           std::vector<uint8_t>* payload = nullptr) {
    std::string answer, error;
    std::vector<uint8_t> bytes;
    if (!sim::SimControlRequest(sim::SimControlSocketPath(), line, answer, bytes, error)) {
      if (reply) *reply = "no answer: " + error;
      return false;
    }
    if (reply) *reply = answer;
    if (payload) *payload = std::move(bytes);
    return answer.rfind("ok", 0) == 0;
  }
  // A front-panel word into the board's key queue, again while the queue is full.
  bool Key(uint32_t word) {
    for (int waited = 0; waited < kWatchdogMs && !program_.HasEnded(); waited += kPollMs) {
      if (Ask("key " + std::to_string(word))) return true;
      ::poll(nullptr, 0, kPollMs);
    }
    return false;
  }
  struct sRecords {
    uint64_t completed = 0, forced = 0;
  };
  sRecords Records() {
    sRecords r;
    std::string reply;
    unsigned long long completed = 0, forced = 0;
    if (Ask("records", &reply) &&
        std::sscanf(reply.c_str(), "ok %llu %llu", &completed, &forced) == 2) {
      r.completed = completed;
      r.forced = forced;
    }
    return r;
  }
  // Until `completed` records have completed; false when the program ended or none came.
  bool WaitForRecords(uint64_t completed) {
    for (int waited = 0; waited < kWatchdogMs && !program_.HasEnded(); waited += kPollMs) {
      if (Records().completed >= completed) return true;
      ::poll(nullptr, 0, kPollMs);
    }
    return false;
  }
  // Until the instrument has told its display it runs ("running") or is stopped ("stopped"): the
  // key or command that asked for it has been carried out.
  bool WaitForDisplay(const std::string& state) {
    for (int waited = 0; waited < kWatchdogMs && !program_.HasEnded(); waited += kPollMs) {
      std::string reply;
      if (Ask("display", &reply) && reply == "ok " + state) return true;
      ::poll(nullptr, 0, kPollMs);
    }
    return false;
  }
  // The screen as PNG bytes.
  bool Screen(std::vector<uint8_t>& png) { return Ask("screen", nullptr, &png) && !png.empty(); }
  // Until the instrument is still: no record completed and the screen unchanged from one look
  // to the next.
  bool WaitUntilStill() {
    std::vector<uint8_t> last;
    uint64_t records = Records().completed;
    for (int waited = 0; waited < kWatchdogMs && !program_.HasEnded(); waited += kPollMs) {
      ::poll(nullptr, 0, kPollMs);
      std::vector<uint8_t> now;
      const uint64_t count = Records().completed;
      if (!Screen(now)) return false;
      if (count == records && now == last) return true;
      records = count;
      last = std::move(now);
    }
    return false;
  }

 private:
  Vantor& program_;
  bool reached_ = false;
};

// Runs `args` (the program looked up on PATH), its standard output collected; the exit status,
// or -1 when it could not start.
inline int RunCollecting(const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out->append(buffer, n);
  ::close(fds[0]);
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A Python interpreter with PyVISA and its pure-Python backend (python3-pyvisa-py), or "".
inline std::string PythonWithPyVisa() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    std::string ignored;
    if (RunCollecting({python, "-c", "import pyvisa, pyvisa_py"}, &ignored) == 0) return python;
  }
  return "";
}

// Reads the error queue until it is empty (an instrument never calibrated says so at its start).
inline void DrainErrors(LanClient& c) {
  constexpr int kMostQueuedErrors = 30;
  for (int i = 0; i < kMostQueuedErrors && c.Send(":SYST:ERR? STR\n"); ++i)
    if (c.ReadLine().rfind("0,", 0) == 0) return;
}

// The platform.conf of a simulated Velmar instrument whose socket server listens on `socketPort`
// of this computer only (0: a free port of its own), without the telnet server.
inline std::string SimProfile(int socketPort) {
  return "sim.board = velmar\nsim.model = 21\nlan.bind = 127.0.0.1\nlan.telnet.port = 0\n"
         "lan.socket.port = " +
         std::to_string(socketPort) + "\n";
}

// The fields of a reply between the separators `at`: empty fields inside are kept, a separator at
// the end closes the last field.
inline std::vector<std::string> SplitFields(const std::string& text, char at) {
  std::vector<std::string> fields;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find(at, from);
    fields.push_back(text.substr(from, end == std::string::npos ? end : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return fields;
}

// A number as the measurement replies write it (mantissa, E, sign, at least two digits);
// 9.99999E+37 when there is no value.
inline bool IsMeasuredNumber(const std::string& text) {
  static const std::regex kNumber("-?[0-9](\\.[0-9]+)?E[-+][0-9]{2,}");
  return std::regex_match(text, kNumber);
}
// A measurement reply's value; NAN when it is not a measured number.
inline double MeasuredValue(const std::string& text) {
  return IsMeasuredNumber(text) ? std::stod(text) : NAN;
}

// Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
// From the default setup (1 V/div, 100 ns/div) the scale knob a step down at a time: 500 mV,
// 200 mV; the timebase knob a step to the left at a time: 200 ns, 500 ns, ... 200 us.
namespace panel {
constexpr uint32_t kRunKey = 48, kStopSingleKey = 49;
constexpr uint32_t kChannel1ScaleKnob = 128, kHorizontalScaleKnob = 208;
inline uint32_t KnobWord(uint32_t knob, int steps) {
  return knob | (static_cast<uint32_t>(steps) & 0xF);
}
constexpr int kScaleStepsTo200mV = 2;
constexpr int kTimebaseStepsTo200us = 10;
}  // namespace panel

// A port nobody listens on now, chosen below the kernel's ephemeral range: a port the kernel hands
// out for a bind to port 0 (another started program's telnet or web server, a client's socket)
// could be taken between this look and the program's own bind, and a client would then talk to
// whoever took it.
inline int FreePort() {
  constexpr int kFirstPort = 20000;      // below the usual ephemeral range (32768-60999)
  constexpr int kPortSpan = 12000;
  constexpr int kTries = 200;
  static std::atomic<uint32_t> draw{static_cast<uint32_t>(::getpid()) * 2654435761u};
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int port = kFirstPort + static_cast<int>((draw.fetch_add(7919u) >> 3) % kPortSpan);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (bound) return port;
  }
  return 0;
}

}  // namespace vantor::testing
