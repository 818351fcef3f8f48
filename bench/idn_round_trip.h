// What the `*IDN?` round-trip benchmarks share: a blocking line round trip over a socket, timed,
// and the baseline's echo thread, which answers every line with a reply of the same size as the
// instrument's, over bare socket calls.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "platform/net/socket.h"

namespace bench_idn {

inline constexpr uint32_t kLoopback = 0x7F000001;
inline constexpr char kQuery[] = "*IDN?\n";

// Sends `query` and reads up to and including the newline; false when the peer is gone.
inline bool RoundTrip(plat::net::SOCKET s, const char* query, size_t length, std::string* reply) {
  using namespace plat::net;
  if (Send(s, query, static_cast<int>(length)) != static_cast<int>(length)) return false;
  reply->clear();
  char buffer[256];
  while (reply->empty() || reply->back() != '\n') {
    const int n = Recv(s, buffer, sizeof buffer);
    if (n <= 0) return false;
    reply->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// One `*IDN?` round trip's time in microseconds; negative when the peer is gone.
inline double TimedRoundTrip(plat::net::SOCKET s, std::string* reply) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!RoundTrip(s, kQuery, sizeof kQuery - 1, reply)) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// The echo thread of the baseline: takes one connection on the loopback address and answers
// every line of it with `answer`; it ends when that connection ends.
class cEchoServer {
 public:
  explicit cEchoServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = plat::net::ListenTcp({kLoopback, 0}, 1);
    plat::net::LocalEndpoint(listener_, &at_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~cEchoServer() {
    thread_.join();
    plat::net::CloseSocket(listener_);
  }
  cEchoServer(const cEchoServer&) = delete;
  cEchoServer& operator=(const cEchoServer&) = delete;
  const plat::net::Endpoint& At() const { return at_; }

 private:
  void Serve() {
    using namespace plat::net;
    SOCKET c = Accept(listener_, nullptr, nullptr);
    char buffer[256];
    std::string pending;
    for (int n; (n = Recv(c, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        pending.erase(0, nl + 1);
        Send(c, answer_.data(), static_cast<int>(answer_.size()));
      }
    }
    CloseSocket(c);
  }
  std::string answer_;
  plat::net::SOCKET listener_;
  plat::net::Endpoint at_;
  std::thread thread_;
};

}  // namespace bench_idn
