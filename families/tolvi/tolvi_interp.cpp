/*
 * Combines the board's coarse count and interpolator ADC reading into a trigger time, and supplies
 * the skew of the trigger path. Gain, hesitation and skews are looked up in the calibration block
 * at each call, with fixed fallbacks when there is no block. The debug methods drive a shared pair
 * of latches in the same order, and the spread test repeats one of them, reading the time after
 * each forced trigger.
 */
#include "families/tolvi/tolvi_interp.h"

#include "acquisition/acq_status.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "trigger/model/trig_services.h"

namespace Tolvi {

namespace tolvi_interp {
// A reading whose 32-bit word is negative is not ready yet.
constexpr uint32_t kNotReady = 0x80000000u;
// The trigger setting's source set holds the channels among the first 40 signals.
constexpr int32_t kSourceSetSize = 40;
}  // namespace tolvi_interp

cTolviInterp::cTolviInterp(cHwReg<unsigned int>* hesitation, cHwReg<unsigned int>* adc,
                           cHwReg<unsigned int>* count, const sTolviCalBlock* cal,
                           const sTolviInterpLatches& latches)
    : hesitationReg_(hesitation), adcReg_(adc), countReg_(count), cal_(cal), latches_(latches) {}

uint32_t cTolviInterp::ReadInterpolatorAdc() { return adcReg_ ? adcReg_->Read() : 0; }
uint32_t cTolviInterp::ReadOscillatorCount() { return countReg_ ? countReg_->Read() : 0; }

double cTolviInterp::ReadTriggerTime() {
  const uint32_t count = ~ReadOscillatorCount() & kCoarseMask;
  const int32_t fine = InterpFineReading(ReadInterpolatorAdc());
  // Adding 7 modulo 8 steps the count back by one, wrapping at zero: a register value of 5 inverts
  // to 2 and gives 1 ns, while 7 inverts to 0 and gives 7 ns.
  const uint32_t k = (count + kCoarseOffset) & kCoarseMask;
  const double coarse = k * kCoarseSeconds;
  if (rawMode_) return coarse;
  const double gain = cal_ ? static_cast<double>(cal_->interpGain) : kDefaultGain;
  return coarse + fine * gain;
}

void cTolviInterp::RestoreHesitation() {
  SetHesitation(cal_ ? cal_->hesitation : kDefaultHesitation);
}

void cTolviInterp::SetHesitation(int32_t value) {
  hesitation_ = value;
  if (hesitationReg_) hesitationReg_->Write(static_cast<unsigned int>(value));
}

double cTolviInterp::GetChannelSkew(const sSignalSet& triggerSources) {
  if (overrideOn_) return overrideValue_;
  // No early exit, so the highest channel wins. The choice is stored and serves later calls whose
  // sources hold none of these channels; an active override returns before it is updated.
  for (int32_t c = 0; c < kChannels; ++c)
    if (triggerSources.Test(c)) triggerChannel_ = c;
  if (triggerChannel_ < 0 || triggerChannel_ >= kChannels || !cal_) return 0.0;
  return static_cast<double>(cal_->skew[triggerChannel_].trig[skewSelect_]);
}

double cTolviInterp::GetChannelSkew() {
  sSignalSet sources(tolvi_interp::kSourceSetSize);
  sources.Add(GetCurrentTrigSource());
  return GetChannelSkew(sources);
}

void cTolviInterp::WriteLatch(cLatchBits<unsigned int>* latch, unsigned int value) {
  if (latch) latch->Write(value);
}

void cTolviInterp::ForceDebugTrigger() {
  cAcqStatus* status = latches_.status;
  if (status) status->ClearForceTrigger();
  WriteLatch(latches_.debugTrigger, 1);
  // Writing 0 first gives the arm latch a rising edge even if it was left at 1.
  WriteLatch(latches_.debugArm, 0);
  WriteLatch(latches_.debugArm, 1);
  if (status) {
    status->ForceTrigger();
    status->ClearForceTrigger();
  }
  WriteLatch(latches_.debugTrigger, 0);
}

int32_t cTolviInterp::AcquireDebugTriggered() {
  if (latches_.status) latches_.status->Arm(1);
  WriteLatch(latches_.debugTrigger, 1);
  WriteLatch(latches_.debugArm, 0);
  WriteLatch(latches_.debugArm, 1);
  if (!(ReadInterpolatorAdc() & tolvi_interp::kNotReady)) return 0;
  // With the read above, up to 101 readings are tried, 0.5 microseconds apart, before giving up.
  for (int32_t i = 0; i < kDebugRereads; ++i) {
    g_ScopeTimerTable.Delay(kDebugWaitSeconds);
    if (!(ReadInterpolatorAdc() & tolvi_interp::kNotReady)) return 0;
  }
  g_ScopeTimerTable.Delay(kDebugWaitSeconds);
  return 1;
}

int32_t cTolviInterp::TestReadingSpread() {
  double seen[kSpreadReadings];
  int32_t distinct = 0;
  for (int32_t i = 0; i < kSpreadReadings; ++i) {
    ForceDebugTrigger();
    const double t = ReadTriggerTime();
    bool known = false;
    // Exact comparison works because equal register readings go through identical arithmetic.
    for (int32_t j = 0; j < distinct && !known; ++j) known = seen[j] == t;
    if (!known) seen[distinct++] = t;
  }
  return distinct >= kSpreadMinDistinct ? 1 : 0;
}

}  // namespace Tolvi
