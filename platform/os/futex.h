// Waiting on a 32-bit word without a lock (the host's futex): a thread sleeps while the word
// still holds the value it last saw, and whoever changes the word wakes the sleepers. The kernel
// compares the word and puts the thread to sleep in one step, so a change made between the
// thread's look and its sleep is never missed: the wait then returns at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

namespace plat::futex {

// The raw operation on `word` (op: FUTEX_WAIT_BITSET_PRIVATE, FUTEX_WAKE_PRIVATE, ...; `until`
// an absolute CLOCK_MONOTONIC time or null), for the layer's own waits. -1 with errno on error.
long Call(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* until);

// Sleeps while `word` holds `seen`. May return without a change (a signal, a spurious wake):
// callers look at the word again.
void WaitWhile(std::atomic<uint32_t>& word, uint32_t seen);
// Wakes every thread sleeping on `word` (call it after the change).
void WakeAll(std::atomic<uint32_t>& word);

}  // namespace plat::futex
