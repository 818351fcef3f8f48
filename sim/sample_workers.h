// A few threads that share out the parts of one job with the thread that hands it over: the
// sample source works out a batch of samples on several cores this way (each sample depends on
// its own key alone, so who works out which part changes no code). Run returns once every part
// is done, each exactly once.
//
// One job runs at a time: a Run from a second thread waits until the first has returned. Each
// job has its own record (its work, its parts, the next part to hand out and the parts still
// undone), which a helper holds while it works on it, so a helper that comes late to a job never
// touches the next one. The waits are futex waits on counters (platform/os/futex.h): the helpers
// sleep on the count of jobs handed over, the caller on its job's count of undone parts; a change
// made between a thread's look and its sleep wakes it at once, so no wake is ever lost.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class cSampleWorkers {
 public:
  // `threads` helpers besides the caller (none: the caller does every part).
  explicit cSampleWorkers(size_t threads);
  ~cSampleWorkers();
  cSampleWorkers(const cSampleWorkers&) = delete;
  cSampleWorkers& operator=(const cSampleWorkers&) = delete;

  // work(part) for every part 0..parts-1, each once, on the helpers and the caller. `work` must
  // not call Run of the same workers.
  void Run(size_t parts, const std::function<void(size_t)>& work);
  size_t Helpers() const { return threads_.size(); }

  // The most parts one job shares out (its count of undone parts is a futex word); a job with
  // more is done by the caller alone.
  static constexpr size_t kMostSharedParts = UINT32_MAX;

 private:
  struct sJob;
  void Loop();
  // Takes and does parts of `job` while any is left.
  static void DoParts(sJob& job);

  std::mutex runLock_;  // held by the Run under way
  std::mutex jobLock_;  // guards job_
  std::shared_ptr<sJob> job_;  // the job under way (null between jobs)
  // Counts the jobs handed over, and the stop: the helpers sleep on it.
  std::atomic<uint32_t> posted_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace sim
