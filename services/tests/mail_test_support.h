// Test peers of the mail client: MailSink runs aiosmtpd (tests/mail_sink.py) on a free
// 127.0.0.1 port and reports what it received; ScriptedPeer is a one-connection TCP server whose
// replies a test scripts byte by byte (split, trickled, oversized, silent). Every wait has a
// generous watchdog; nothing sleeps a fixed time.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

extern char** environ;

namespace mail_test {

constexpr int kWatchdogMs = 30000;

class MailSink {
 public:
  explicit MailSink(const std::string& dir) : dir_(dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string script = std::string(SERVICES_TEST_DIR) + "/mail_sink.py";
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const char* argv[] = {python, script.c_str(), dir_.c_str(), nullptr};
    const int rc = ::posix_spawnp(&pid_, python, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (rc != 0) {
      pid_ = 0;
      return;
    }
    const std::string line = WaitFor("PORT ");
    if (!line.empty()) port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  }
  ~MailSink() {
    if (toChild_ >= 0) ::close(toChild_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  // 0 when the server did not start (python3-aiosmtpd missing: scripts/setup.sh installs it).
  uint16_t port() const { return port_; }

  // The next output line starting with `prefix` (earlier lines are kept in lines()); empty
  // when the watchdog ran out or the server ended.
  std::string WaitFor(const std::string& prefix) {
    for (;;) {
      while (next_ < lines_.size()) {
        const std::string& l = lines_[next_++];
        if (l.rfind(prefix, 0) == 0) return l;
      }
      if (!ReadMore()) return {};
    }
  }
  // Every line the server printed so far that starts with "CMD ".
  std::vector<std::string> Commands() {
    std::vector<std::string> cmds;
    for (const auto& l : lines_)
      if (l.rfind("CMD ", 0) == 0) cmds.push_back(l.substr(4));
    return cmds;
  }
  // The summary of mail `index` (1-based): every key with its values in order.
  std::multimap<std::string, std::string> Summary(int index) const {
    std::multimap<std::string, std::string> m;
    std::ifstream f(dir_ + "/" + std::to_string(index) + ".summary");
    for (std::string line; std::getline(f, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) m.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return m;
  }

 private:
  bool ReadMore() {
    pollfd p{fromChild_, POLLIN, 0};
    if (fromChild_ < 0 || ::poll(&p, 1, kWatchdogMs) <= 0) return false;
    char block[4096];
    const ssize_t n = ::read(fromChild_, block, sizeof block);
    if (n <= 0) return false;
    partial_.append(block, static_cast<size_t>(n));
    for (size_t eol; (eol = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, eol));
      partial_.erase(0, eol + 1);
    }
    return true;
  }

  std::string dir_;
  pid_t pid_ = 0;
  int toChild_ = -1, fromChild_ = -1;
  uint16_t port_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One accepted connection of a ScriptedPeer.
class PeerLink {
 public:
  PeerLink(int fd, std::function<bool(int)> pause) : fd_(fd), pause_(std::move(pause)) {}
  void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Sends one byte at a time with `gapMs` between them; stops early when the test ends.
  void Trickle(const std::string& bytes, int gapMs) {
    for (char c : bytes) {
      ::send(fd_, &c, 1, MSG_NOSIGNAL);
      if (!pause_(gapMs)) return;
    }
  }
  // The next line the client sent (without CR LF); empty when it closed or the watchdog ran out.
  std::string ReadLine() {
    for (;;) {
      const size_t eol = in_.find("\r\n");
      if (eol != std::string::npos) {
        std::string line = in_.substr(0, eol);
        in_.erase(0, eol + 2);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, kWatchdogMs) <= 0) return {};
      char block[4096];
      const ssize_t n = ::recv(fd_, block, sizeof block, 0);
      if (n <= 0) return {};
      in_.append(block, static_cast<size_t>(n));
    }
  }
  // Ends the connection from this side.
  void Close() { ::shutdown(fd_, SHUT_RDWR); }
  // Waits until the client closes (or the test ends); true when it closed.
  bool WaitClosed() {
    char block[256];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, kWatchdogMs) <= 0) return false;
      if (::recv(fd_, block, sizeof block, 0) <= 0) return true;
    }
  }

 private:
  int fd_;
  std::function<bool(int)> pause_;
  std::string in_;
};

// Accepts connections on 127.0.0.1 and runs the script on each, one after the other.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(PeerLink&)> script) : script_(std::move(script)) {
    listener_ = plat::net::ListenTcp(plat::net::Endpoint{0x7F000001u, 0}, 4);
    plat::net::Endpoint at;
    if (listener_ != plat::net::INVALID_SOCKET && plat::net::LocalEndpoint(listener_, &at))
      port_ = at.port;
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedPeer() { Stop(); }
  // Ends the peer once its current script has run (what the script recorded may then be read).
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    plat::net::CloseSocket(listener_);
  }
  uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void Run() {
    for (;;) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, kWatchdogMs) <= 0) return;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
          ::close(fd);
          return;
        }
        ++accepted_;
      }
      PeerLink link(fd, [this](int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
      });
      script_(link);
      ::close(fd);
    }
  }

  std::function<void(PeerLink&)> script_;
  plat::net::SOCKET listener_ = plat::net::INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<int> accepted_{0};
};

}  // namespace mail_test
