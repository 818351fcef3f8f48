#include "sim/sample_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sample_workers_test {

// Only ends a test whose runs never return; a healthy table row takes well under a second.
constexpr std::chrono::seconds kWatchdog{120};

struct sLoad {
  const char* name;
  size_t helpers;  // threads of the workers
  size_t callers;  // threads calling Run on the same workers at once
  size_t parts;    // parts of each job
  size_t runs;     // jobs each caller hands over, one after the other
};

// What the callers found wrong, and when the last of them is through.
struct sOutcome {
  std::mutex lock;
  std::condition_variable through;
  size_t callersLeft = 0;
  std::vector<std::string> faults;
  void Fault(std::string what) {
    std::lock_guard<std::mutex> hold(lock);
    if (faults.size() < 5) faults.push_back(std::move(what));
  }
};

// One caller's jobs: each part counts itself in its own job's tally, which must read exactly one
// for every part once Run has returned (a part done twice, done for another job or not done
// before Run returned shows here).
void CallerJobs(sim::cSampleWorkers& workers, const sLoad& load, size_t caller, sOutcome& out) {
  std::vector<std::atomic<uint32_t>> tally(load.parts);
  for (size_t run = 0; run < load.runs; ++run) {
    for (auto& t : tally) t.store(0, std::memory_order_relaxed);
    workers.Run(load.parts, [&](size_t part) {
      // A little work, so that the caller and the helpers overlap.
      volatile uint64_t sink = part;
      for (size_t i = 0; i < 64 * (part % 4 + 1); ++i) sink = sink * 3 + i;
      tally[part].fetch_add(1, std::memory_order_relaxed);
    });
    for (size_t part = 0; part < load.parts; ++part) {
      const uint32_t count = tally[part].load(std::memory_order_relaxed);
      if (count != 1)
        out.Fault("caller " + std::to_string(caller) + " run " + std::to_string(run) + " part " +
                  std::to_string(part) + " done " + std::to_string(count) + " times");
    }
  }
  std::lock_guard<std::mutex> hold(out.lock);
  if (--out.callersLeft == 0) out.through.notify_all();
}

TEST(SampleWorkers, EveryPartOfEveryJobIsDoneOnceBeforeRunReturns) {
  const sLoad kLoads[] = {
      {"caller alone", 0, 1, 7, 50},
      {"one part", 3, 1, 1, 200},
      {"many short jobs", 3, 1, 4, 20000},
      {"more parts than threads", 3, 1, 37, 2000},
      {"several callers at once", 3, 4, 4, 3000},
      {"several callers, one helper", 1, 3, 5, 3000},
  };
  for (const sLoad& load : kLoads) {
    SCOPED_TRACE(load.name);
    // Leaked on a hang: its threads may still be stuck in it.
    auto* workers = new sim::cSampleWorkers(load.helpers);
    EXPECT_EQ(workers->Helpers(), load.helpers);
    sOutcome out;
    out.callersLeft = load.callers;
    std::vector<std::thread> callers;
    for (size_t c = 0; c < load.callers; ++c)
      callers.emplace_back([&, c] { CallerJobs(*workers, load, c, out); });
    bool through = false;
    {
      std::unique_lock<std::mutex> hold(out.lock);
      through = out.through.wait_for(hold, kWatchdog, [&] { return out.callersLeft == 0; });
    }
    if (!through) {
      ADD_FAILURE() << "a Run never returned";
      for (std::thread& t : callers) t.detach();
      return;
    }
    for (std::thread& t : callers) t.join();
    for (const std::string& fault : out.faults) ADD_FAILURE() << fault;
    delete workers;
  }
}

// The workers go while their helpers sleep, and at once after a job: neither hangs.
TEST(SampleWorkers, WorkersEndWhetherTheyEverRanAJobOrNot) {
  for (size_t jobs : {0u, 1u, 100u}) {
    sim::cSampleWorkers workers(3);
    std::atomic<size_t> done{0};
    for (size_t j = 0; j < jobs; ++j) workers.Run(4, [&](size_t) { ++done; });
    EXPECT_EQ(done.load(), 4 * jobs);
  }
}

}  // namespace sample_workers_test
