/*
 * Copies elements into and out of a byte ring, one at a time. Each side reads its own index
 * relaxed, being its only writer, and the other side's with acquire.
 */
#include "drivers/framework/fifo.h"

#include <cstring>

namespace kfw {

_fifocore::_fifocore(size_t elementSize, size_t capacity)
    : elementSize_(elementSize), slotCount_(capacity + 1), slots_(elementSize * (capacity + 1)) {}

size_t _fifocore::_write(const void* source, size_t count) {
  if (slots_.empty()) return 0;
  auto* src = static_cast<const unsigned char*>(source);
  size_t done = 0;
  size_t tail = tail_.load(std::memory_order_relaxed);
  // Full means that advancing would reach head. With capacity 3 there are 4 slots: at head 0 and
  // tail 3, Next(3) is 0, so writing stops.
  while (done < count && Next(tail) != head_.load(std::memory_order_acquire)) {
    std::memcpy(&slots_[tail * elementSize_], src + done * elementSize_, elementSize_);
    tail = Next(tail);
    tail_.store(tail, std::memory_order_release);
    ++done;
  }
  return done;
}

size_t _fifocore::_read(void* destination, size_t count) {
  if (slots_.empty()) return 0;
  auto* dst = static_cast<unsigned char*>(destination);
  size_t done = 0;
  size_t head = head_.load(std::memory_order_relaxed);
  while (done < count && head != tail_.load(std::memory_order_acquire)) {
    std::memcpy(dst + done * elementSize_, &slots_[head * elementSize_], elementSize_);
    head = Next(head);
    head_.store(head, std::memory_order_release);
    ++done;
  }
  return done;
}

// Leaves slots_ empty, after which IsValid is false and both transfers return 0.
void _fifocore::Invalidate() {
  slots_.clear();
  slots_.shrink_to_fit();
  head_.store(0);
  tail_.store(0);
}

}  // namespace kfw
