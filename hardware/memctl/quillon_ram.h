// A write-only RAM window of a memory-controller chip: count 16-bit words at an address, with a
// shadow of every word so that the contents can be copied to another chip without reading.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/mmio.h"

template <class T>
class cHwRamNoRd {
 public:
  // `swap`: each word sits in the other half of its 32-bit word (address + 2i XOR 2).
  cHwRamNoRd(volatile void* address, uint32_t count, int32_t swap)
      : address_(reinterpret_cast<uintptr_t>(address)), shadow_(count, 0), swap_(swap) {}
  virtual ~cHwRamNoRd() = default;

  // Words start .. start + n - 1 take value (words past the window are left out).
  virtual void Fill(uint32_t start, T value, uint32_t n) {
    for (uint32_t i = start; i < start + n && i < Count(); ++i) {
      shadow_[i] = value;
      Store(i);
    }
  }
  // Writes every shadow word again; the word count.
  virtual uint32_t Flush() {
    for (uint32_t i = 0; i < Count(); ++i) Store(i);
    return Count();
  }

  uint32_t Count() const { return static_cast<uint32_t>(shadow_.size()); }
  T Word(uint32_t i) const { return i < Count() ? shadow_[i] : T{0}; }
  uintptr_t LastAddress() const { return last_; }

 protected:
  void SetShadow(uint32_t i, T v) { shadow_[i] = v; }
  uintptr_t Address() const { return address_; }

 private:
  void Store(uint32_t i) {
    uintptr_t a = address_ + sizeof(T) * i;
    if (swap_ && sizeof(T) == 2) a ^= 2u;
    last_ = a;
    plat::mmio::Store(reinterpret_cast<volatile T*>(a), shadow_[i]);
  }

  uintptr_t address_;
  std::vector<T> shadow_;
  int32_t swap_;
  uintptr_t last_ = 0;
};

// target's words take source's shadow words (up to target's count); nothing when they are one.
template <class T>
cHwRamNoRd<T>& CopyRamWindow(cHwRamNoRd<T>& target, const cHwRamNoRd<T>& source) {
  if (&target == &source) return target;
  for (uint32_t i = 0; i < target.Count(); ++i) target.Fill(i, source.Word(i), 1);
  return target;
}
