/*
 * Push refuses the new word rather than evicting the oldest, so the words Pop hands out are the
 * earliest of a burst, in arrival order.
 */
#include "sim/word_queue.h"

#include <cinttypes>
#include <cstdio>

namespace sim {

bool cWordQueue::Push(uint32_t word) {
  if (words_.size() >= kCapacity) {
    ++dropped_;
    std::fprintf(stderr, "sim: %s queue full, word 0x%08" PRIX32 " dropped (%" PRIu64 " so far)\n",
                 name_, word, dropped_);
    return false;
  }
  words_.push_back(word);
  return true;
}

std::optional<uint32_t> cWordQueue::Pop() {
  if (words_.empty()) return std::nullopt;
  const uint32_t w = words_.front();
  words_.pop_front();
  return w;
}

}  // namespace sim
