/*
 * Builds, per readout row, the mask and count of the signals it shows, and renders state words as
 * binary or hexadecimal text. SourceMemberMask filters the sources by use and packs a bus's
 * channels through CompactBits; SourceMemberCount then takes such a mask with the same sources and
 * row. The two formatters know nothing of the sources and work on the words passed in. No state is
 * kept between calls.
 */
#include "measure/readout_bits.h"

namespace {
constexpr uint32_t kMeasureUseBits = 0x3;
constexpr int32_t kBitsPerNibble = 4;
constexpr uint32_t kNibbleMask = 0xF;
constexpr const char* kHexDigits = "0123456789ABCDEF";
// The highest analog channel of a two-channel model, and of the others.
constexpr int32_t kTwoChannelHighest = 1;

bool Used(const sReadoutSources& s, int32_t id) {
  return id >= 0 && id < kSignalCount && (s.measureWord[id] & kMeasureUseBits) != 0;
}
bool BitCountValid(int32_t n) { return n > 0 && n <= kReadoutMaxBits; }
}  // namespace

int32_t CountSetBits(uint32_t m) {
  int32_t n = 0;
  // Each pass clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
  // 1000, 0, giving 3.
  for (; m != 0; m &= m - 1) ++n;
  return n;
}

uint32_t LowBitMask(int32_t n) {
  // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own; n = 5 gives
  // 0x1F.
  return n <= 0 ? 0 : n >= kReadoutMaxBits ? 0xFFFFFFFFu : (1u << n) - 1;
}

uint32_t CompactBits(uint32_t mask) {
  uint32_t out = 0;
  int32_t next = 0;
  // Only the number of set bits survives, not their positions: 10110 becomes 111.
  for (int32_t b = 0; b < kReadoutMaxBits; ++b)
    if ((mask >> b) & 1u) out |= 1u << next++;
  return out;
}

uint32_t SourceMemberMask(const sReadoutSources& s, int32_t row) {
  uint32_t mask = 0;
  switch (row) {
    case kReadoutRowAnalog: {
      const int32_t highest =
          s.analogChannels == 2 ? kTwoChannelHighest : kAnalogChannelCount - 1;
      // Bits run opposite to channel numbers: on a two-channel model channel 1 lands in bit 0.
      for (int32_t ch = highest; ch >= kFirstAnalogChannel; --ch)
        if (s.installed.Contains(ch) && !s.digital.Contains(ch) && Used(s, ch))
          mask |= 1u << (highest - ch);
      return mask;
    }
    case kReadoutRowDigital:
      for (int32_t k = 0; k < kDigitalChannelCount; ++k) {
        const int32_t id = kFirstDigitalChannel + k;
        if (s.digital.Contains(id) && Used(s, id)) mask |= 1u << k;
      }
      return mask;
    case kReadoutRowBus1:
    case kReadoutRowBus2: {
      const int32_t bus = row - kReadoutRowBus1;
      return Used(s, kFirstBus + bus) ? CompactBits(s.busChannelMask[bus]) : 0;
    }
    default:
      return 0;
  }
}

int32_t SourceMemberCount(const sReadoutSources& s, uint32_t mask, int32_t present, int32_t row) {
  if (present == 0) return 0;
  switch (row) {
    case kReadoutRowAnalog:
      // The mask is only tested for zero here and in the digital row; the number comes from the
      // signal sets, so it can differ from the mask's set bits.
      return mask == 0 ? 0 : s.installed.Count() - s.digital.Count();
    case kReadoutRowDigital:
      return mask == 0 ? 0 : s.digital.Count();
    case kReadoutRowBus1:
    case kReadoutRowBus2:
      return CountSetBits(mask);
    default:
      return 0;
  }
}

int32_t DefinedWordCount(const uint16_t words[kSearchPatternWords]) {
  // Searching from the top lets undefined words below a defined one count: only words 0 and 2
  // defined gives 3.
  for (int32_t i = kSearchPatternWords - 1; i >= 0; --i)
    if (words[i] != kUndefinedPatternWord) return i + 1;
  return 0;
}

std::string FormatBinaryReadout(int32_t bitCount, uint32_t validMask, uint32_t valueBits,
                                uint32_t changingBits) {
  if (!BitCountValid(bitCount)) return kNoBinaryText;
  std::string text = "(";
  for (int32_t b = bitCount - 1; b >= 0; --b) {
    const uint32_t bit = 1u << b;
    // Validity outranks change, and change outranks the value.
    if ((validMask & bit) == 0)
      text += 'X';
    else if ((changingBits & bit) != 0)
      text += kChangingBitGlyph;
    else
      text += (valueBits & bit) != 0 ? '1' : '0';
    // Groups are counted from bit 0, so a short group comes first: 6 bits of 0x2D give "(10 1101
    // b)".
    if (b % kBitsPerNibble == 0 && b > 0) text += ' ';
  }
  return text + " b)";
}

std::string FormatHexReadout(uint32_t valueBits, uint32_t changingBits, uint32_t validMask,
                             int32_t bitCount) {
  if (!BitCountValid(bitCount)) return kNoHexText;
  const int32_t nibbles = (bitCount + kBitsPerNibble - 1) / kBitsPerNibble;
  const bool partialTop = bitCount % kBitsPerNibble != 0;
  const uint32_t present = LowBitMask(bitCount);
  std::string text = "0x";
  for (int32_t k = nibbles - 1; k >= 0; --k) {
    const int32_t shift = k * kBitsPerNibble;
    // Bits at or above bitCount are dropped: with 6 bits the top nibble is 0x30, so only bits 4
    // and 5 are looked at.
    const uint32_t nibble = (kNibbleMask << shift) & present;
    const uint32_t valid = validMask & nibble;
    if (valid == 0)
      text += 'X';
    else if (valid != nibble && !(partialTop && k == nibbles - 1))
      text += '$';
    else if ((changingBits & valid) != 0)
      text += kChangingBitGlyph;
    else
      text += kHexDigits[((valueBits & nibble) >> shift) & kNibbleMask];
  }
  return text;
}
