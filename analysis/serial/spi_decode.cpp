/*
 * Decodes SPI frames word by word until DecodeWord stops returning 1; a truncated frame gives up
 * its odd bits first.
 */
#include "analysis/serial/spi_decode.h"

cSPIDecode g_SPIDecode;

int32_t cSPIDecode::Decode() {
  const int32_t size = WordSize();
  while (DecodeWord(size) == 1) {
  }
  return 0;
}

void cSPIDecode::DecodeTruncatedFrame() {
  const int32_t size = WordSize();
  // With 19 bits and 8-bit words, lead is 3, leaving 16 bits for whole words; size must not be
  // zero.
  const int32_t lead = frameLength_ % size;
  if (lead != 0) {
    const int32_t first = ListIndex(readPos_);
    uint32_t value = 0;
    int32_t read = lead;
    ReadBits(&value, &read);
    AnnotateShortWord(value, read, first, ListIndex(readPos_ - 1));
  }
  while (DecodeWord(size) == 1) {
  }
}
