// CAN frames as ISO 11898-1 puts them on the bus: the fields, the CRC-15 as the remainder of a
// polynomial division, and bit stuffing from the start of frame through the CRC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/serial/tests/decode_test_support.h"

namespace serial_test {

struct sCanFrame {
  uint32_t id = 0;
  bool extended = false;
  bool remote = false;
  uint32_t dlc = 0;
  std::vector<uint8_t> data;
  uint32_t crcXor = 0;  // corrupts the sent CRC
};

struct sBusFrame {
  std::string bits;               // from the first identifier bit to the end of frame
  std::vector<size_t> stuffBits;  // positions of the stuff bits in `bits`
  uint32_t crc = 0;               // as sent
};

inline void Append(std::string& s, uint32_t value, int32_t bits) { s += Binary(value, bits); }

// The CRC-15 as the remainder of the polynomial division of the bits followed by 15 zeros by
// x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1.
inline uint32_t Crc15ByDivision(const std::string& bits) {
  const std::string generator = "1100010110011001";
  std::string r = bits + std::string(15, '0');
  for (size_t i = 0; i + 15 < r.size(); ++i)
    if (r[i] == '1')
      for (size_t k = 0; k < generator.size(); ++k) r[i + k] = r[i + k] == generator[k] ? '0' : '1';
  return static_cast<uint32_t>(std::stoul(r.substr(r.size() - 15), nullptr, 2));
}

inline sBusFrame Build(const sCanFrame& f) {
  std::string s = "0";  // start of frame
  if (f.extended) {
    Append(s, f.id >> 18, 11);
    s += "11";  // SRR, IDE
    Append(s, f.id & 0x3FFFF, 18);
    s += f.remote ? "1" : "0";
    s += "00";  // r1, r0
  } else {
    Append(s, f.id, 11);
    s += f.remote ? "1" : "0";
    s += "00";  // IDE, r0
  }
  Append(s, f.dlc, 4);
  if (!f.remote)
    for (uint8_t byte : f.data) Append(s, byte, 8);
  sBusFrame out;
  out.crc = Crc15ByDivision(s) ^ f.crcXor;
  Append(s, out.crc, 15);
  // Stuffing from the start of frame through the CRC: a complement after five equal bits.
  std::string bus;
  char last = 'x';
  int32_t run = 0;
  for (char c : s) {
    bus += c;
    run = c == last ? run + 1 : 1;
    last = c;
    if (run == 5) {
      last = c == '0' ? '1' : '0';
      out.stuffBits.push_back(bus.size() - 1);  // after dropping the start of frame below
      bus += last;
      run = 1;
    }
  }
  out.bits = bus.substr(1) + "1" + "0" + "1" + "1111111";  // CRC delimiter, ACK, EOF
  return out;
}

}  // namespace serial_test
