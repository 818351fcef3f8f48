// The Tolvi timebase interpolator: where the trigger fell against the sample clock, from the
// board's 3-bit oscillator count (whole nanoseconds, stored inverted) and the interpolator ADC's
// 14-bit reading scaled by the calibrated gain; the hesitation DAC that sets its working point;
// the trigger-path skew of the channel the trigger comes from; one trigger through the debug
// latches; and the self test of the readings' spread.
#pragma once
#include <cstdint>

#include "acquisition/hs/hs_interp.h"
#include "core/signal_set.h"

template <class T>
class cHwReg;
template <class T>
class cLatchBits;
class cAcqStatus;

namespace Tolvi {

struct sTolviCalBlock;

// The debug latches of the switch register and the acquisition status that arm and auto-trigger.
struct sTolviInterpLatches {
  cLatchBits<unsigned int>* debugTrigger = nullptr;
  cLatchBits<unsigned int>* debugArm = nullptr;
  cLatchBits<unsigned int>* calToAux = nullptr;
  cAcqStatus* status = nullptr;
};

class cTolviInterp : public cHSInterp {
 public:
  static constexpr int32_t kChannels = 4;
  // Seconds per fine step and the hesitation code until a calibration gives them.
  static constexpr double kDefaultGain = 3.2e-13;
  static constexpr int32_t kDefaultHesitation = 108;
  // The coarse count's constant offset, modulo 8, and its step.
  static constexpr uint32_t kCoarseOffset = 7, kCoarseMask = 7;
  static constexpr double kCoarseSeconds = 1e-9;
  // A debug acquisition re-reads a negative (not ready) reading this often, waiting between.
  static constexpr int32_t kDebugRereads = 100;
  static constexpr double kDebugWaitSeconds = 0.5e-6;
  // The spread test: readings taken and the distinct ones that pass.
  static constexpr int32_t kSpreadReadings = 16, kSpreadMinDistinct = 8;

  // The registers belong to the hardware object; any may be null (then it reads 0). The gain,
  // hesitation and skews are the calibration block's (null: the defaults, no skew).
  cTolviInterp(cHwReg<unsigned int>* hesitation, cHwReg<unsigned int>* adc,
               cHwReg<unsigned int>* count, const sTolviCalBlock* cal,
               const sTolviInterpLatches& latches = {});

  double ReadTriggerTime() override;
  void RestoreHesitation();
  void SetHesitation(int32_t value);
  int32_t GetHesitation() const { return hesitation_; }
  uint32_t ReadInterpolatorAdc();
  uint32_t ReadOscillatorCount();
  void SetTriggerChannel(int32_t channel) { triggerChannel_ = channel; }
  int32_t GetTriggerChannel() const { return triggerChannel_; }
  // The skew of the trigger path in use: the override while it is on; else the highest channel
  // 0-3 of the trigger sources becomes the trigger channel (none: the last one stays) and its
  // trigger-path skew of the skew select is the answer (0 for a channel outside 0-3).
  double GetChannelSkew(const sSignalSet& triggerSources);
  // The same with the current trigger setting's source.
  double GetChannelSkew();
  void ForceDebugTrigger();
  // One acquisition triggered through the debug latches: 0 once the reading is valid, 1 when it
  // never became so. The debug-trigger latch stays set for the caller to clear.
  int32_t AcquireDebugTriggered();
  // 1 when 16 forced triggers read at least 8 distinct times, else 0.
  int32_t TestReadingSpread();
  void Poll() {}

  void SetRawMode(bool on) { rawMode_ = on; }
  void SetSkewOverride(bool on, double seconds) {
    overrideOn_ = on;
    overrideValue_ = seconds;
  }
  void SetSkewSelect(int32_t select) { skewSelect_ = select != 0 ? 1 : 0; }
  void SetClockRangeFault(bool on) { clockRangeFault_ = on; }
  bool GetClockRangeFault() const { return clockRangeFault_; }
  void SetCalTriggerHysteresis(int32_t h) { calHysteresis_ = h; }
  int32_t GetCalTriggerHysteresis() const { return calHysteresis_; }
  const sTolviCalBlock* Cal() const { return cal_; }

 private:
  void WriteLatch(cLatchBits<unsigned int>* latch, unsigned int value);

  int32_t skewSelect_ = 0;
  int32_t triggerChannel_ = 0;
  bool rawMode_ = false;
  bool overrideOn_ = false;
  double overrideValue_ = 0;
  int32_t calHysteresis_ = 0;
  int32_t hesitation_ = 0;
  cHwReg<unsigned int>* hesitationReg_;
  cHwReg<unsigned int>* adcReg_;
  cHwReg<unsigned int>* countReg_;
  bool clockRangeFault_ = false;
  const sTolviCalBlock* cal_;
  sTolviInterpLatches latches_;
};

}  // namespace Tolvi
