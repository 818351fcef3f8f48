/*
 * Hands out zeroed heap blocks and remembers each by its address with the bytes charged for it, so
 * that Free gives back exactly what Allocate took. One mutex guards the blocks, the total and the
 * limit; a second guards the set of owners whose allocation failed. The single pool is made on
 * first use, also when a limit is set before anything is allocated.
 */
#include "signals/buffer_pool.h"

#include <cstdlib>
#include <cstring>

#include "core/system_action.h"
#include "signals/buffer_mgr.h"

namespace {
cBufferPool* g_pBufferPool = nullptr;
std::mutex g_FailedLock;
sSignalSet g_FailedAllocations{128};

void MarkFailed(int32_t owner, int32_t action) {
  // Without an owner there is no signal to mark, but the action is still posted.
  if (owner != -1) {
    std::lock_guard<std::mutex> hold(g_FailedLock);
    g_FailedAllocations.Add(owner);
  }
  PostSystemAction(action);
}
}  // namespace

cBufferPool::~cBufferPool() { Clear(); }

uint8_t* cBufferPool::Allocate(int32_t bytes, bool counted, int32_t owner) {
  if (bytes <= 0) return nullptr;
  std::unique_lock<std::mutex> hold(lock_);
  // A request that lands exactly on the limit is granted; an uncounted one skips the test.
  if (counted && used_ + bytes > limit_) {
    // Unlocked first, so the failure lock is not taken, nor the action posted, while the pool is
    // locked.
    hold.unlock();
    MarkFailed(owner, kActionPoolLimit);
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (block == nullptr) {
    hold.unlock();
    MarkFailed(owner, kActionPoolOutOfMemory);
    return nullptr;
  }
  const int64_t charged = counted ? bytes : 0;
  used_ += charged;
  blocks_[block] = sEntry{charged, owner};
  return block;
}

void cBufferPool::Free(void* block) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the start address of a live block is found; null or a pointer into a block changes
  // nothing.
  auto it = blocks_.find(static_cast<uint8_t*>(block));
  if (it == blocks_.end()) return;
  used_ -= it->second.counted;
  std::free(it->first);
  blocks_.erase(it);
}

void cBufferPool::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& b : blocks_) std::free(b.first);
  blocks_.clear();
  used_ = 0;
}

int64_t cBufferPool::Used() const {
  std::lock_guard<std::mutex> hold(lock_);
  return used_;
}

int64_t cBufferPool::Limit() const {
  std::lock_guard<std::mutex> hold(lock_);
  return limit_;
}

// Lowering the limit below the bytes in use frees nothing; counted requests fail until enough is
// returned.
void cBufferPool::SetLimit(int64_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  limit_ = bytes;
}

size_t cBufferPool::BlockCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return blocks_.size();
}

cBufferPool* GetBufferPool() {
  if (g_pBufferPool == nullptr) g_pBufferPool = new cBufferPool();
  return g_pBufferPool;
}

void DeleteBufferPool() {
  delete g_pBufferPool;
  g_pBufferPool = nullptr;
}

void SetBufferPoolLimitForDepth(int32_t depth, int32_t wide) {
  const int64_t d = depth > 0 ? depth : 0;
  // A depth of 1000000 gives 8004096 bytes, or 12004096 when wide.
  GetBufferPool()->SetLimit(8 * d + (wide ? 4 * d : 0) + 4096);
}

void SetBufferPoolLimit(int32_t wide) { SetBufferPoolLimitForDepth(g_BufferMgrSettings.maxFunctionDepth, wide); }

sSignalSet GetFailedAllocationSet() {
  std::lock_guard<std::mutex> hold(g_FailedLock);
  return g_FailedAllocations;
}

void ClearFailedAllocationSet() {
  std::lock_guard<std::mutex> hold(g_FailedLock);
  g_FailedAllocations.Clear();
}
