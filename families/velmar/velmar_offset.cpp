/*
 * Turns a requested offset in volts into an offset DAC code and back, using the calibration
 * block's codes per volt for the gain driver's current scale. SetOffset keeps the volts and
 * WriteOffsetCode the code, so after a change of scale the two agree again only once ReapplyOffset
 * has run.
 */
#include "families/velmar/velmar_offset.h"

#include <algorithm>
#include <cmath>

#include "acquisition/scope_timer.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_gain.h"

namespace Velmar {

namespace {

constexpr double kNullSettleSeconds = 25e-6, kOffsetSettleSeconds = 100e-6;
constexpr double kDefaultOffsetScale[kVelmarScales] = {-28000, -28000, -9000, -5200,
                                                       -3000,  -960,   -551};

}  // namespace

cVelmarOffsetDriver::cVelmarOffsetDriver(int32_t channel, const sVelmarChannelHw& hw,
                                         cVelmarFtEndDriver* gain)
    : channel_(channel), hw_(hw), gain_(gain) {}

void cVelmarOffsetDriver::SetNullDefault(sVelmarCalBlock& block, int32_t channel) {
  if (channel >= 0 && channel < kVelmarChannels) block.vert[channel].offsetNull = kDefaultNull;
}

void cVelmarOffsetDriver::SetScaleDefaults(sVelmarCalBlock& block, int32_t channel) {
  if (channel < 0 || channel >= kVelmarChannels) return;
  for (int32_t k = 0; k < kVelmarScales; ++k)
    block.vert[channel].scale[k].offsetScale = kDefaultOffsetScale[k];
}

double cVelmarOffsetDriver::OffsetScale() const {
  // Zero stands for no scale known; the conversions to volts test for it before dividing.
  if (!hw_.block || !gain_) return 0;
  const int32_t s = std::clamp(gain_->GetScale(), 0, kVelmarScales - 1);
  return hw_.block->vert[channel_ & 3].scale[s].offsetScale;
}

void cVelmarOffsetDriver::SetOffset(double volts) {
  // Kept unclamped, so ReapplyOffset starts from the requested volts even when the DAC reached its
  // end.
  offset_ = volts;
  if (hw_.dacs && hw_.block) hw_.dacs->SetNullOffset(hw_.block->vert[channel_ & 3].offsetNull);
  g_ScopeTimerTable.Delay(kNullSettleSeconds);
  const double nullCode = gain_ ? gain_->GetOffsetNullCode() : kCentreCode;
  // Rounds to the nearest code: with a null code of 8192 and -28000 codes per volt, 0.1 V gives
  // 5392.
  const double code = std::floor(nullCode + OffsetScale() * volts + 0.5);
  // An offset beyond the DAC takes the end code it reaches.
  WriteOffsetCode(static_cast<int32_t>(std::clamp(std::isfinite(code) ? code : kCentreCode, 0.0,
                                                  double{cVelmarChanDacs::kFullCode})));
}

void cVelmarOffsetDriver::WriteOffsetCode(int32_t code) {
  code = std::clamp(code, 0, cVelmarChanDacs::kFullCode);
  if (hw_.dacs) hw_.dacs->SetUserOffset(code);
  g_ScopeTimerTable.Delay(kOffsetSettleSeconds);
  // The limited code is kept even when there are no DACs to write.
  code_ = code;
}

// The sign is opposite to SetOffset's: code 5392 about 8192 at -28000 codes per volt gives -0.1 V.
double cVelmarOffsetDriver::GetOffsetVolts() const {
  const double scale = OffsetScale();
  if (scale == 0) return 0;
  return -(code_ - (gain_ ? gain_->GetOffsetNullCode() : kCentreCode)) / scale;
}

double cVelmarOffsetDriver::GetVoltsPerCode() const {
  const double scale = OffsetScale();
  return scale == 0 ? 0 : 1 / scale;
}

}  // namespace Velmar
