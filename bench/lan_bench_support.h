// What the LAN benchmarks share: the socket server with a parser session of the small test tree
// on every connection, a plain TCP server that answers the same requests with bare socket calls
// (the baseline), a blocking client for both, and the statistics of round-trip samples.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/config.h"
#include "remote/lan/inet_dr.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lan/tests/parser_host.h"
#include "remote/lang/testing/test_tree.h"
#include "bench/bench_root.h"
#include "bench/round_trip_spread.h"

namespace lan_bench {

constexpr uint32_t kLoopback = INADDR_LOOPBACK;
constexpr const char kIdnQuery[] = "*IDN?\n";
// What the test tree answers to *IDN?, and what the plain server answers to any short line.
constexpr const char kIdnReply[] = "VANTOR,TEST-TREE,0,1.00\n";
constexpr size_t kBlockBytes = size_t{1} << 20;

// The benchmarks keep their files under a temporary root, and the servers listen on the loopback
// address only.
inline void PrepareEnvironment() {
  static cBenchRoot root(cBenchRoot::kBecomeRoot);
  static bool done = [] {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    return true;
  }();
  (void)done;
}

// A blocking TCP client on 127.0.0.1 with its own receive buffer.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(kLoopback);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool Send(const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  bool Send(const std::string& s) { return Send(s.data(), s.size()); }
  // Reads through the next line feed; false when the connection ends first.
  bool ReadLine(std::string* line) {
    line->clear();
    for (;;) {
      if (Fill() == 0) return false;
      auto* lf = static_cast<char*>(std::memchr(buf_ + pos_, '\n', end_ - pos_));
      size_t take = lf ? static_cast<size_t>(lf - (buf_ + pos_)) + 1 : end_ - pos_;
      line->append(buf_ + pos_, take);
      pos_ += take;
      if (lf) return true;
    }
  }
  // Reads exactly n bytes into dest (null: drops them).
  bool ReadExactly(char* dest, size_t n) {
    while (n > 0) {
      size_t have = Fill();
      if (have == 0) return false;
      size_t take = std::min(have, n);
      if (dest) std::memcpy(dest, buf_ + pos_, take), dest += take;
      pos_ += take;
      n -= take;
    }
    return true;
  }
  // Reads a definite block "#<d><length><data>" and the line feed after it; the data length.
  bool ReadBlock(std::vector<char>* data) {
    char head[2];
    if (!ReadExactly(head, 2) || head[0] != '#' || head[1] < '1' || head[1] > '9') return false;
    char digits[10] = {};
    if (!ReadExactly(digits, static_cast<size_t>(head[1] - '0'))) return false;
    size_t n = std::strtoul(digits, nullptr, 10);
    data->resize(n);
    std::string rest;
    return ReadExactly(data->data(), n) && ReadLine(&rest);
  }

 private:
  // Bytes buffered (receiving when none are); 0 at the end of the connection.
  size_t Fill() {
    if (pos_ < end_) return end_ - pos_;
    ssize_t k = ::recv(fd_, buf_, sizeof buf_, 0);
    if (k <= 0) return 0;
    pos_ = 0;
    end_ = static_cast<size_t>(k);
    return end_;
  }

  int fd_ = -1;
  char buf_[65536];
  size_t pos_ = 0, end_ = 0;
};

inline std::string BlockHeader(size_t n) {
  std::string digits = std::to_string(n);
  return "#" + std::to_string(digits.size()) + digits;
}

// The baseline: a TCP server made of bare socket calls, one thread per connection.
//   "U <n>\n" then n bytes  -> "1\n" once all have arrived
//   "D <n>\n"               -> a definite block of n bytes and a line feed
//   any other line          -> kIdnReply
class PlainServer {
 public:
  PlainServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(kLoopback);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listen_, 16);
    socklen_t len = sizeof sa;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    block_ = BlockHeader(kBlockBytes) + std::string(kBlockBytes, 'b') + "\n";
    accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~PlainServer() {
    ::shutdown(listen_, SHUT_RDWR);
    accept_.join();
    ::close(listen_);
    std::lock_guard g(m_);
    for (int fd : conns_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : threads_) t.join();
    for (int fd : conns_) ::close(fd);
  }
  int port() const { return port_; }

 private:
  void AcceptLoop() {
    for (;;) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard g(m_);
      conns_.push_back(fd);
      threads_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  static bool SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  void Serve(int fd) {
    std::vector<char> buf(65536);
    std::string line;
    std::string other;  // the last block of another size than kBlockBytes
    size_t uploadLeft = 0;
    for (;;) {
      ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
      if (k <= 0) return;
      size_t i = 0, n = static_cast<size_t>(k);
      while (i < n) {
        if (uploadLeft > 0) {
          size_t take = std::min(uploadLeft, n - i);
          uploadLeft -= take;
          i += take;
          if (uploadLeft == 0 && !SendAll(fd, "1\n", 2)) return;
          continue;
        }
        char c = buf[i++];
        if (c != '\n') {
          line += c;
          continue;
        }
        bool ok = true;
        if (line.rfind("U ", 0) == 0) {
          uploadLeft = std::strtoul(line.c_str() + 2, nullptr, 10);
        } else if (line.rfind("D ", 0) == 0) {
          const size_t bytes = std::strtoul(line.c_str() + 2, nullptr, 10);
          if (bytes == kBlockBytes) {
            ok = SendAll(fd, block_.data(), block_.size());
          } else {
            if (other.size() != bytes + BlockHeader(bytes).size() + 1)
              other = BlockHeader(bytes) + std::string(bytes, 'b') + "\n";
            ok = SendAll(fd, other.data(), other.size());
          }
        } else {
          ok = SendAll(fd, kIdnReply, sizeof kIdnReply - 1);
        }
        line.clear();
        if (!ok) return;
      }
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::string block_;
  std::thread accept_;
  std::mutex m_;
  std::vector<int> conns_;
  std::vector<std::thread> threads_;
};

// The socket server with a parser session of the test tree on a thread of every connection. The
// tree answers ":DISP:DATA?" with a block of kBlockBytes. (Its parser keeps a 32 KiB buffer: a
// larger block sent to it is read through to its end and refused, as any over-long block is.)
class ParserServer : public lan_test::ParserHost {
 public:
  ParserServer() {
    PrepareEnvironment();
    Start(false, kBlockBytes);
  }
  bool ok() const { return port() != 0; }
  // Waits until `n` connections have their parser session running.
  bool WaitSessions(int n) { return WaitConn(n) != nullptr; }
};

// Median and 99th percentile of samples in microseconds.
using bench_spread::Spread;
using bench_spread::SpreadOf;

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace lan_bench
