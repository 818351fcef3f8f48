// The acquisition board's NVRAM on the Velmar and Tolvi boards: 32 K byte cells behind a pair of
// registers, the NVRAM port. An access word (bits 0-14 the cell, bit 16 read, bit 17 the strobe,
// bits 24-31 the data of a write) starts a cycle with the strobe and ends it when the strobe
// falls; a read cycle leaves the cell in the data register.
#pragma once
#include <cstdint>

#include "acquisition/nvram.h"

template <class T>
class cHwReg;

// The two registers belong to the board's register map; the port does not own them.
class cHSNvRamPort {
 public:
  using Reg = cHwReg<unsigned int>*;
  cHSNvRamPort(Reg accessRegister, Reg dataRegister)
      : access_(accessRegister), data_(dataRegister) {}

  // One write cycle.
  void WriteByte(uint32_t address, uint32_t value);
  // One read cycle: the data register's value (the cell is its low 8 bits).
  uint32_t ReadByte(uint32_t address);

 private:
  Reg access_;
  Reg data_;
};

// One cell of the acquisition board's NVRAM (a 15-bit address).
class cHSHwNvRam final : public cHwNvRam {
 public:
  cHSHwNvRam(cHSNvRamPort& port, uint32_t address) : port_(port), address_(address) {}
  void Write(uint32_t value) override { port_.WriteByte(address_, value); }
  uint8_t Read() override { return static_cast<uint8_t>(port_.ReadByte(address_)); }

 private:
  cHSNvRamPort& port_;
  uint32_t address_;
};

// Cells `start` to `end` (exclusive) of the acquisition board's NVRAM: cell k is NVRAM address
// start + k.
class cHSHwNvRamStream final : public cNvRamCellStream {
 public:
  cHSHwNvRamStream(cHSNvRamPort& port, uint32_t start, uint32_t end)
      : cNvRamCellStream(end > start ? end - start : 0), port_(port), start_(start) {}

 protected:
  uint8_t ReadCell(size_t k) override {
    return static_cast<uint8_t>(port_.ReadByte(start_ + static_cast<uint32_t>(k)));
  }
  void WriteCell(size_t k, uint8_t value) override {
    port_.WriteByte(start_ + static_cast<uint32_t>(k), value);
  }

 private:
  cHSNvRamPort& port_;
  uint32_t start_;
};
