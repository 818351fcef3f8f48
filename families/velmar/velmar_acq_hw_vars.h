// The Velmar board's acquisition hardware variables: its memory depths, digital depth, sample-rate
// limit, channel modes and timing record.
#pragma once
#include <cstdint>

#include "acquisition/acq_hw_vars.h"

namespace Velmar {

// Time resolution, then two fixed values of the family's timing record.
struct sVelmarTimingRecord {
  float resolution;
  float span;
  float step;
};

class cVelmarAcqHwVars : public cAcqHwVars {
 public:
  static constexpr int32_t kDepthCount = 27;
  static constexpr int32_t kDigitalDepth = 32768;
  // Rates at or above this are not supported.
  static constexpr double kMaxRate = 2000000000.01;

  cVelmarAcqHwVars();
  // The table of deepest records by kind (0 or 1) and channel mode (0, or 1 for every mode above).
  int32_t GetMaxDepth(int32_t zero, int32_t mode, int32_t kind) override;
  int32_t GetDigitalDepth() const { return kDigitalDepth; }
  bool IsRateSupported(float rate) const { return rate < kMaxRate; }
  int32_t MapChannelMode(int32_t mode, int32_t* out) const;
  int32_t GetChannelModeCode(int32_t mode) const;
  const sVelmarTimingRecord& GetTimingRecord() const { return timing_; }
  static const int32_t* DepthTable();
  uint32_t flags = 0;

 private:
  sVelmarTimingRecord timing_{1e-11f, 20.0f, 1e-12f};
};

}  // namespace Velmar
