// The Tolvi board's acquisition hardware variables: its memory depths by memory-controller mode
// and channel kind, the fixed digital depth, the sample-rate limit and the acquisition-type codes.
#pragma once
#include <cstdint>

#include "acquisition/acq_hw_vars.h"

namespace Tolvi {

class cTolviAcqHwVars : public cAcqHwVars {
 public:
  static constexpr int32_t kDigitalDepth = 0x40000;
  // The depth with the deep-memory flag, and the deepest entry of the table.
  static constexpr int32_t kFlaggedDepth = 32800000;
  // Rates below these (samples per second) are allowed, alone or interleaved.
  static constexpr double kMaxRate = 2e9 + 0.01, kMaxInterleavedRate = 4e9 + 0.01;
  static constexpr int32_t kLastAcqType = 3;

  // Fills the timebase-scale limits: the model's time resolution as their minimum.
  cTolviAcqHwVars();

  // With the flag the deepest record; otherwise the table's entry for the memory-controller
  // mode (0-2; others count as the nearest) and kind (0, or 1 for every kind above 0).
  int32_t GetMaxMemoryDepth(int32_t flag, int32_t kind, int32_t mode) const;
  int32_t GetDigitalDepth() const { return kDigitalDepth; }
  bool IsSampleRateAllowed(float rate, int32_t interleaved) const;
  // Types 0-3 are written to out as they stand; always 1.
  int32_t MapAcqType(int32_t type, int32_t* out) const;
  // 1-3 for types 1-3, 0 for every other.
  int32_t GetAcqTypeCode(int32_t type) const;

  // What the HS layer asks: the table by (0, kind, mode).
  int32_t GetMaxDepth(int32_t zero, int32_t kind, int32_t mode) override {
    return GetMaxMemoryDepth(zero, kind, mode);
  }

  // {minimum time per division, maximum, resolution}, seconds.
  struct sScaleLimits {
    float min, max, resolution;
  };
  static const sScaleLimits& ScaleLimits();
};

}  // namespace Tolvi
