// The common buffer: one physically contiguous block of the scope driver that the acquisition
// memory controller fills by DMA and the program reads at a user address. It is split into four
// equal blocks, and runs of consecutive blocks are lent to whoever needs more room than its own
// buffers offer (a buffer manager's oversize fetch, the hardware data strategy, the memory
// readout, averaging). A loan is keyed by (owner id, bytes, data type), so that a repeated request
// with the same key finds its data still in place.
//
// The first 32-bit word of the common buffer is the status word of every block; the data of block
// i starts 4 bytes into its quarter. Without a driver each block is a heap block of 1 MB.
//
// No lock: loans are made by the analyzer thread, and by the acquisition thread while the
// analyzer waits.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/device/device.h"
#include "platform/os/zeroed_memory.h"
#include "signals/data_desc.h"

constexpr int32_t kCommonBlockCount = 4;
constexpr int32_t kHeapCommonBlockSize = 0x100000;

class cCommonBufferMgr {
 public:
  // Asks the driver behind `device` (null: none) for the common buffer and the display buffer;
  // without them four heap blocks are used and the display buffer stays empty.
  explicit cCommonBufferMgr(const plat::device::FileHandle& device);
  virtual ~cCommonBufferMgr();
  cCommonBufferMgr(const cCommonBufferMgr&) = delete;
  cCommonBufferMgr& operator=(const cCommonBufferMgr&) = delete;

  // The loan for the key: the descriptor of its first block, with size = blocks x BlockSize().
  // The same key finds its loan again while it is valid. False (out zeroed) for a loan of
  // 0 bytes or less, or of more than four blocks: those cannot be placed.
  virtual bool Acquire(int32_t owner, int32_t bytes, int32_t type, sBufferDesc& out);
  // 1 when no valid loan with this key is in use.
  virtual int32_t IsNotCached(int32_t owner, int32_t bytes, int32_t type) const;
  // Every block free and not valid.
  virtual void Reset();
  // Every block of the key becomes free (its data stays marked valid until overwritten).
  virtual void Release(int32_t owner, int32_t bytes, int32_t type);
  virtual void GetDisplayBuffer(sBufferDesc& out) const { out = display_; }

  // False when a block has no usable address (the driver gave no mapping).
  bool IsUsable() const { return usable_; }
  int32_t BlockSize() const { return blockSize_; }
  int32_t LastIndex() const { return lastIndex_; }
  bool FromDriver() const { return fromDriver_; }

  struct sBlock {
    int32_t inUse = 0;
    int32_t owner = -1;
    int32_t bytes = -1;
    int32_t type = 0;
    int32_t valid = 0;
    sBufferDesc desc;
  };
  const sBlock& Block(int32_t i) const { return blocks_[i]; }

 private:
  int32_t Find(int32_t owner, int32_t bytes, int32_t type) const;
  int32_t BlocksFor(int32_t bytes) const;
  int32_t NextFree(int32_t n);
  // Bytes a loan of n blocks from block `first` may use.
  int32_t LoanSize(int32_t first, int32_t n) const;

  sBlock blocks_[kCommonBlockCount];
  int32_t lastIndex_ = -1;
  int32_t blockSize_ = 0;
  sBufferDesc display_;
  bool usable_ = true;
  bool fromDriver_ = false;
  bool spareTail_ = false;  // the memory holds the 4 bytes the last block's data reaches past it
  // Heap case: the four blocks, each with room for the status word and a full block of data.
  plat::ZeroedBytes heap_;
};

// The one manager, made on first use from the scope device as it is open then (none: heap
// blocks). Shows the fatal physical-memory message when the blocks have no usable address.
// Null only when the object cannot be made.
cCommonBufferMgr* GetCommonBufferMgr();
void DeleteCommonBufferMgr();
