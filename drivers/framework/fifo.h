// A ring of fixed-size elements for one producer and one consumer (no lock; Invalidate only
// when neither side is using it). Capacity n keeps
// n + 1 slots, so a full ring is told from an empty one.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>

namespace kfw {

class _fifocore {
 public:
  _fifocore(size_t elementSize, size_t capacity);
  // Stores as many of `count` elements from `source` as fit; returns that number (0 when full).
  size_t _write(const void* source, size_t count);
  // Takes up to `count` elements into `destination`; returns the number taken (0 when empty).
  size_t _read(void* destination, size_t count);
  bool _isEmpty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }
  bool IsValid() const { return !slots_.empty(); }
  void Invalidate();

 private:
  size_t Next(size_t i) const { return (i + 1) % slotCount_; }
  size_t elementSize_;
  size_t slotCount_;
  std::vector<unsigned char> slots_;
  // Each index is written by one side only and published with release order, so the element it
  // passes over is whole when the other side sees it.
  std::atomic<size_t> head_{0};  // next to read
  std::atomic<size_t> tail_{0};  // next to write
};

}  // namespace kfw
