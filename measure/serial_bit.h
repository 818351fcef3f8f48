// One sampled bit of a low-speed serial bus (SPI, I2C, CAN), as the serial-decode measurements
// extract them and the protocol decoders read them. A bit list holds the bits in time order; a
// frame runs from a bit marked kFrameFirstBit up to and including the next bit marked
// kFrameLastBit (the list's first frame may have begun before the record, its last may end after
// it).
#pragma once
#include <cstdint>

constexpr int32_t kFrameNoMarker = 0;
constexpr int32_t kFrameFirstBit = 1;
constexpr int32_t kFrameLastBit = 2;

struct sSerialBit {
  double time = 0.0;  // seconds, on the time axis of the signal's window
  uint8_t bit = 0;    // 0 a 0 bit, anything else a 1 bit
  int32_t marker = kFrameNoMarker;
};
