/*
 * Holds the chips' constant tables and the lookups and bit rules built on them. Lookups check
 * their index first and answer a bad one with an empty name, null, 0.0, -1 or the unchanged input,
 * so callers can pass unchecked values. Nothing here keeps state, and the functions can be called
 * in any order.
 */
#include "hardware/memctl/quillon_types.h"

namespace {

const char* const kKindNames[kQuillonKinds] = {"1 Ch Anlg", "2 Ch Anlg", "2-1 Ch Anlg",
                                               "16 Ch Dig"};

constexpr uint32_t kAll = 0xFFFFFFFFu, kEven = 0xFFFFFFFEu;
const sCompressorType kTypes[kCompressorTypes] = {
    {"Analog Pass", 1, 0, 0, 1, 1, 1, 1},      {"SD", 1, 0, 0, 1, 1, kAll, 1},
    {"LFD", 1, 0, 1, 2, 1, kAll, 1},           {"PD", 1, 56, 0, 4, 2, kEven, 2},
    {"PD Overlap", 1, 57, 0, 4, 2, kEven, 2},  {"HiRes", 1, 48, 0, 4, 2, kEven, 2},
    {"Kandor", 1, 40, 1, 8, 2, kEven, 4},      {"Kandor Overlap", 1, 41, 1, 8, 2, kEven, 4},
    {"Timing Pass", 0, 0, 0, 1, 1, 1, 1},      {"Timing SD", 0, 0, 0, 1, 1, kAll, 1},
    {"Timing Glitch", 0, 52, 0, 4, 2, kEven, 2}, {"Running PD", 1, 120, 0, 1, 1, 1, 1},
};

// [two-channel][device count 0-4]
constexpr double kRateLow[2][5] = {{0, 599990000, 399990000, 0, 399990000},
                                   {0, 199990000, 99990000, 0, 99990000}};
constexpr double kRateHigh[2][5] = {{0, 9990000, 499990000, 0, 999990000},
                                    {0, 4990000, 249990000, 0, 499990000}};

// [group: delays 0 and 5-8, delays 9-12][variant][phase]
constexpr int8_t kPartnerPhases[2][3][kSlicePhases] = {
    {{6, 7, 7, 7, 7, 7, 7, 0}, {6, 6, 6, 6, 6, 7, 7, 5}, {6, 6, 6, 6, 6, 6, 7, 5}},
    {{3, 4, 4, 2, 2, 3, 3, 3}, {4, 4, 5, 5, 3, 3, 4, 4}, {4, 4, 5, 5, 3, 3, 4, 4}},
};

}  // namespace

const char* QuillonKindName(int32_t kind) {
  return kind >= 0 && kind < kQuillonKinds ? kKindNames[kind] : "";
}

const sCompressorType* CompressorType(int32_t type) {
  return type >= 0 && type < kCompressorTypes ? &kTypes[type] : nullptr;
}

bool IsTwoChannelSetup(int32_t kind, int32_t portMode) {
  return kind == kQuillonPairedChannel || kind == kQuillonDigital ||
         (kind == kQuillonTwoChannel && portMode == 0);
}

int32_t CeilLog2(uint64_t n) {
  int32_t k = 0;
  while (k < 64 && (uint64_t{1} << k) < n) ++k;
  return k;
}

// Only type 5 from interval 2 up gets a shift. The base grows with the interval up to 13 and the
// rest goes into the shift: interval 16 gives base 12 and shift 0, interval 100 gives k = 7, so
// base 13 and shift 2.
int32_t ComputeHiResShift(int32_t type, uint32_t interval, int32_t* bits) {
  int32_t shift = 0, base = 8;
  if (type == 5 && interval >= 2) {
    const int32_t k = CeilLog2(interval);
    if (k > 5) {
      shift = k - 5;
      base = 13;
    } else {
      base = 8 + k;
    }
  }
  if (bits) *bits = base;
  return shift;
}

// Even bits go to the low half and odd bits to the high half: 0xE has bits 1, 2 and 3 set and
// becomes 0x00030002.
uint32_t DeinterleaveBits(uint32_t v) {
  uint32_t r = 0;
  for (int32_t i = 0; i < 16; ++i) {
    r |= ((v >> (2 * i)) & 1u) << i;
    r |= ((v >> (2 * i + 1)) & 1u) << (16 + i);
  }
  return r;
}

double RateRangeLow(bool twoChannel, int32_t deviceCount) {
  return deviceCount >= 0 && deviceCount < 5 ? kRateLow[twoChannel ? 1 : 0][deviceCount] : 0.0;
}

double RateRangeHigh(bool twoChannel, int32_t deviceCount) {
  return deviceCount >= 0 && deviceCount < 5 ? kRateHigh[twoChannel ? 1 : 0][deviceCount] : 0.0;
}

int32_t SlicePartner(int32_t index) {
  if (index == 0) return 13;
  if (index >= 5 && index <= 12) return index + 9;
  return -1;
}

int32_t SlicePartnerPhase(int32_t index, int32_t variant, int32_t phase) {
  if (SlicePartner(index) < 0 || phase < 0 || phase >= kSlicePhases) return -1;
  const int32_t group = index >= 9 ? 1 : 0;
  // The sign of the variant picks the row: index 5, variant 0, phase 7 reads group 0, row 1 and
  // gives 5.
  const int32_t v = variant < 0 ? 0 : (variant == 0 ? 1 : 2);
  return kPartnerPhases[group][v][phase];
}

namespace {
constexpr int32_t kPeakTypes[] = {3, 4, 6, 7};
constexpr int32_t kPairingModes = 3;
constexpr int32_t kAnalogSources = 4;
constexpr int32_t kSourceRemap[kPairingModes][kAnalogSources] = {
    {0, 1, 2, 3},
    {0, 0, 2, 2},
    {1, 1, 3, 3},
};
}  // namespace

bool IsPeakOrKandorType(int32_t type) {
  for (const int32_t t : kPeakTypes)
    if (t == type) return true;
  return false;
}

// Mode 1 sends sources 1 and 3 to 0 and 2; mode 2 sends 0 and 2 to 1 and 3.
int32_t MapSourceForMode(int32_t source, int32_t mode) {
  if (source < 0 || source >= kAnalogSources || mode < 0 || mode >= kPairingModes) return source;
  return kSourceRemap[mode][source];
}
