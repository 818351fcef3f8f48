// The buffer pool: the growable typed buffers of function and memory records come from here,
// counted against a process-wide byte limit so that deep math records cannot take all memory.
// A failed allocation marks the owner signal in the failed-allocation set and tells the view
// (action 452 over the limit, 453 out of memory), which turns those signals off.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>

#include "core/signal_set.h"

constexpr int32_t kInitialBufferPoolLimit = 0x8100000;
constexpr int32_t kActionPoolLimit = 452;
constexpr int32_t kActionPoolOutOfMemory = 453;

class cBufferPool {
 public:
  cBufferPool() = default;
  ~cBufferPool();
  cBufferPool(const cBufferPool&) = delete;
  cBufferPool& operator=(const cBufferPool&) = delete;

  // A zeroed block of `bytes` for signal `owner` (-1: none), counted against the limit when
  // `counted`. Null when it would pass the limit or cannot be had.
  uint8_t* Allocate(int32_t bytes, bool counted, int32_t owner);
  // Returns a block of this pool; other addresses are ignored.
  void Free(void* block);
  // Frees every block.
  void Clear();

  int64_t Used() const;
  int64_t Limit() const;
  void SetLimit(int64_t bytes);
  size_t BlockCount() const;

 private:
  struct sEntry {
    int64_t counted;
    int32_t owner;
  };
  mutable std::mutex lock_;
  int64_t limit_ = kInitialBufferPoolLimit;
  int64_t used_ = 0;
  std::map<uint8_t*, sEntry> blocks_;
};

// The pool, made on first use; DeleteBufferPool frees every block (application exit).
cBufferPool* GetBufferPool();
void DeleteBufferPool();
// limit = 8 x depth + (wide: 4 x depth) + 4096 bytes, for the maximum function-record depth.
void SetBufferPoolLimitForDepth(int32_t depth, int32_t wide);
// The same for the acquisition interface's depth (the measurement tables and the serial-analysis
// settings size the pool so).
void SetBufferPoolLimit(int32_t wide);

// The signals whose buffers could not be had (ids 0-127), read by the view's handlers of actions
// 452 and 453.
sSignalSet GetFailedAllocationSet();
void ClearFailedAllocationSet();
