#include "drivers/framework/fifo.h"

#include <cstring>

namespace kfw {

_fifocore::_fifocore(size_t elementSize, size_t capacity)
    : elementSize_(elementSize), slotCount_(capacity + 1), slots_(elementSize * (capacity + 1)) {}

size_t _fifocore::_write(const void* source, size_t count) {
  if (slots_.empty()) return 0;
  auto* src = static_cast<const unsigned char*>(source);
  size_t done = 0;
  while (done < count && Next(tail_) != head_) {
    std::memcpy(&slots_[tail_ * elementSize_], src + done * elementSize_, elementSize_);
    tail_ = Next(tail_);
    ++done;
  }
  return done;
}

size_t _fifocore::_read(void* destination, size_t count) {
  if (slots_.empty()) return 0;
  auto* dst = static_cast<unsigned char*>(destination);
  size_t done = 0;
  while (done < count && head_ != tail_) {
    std::memcpy(dst + done * elementSize_, &slots_[head_ * elementSize_], elementSize_);
    head_ = Next(head_);
    ++done;
  }
  return done;
}

void _fifocore::Invalidate() {
  slots_.clear();
  slots_.shrink_to_fit();
  head_ = tail_ = 0;
}

}  // namespace kfw
