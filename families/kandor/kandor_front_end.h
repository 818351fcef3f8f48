// The Kandor input front ends as far as the family has them: a channel's front end and the
// external-trigger input of two-channel models, each with its full-scale range limits by input
// impedance and reporting the path its signal takes now (input impedance, attenuators, gain
// range, vernier), which the trigger hysteresis and output amplitude follow. The path comes from
// the front-end driver's record in force; until the driver exists an input has no such record
// and reports every field 0. The rest of the input is the base front end's.
#pragma once
#include <cstdint>

#include "acquisition/front_end.h"

namespace Kandor {

// The path of an input's signal. gainRange: 0 below a calibrated range of 0.04 V, 1 up to
// 0.08 V, 2 above.
struct sKandorPathState {
  int32_t lowImpedance = 0;
  int32_t attenuator = 0;
  int32_t gainRange = 0;
  int32_t vernier = 0;
  int32_t attenuator2 = 0;
};
constexpr int32_t kGainRanges = 3;

class cKandorFrontEnd : public cFrontEnd {
 public:
  static constexpr int32_t kFamilyValue = 0;
  cKandorFrontEnd(int32_t input, int32_t group) : cFrontEnd(input, group, kFamilyValue) {}

  // Full scale 8 mV to 40 V at 1 Mohm, to 8 V at 50 ohm, in steps of 0.8 mV.
  void GetScaleLimits(sScaleLimits* out) override;
  // Every field 0 while the input has no driver record in force.
  virtual sKandorPathState GetPathState() const { return {}; }
};

// The external-trigger input (channel 4 of a two-channel model): a trigger-only input, always in
// the top gain range; its range step (the second attenuator) stays 0 until the input chooses its
// ranges.
class cKandorExtTrigFtEnd final : public cKandorFrontEnd {
 public:
  static constexpr int32_t kGainRange = 2;
  using cKandorFrontEnd::cKandorFrontEnd;

  int32_t GetInputKind() const override { return 1; }
  // Full scale 1 V to 25 V at 1 Mohm, to 8 V at 50 ohm, in steps of 0.1 V.
  void GetScaleLimits(sScaleLimits* out) override;
  sKandorPathState GetPathState() const override;
};

// The Kandor front end input n (0-3) uses now; null where it uses another (an input the model
// does not have) or outside 0-3.
cKandorFrontEnd* KandorFrontEnd(int32_t input);

}  // namespace Kandor
