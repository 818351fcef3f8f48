/*
 * Run publishes a job in job_, moves posted_ to wake the helpers, then takes parts itself; caller
 * and helpers draw part numbers from the job's own counter until none is left, and whoever
 * finishes the last part wakes the caller.
 */
#include "sim/sample_workers.h"

#include "platform/os/futex.h"

namespace sim {

struct cSampleWorkers::sJob {
  sJob(const std::function<void(size_t)>& w, size_t n)
      : work(w), parts(n), undone(static_cast<uint32_t>(n)) {}
  // The caller's own function, not a copy: it is called only for a part still undone, and Run
  // stays until undone is 0.
  const std::function<void(size_t)>& work;
  const size_t parts;
  std::atomic<size_t> next{0};
  std::atomic<uint32_t> undone;  // the caller sleeps on it
};

cSampleWorkers::cSampleWorkers(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

cSampleWorkers::~cSampleWorkers() {
  // Set before the count moves, so a helper that sees the new count sees the stop.
  stop_.store(true, std::memory_order_release);
  posted_.fetch_add(1, std::memory_order_release);
  plat::futex::WakeAll(posted_);
  for (std::thread& t : threads_) t.join();
}

void cSampleWorkers::Run(size_t parts, const std::function<void(size_t)>& work) {
  if (parts == 0) return;
  if (threads_.empty() || parts == 1 || parts > kMostSharedParts) {
    for (size_t part = 0; part < parts; ++part) work(part);
    return;
  }
  std::lock_guard<std::mutex> running(runLock_);
  const auto job = std::make_shared<sJob>(work, parts);
  {
    std::lock_guard<std::mutex> hold(jobLock_);
    job_ = job;
  }
  posted_.fetch_add(1, std::memory_order_release);
  plat::futex::WakeAll(posted_);
  DoParts(*job);
  for (uint32_t undone = job->undone.load(std::memory_order_acquire); undone != 0;
       undone = job->undone.load(std::memory_order_acquire))
    plat::futex::WaitWhile(job->undone, undone);
  std::lock_guard<std::mutex> hold(jobLock_);
  job_.reset();
}

void cSampleWorkers::DoParts(sJob& job) {
  for (size_t part = job.next.fetch_add(1, std::memory_order_relaxed); part < job.parts;
       part = job.next.fetch_add(1, std::memory_order_relaxed)) {
    job.work(part);
    // Run may return as soon as this reaches 0; the helper's shared_ptr keeps the word alive for
    // the wake.
    if (job.undone.fetch_sub(1, std::memory_order_acq_rel) == 1) plat::futex::WakeAll(job.undone);
  }
}

void cSampleWorkers::Loop() {
  uint32_t seen = 0;
  for (;;) {
    for (uint32_t now = posted_.load(std::memory_order_acquire); now == seen;
         now = posted_.load(std::memory_order_acquire))
      plat::futex::WaitWhile(posted_, seen);
    // Counts missed while busy collapse into one look: from 1 to 3, the helper takes only the
    // current job, or null if that is finished.
    seen = posted_.load(std::memory_order_acquire);
    if (stop_.load(std::memory_order_acquire)) return;
    std::shared_ptr<sJob> job;
    {
      std::lock_guard<std::mutex> hold(jobLock_);
      job = job_;
    }
    if (job) DoParts(*job);
  }
}

}  // namespace sim
