// The frequency synthesizer of the Tolvi and Velmar boards: its three latches are written as
// 21-bit words through a serial shift register, each word holding the latch address in its two
// lowest bits and the latch's data above it. Board bring-up programs the chip once.
#pragma once
#include <cstdint>

class cShiftReg;

class cPllLatches {
 public:
  // The values board bring-up programs.
  static constexpr uint32_t kBringUpR = 10;
  static constexpr uint32_t kBringUpA = 8;
  static constexpr uint32_t kBringUpB = 31;
  static constexpr uint32_t kTolviFunctionWord = 0x1024;
  static constexpr uint32_t kVelmarFunctionWord = 0x1028;

  // Binds the 21-bit register the latch words go through; all values 0.
  explicit cPllLatches(cShiftReg& reg) : reg_(reg) {}
  ~cPllLatches() = default;
  cPllLatches(const cPllLatches&) = delete;
  cPllLatches& operator=(const cPllLatches&) = delete;

  // Stores the four values and writes the function latch, then the R counter latch, then the
  // N counter latch.
  void Program(uint32_t r, uint32_t a, uint32_t b, uint32_t functionWord);
  // Each fills the register with one latch word and sends it; answers the send result.
  int32_t WriteFunctionLatch();  // address 3, bits 2-20 the function word
  int32_t WriteRCounter();       // address 0, bits 2-20 the R counter
  int32_t WriteNCounter();       // address 1, bits 2-6 A, bits 7-19 B, bit 20 set

 private:
  int32_t WriteLatch(uint32_t address, uint32_t data);

  uint32_t r_ = 0;
  uint32_t a_ = 0;
  uint32_t b_ = 0;
  uint32_t function_ = 0;
  cShiftReg& reg_;
};
