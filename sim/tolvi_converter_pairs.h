// Which input each converter of the simulated Tolvi board digitises. The four converters sit in
// two pairs behind the Pellow front-end chips of channels 1-2 (converters 0 and 1) and 3-4
// (converters 2 and 3); each Pellow chip has two outputs, output j running to converter j of its
// pair. Converter 2k + j takes output j of its own channel 2k + j while that output is on, else
// output j of the other channel of its pair (the pair interleaved on one channel: the odd
// converter samples half a sample after the even one, so that the two make one record at twice
// the rate), else nothing (mid-scale).
//
// A Pellow chip before revision 2 inverts its output 0; the memory controller behind each
// converter gets the codes complemented and XORs them with its input register (255, every
// family's default, gives them upright; 0 leaves them complemented), so that the instrument's
// input registers by Pellow revision give every channel upright.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

class cPellowPorts;

struct sConverterFeed {
  int32_t input = -1;           // the channel (0-3) whose output the converter takes; -1: none
  bool inverted = false;        // that output is the channel's inverted one
  bool halfSampleLate = false;  // the odd converter of an interleaved pair
};

constexpr int32_t kTolviConverters = 4;
// The Pellow revision from which output 0 comes upright.
constexpr int32_t kTolviUprightOutputRevision = 2;

// Whether output j (0, 1) of channel c's Pellow chip is on: enabled[c][j].
using tOutputEnables = std::array<std::array<bool, 2>, kTolviConverters>;

// The converters' feeds as the Pellow chips' output enables stand.
std::array<sConverterFeed, kTolviConverters> TolviConverterFeeds(const tOutputEnables& enabled,
                                                                 int32_t pellowRevision);
std::array<sConverterFeed, kTolviConverters> TolviConverterFeeds(const cPellowPorts& pellow,
                                                                 int32_t pellowRevision);

// What the memory controller stores of a converter's code with its input register `xorByte`:
// the complemented code the converter hands it, XORed.
constexpr uint8_t StoredConverterCode(uint8_t code, uint8_t xorByte) {
  return static_cast<uint8_t>(static_cast<uint8_t>(~code) ^ xorByte);
}

}  // namespace sim
