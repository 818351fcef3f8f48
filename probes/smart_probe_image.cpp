/*
 * Checks a smart probe's memory image and decodes it into gain, input, text and capability blocks.
 * DecodeSmartProbeImage tests the length, the byte sum and the format byte, in that order, then
 * passes the memory to the decoder for format 1 or 2. Each decoder fills a local set of blocks and
 * copies it out only at the end, so a rejected image leaves the caller's blocks unchanged. Numbers
 * are stored big-endian, and floats that are not finite are read as 0.
 */
#include "probes/smart_probe_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/number_format.h"

namespace {

constexpr sUnits kSmartProbeImageVolts = {kUnitVolt, kUnitConstant, 1, 0};
constexpr float kSmartResolution = 0.0001f;

// Format 1 offsets.
constexpr size_t kF1StringArea = 0x04, kF1Flags = 0x08, kF1Bandwidth = 0x12,
                 kF1Capacitance = 0x16, kF1Resistance = 0x22, kF1Impedance = 0x26,
                 kF1Coupling = 0x27, kF1Dynamic = 0x28, kF1CommonMode = 0x2C,
                 kF1OffsetMin = 0x30, kF1OffsetMax = 0x34, kF1OffsetRes = 0x38,
                 kF1Attenuation = 0x3C, kF1DefaultOffset = 0x40, kF1OffsetGain = 0x44,
                 kF1Invert = 0x50, kF1SecondUnit = 0x52, kF1SerialSuffix = 0x54;
// Relative to the start of the string area, not to the image. The next string's start does not
// stop a copy; only a zero byte, the field size or the end of the memory does.
constexpr size_t kF1VendorAt = 0, kF1ModelAt = 25, kF1SerialAt = 42;
// Format 2 offsets.
constexpr size_t kF2Features = 0x08, kF2Options = 0x0A, kF2Unit = 0x0C, kF2SecondUnit = 0x0D,
                 kF2Mode = 0x0E, kF2Bandwidth = 0x0F, kF2Resistance = 0x13,
                 kF2Capacitance = 0x17, kF2MaxInput = 0x1B, kF2RangeMax = 0x1F,
                 kF2RangeMin = 0x23, kF2RangeStride = 8, kF2Gain = 0x4F, kF2DefaultOffset = 0x53,
                 kF2OffsetGain = 0x57, kF2Delay = 0x5B, kF2InputValue = 0x5F,
                 kF2SerialSuffix = 0x63, kF2Extra2 = 0x64, kF2Extra1 = 0x70, kF2Vendor = 0x7C,
                 kF2Model = 0x95, kF2Description = 0xA6, kF2Serial = 0xC9;

// Copies a string of the memory into a field: cut at the field's size, at the end of the
// memory, and always terminated.
template <size_t N>
void CopyString(char (&field)[N], const uint8_t (&memory)[kSmartMemoryBytes], size_t at) {
  size_t n = 0;
  while (n + 1 < N && at + n < kSmartMemoryBytes && memory[at + n] != 0) {
    field[n] = static_cast<char>(memory[at + n]);
    ++n;
  }
  field[n] = 0;
}

// Turns NaN and infinities into 0, so the decoders need to handle only zero as a special value.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
float FloatAt(const uint8_t (&m)[kSmartMemoryBytes], size_t at) {
  return Finite(ReadBigEndianFloat(m + at));
}

bool IsHalfRangeModel(const char* model) {
  return std::strcmp(model, "7356A") == 0 || std::strcmp(model, "7357A") == 0 ||
         std::strcmp(model, "7358A") == 0;
}
// Ignores case, unlike IsHalfRangeModel, which needs the exact spelling.
bool IsModeAModel(const char* model) {
  return strcasecmp(model, "7354A") == 0 || strcasecmp(model, "7359A") == 0 ||
         strcasecmp(model, "7353A") == 0;
}

// Always returns false so that a caller can report and leave in one statement. Only the pointer is
// stored, so the text must outlive the call, as string literals do.
bool Fail(const char** error, const char* text) {
  if (error) *error = text;
  return false;
}

bool DecodeFormat1(const uint8_t (&m)[kSmartMemoryBytes], int32_t length, sSmartProbeBlocks* out,
                   const char** error) {
  const size_t s = m[kF1StringArea + 1];  // the low byte of the big-endian word
  // The serial number is the last of the three strings, so its start decides: with a length of
  // 128, s may be at most 85.
  if (s + kF1SerialAt >= static_cast<size_t>(length))
    return Fail(error, "the string area lies outside the image");
  sSmartProbeBlocks b{};
  CopyString(b.text.vendor, m, s + kF1VendorAt);
  CopyString(b.text.model, m, s + kF1ModelAt);
  CopyString(b.text.serial, m, s + kF1SerialAt);
  const float a = FloatAt(m, kF1Attenuation);
  // The image stores attenuation, the block wants gain: 10 becomes 0.1. A zero, including one made
  // from a NaN, gives unity gain instead of a division by zero.
  const float gain = a == 0.0f ? 1.0f : 1.0f / a;
  b.gain = {gain, FloatAt(m, kF1DefaultOffset), FloatAt(m, kF1OffsetGain), 0.0f, 1};
  // One byte carries two things: the low seven bits are the impedance, the top bit chooses between
  // the two flag values below.
  const uint8_t imp = m[kF1Impedance];
  b.input.nameMessage = 0;
  b.input.impedance = imp & 0x7F;
  b.input.coupling = (m[kF1Coupling] & 1) ? 2 : 1;
  b.input.units = kSmartProbeImageVolts;
  b.input.secondUnits = {m[kF1SecondUnit], kUnitConstant, 1, 0};
  b.input.flags = (imp & 0x80) ? 0xFC : 0xEC;
  b.text.modeCode = 1;
  b.text.bandwidth = FloatAt(m, kF1Bandwidth);
  b.text.capacitance = FloatAt(m, kF1Capacitance);
  b.text.resistance = FloatAt(m, kF1Resistance);
  b.text.serialSuffix = m[kF1SerialSuffix];
  // Needs the model string, so it must follow the CopyString calls. The result sets either
  // modeFlagA and flag3, or modeFlagB alone.
  const bool modeA = IsModeAModel(b.text.model);
  b.cap.flag0 = m[kF1Flags] != 0;
  b.cap.rangeMode = m[kF1Flags] != 0;
  b.cap.modeFlagA = modeA;
  b.cap.flag3 = modeA;
  b.cap.modeFlagB = !modeA;
  b.cap.invertOffset = m[kF1Invert] != 0;
  float d = FloatAt(m, kF1Dynamic);
  // For these models the stored value spans the full range, so 5 becomes -2.5 to 2.5.
  if (IsHalfRangeModel(b.text.model)) d /= 2;
  const float c = FloatAt(m, kF1CommonMode);
  b.cap.ranges[kRange1] = {0, 0, kSmartResolution};
  b.cap.ranges[kRange5] = {0, 0, kSmartResolution};
  b.cap.ranges[kRangeCommonModeOffset] = {0, 0, kSmartResolution};
  b.cap.ranges[kRangeDynamic] = {-d, d, kSmartResolution};
  b.cap.ranges[kRangeCommonMode] = {-c, c, kSmartResolution};
  // Scales the stored offsets by the attenuation: with a gain of 0.1, a stored maximum of 2
  // becomes 20.
  b.cap.ranges[kRangeOffset] = {FloatAt(m, kF1OffsetMin) / gain, FloatAt(m, kF1OffsetMax) / gain,
                                FloatAt(m, kF1OffsetRes) / gain};
  *out = b;
  return true;
}

bool DecodeFormat2(const uint8_t (&m)[kSmartMemoryBytes], sSmartProbeBlocks* out) {
  sSmartProbeBlocks b{};
  const uint16_t f = ReadBigEndian16(m + kF2Features);
  const uint16_t g = ReadBigEndian16(m + kF2Options);
  b.gain = {FloatAt(m, kF2Gain), FloatAt(m, kF2DefaultOffset), FloatAt(m, kF2OffsetGain),
            FloatAt(m, kF2Delay), (f >> 6) & 1};
  const uint8_t unit = m[kF2Unit];
  b.input.nameMessage = 0;
  b.input.value = FloatAt(m, kF2InputValue);
  b.input.impedance = g & 1;
  // The bit has the opposite sense to format 1: set gives 1 here and 2 there.
  b.input.coupling = (g & 2) ? 1 : 2;
  // Unit codes outside the accepted values are replaced, not rejected: the first unit falls back
  // to 0, the second to kUnitRatio.
  b.input.units = {unit >= 1 && unit <= 3 ? unit : 0, kUnitConstant, 1, 0};
  b.input.secondUnits = {m[kF2SecondUnit] == 7 ? 7 : kUnitRatio, kUnitConstant, 1, 0};
  b.input.flags = g;
  b.text.modeCode = m[kF2Mode] <= 6 ? m[kF2Mode] : 7;
  b.text.bandwidth = FloatAt(m, kF2Bandwidth);
  b.text.resistance = FloatAt(m, kF2Resistance);
  b.text.capacitance = FloatAt(m, kF2Capacitance);
  b.text.maxInput = FloatAt(m, kF2MaxInput);
  b.text.serialSuffix = m[kF2SerialSuffix];
  CopyString(b.text.extra2, m, kF2Extra2);
  CopyString(b.text.extra1, m, kF2Extra1);
  CopyString(b.text.vendor, m, kF2Vendor);
  CopyString(b.text.model, m, kF2Model);
  CopyString(b.text.description, m, kF2Description);
  CopyString(b.text.serial, m, kF2Serial);
  // Array position equals bit number in the feature word. A word of 0x13 sets flag0, modeFlagA and
  // rangeMode; bit 6 has already gone into the gain block.
  int32_t* flags[6] = {&b.cap.flag0, &b.cap.modeFlagA, &b.cap.modeFlagB,
                       &b.cap.flag3, &b.cap.rangeMode, &b.cap.invertOffset};
  for (int32_t i = 0; i < 6; ++i) *flags[i] = (f >> i) & 1;
  for (size_t k = 0; k < kProbeRangeCount; ++k) {
    // Each pair is stored with the maximum first: for k = 1 the maximum is at 0x27 and the minimum
    // at 0x2B.
    b.cap.ranges[k] = {FloatAt(m, kF2RangeMin + kF2RangeStride * k),
                       FloatAt(m, kF2RangeMax + kF2RangeStride * k), kSmartResolution};
  }
  *out = b;
  return true;
}

}  // namespace

uint16_t ReadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t ReadBigEndian32(const uint8_t* p) {
  // The casts come before the shifts because a first byte of 0x80 or more, shifted by 24 as an
  // int, would reach the sign bit.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool DecodeSmartProbeImage(const uint8_t (&memory)[kSmartMemoryBytes], int32_t length,
                           sSmartProbeBlocks* out, const char** error) {
  if (!out) return Fail(error, "no place for the blocks");
  // Must precede the sum, which uses the length as its loop limit.
  if (length < kSmartMinLength || length > kSmartMaxLength)
    return Fail(error, "the image length is outside 80-255");
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += memory[i];
  // The low byte of the total must be 0: a total of 0x1200 passes, 0x1201 does not.
  if ((sum & 0xFF) != 0) return Fail(error, "the image's byte sum is not 0");
  const uint8_t format = memory[kSmartFormatAddress];
  if (format & kSmartFormatUnusable) return Fail(error, "the image is marked not usable");
  switch (format & 0x7F) {
    case 1:
      return DecodeFormat1(memory, length, out, error);
    case 2:
      return DecodeFormat2(memory, out);
    default:
      return Fail(error, "the image format is unknown");
  }
}
