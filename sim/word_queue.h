// A queue of 32-bit words between the simulated board's interrupt side and the requests that
// drain it: 200 words; a word that finds the queue full is dropped, counted and logged (the
// instrument drains each queue until a pop fails, so a burst longer than the queue loses its
// tail). Guarded by its owner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

class cWordQueue {
 public:
  static constexpr size_t kCapacity = 200;

  explicit cWordQueue(const char* name) : name_(name) {}
  // False when the queue was full and the word was dropped.
  bool Push(uint32_t word);
  std::optional<uint32_t> Pop();
  size_t Size() const { return words_.size(); }
  uint64_t Dropped() const { return dropped_; }

 private:
  const char* name_;
  std::deque<uint32_t> words_;
  uint64_t dropped_ = 0;
};

}  // namespace sim
