// The simulated twins of the register templates: every access becomes a request of the
// memory-controller simulator client at a simulator address. They keep the hardware templates'
// meaning: an indexed access counts elements of the register's width, set and clear take a bit
// number, and a field honours its invert flag.
#pragma once
#include <cstdint>

#include "acquisition/hw_reg.h"
#include "hardware/memctl/quillon_ram.h"
#include "hardware/memctl/sim/quillon_sim_client.h"

template <class T>
class cHwRegSim : public cHwReg<T> {
 public:
  cHwRegSim(uint32_t address, cQuillonSimClient* client)
      : cHwReg<T>(&scratch_, 0), address_(address), client_(client) {}
  T Write(T value) override {
    WriteAt(value, 0);
    return value;
  }
  void WriteAt(T value, uint32_t index) override {
    client_->WriteRegister(sizeof(T), address_ + index * sizeof(T), value);
  }
  T ReadAt(uint32_t index) override {
    return static_cast<T>(client_->ReadRegister(sizeof(T), address_ + index * sizeof(T)));
  }
  T Read() override { return ReadAt(0); }
  int32_t SetBit(int32_t n) override { return ChangeBit(n, true); }
  int32_t ClearBit(int32_t n) override { return ChangeBit(n, false); }
  uint32_t SimAddress() const { return address_; }

 private:
  int32_t ChangeBit(int32_t n, bool set) {
    const uint32_t word = address_ + 4 * (static_cast<uint32_t>(n) >> 5);
    const uint32_t bit = 1u << (static_cast<uint32_t>(n) & 31u);
    const uint32_t old = client_->ReadRegister(4, word);
    client_->WriteRegister(4, word, set ? old | bit : old & ~bit);
    return (old & bit) != 0 ? 1 : 0;
  }

  T scratch_ = 0;
  uint32_t address_;
  cQuillonSimClient* client_;
};

template <class T>
class cHwRegNoRdSim : public cHwRegNoRd<T> {
 public:
  cHwRegNoRdSim(uint32_t address, cQuillonSimClient* client)
      : cHwRegNoRd<T>(&scratch_, 0), address_(address), client_(client) {}
  T Write(T value) override {
    WriteAt(value, 0);
    return value;
  }
  void WriteAt(T value, uint32_t index) override {
    cHwRegNoRd<T>::Write(value);  // the shadow (over a private word)
    client_->WriteRegister(sizeof(T), address_ + index * sizeof(T), value);
  }
  uint32_t SimAddress() const { return address_; }

 private:
  T scratch_ = 0;
  uint32_t address_;
  cQuillonSimClient* client_;
};

template <class T>
class cLatchSim : public cLatchBits<T> {
 public:
  cLatchSim(uint32_t address, T* shadow, T mask, cQuillonSimClient* client)
      : cLatchBits<T>(&scratch_, shadow, mask, 0), address_(address), client_(client) {}
  T Write(T value) override { return WriteAt(value, 0); }
  T WriteAt(T value, uint32_t index) override {
    const T v = this->Update(value);
    client_->WriteRegister(sizeof(T), address_ + index * sizeof(T), *this->Shadow());
    return v;
  }
  uint32_t SimAddress() const { return address_; }

 private:
  T scratch_ = 0;
  uint32_t address_;
  cQuillonSimClient* client_;
};

class cHwRamNoRdSim : public cHwRamNoRd<unsigned short> {
 public:
  cHwRamNoRdSim(uint32_t address, uint32_t count, cQuillonSimClient* client)
      : cHwRamNoRd<unsigned short>(nullptr, count, 0), address_(address), client_(client) {}
  void Fill(uint32_t start, unsigned short value, uint32_t n) override {
    for (uint32_t i = start; i < start + n && i < Count(); ++i) {
      SetShadow(i, value);
      client_->WriteRegister(2, address_ + 2 * i, value);
    }
  }
  uint32_t Flush() override {
    for (uint32_t i = 0; i < Count(); ++i) client_->WriteRegister(2, address_ + 2 * i, Word(i));
    return Count();
  }

 private:
  uint32_t address_;
  cQuillonSimClient* client_;
};

// A board latch the memory controller's switch to simulation redirects: a real and a simulated
// field over one shadow word and one mask. The real field sits on the hardware address when the
// hardware is present, else on a private word that reaches no board; the simulated one on the
// simulator address kSimBase + base. Writes go to the current field, the real one at first.
class cSwitchedLatch {
 public:
  static constexpr uint32_t kSimBase = 0x70000000u;

  cSwitchedLatch(uint32_t base, volatile void* hardware, unsigned int* shadow, unsigned int mask,
                 int32_t hardwarePresent, cQuillonSimClient* client)
      : real_(hardwarePresent != 0 ? hardware : &dummy_, shadow, mask, 0),
        sim_(kSimBase + base, shadow, mask, client),
        current_(&real_) {}
  cSwitchedLatch(const cSwitchedLatch&) = delete;
  cSwitchedLatch& operator=(const cSwitchedLatch&) = delete;

  unsigned int Write(unsigned int value) { return current_->Write(value); }
  void UseSimulator() { current_ = &sim_; }
  void UseHardware() { current_ = &real_; }
  bool IsSimulated() const { return current_ == &sim_; }

 private:
  unsigned int dummy_ = 0;
  cLatchBits<unsigned int> real_;
  cLatchSim<unsigned int> sim_;
  cLatchBits<unsigned int>* current_;
};
