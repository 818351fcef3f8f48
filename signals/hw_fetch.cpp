/*
 * Works out by plain arithmetic how a record is decimated, which reducer mode to ask for, where
 * reading starts and how digital words are packed. Nothing is kept between calls: results depend
 * on the arguments and, for reducer limits and point sizes, on the rows DecimationTableRow
 * returns. The overall decimation comes first, since the mode choice and the aligned start both
 * take it. A chosen mode of 0 or 8 is resolved by HwEffectiveMode to the record's own type, and
 * that effective mode selects the point size.
 */
#include "signals/hw_fetch.h"

#include <algorithm>
#include <cmath>

#include "signals/hw_data_strategy.h"

namespace {
bool PlainType(int32_t t) { return t == 0 || t == 1 || t == 8 || t == 9; }
}  // namespace

int32_t HwSamplesPerPoint(int32_t type) {
  // No entry is 0, so HwHardwareDecimation can divide by the result.
  static constexpr int32_t kSamples[12] = {1, 1, 1, 2, 2, 2, 4, 4, 1, 1, 2, 1};
  return type >= 0 && type < 12 ? kSamples[type] : 1;
}

int32_t HwDataTypeCode(int32_t m, bool s) {
  switch (m) {
    case 2: return s ? 1 : 8;
    case 3:
    case 4: return s ? 0 : 9;
    case 6:
    case 7: return 7;
    case 9: return s ? 3 : 5;
    case 10: return s ? 4 : 6;
    default: return s ? 2 : 10;
  }
}

int32_t HwSourceClass(int32_t id) {
  if (id >= 0 && id <= 3) return id;
  if ((id >= 4 && id <= 19) || (id >= 36 && id <= 39) || id == 54) return 4;
  return 5;
}

int32_t HwChipSource(int32_t c, int32_t muxingMode) {
  if (c < 0 || c > 3) return c;
  if (muxingMode == 1) return c < 2 ? 0 : 2;
  if (muxingMode == 2) return c < 2 ? 1 : 3;
  return c;
}

int32_t HwComputeDecimation(const sHwDecimationInputs& in) {
  if (in.requestedMode == 0 || in.requestedMode == 8 || in.filtered || in.modeArgument == 1)
    return 1;
  double r = in.interval > 0 ? in.span / in.interval : 0;
  // A point spacing of 0.5 widens the request by 2 samples.
  if (in.pointSpacing != 0) r += std::round(1 / in.pointSpacing);
  // Outside roll mode the record length caps the request: span 1000 at interval 1 over 800 samples
  // for 100 points gives 800 / 100 = 8.
  const double n = in.recordLength < r && !in.roll ? in.recordLength : std::round(r);
  const int32_t count = std::max(in.requestedCount, 1);
  int64_t d = static_cast<int64_t>(std::ceil(n / count));
  // An empty span yields 0 here and is raised to 1, so later divisions by d hold.
  d = std::clamp<int64_t>(d, 1, INT32_MAX);
  const int32_t m = in.maxRollDecimation;
  if (in.roll && in.analog && m > 0 && d > 1) {
    // Roll decimations are held to m or a repeated halving of it, rounding d up. With m = 64, d =
    // 10 goes 32, 16 and stops, since 8 would be too small; d = 32 already takes 64.
    if (d >= m / 2) {
      d = m;
    } else {
      int64_t v = m / 2;
      while (v / 2 >= d && v / 2 >= 1) v /= 2;
      d = v;
    }
  }
  return static_cast<int32_t>(d);
}

int32_t HwHardwareDecimation(int32_t type, int32_t mode, int32_t dPerChip) {
  // Modes 2 and 9 take their limits from the rows of modes 4 and 10.
  const int32_t lookup = mode == 2 ? 4 : mode == 9 ? 10 : mode;
  const sDecimationRow& row = DecimationTableRow(type, lookup);
  int64_t minimum = std::max(row.words[kDecMinimum], 1), step = std::max(row.words[kDecStep], 1),
          maximum = std::max(row.words[kDecMaximum], 1);
  // For modes other than 0 and 8 the row's limits are divided by the samples in a point: a minimum
  // of 8 becomes 4 for a two-sample type.
  if (lookup != 0 && lookup != 8) {
    const int32_t spp = HwSamplesPerPoint(type);
    minimum = std::max<int64_t>(minimum / spp, 1);
    step = std::max<int64_t>(step / spp, 1);
    maximum = std::max<int64_t>(maximum / spp, 1);
  }
  if (dPerChip < minimum) return static_cast<int32_t>(minimum);
  if (dPerChip >= maximum) return static_cast<int32_t>(maximum);
  // Rounds up to a multiple of the step: 5 with step 4 gives 8.
  return static_cast<int32_t>((dPerChip + step - 1) / step * step);
}

int32_t HwWordsPerPoint(int32_t type, int32_t mode) {
  // The range check must precede the table lookup; a row entry of 0 or less also reads as 1.
  if (mode < 0 || mode > 10) return 1;
  const int32_t w = DecimationTableRow(type, mode).words[kDecModeFactor];
  return w > 0 ? w : 1;
}

int32_t HwChooseHardwareMode(const sHwModeInputs& in) {
  int32_t a = in.requestedMode;
  const int32_t d = in.d, type = in.type;
  if (in.formatKind == 2) {
    const int32_t min5 = std::max(DecimationTableRow(0, 5).words[kDecMinimum], 1);
    if (d >= in.perChipHiRes * min5 || type == 5) a = 5;
  }
  // Reading unreduced is preferred while the buffer holds it and little is lost.
  if (in.modeArgument != 1 && a != 3 && a != 4 && a != 6 && a != 7) {
    // b is the smallest decimation the peak reducer manages, over both chips when paired. Below
    // it, reading unreduced costs up to b - 1 samples a point: b = 8 and 500 points need 3500
    // words, a two-point request 14.
    const int32_t b = a >= 8 && a <= 10 ? std::max(DecimationTableRow(8, 10).words[kDecMinimum], 1)
                                        : in.perChipPeak * std::max(DecimationTableRow(0, 4).words[kDecMinimum], 1);
    const int64_t need = in.modeArgument == 2 || in.modeArgument == 3
                             ? 2 * b - 2
                             : static_cast<int64_t>(b - 1) * std::max(in.requestedCount, 0);
    if (d <= b - 1 && PlainType(type) && in.capacity >= need) return a >= 8 && a <= 10 ? 8 : 0;
  }
  // The substitutions below apply only at d = 1, where there is nothing left to reduce.
  if (d != 1) return a;
  if ((a == 3 || a == 4) && type != 6 && type != 7) a = 0;
  else if (a == 10 && type != 10) a = 8;
  else if ((a == 6 || a == 7) && (type == 6 || type == 7)) a = 0;
  else if (a == 5) a = 0;
  if (in.filtered) return 1;
  if (a == 10) return 8;
  if (a == 2) return PlainType(type) ? 1 : 2;
  if (a == 9) return PlainType(type) ? 8 : 9;
  return a;
}

int32_t HwEffectiveMode(int32_t chosen, int32_t type) {
  // Only 0 and 8 defer to the record: mode 0 on a type 3 record gives 3.
  if (chosen != 0 && chosen != 8) return chosen;
  if (type == 0) return 1;
  if (type == 8) return 9;
  return type;
}

int32_t HwScalerRange(double e) {
  return e < 4 ? 0 : e < 16 ? 1 : e < 64 ? 2 : e < 256 ? 3 : 4;
}

int32_t HwScalerGainWord(double g, int32_t t) {
  // 16384 stands for a gain of 1. Gain 4 at factor 1 gives 65536, whose low half is zero, so 1 is
  // written instead.
  const double v = std::trunc(16384.0 * t * g);
  int64_t w = static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  if ((w & 0xFFFF) == 0) w = g < 0 ? -1 : 1;
  return static_cast<int32_t>(w);
}

int16_t SaturateToInt16(double v, bool ceiling) {
  // The negated test also sends NaN to 32767, and both bounds are settled before the cast.
  if (!(v < 32767)) return 32767;
  if (v <= -32768) return -32768;
  return static_cast<int16_t>(ceiling ? std::ceil(v) : std::floor(v));
}

int32_t HwAlignStart(int32_t first, int32_t interpolation, int32_t d, int32_t filterLead,
                     int32_t startPhase, int32_t last, int32_t modeArgument, int32_t lastIndex) {
  d = std::max(d, 1);
  // Adding d / 2 makes the rounding down below go to the nearest multiple: with d = 10, first 103
  // gives 100 and 105 gives 110.
  const int64_t s = first / std::max(interpolation, 1) + d / 2 + filterLead;
  // The double remainder keeps rounding downward for negative s: -3 with d = 10 gives -10, before
  // the phase is added.
  int64_t start = s - ((s % d) + d) % d + startPhase;
  if (d > 1 && last - first + 1 == 2 && (modeArgument == 2 || modeArgument == 3))
    while ((lastIndex - start + 1) / d < 2 && start >= d) start -= d;
  return static_cast<int32_t>(start);
}

sHwAddress HwStartAddress(int32_t recordStart, int32_t start, int32_t unitsPerPoint,
                          int32_t samplesPerPoint, int32_t wordsPerPoint, int32_t effectiveMode,
                          double interval, bool roll, int32_t d, int32_t portFactor) {
  sHwAddress a;
  a.address = recordStart + start / std::max(unitsPerPoint, 1) * samplesPerPoint;
  if ((wordsPerPoint > 1 || effectiveMode == 5) && (a.address & 1)) {
    a.address &= ~1;
    a.timeAdjust = -interval;
  }
  if (roll && (a.address & 0x70) >= 0x50) {
    const int32_t old = a.address;
    const int32_t e = std::max(d * samplesPerPoint, 1);
    // A step that is a multiple of 128 cannot change bits 4-6, so stepping back would not end;
    // those bits are set to 4 instead. Other steps go back whole points: 0x55 with step 8 becomes
    // 0x4D.
    if (e & 0x7F) {
      while ((a.address & 0x70) >= 0x50) a.address -= e;
    } else {
      a.address = (a.address & ~0x30) | 0x40;
    }
    const int32_t w = std::max(wordsPerPoint, 1);
    // Stepping back puts extra words ahead of the wanted point; they are counted here and cut to
    // whole points.
    const int64_t skip = std::llround(static_cast<double>(old - a.address) * portFactor * w / e);
    a.skipWords = static_cast<int32_t>(skip / w * w);
  }
  return a;
}

int32_t HwWrapAddress(int64_t address, int64_t segmentWords) {
  if (segmentWords <= 0) return static_cast<int32_t>(std::clamp<int64_t>(address, INT32_MIN, INT32_MAX));
  // The remainder keeps the sign of the address, hence the second one: -10 in 1000 words gives
  // 990.
  const int64_t a = ((address % segmentWords) + segmentWords) % segmentWords;
  return static_cast<int32_t>(std::min<int64_t>(a, INT32_MAX));
}

int32_t HwPackDigitalBits(const int16_t* in, int32_t n, int32_t mode, int32_t bit, uint16_t* out) {
  if (!in || !out || n <= 0) return 0;
  static constexpr uint32_t kGlitchCode[4] = {0, 7, 2, 5};  // by level + 2 x glitch
  const uint32_t mask = 1u << (bit & 15);
  int32_t bits = 0;
  uint32_t word = 0;
  // Codes may straddle output words: the sixth 3-bit code fills bit 15 of one word and bits 0-1 of
  // the next.
  auto put = [&](uint32_t value, int32_t width) {
    for (int32_t k = 0; k < width; ++k, ++bits) {
      if (value >> k & 1u) word |= 1u << (bits & 15);
      if ((bits & 15) == 15) {
        out[bits >> 4] = static_cast<uint16_t>(word);
        word = 0;
      }
    }
  };
  if (mode == 10) {
    // A trailing word without its partner is dropped.
    for (int32_t i = 0; i + 1 < n; i += 2) {
      const uint32_t level = (static_cast<uint16_t>(in[i]) & mask) ? 1 : 0;
      const uint32_t glitch = (static_cast<uint16_t>(in[i + 1]) & mask) ? 1 : 0;
      put(kGlitchCode[level + 2 * glitch], 3);
    }
  } else {
    for (int32_t i = 0; i < n; ++i) put((static_cast<uint16_t>(in[i]) & mask) ? 1 : 0, 1);
  }
  // Flushes the last partial word, its unused high bits zero.
  if (bits & 15) out[bits >> 4] = static_cast<uint16_t>(word);
  return bits;
}

// Ids 36 to 39 wrap to bits 0 to 3, and 54 to bit 2.
int32_t HwDigitalBit(int32_t id) { return id >= 20 && id <= 35 ? id - 20 : (id - 4) & 15; }
