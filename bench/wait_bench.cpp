// Waits of the platform layer: an event ping-pong between two threads, alone and with idle
// threads blocked on events of their own, beside the same ping-pong on a plain mutex and
// condition variable measured in the same run. Idle waiters must not slow the pair down: a set
// wakes only the threads waiting on that event. And the uncontended take and release of a mutex,
// beside a standard one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundsPerBatch = 2000;  // round trips per iteration

// Round trips over two auto-reset events.
double EventPingPong(int rounds) {
  auto ping = plat::Event::Create(false, false);
  auto pong = plat::Event::Create(false, false);
  std::thread partner([&] {
    for (int i = 0; i < rounds; ++i) {
      plat::WaitFor(ping, INFINITE);
      pong->Set();
    }
  });
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    ping->Set();
    plat::WaitFor(pong, INFINITE);
  }
  const auto t1 = Clock::now();
  partner.join();
  return std::chrono::duration<double>(t1 - t0).count();
}

// The same on a standard mutex and condition variable.
double PlainPingPong(int rounds) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;  // 0 main, 1 partner
  std::thread partner([&] {
    for (int i = 0; i < rounds; ++i) {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return turn == 1; });
      turn = 0;
      cv.notify_all();
    }
  });
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::unique_lock lock(m);
    turn = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return turn == 0; });
  }
  const auto t1 = Clock::now();
  partner.join();
  return std::chrono::duration<double>(t1 - t0).count();
}

// `count` threads blocked on events of their own until the end of the benchmark.
class IdleWaiters {
 public:
  explicit IdleWaiters(int count) {
    for (int i = 0; i < count; ++i) {
      auto stop = plat::Event::Create(true, false);
      stops_.push_back(stop);
      threads_.emplace_back([stop] { plat::WaitFor(stop, INFINITE); });
    }
  }
  ~IdleWaiters() {
    for (auto& s : stops_) s->Set();
    for (auto& t : threads_) t.join();
  }

 private:
  std::vector<std::shared_ptr<plat::Event>> stops_;
  std::vector<std::thread> threads_;
};

void BM_EventRoundTrip(benchmark::State& state) {
  IdleWaiters idle(static_cast<int>(state.range(0)));
  double events = 0, plain = 0;
  for (auto _ : state) {
    const double e = EventPingPong(kRoundsPerBatch);
    plain += PlainPingPong(kRoundsPerBatch);
    events += e;
    state.SetIterationTime(e);  // one iteration: a batch of round trips
  }
  const double n = static_cast<double>(state.iterations()) * kRoundsPerBatch;
  state.counters["round_trip_us"] = events / n * 1e6;
  state.counters["baseline_us"] = plain / n * 1e6;
  state.counters["ratio"] = events / plain;
}
BENCHMARK(BM_EventRoundTrip)->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A mutex nobody else wants, taken and released: what every driver operation of a remote query
// pays several times. Beside a standard recursive mutex in the same run.
void BM_MutexTakeRelease(benchmark::State& state) {
  auto m = plat::Mutex::Create(false);
  std::recursive_mutex plainMutex;
  double layer = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kRoundsPerBatch; ++i) {
      plat::WaitFor(m, INFINITE);
      m->Release();
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kRoundsPerBatch; ++i) {
      plainMutex.lock();
      plainMutex.unlock();
    }
    auto t2 = Clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    layer += e;
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);  // one iteration: a batch of takes
  }
  const double n = static_cast<double>(state.iterations()) * kRoundsPerBatch;
  state.counters["take_release_ns"] = layer / n * 1e9;
  state.counters["baseline_ns"] = plain / n * 1e9;
}
BENCHMARK(BM_MutexTakeRelease)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
