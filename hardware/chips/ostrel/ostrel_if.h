// What the Ostrel chips need of their board: one interface object per chip, made by the board
// family (Velmar, Tolvi) together with the chip and held by the Ostrel manager. The defaults are
// a board without the measuring path: every reading is 0 V.
#pragma once
#include <cstdint>

class cOstrelIF {
 public:
  explicit cOstrelIF(int32_t chip) : chip_(chip) {}
  virtual ~cOstrelIF() = default;
  cOstrelIF(const cOstrelIF&) = delete;
  cOstrelIF& operator=(const cOstrelIF&) = delete;

  int32_t GetChipIndex() const { return chip_; }
  // The board's measurement of one of the chip's test lines, in volts: selector 1 the
  // voltage-test output, 2 and 3 the two sides of the ADC input, anything else the default line.
  virtual double MeasureInput(int32_t /*selector*/) { return 0.0; }

 private:
  int32_t chip_;
};
