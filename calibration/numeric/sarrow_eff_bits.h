// The effective bits of a Sarrow converter's capture of a pure sine: the capture's first buffer
// holds an entry count and 12-byte entries {sample time, 32-bit signed ADC code}. Writes no file.
#pragma once
#include <cstdint>
#include <vector>

#pragma pack(push, 4)
struct sSarrowCaptureEntry {
  double time = 0.0;
  int32_t code = 0;
};
#pragma pack(pop)
static_assert(sizeof(sSarrowCaptureEntry) == 12, "a Sarrow capture entry is 12 bytes");

struct sSarrowCapture {
  int32_t count = 0;  // entries in use (at most entries.size() are read)
  std::vector<sSarrowCaptureEntry> entries;
};

// 1 with *enob and *maxNoise set; 0 (both 0) when the capture holds no figure (fewer than four
// samples, no fundamental or no noise).
int32_t SarrowEffectiveBits(const sSarrowCapture& capture, double frequency, float* enob,
                            float* maxNoise);
