#include "families/velmar/velmar_gain.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "core/number_format.h"
#include "families/velmar/velmar_chan_dacs.h"

namespace Velmar {

double g_ScreenCodeUpper = 250.0, g_ScreenCodeLower = 5.0;

namespace {

constexpr double kNominalRange[kVelmarScales] = {0.08, 0.16, 0.4, 0.8, 1.6, 4.0, 8.0};
constexpr double kNoScaleRange = 8.01;
// Board revisions from this one on have fixed bandwidth codes and other screen code limits.
constexpr int32_t kNewFrontEndRevision = 6;
constexpr double kNewScreenCodeUpper = 244.36363636363637, kNewScreenCodeLower = 11.63636363636364;
constexpr int32_t kFullBandwidth = 0x3FFF;
constexpr int32_t kDefaultVernier = 8192, kDefaultGain6dB = 0x3600;
// {pad20, atten15, stage4dB, bandwidth of inputs 1-4} per scale.
struct sScaleDefault {
  int32_t pad20, atten15, stage4dB, bandwidth[kVelmarChannels];
};
constexpr sScaleDefault kScaleDefaults[kVelmarScales] = {
    {0, 0, 1, {5000, 4800, 5000, 5300}}, {0, 0, 0, {5500, 5500, 5500, 5700}},
    {0, 2, 0, {5700, 5300, 5700, 5900}}, {0, 3, 0, {6000, 6000, 6000, 6200}},
    {1, 0, 0, {5300, 5300, 5300, 5300}}, {1, 2, 0, {5700, 5300, 5700, 6000}},
    {1, 3, 0, {5700, 5500, 5700, 6200}}};
constexpr double kDefaultLinearitySlope[kVelmarScales] = {0.0005, 0.00062, 0.0015, 0.003,
                                                          0.006,  0.015,   0.03};
constexpr double kDefaultCentreCode = 8192, kDefaultRangeBase = 4096, kDefaultRangeSpan = 8192;
constexpr double kDefaultMaxRange = 1.1, kDefaultMinRange = 0.9;
constexpr int32_t kMaxDacCode = 16383;

constexpr int32_t kRangeDigits = 5;
constexpr double kSmallestRange = 0.08;
// From this range on the volts per code take the expansion factor; below it they scale by the
// effective range over the one the scale's nominal range gets.
constexpr double kExpandFrom = 0.09;
// The correction table: codes are centred at 127.5, 1008 steps of bias, and clamped.
constexpr double kCodeCentre = 127.5, kTableSpan = 63456;
constexpr double kTableMin = -32736, kTableMax = 30720;
// The overload detector: thresholds at 0.55 x (2.5 x range, held to 1..5) volts, a 9.5 V reset
// pulse, and the parked thresholds while the detector is disabled.
constexpr double kOverloadRangeFactor = 2.5, kOverloadMin = 1.0, kOverloadMax = 5.0;
constexpr double kOverloadThreshold = 0.55, kResetPulseVolts = 9.5;
constexpr double kParkedPos = 9.5, kParkedNeg = -10.0;
constexpr double kSettleSeconds = 25e-6;
constexpr int32_t kOverloadBitBase = 4;

}  // namespace

cVelmarFtEndDriver::cVelmarFtEndDriver(int32_t channel, const sVelmarChannelHw& hw)
    : channel_(channel), hw_(hw) {}

cVelmarFtEndDriver::~cVelmarFtEndDriver() = default;

double cVelmarFtEndDriver::GetNominalRange(int32_t scale) {
  return scale >= 0 && scale < kVelmarScales ? kNominalRange[scale] : kNoScaleRange;
}

void cVelmarFtEndDriver::GetDefaultSettings(sVelmarGainSetting* out, int32_t scale, int32_t channel,
                                            int32_t boardRevision) {
  const sScaleDefault& d = kScaleDefaults[std::clamp(scale, 0, kTopScale)];
  *out = {};
  out->pad20 = d.pad20;
  out->atten15 = d.atten15;
  out->stage4dB = d.stage4dB;
  out->vernier3dB = kDefaultVernier;
  out->gain6dB = kDefaultGain6dB;
  out->bandwidth = boardRevision >= kNewFrontEndRevision
                       ? kFullBandwidth
                       : d.bandwidth[std::clamp(channel, 0, kVelmarChannels - 1)];
}

void cVelmarFtEndDriver::SetChannelDefaults(sVelmarCalBlock& block, int32_t channel,
                                            int32_t boardRevision) {
  if (channel < 0 || channel >= kVelmarChannels) return;
  if (boardRevision >= kNewFrontEndRevision) {
    g_ScreenCodeUpper = kNewScreenCodeUpper;
    g_ScreenCodeLower = kNewScreenCodeLower;
  }
  sVelmarVertChanCal& v = block.vert[channel];
  v.maxDac1dB = v.maxDac3dB = v.maxDac4dB = v.maxDac6dB = kMaxDacCode;
  for (int32_t k = 0; k < kVelmarScales; ++k) {
    sVelmarScaleCal& s = v.scale[k];
    const double n = kNominalRange[k];
    GetDefaultSettings(&s.setting, k, channel, boardRevision);
    const double offset[4] = {kDefaultCentreCode, 0, 0, 0};
    const double range[4] = {kDefaultRangeBase, kDefaultRangeSpan / n, 0, 0};
    const double linearity[4] = {0, kDefaultLinearitySlope[k], 0, 0};
    std::copy(offset, offset + 4, s.offsetValue);
    std::copy(range, range + 4, s.range);
    std::copy(linearity, linearity + 4, s.linearity);
    s.maxRange = kDefaultMaxRange * n;
    s.minRange = kDefaultMinRange * n;
  }
}

double cVelmarFtEndDriver::BuildCorrectionTable(const sPackedF64 linearity[4],
                                                int16_t table[kCorrectionEntries]) {
  const double m = std::min(-Cubic(linearity, -kCodeCentre), Cubic(linearity, kCodeCentre));
  const double q = 2 * m / kTableSpan;
  for (int32_t i = 0; i < kCorrectionEntries; ++i) {
    double e = (Cubic(linearity, i - kCodeCentre) - kCorrectionBias * q) / q;
    // A curve without gain gives no number: such an entry takes the middle of the table.
    if (!std::isfinite(e)) e = 0;
    table[i] = static_cast<int16_t>(std::round(std::clamp(e, kTableMin, kTableMax)));
  }
  return q;
}

sVelmarVertChanCal& cVelmarFtEndDriver::Cal() const { return hw_.block->vert[channel_ & 3]; }

void cVelmarFtEndDriver::ApplySettings(const sVelmarGainSetting& setting) {
  if (!setting_) setting_ = std::make_unique<sVelmarGainSetting>();
  *setting_ = setting;
  if (cVelmarChanDacs* d = hw_.dacs) {
    if (hw_.block) {
      d->Set1dBOnCode(Cal().maxDac1dB);
      d->Set4dBOnCode(Cal().maxDac4dB);
    }
    d->Set1dBGain(setting.stage1dB);
    d->Set20dBPad(setting.pad20);
    d->Set4dBGain(setting.stage4dB);
    d->Set6dBGain(setting.gain6dB);
    d->Set15dBMode(setting.atten15);
    d->SetBandwidth(setting.bandwidth);
    d->Set3dBVernier(setting.vernier3dB);
  }
  if (hw_.applyOstrelCal) hw_.applyOstrelCal(channel_);
  g_ScopeTimerTable.Delay(kSettleSeconds);
}

int32_t cVelmarFtEndDriver::SelectScale(int32_t scale) {
  sVelmarGainSetting s;
  GetDefaultSettings(&s, scale, channel_, hw_.dacs ? hw_.dacs->GetBoardRevision() : 0);
  ApplySettings(s);
  scale_ = std::clamp(scale, 0, kTopScale);
  return RearmOverload();
}

void cVelmarFtEndDriver::Reapply() {
  if (setting_) ApplySettings(sVelmarGainSetting(*setting_));
  RearmOverload();
}

namespace {
// The range the gain DAC is set for when range r is asked of a scale: r, or the scale's least
// range when r is below it (never below the smallest range).
double EffectiveRange(const sVelmarScaleCal& cal, double r) {
  if (!(r < cal.minRange)) return r;
  return cal.minRange < kSmallestRange ? kSmallestRange : static_cast<double>(cal.minRange);
}
}  // namespace

void cVelmarFtEndDriver::SetRange(double range, double factor) {
  if (!hw_.block) return;
  const double r = RoundToSignificant(range, kRangeDigits);
  int32_t s = 0;
  while (s < kTopScale && !(Cal().scale[s].maxRange >= r)) ++s;
  sVelmarScaleCal& cal = Cal().scale[s];
  const double e = EffectiveRange(cal, r);
  expansion_ = e / kNominalRange[s];
  const int32_t previous = scale_;
  scale_ = s;
  if (s > previous && !RearmOverload()) return;
  cal.setting.gain6dB = static_cast<int32_t>(Cubic(cal.range, e) + 0.5);
  ApplySettings(cal.setting);
  if (s <= previous && !RearmOverload()) return;
  int16_t table[kCorrectionEntries];
  double v = BuildCorrectionTable(cal.linearity, table);
  if (hw_.setCorrectionTable) hw_.setCorrectionTable(channel_, table, kCorrectionEntries);
  // The linearity curve holds for the gain the scale's nominal range gets; the gain DAC is set
  // for e, so the volts per code scale by e over that range's effective range.
  if (!(range < kExpandFrom)) {
    v *= expansion_;
  } else {
    const double e0 = EffectiveRange(cal, kNominalRange[s]);
    if (e0 > 0) v *= e / e0;
  }
  if (hw_.setVerticalIncrement) hw_.setVerticalIncrement(channel_, v * factor);
}

double cVelmarFtEndDriver::GetOffsetNullCode() const {
  if (!hw_.block) return 0;
  const sVelmarScaleCal& cal = Cal().scale[std::clamp(scale_, 0, kTopScale)];
  return Cubic(cal.offsetValue, setting_ ? setting_->gain6dB : cal.setting.gain6dB);
}

void cVelmarFtEndDriver::DisableOverload() {
  if (hw_.boardReg0) hw_.boardReg0->ClearBit(channel_ + kOverloadBitBase);
  overloadEnabled_ = 0;
}

void cVelmarFtEndDriver::PulseOverloadReset() {
  if (!hw_.dacs) return;
  hw_.dacs->WriteVolts(cVelmarChanDacs::kOverloadReset, kResetPulseVolts);
  g_ScopeTimerTable.Delay(kSettleSeconds);
  hw_.dacs->WriteVolts(cVelmarChanDacs::kOverloadReset, 0.0);
}

int32_t cVelmarFtEndDriver::RearmOverload() {
  const double a =
      std::clamp(GetNominalRange(scale_) * kOverloadRangeFactor, kOverloadMin, kOverloadMax);
  if (hw_.dacs) {
    hw_.dacs->WriteVolts(cVelmarChanDacs::kNegOverload, kOverloadThreshold * a);
    hw_.dacs->WriteVolts(cVelmarChanDacs::kPosOverload, -kOverloadThreshold * a);
  }
  g_ScopeTimerTable.Delay(kSettleSeconds);
  PulseOverloadReset();
  if (overloadEnabled_) {
    if (hw_.boardReg0) hw_.boardReg0->SetBit(channel_ + kOverloadBitBase);
    return 1;
  }
  if (hw_.dacs) {
    hw_.dacs->WriteVolts(cVelmarChanDacs::kNegOverload, kParkedPos);
    hw_.dacs->WriteVolts(cVelmarChanDacs::kPosOverload, kParkedNeg);
  }
  g_ScopeTimerTable.Delay(kSettleSeconds);
  PulseOverloadReset();
  return 1;
}

}  // namespace Velmar
