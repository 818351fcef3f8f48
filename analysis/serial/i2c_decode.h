// I2C: a transfer from start to stop condition: the address byte (seven-bit, or the 11110 prefix
// of a ten-bit address and its second byte), the direction, then acknowledged data bytes.
#pragma once
#include "analysis/serial/serial_decode.h"

class cI2CDecode : public cSerialDecode {
 protected:
  int32_t Decode() override;
  // Drops the frame's last bit (the stop condition's sample) when the frame has more than one.
  void TrimFrameEnd() override;
  // The bit-by-bit layout: seven address bits, "R" or "W", then acknowledge and eight bits.
  void DecodeBits() override;

 private:
  // Reads one acknowledge bit and annotates it; false when the frame has none left.
  bool ShowAcknowledge();
};

extern cI2CDecode g_I2CDecode;
