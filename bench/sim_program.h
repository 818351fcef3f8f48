// The running program on the simulated Velmar instrument for the benchmarks that query it over
// its socket server: one program under a bench root of its own, one connection, and a timed
// round trip.
#pragma once
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "bench/bench_root.h"
#include "bench/round_trip_spread.h"

namespace bench_sim {

struct sSimProgram {
  std::unique_ptr<cBenchRoot> root;
  std::unique_ptr<vantor::testing::Vantor> program;
  std::unique_ptr<vantor::testing::LanClient> client;
  int port = 0;  // the socket server's
  bool Ready() const { return client && client->Connected(); }
};

// Starts the program and connects; then sends `first` (a query message) and reads its answer.
inline void Start(sSimProgram& s, const std::string& first) {
  s.root = std::make_unique<cBenchRoot>(cBenchRoot::kBecomeRoot);
  const int port = vantor::testing::FreePort();
  s.port = port;
  std::ofstream(s.root->Path() + "/platform.conf")
      << "sim.board = velmar\nsim.model = 21\nlan.bind = 127.0.0.1\nlan.telnet.port = 0\n"
      << "lan.socket.port = " << port << "\n";
  s.program = std::make_unique<vantor::testing::Vantor>(std::vector<std::string>{});
  if (!s.program->WaitRunning()) return;
  s.client = std::make_unique<vantor::testing::LanClient>(port, *s.program);
  if (s.client->Connected() && s.client->Send(first)) s.client->ReadLine();
}

// One round trip's seconds; negative when no reply came.
inline double RoundTrip(vantor::testing::LanClient& client, const std::string& text,
                        std::string* reply) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!client.Send(text)) return -1;
  *reply = client.ReadLine();
  if (reply->empty()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds summed over the benchmark's iterations of `query` and of `baseline` (and each
// iteration's), each iteration one round trip of each in turn; false (and the benchmark marked)
// when a reply did not come.
struct sPairedSeconds {
  double query = 0, baseline = 0;
  std::vector<double> queries, baselines;  // each iteration's
  // The median of the iterations' query / baseline ratios.
  double MedianRatio() const { return bench_spread::MedianRatio(queries, baselines); }
};
template <typename State>
bool TimeAgainstBaseline(State& state, vantor::testing::LanClient& client, const char* query,
                         const char* baseline, sPairedSeconds* out, std::string* queryReply) {
  std::string reply;
  for (auto _ : state) {
    const double q = RoundTrip(client, query, queryReply);
    const double o = RoundTrip(client, baseline, &reply);
    if (q < 0 || o < 0) {
      state.SkipWithError("no reply");
      return false;
    }
    out->query += q;
    out->baseline += o;
    out->queries.push_back(q);
    out->baselines.push_back(o);
  }
  return true;
}

}  // namespace bench_sim
