/*
 * Picks the full-scale limits of an input from a fixed row of ranges, one for channels and one for
 * the external trigger input, by the working impedance held in the base class. Limits makes the
 * choice for both classes.
 */
#include "families/kandor/kandor_front_end.h"

namespace Kandor {

namespace kandor_front_end {
constexpr int32_t kHighImpedance = 1;
// Full-scale range limits {minimum, maximum at 1 Mohm, maximum at 50 ohm, resolution}.
struct sRangeLimits {
  double minimum, maximumHigh, maximumLow, resolution;
};
constexpr sRangeLimits kChannelRanges = {0.008, 40.0, 8.0, 0.0008};
constexpr sRangeLimits kExtTriggerRanges = {1.0, 25.0, 8.0, 0.1};

// Impedance code 1 selects the 1 Mohm maximum and any other code the 50 ohm one, so a channel gets
// 40 V for 1 and 8 V for 0.
void Limits(const sRangeLimits& r, int32_t impedance, sScaleLimits* out) {
  if (!out) return;
  *out = {r.minimum, impedance == kHighImpedance ? r.maximumHigh : r.maximumLow, r.resolution};
}
}  // namespace kandor_front_end

void cKandorFrontEnd::GetScaleLimits(sScaleLimits* out) {
  kandor_front_end::Limits(kandor_front_end::kChannelRanges, working_.impedance, out);
}

void cKandorExtTrigFtEnd::GetScaleLimits(sScaleLimits* out) {
  kandor_front_end::Limits(kandor_front_end::kExtTriggerRanges, working_.impedance, out);
}

sKandorPathState cKandorExtTrigFtEnd::GetPathState() const {
  sKandorPathState s = cKandorFrontEnd::GetPathState();
  s.gainRange = kGainRange;
  return s;
}

cKandorFrontEnd* KandorFrontEnd(int32_t input) {
  return dynamic_cast<cKandorFrontEnd*>(GetFrontEnd(input));
}

}  // namespace Kandor
