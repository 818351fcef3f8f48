// Board registers: every register of every board is reached through these three templates.
//
//   cHwReg<T>      a readable and writable register;
//   cHwRegNoRd<T>  a register that cannot be read back: it keeps a shadow of the last value
//                  written, and that shadow is its current value;
//   cLatchBits<T>  a bit field of a register whose whole word lives in a shadow shared by every
//                  field of that register.
//
// T is unsigned char, unsigned short or unsigned int. The address is an address in the process:
// the board window the scope driver mapped, or, without the scope device, ordinary memory of the
// same layout, where a read returns the last value written. Each load and each store is one
// access through plat::mmio, so a simulated board window sees every access its model should.
//
// Byte lanes: the boards sit on a big-endian bus, so an 8-bit register built with a non-zero
// swap is reached at address XOR 3 and a 16-bit one at address XOR 2 (its lane inside the 32-bit
// word); 32-bit registers ignore the swap.
//
// Nothing here locks: read-modify-write sequences on a shared word (SetBit, ClearBit, the field
// writes) are serialised by their callers.
#pragma once
#include <cstdint>
#include <type_traits>

#include "platform/device/mmio.h"

namespace hw_reg_detail {

template <class T>
constexpr bool kWidth = std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> ||
                        std::is_same_v<T, unsigned int>;

// The address of the register's lane when `swap` is set.
template <class T>
volatile T* Lane(volatile void* address, int32_t swap) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (swap != 0 && sizeof(T) < 4) a ^= sizeof(T) == 1 ? 3u : 2u;
  return reinterpret_cast<volatile T*>(a);
}

// The index of the mask's lowest set bit (0 for an empty mask, which selects nothing).
template <class T>
constexpr int32_t LowestBit(T mask) {
  int32_t shift = 0;
  for (T m = mask; m != 0 && (m & 1u) == 0; m = static_cast<T>(m >> 1)) ++shift;
  return shift;
}

}  // namespace hw_reg_detail

template <class T>
class cHwReg {
  static_assert(hw_reg_detail::kWidth<T>, "registers are unsigned 8, 16 or 32 bits wide");

 public:
  cHwReg(volatile void* address, int32_t swap) : address_(hw_reg_detail::Lane<T>(address, swap)) {}
  virtual ~cHwReg() = default;

  virtual T Write(T value) {
    plat::mmio::Store(address_, value);
    return value;
  }
  // At `index` elements of T past the address.
  virtual void WriteAt(T value, uint32_t index) { plat::mmio::Store(address_ + index, value); }
  virtual T ReadAt(uint32_t index) { return plat::mmio::Load(address_ + index); }
  virtual T Read() { return plat::mmio::Load(address_); }
  // Sets (clears) bit n of the bit string at the address, through the 32-bit word that holds it
  // (bit n & 31 of word n / 32, whatever T is); returns the bit's previous value, 0 or 1.
  virtual int32_t SetBit(int32_t n) { return ChangeBit(n, true); }
  virtual int32_t ClearBit(int32_t n) { return ChangeBit(n, false); }

  volatile T* Address() const { return address_; }

 private:
  int32_t ChangeBit(int32_t n, bool set) {
    volatile uint32_t* word =
        reinterpret_cast<volatile uint32_t*>(address_) + (static_cast<uint32_t>(n) >> 5);
    const uint32_t bit = 1u << (static_cast<uint32_t>(n) & 31u);
    const uint32_t old = plat::mmio::Load(word);
    plat::mmio::Store(word, set ? old | bit : old & ~bit);
    return (old & bit) != 0 ? 1 : 0;
  }

  volatile T* address_;
};

template <class T>
class cHwRegNoRd {
  static_assert(hw_reg_detail::kWidth<T>, "registers are unsigned 8, 16 or 32 bits wide");

 public:
  cHwRegNoRd(volatile void* address, int32_t swap)
      : address_(hw_reg_detail::Lane<T>(address, swap)) {}
  virtual ~cHwRegNoRd() = default;

  virtual T Write(T value) {
    shadow_ = value;
    plat::mmio::Store(address_, value);
    return value;
  }
  virtual void WriteAt(T value, uint32_t index) {
    shadow_ = value;
    plat::mmio::Store(address_ + index, value);
  }

  // The register's current value: the last value written.
  T GetShadow() const { return shadow_; }
  volatile T* Address() const { return address_; }

 private:
  volatile T* address_;
  T shadow_ = 0;
};

template <class T>
class cLatchBits {
  static_assert(hw_reg_detail::kWidth<T>, "registers are unsigned 8, 16 or 32 bits wide");

 public:
  // `shadow` is the word shared by every field of the register; it outlives the field.
  cLatchBits(volatile void* address, T* shadow, T mask, int32_t swap)
      : address_(hw_reg_detail::Lane<T>(address, swap)),
        shadow_(shadow),
        mask_(mask),
        shift_(hw_reg_detail::LowestBit(mask)) {}
  virtual ~cLatchBits() = default;

  // Puts the value (inverted first when the field is inverted) into the field of the shadow and
  // stores the whole shadow; answers the value put in.
  virtual T Write(T value) {
    const T v = Update(value);
    plat::mmio::Store(address_, *shadow_);
    return v;
  }
  virtual T WriteAt(T value, uint32_t index) {
    const T v = Update(value);
    plat::mmio::Store(address_ + index, *shadow_);
    return v;
  }

  // The field as last written, read from the shadow (an inverted field reads inverted).
  T GetValue() const { return static_cast<T>((*shadow_ & mask_) >> shift_); }
  void SetInvert(int32_t invert) { invert_ = invert != 0 ? 1 : 0; }
  int32_t GetInvert() const { return invert_; }
  T Mask() const { return mask_; }
  int32_t Shift() const { return shift_; }
  volatile T* Address() const { return address_; }
  T* Shadow() const { return shadow_; }

 protected:
  // The shadow update alone; answers the value put in.
  T Update(T value) {
    const T v = invert_ ? static_cast<T>(~value) : value;
    *shadow_ =
        static_cast<T>((*shadow_ & static_cast<T>(~mask_)) | (static_cast<T>(v << shift_) & mask_));
    return v;
  }

 private:
  volatile T* address_;
  T* shadow_;
  T mask_;
  int32_t shift_;
  int32_t invert_ = 0;
};
