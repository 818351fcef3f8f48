// Takes a buffer out of the processor's caches, so that the next read of it comes from memory:
// a baseline copy "out of memory" for benchmarks whose measured work reads data the caches
// cannot be assumed to hold. The last-level cache of these machines is far larger than a
// benchmark's buffers, so cycling through buffers cannot evict them; the lines are flushed.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace bench_cache {

constexpr size_t kLineBytes = 64;

// True where Evict really flushes (x86); elsewhere it does nothing.
constexpr bool kCanEvict =
#if defined(__x86_64__) || defined(__i386__)
    true;
#else
    false;
#endif

inline void Evict(const void* data, size_t bytes) {
#if defined(__x86_64__) || defined(__i386__)
  const auto* p = static_cast<const char*>(data);
  for (size_t i = 0; i < bytes; i += kLineBytes) _mm_clflush(p + i);
  if (bytes) _mm_clflush(p + bytes - 1);
  _mm_mfence();
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace bench_cache
