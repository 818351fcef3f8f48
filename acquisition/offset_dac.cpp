/*
 * Turns a channel's offset in volts into a 16-bit code and writes it to the DAC that the installed
 * neighbours object names. The scale is computed anew for each write, so a changed calibration
 * offset takes effect at the next one.
 */
#include "acquisition/offset_dac.h"

#include <algorithm>
#include <cmath>

#include "acquisition/acq_if.h"
#include "acquisition/dac.h"
#include "core/contract.h"

namespace {
cContract<cOffsetDacNeighbours> g_offsetDacNeighbours;

constexpr double kFullScaleCode = 65535.0;
// The DAC spans 16.5 V, centred on the calibrated offset.
constexpr double kSpanVolts = 16.5;
constexpr double kHalfSpanVolts = 8.25;
}  // namespace

cOffsetDacNeighbours& OffsetDacNeighbours() { return g_offsetDacNeighbours.Get(); }
void InstallOffsetDacNeighbours(std::unique_ptr<cOffsetDacNeighbours> impl) {
  g_offsetDacNeighbours.Install(std::move(impl));
}

sOffsetDacScale GetOffsetDacScale(int32_t channel) {
  static const double gain = kFullScaleCode / -kSpanVolts;
  const double d = g_pAcqIF ? g_pAcqIF->GetChannelCalOffset(channel) : 0.0;
  // With d = 0 the offset is 32767.5, so 0 V gives code 32768, +8.25 V gives 0 and -8.25 V gives
  // 65535.
  return {kFullScaleCode - (-d - kHalfSpanVolts) * gain, gain};
}

void SetOffsetDacVolts(int32_t channel, double volts) {
  const sOffsetDacScale scale = GetOffsetDacScale(channel);
  const double code = volts * scale.gain + scale.offset + 0.5;
  // A NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(code)) return;
  cDac* dac = OffsetDacNeighbours().OffsetDac(channel);
  if (dac) dac->Write(static_cast<int32_t>(std::clamp(code, 0.0, kFullScaleCode)));
}
