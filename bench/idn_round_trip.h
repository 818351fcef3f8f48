// What the `*IDN?` round-trip benchmarks share: a blocking line round trip over a socket, timed,
// the baseline's echo thread, which answers every line with a reply of the same size as the
// instrument's, over bare socket calls, and the counters of both sides' spreads.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/round_trip_spread.h"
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

// The medians and 99th percentiles of the queries' and the baseline's round trips (microseconds)
// and their ratios, as counters of the benchmark `state`.
template <class State>
void ReportSpreads(State& state, const std::vector<double>& idnUs, const std::vector<double>& tcpUs) {
  const bench_spread::Spread idn = bench_spread::SpreadOf(idnUs);
  const bench_spread::Spread tcp = bench_spread::SpreadOf(tcpUs);
  state.counters["median_us"] = idn.median;
  state.counters["p99_us"] = idn.p99;
  state.counters["tcp_median_us"] = tcp.median;
  state.counters["tcp_p99_us"] = tcp.p99;
  state.counters["ratio_median"] = tcp.median > 0 ? idn.median / tcp.median : 0;
  state.counters["ratio_p99"] = tcp.p99 > 0 ? idn.p99 / tcp.p99 : 0;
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
