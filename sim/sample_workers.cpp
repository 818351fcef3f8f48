#include "sim/sample_workers.h"

namespace sim {

cSampleWorkers::cSampleWorkers(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

cSampleWorkers::~cSampleWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void cSampleWorkers::Run(size_t parts, const std::function<void(size_t)>& work) {
  if (parts == 0) return;
  std::unique_lock<std::mutex> hold(lock_);
  work_ = &work;
  parts_ = parts;
  next_ = 0;
  finished_ = 0;
  if (parts > 1) wake_.notify_all();
  DoParts(hold);
  done_.wait(hold, [this] { return finished_ == parts_; });
  work_ = nullptr;
}

void cSampleWorkers::DoParts(std::unique_lock<std::mutex>& hold) {
  while (work_ && next_ < parts_) {
    const size_t part = next_++;
    const std::function<void(size_t)>& work = *work_;
    hold.unlock();
    work(part);
    hold.lock();
    if (++finished_ == parts_) done_.notify_all();
  }
}

void cSampleWorkers::Loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return stop_ || (work_ && next_ < parts_); });
    if (stop_) return;
    DoParts(hold);
  }
}

}  // namespace sim
