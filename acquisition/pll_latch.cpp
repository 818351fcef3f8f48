/*
 * Keeps the programmed values and builds each latch word in the shared register just before
 * sending it.
 */
#include "acquisition/pll_latch.h"

#include "acquisition/shift_reg.h"

void cPllLatches::Program(uint32_t r, uint32_t a, uint32_t b, uint32_t functionWord) {
  r_ = r;
  a_ = a;
  b_ = b;
  function_ = functionWord;
  WriteFunctionLatch();
  WriteRCounter();
  WriteNCounter();
}

int32_t cPllLatches::WriteLatch(uint32_t address, uint32_t data) {
  cShiftRegField(reg_, 0, 2).Write(address);
  cShiftRegField(reg_, 2, 19).Write(data);
  return reg_.Send();
}

int32_t cPllLatches::WriteFunctionLatch() { return WriteLatch(3, function_); }

int32_t cPllLatches::WriteRCounter() { return WriteLatch(0, r_); }

int32_t cPllLatches::WriteNCounter() {
  // With A = 8 and B = 31 the word is 1 + (8 << 2) + (31 << 7) + (1 << 20) = 0x100FA1.
  cShiftRegField(reg_, 0, 2).Write(1);
  cShiftRegField(reg_, 2, 5).Write(a_);
  cShiftRegField(reg_, 7, 13).Write(b_);
  cShiftRegField(reg_, 20, 1).Write(1);
  return reg_.Send();
}
