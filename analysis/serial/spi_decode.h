// SPI: every frame is a run of words of the word size. A frame that began before the record has
// its words aligned to its end, so a partial word comes first.
#pragma once
#include "analysis/serial/serial_decode.h"

class cSPIDecode : public cSerialDecode {
 protected:
  int32_t Decode() override;
  bool CanDecodeTruncatedFrame() const override { return true; }
  void DecodeTruncatedFrame() override;
};

extern cSPIDecode g_SPIDecode;
