// The serial outputs the Sarrow converters' register chains are shifted through: eight lines per
// converter, chosen by the converter's line-select field, clocked while its clock-enable field is
// set, with one data bit (bit 0 of 0xA12880) shared by all sixteen. Nothing can be read back.
#pragma once
#include <cstdint>

#include "acquisition/hw_reg.h"
#include "acquisition/serial_out.h"

namespace Kandor {

constexpr int32_t kSarrowChips = 2;
constexpr int32_t kSarrowLines = 8;

class cSarrowSerialOut final : public cHWSerialOut {
 public:
  cSarrowSerialOut(cLatchBits<unsigned short>* clockEnable, cLatchBits<unsigned short>* data,
                   cLatchBits<unsigned short>* lineSelect, int32_t line)
      : clockEnable_(clockEnable), data_(data), lineSelect_(lineSelect), line_(line) {}
  // Line select = the line, clock enable = 1.
  void Begin() override;
  void WriteBit(int32_t bit) override;
  // Clock enable = 0, line select = 0.
  void End() override;
  int32_t Line() const { return line_; }

 private:
  cLatchBits<unsigned short>* clockEnable_;
  cLatchBits<unsigned short>* data_;
  cLatchBits<unsigned short>* lineSelect_;
  int32_t line_;
};

// Chip 0's and chip 1's outputs by line (null before they are made).
inline cSarrowSerialOut* g_pSarrowSerialOuts[kSarrowChips][kSarrowLines] = {};
// Over the select, strobe and Sarrow data fields (which must exist).
void CreateSarrowSerialOuts();
void DeleteSarrowSerialOuts();

}  // namespace Kandor
