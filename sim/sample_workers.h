// A few threads that share out the parts of one job with the thread that hands it over: the
// sample source works out a batch of samples on several cores this way (each sample depends on
// its own key alone, so who works out which part changes no code). One job runs at a time; Run
// returns once every part is done.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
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

  // work(part) for every part 0..parts-1, each once, on the helpers and the caller.
  void Run(size_t parts, const std::function<void(size_t)>& work);
  size_t Helpers() const { return threads_.size(); }

 private:
  void Loop();
  // Takes and does parts while any is left (lock held on entry and on return).
  void DoParts(std::unique_lock<std::mutex>& hold);

  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t parts_ = 0, next_ = 0, finished_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sim
