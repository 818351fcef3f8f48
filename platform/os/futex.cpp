/*
 * Thin wrapper over the Linux futex system call, on which the untimed wait and the wake here are
 * built.
 */
#include "platform/os/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace plat::futex {

long Call(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* until) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, until, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}

void WaitWhile(std::atomic<uint32_t>& word, uint32_t seen) {
  // Saves the system call when the word has already changed; the kernel repeats the comparison for
  // a change that comes later.
  if (word.load(std::memory_order_acquire) != seen) return;
  Call(&word, FUTEX_WAIT_BITSET_PRIVATE, seen, nullptr);
}

void WakeAll(std::atomic<uint32_t>& word) { Call(&word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr); }

}  // namespace plat::futex
