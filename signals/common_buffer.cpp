#include "signals/common_buffer.h"

#include <cmath>
#include <new>

#include "core/user_messages.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/region.h"
#include "signals/signal_mgr.h"

namespace {
// Addresses at or below this are no mapping the hardware can use.
constexpr uint64_t kLowestUsableAddress = 0x5FF;

bool AskBuffer(const plat::device::FileHandle& device, DWORD code, const void* in, DWORD inSize,
               sBufferInfo& info) {
  if (!device) return false;
  DWORD returned = 0;
  return plat::device::Control(device, code, in, inSize, &info, sizeof(info), &returned) &&
         returned >= sizeof(info);
}
}  // namespace

cCommonBufferMgr::cCommonBufferMgr(const plat::device::FileHandle& device) {
  const uint32_t index = 0;
  sBufferInfo info{};
  uint8_t* base = nullptr;
  if (AskBuffer(device, IOCTL_SCOPE_GET_BLOCK, &index, sizeof(index), info) && info.size >= 8) {
    // Each block's data starts 4 bytes into its quarter and is a full quarter long, so the last
    // block's data reaches 4 bytes past the common buffer. When the mapping does not hold those 4
    // bytes, the last block is lent 4 bytes shorter (see LoanSize) so nothing is written outside.
    base = static_cast<uint8_t*>(plat::device::Resolve(info.userAddress, size_t{info.size} + 4));
    spareTail_ = base != nullptr;
    if (base == nullptr) base = static_cast<uint8_t*>(plat::device::Resolve(info.userAddress, info.size));
  }
  if (base != nullptr) {
    fromDriver_ = true;
    blockSize_ = static_cast<int32_t>(info.size / 4 > INT32_MAX ? INT32_MAX : info.size / 4);
    for (int32_t i = 0; i < kCommonBlockCount; ++i) {
      const uint64_t offset = static_cast<uint64_t>(i) * static_cast<uint64_t>(blockSize_) + 4;
      sBufferDesc& d = blocks_[i].desc;
      d.data = base + offset;
      d.physical = info.physicalAddress + offset;
      d.status = reinterpret_cast<uint32_t*>(base);
      d.statusPhysical = info.physicalAddress;
      d.size = blockSize_;
    }
  } else {
    blockSize_ = kHeapCommonBlockSize;
    spareTail_ = true;
    // One status word and the four blocks after it in one piece, as the driver's buffer lies: a
    // loan of several blocks runs on from its first block's data.
    heap_ = plat::AllocateZeroed(static_cast<size_t>(kCommonBlockCount) * kHeapCommonBlockSize + 4);
    if (uint8_t* h = heap_.get()) {
      for (int32_t i = 0; i < kCommonBlockCount; ++i) {
        sBufferDesc& d = blocks_[i].desc;
        d.data = h + 4 + static_cast<size_t>(i) * kHeapCommonBlockSize;
        d.physical = reinterpret_cast<uintptr_t>(d.data);
        d.status = reinterpret_cast<uint32_t*>(h);
        d.statusPhysical = reinterpret_cast<uintptr_t>(h);
        d.size = kHeapCommonBlockSize;
      }
    }
  }
  Reset();  // blocks carry no key yet: owner and bytes -1 from their initialisers

  sBufferInfo shown{};
  if (AskBuffer(device, IOCTL_SCOPE_GET_INTERLEAVE_BUFFER, nullptr, 0, shown) && shown.size > 4) {
    if (auto* p = static_cast<uint8_t*>(plat::device::Resolve(shown.userAddress, shown.size))) {
      display_.data = p + 4;
      display_.physical = uint64_t{shown.physicalAddress} + 4;
      display_.status = reinterpret_cast<uint32_t*>(p);
      display_.statusPhysical = shown.physicalAddress;
      display_.size = static_cast<int32_t>(shown.size - 4 > INT32_MAX ? INT32_MAX : shown.size - 4);
    }
  }

  for (const sBlock& b : blocks_) {
    if (reinterpret_cast<uintptr_t>(b.desc.data) <= kLowestUsableAddress ||
        b.desc.physical <= kLowestUsableAddress)
      usable_ = false;
  }
}

cCommonBufferMgr::~cCommonBufferMgr() = default;

int32_t cCommonBufferMgr::BlocksFor(int32_t bytes) const {
  if (bytes <= 0 || blockSize_ <= 0) return 0;
  return static_cast<int32_t>(std::ceil(static_cast<double>(bytes) / static_cast<double>(blockSize_)));
}

int32_t cCommonBufferMgr::LoanSize(int32_t first, int32_t n) const {
  const int64_t size = static_cast<int64_t>(n) * blockSize_ - (first + n == kCommonBlockCount && !spareTail_ ? 4 : 0);
  return static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
}

int32_t cCommonBufferMgr::Find(int32_t owner, int32_t bytes, int32_t type) const {
  for (int32_t i = 0; i < kCommonBlockCount; ++i) {
    const sBlock& b = blocks_[i];
    if (b.inUse && b.valid && b.owner == owner && b.bytes == bytes && b.type == type) return i;
  }
  return -1;
}

int32_t cCommonBufferMgr::NextFree(int32_t n) {
  if (lastIndex_ < 0) return 0;
  const int32_t next = lastIndex_ + BlocksFor(blocks_[lastIndex_].bytes);
  if (next >= kCommonBlockCount) return 0;
  if (next + n <= kCommonBlockCount) return next;
  Reset();
  return 0;
}

bool cCommonBufferMgr::Acquire(int32_t owner, int32_t bytes, int32_t type, sBufferDesc& out) {
  out = sBufferDesc{};
  const int32_t n = BlocksFor(bytes);
  // Nothing to lend for an empty request; more than four blocks cannot be placed at all.
  if (n <= 0 || n > kCommonBlockCount || !usable_) return false;
  int32_t i = Find(owner, bytes, type);
  if (i < 0) {
    i = NextFree(n);
    for (int32_t k = i; k < i + n; ++k) {
      sBlock& b = blocks_[k];
      b.inUse = 1;
      b.owner = owner;
      b.bytes = bytes;
      b.type = type;
      b.valid = 0;
    }
    blocks_[i].valid = 1;
  }
  out = blocks_[i].desc;
  out.size = LoanSize(i, n);
  lastIndex_ = i;
  return true;
}

int32_t cCommonBufferMgr::IsNotCached(int32_t owner, int32_t bytes, int32_t type) const {
  return Find(owner, bytes, type) < 0 ? 1 : 0;
}

void cCommonBufferMgr::Reset() {
  for (sBlock& b : blocks_) {
    b.inUse = 0;
    b.valid = 0;
  }
  lastIndex_ = -1;
}

void cCommonBufferMgr::Release(int32_t owner, int32_t bytes, int32_t type) {
  for (sBlock& b : blocks_)
    if (b.owner == owner && b.bytes == bytes && b.type == type) b.inUse = 0;
}

namespace {
cCommonBufferMgr* g_pCommonBufferMgr = nullptr;
}  // namespace

cCommonBufferMgr* GetCommonBufferMgr() {
  if (g_pCommonBufferMgr == nullptr) {
    g_pCommonBufferMgr = new (std::nothrow) cCommonBufferMgr(g_hScopeDevice);
    // Nothing of the acquisition can work without the common buffer (same message as missing
    // signal memory).
    if (g_pCommonBufferMgr != nullptr && !g_pCommonBufferMgr->IsUsable())
      ShowFatalError(kSignalMemoryFailureText, 0);
  }
  return g_pCommonBufferMgr;
}

void DeleteCommonBufferMgr() {
  delete g_pCommonBufferMgr;
  g_pCommonBufferMgr = nullptr;
}
