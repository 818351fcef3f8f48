// The bits the binary readout shows and the texts it shows them in: which channels, digital
// channels and bus bits each of its four rows holds (member masks and counts), the packing of a
// bus's channel mask, the count of defined words of the serial search pattern, and the binary and
// hexadecimal texts of a row's state word.
#pragma once
#include <cstdint>
#include <string>

#include "core/signal_set.h"

// The rows of the binary readout.
constexpr int32_t kReadoutRowAnalog = 0;
constexpr int32_t kReadoutRowDigital = 1;
constexpr int32_t kReadoutRowBus1 = 2;
constexpr int32_t kReadoutRowBus2 = 3;
constexpr int32_t kReadoutRows = 4;
// The most bits a row's texts show.
constexpr int32_t kReadoutMaxBits = 32;
// The display font's glyph of a bit that changes at the marker.
constexpr char kChangingBitGlyph = static_cast<char>(132);
// The texts of a row without bits.
inline constexpr const char* kNoBinaryText = "(---------------------)";
inline constexpr const char* kNoHexText = "------";

// What the member masks are made of: the model's analog channels (2 or 4), the installed signals,
// the model's digital channels, the per-source measurement words (the two low bits say the source
// is used) and the channel masks of buses 1 and 2.
struct sReadoutSources {
  int32_t analogChannels = kAnalogChannelCount;
  sSignalSet installed{kSignalCount};
  sSignalSet digital{kSignalCount};
  uint32_t measureWord[kSignalCount] = {};
  uint32_t busChannelMask[2] = {};
};

// The number of set bits, and the mask of the n low bits (0 for n <= 0, every bit from 32).
int32_t CountSetBits(uint32_t mask);
uint32_t LowBitMask(int32_t n);
// The set bits of the mask packed into the low bits, in order.
uint32_t CompactBits(uint32_t mask);
// The members of a row: row 0 the analog channels (the highest channel bit 0), row 1 the digital
// channels by bit number, rows 2 and 3 the compacted channel mask of bus 1 and 2; 0 for others.
uint32_t SourceMemberMask(const sReadoutSources& sources, int32_t row);
// The member count of a row (0 when nothing is present or the row is above 3).
int32_t SourceMemberCount(const sReadoutSources& sources, uint32_t mask, int32_t present,
                          int32_t row);

// The serial search pattern's first row: four 16-bit words, 0xFFFF undefined.
constexpr int32_t kSearchPatternWords = 4;
constexpr uint16_t kUndefinedPatternWord = 0xFFFF;
// 1 + the index of the last defined word (0 when none is).
int32_t DefinedWordCount(const uint16_t words[kSearchPatternWords]);

// "(" then one character per bit from the top ("X" not valid, the changing glyph, "1" or "0"), a
// blank after every fourth bit, then " b)"; kNoBinaryText for a bit count of 0 or outside 0-32.
std::string FormatBinaryReadout(int32_t bitCount, uint32_t validMask, uint32_t valueBits,
                                uint32_t changingBits);
// "0x" then one character per nibble from the top ("X" nothing valid, "$" partly valid, the
// changing glyph, else the digit); kNoHexText for a bit count of 0 or outside 0-32.
std::string FormatHexReadout(uint32_t valueBits, uint32_t changingBits, uint32_t validMask,
                             int32_t bitCount);
