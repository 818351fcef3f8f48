// The front-end gain driver of one Velmar input: picks one of seven gain settings (scales,
// 10 mV/div to 1 V/div) for a requested full-scale range, programs the gain stages through the
// input's DAC block, sets the continuous gain DAC from the calibrated range curve, fills the
// input's code-correction table from the calibrated linearity curve and reports the volts per
// sample code. It also arms the input's overload detector and holds the vertical defaults of the
// calibration block.
#pragma once
#include <cstdint>
#include <memory>

#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarOffsetDriver;

// The ADC codes between which a gain span is measured.
extern double g_ScreenCodeUpper, g_ScreenCodeLower;
// The calibrator level of the mid code between them, at the last gain span measured.
extern double g_GainSpanMidLevel;

class cVelmarFtEndDriver {
 public:
  static constexpr int32_t kTopScale = kVelmarScales - 1;
  static constexpr int32_t kCorrectionEntries = 256;
  // The code-correction table puts the converter's mid-scale this many sample values below 0.
  static constexpr double kCorrectionBias = 1008;
  // Input modes: the 50 ohm input; any other mode is a high-impedance input.
  static constexpr int32_t kInputMode50Ohm = 6, kInputModeHighZ = 0;
  // The least sensitive setting: the full-scale range and factor an overloaded high-impedance
  // input backs off to.
  static constexpr double kLeastSensitiveRange = 8.0, kLeastSensitiveFactor = 1.0;

  cVelmarFtEndDriver(int32_t channel, const sVelmarChannelHw& hw);
  virtual ~cVelmarFtEndDriver();

  // The full-scale range of a scale (8.01 for any other index).
  static double GetNominalRange(int32_t scale);
  static void GetDefaultSettings(sVelmarGainSetting* out, int32_t scale, int32_t channel,
                                 int32_t boardRevision);
  // The vertical defaults of the input's part of the block (the gain step's defaults).
  static void SetChannelDefaults(sVelmarCalBlock& block, int32_t channel, int32_t boardRevision);
  // The code-correction table of a linearity cubic; answers the volts per sample value.
  static double BuildCorrectionTable(const sPackedF64 linearity[4],
                                     int16_t table[kCorrectionEntries]);

  void ApplySettings(const sVelmarGainSetting& setting);
  int32_t SelectScale(int32_t scale);
  void Reapply();
  // The normal-operation entry: full-scale range in volts and the probe factor.
  void SetRange(double range, double factor);
  void SetNominalRange(int32_t scale) { SetRange(GetNominalRange(scale), 1.0); }
  int32_t GetScale() const { return scale_; }
  void SetScale(int32_t scale) { scale_ = scale; }
  void CommitScale() { committedScale_ = scale_; }
  int32_t GetCommittedScale() const { return committedScale_; }
  double GetExpansion() const { return expansion_; }
  double GetOffsetNullCode() const;
  void DisableOverload();
  void EnableOverload() { overloadEnabled_ = 1; }
  int32_t RearmOverload();
  bool IsOverloadArmed() const { return overloadEnabled_ != 0; }
  // The overload latch reset: DAC channel 27 at 9.5 V for 25 us, then 0 V.
  void PulseOverloadReset();
  void SetInputMode(int32_t mode) { inputMode_ = mode; }
  int32_t GetInputMode() const { return inputMode_; }
  const sVelmarGainSetting* GetSetting() const { return setting_.get(); }
  int32_t GetChannel() const { return channel_; }
  // The input's offset driver (the assisted calibrator levels use its offset).
  void SetOffsetDriver(cVelmarOffsetDriver* offset) { offset_ = offset; }

  // ---- what the calibrations measure, with the calibrator as the signal (velmar_gain_cals.cpp)
  // Status of a measurement: the mean is valid, clipped low or high, or the acquisition failed.
  static constexpr int32_t kMeasured = 0, kClippedLow = 1, kClippedHigh = 2, kAcqFailed = 3;
  // The mean code of a raw record (400000 points on scales 0-1, 40000 on the others), rounded to
  // 5 significant digits.
  int32_t MeasureMeanCode(double* out);
  // The level the calibrator (and, with assistance beyond +-2.4 V, the input's offset) applies.
  double SetCalibratorLevel(double volts, bool assisted);
  // 1 when no calibrator signal reaches the input (the codes at -2.4 V and +2.4 V on scale 5
  // differ by less than 100), else 0.
  int32_t CheckCalSignal();
  // The span in volts between the screen code limits with the present gain: the calibrator swept
  // over `range` about the zero code the offset driver finds (kept in *offsetCode). 0, or 1.
  int32_t MeasureRange(double range, double* span, double* offsetCode);
  // The volts between the screen code limits with the present gain, from 36 calibrator levels
  // about 0 V; 0 when fewer than two were on the screen.
  double MeasureGainSpan();
  // The code of a gain DAC channel between 15360 and 16383 with the least span (its top): 0, or
  // 1 when it is no more than 0x2fff ("Unreasonable value for GainDAC").
  int32_t FindMaxDacCode(int32_t dacChannel, int32_t* out);
  // The body of the "GainLimit" step: the 6 dB gain DAC's top into the block, the other stages'
  // tops at full code.
  int32_t RunGainLimitsCal();
  // The body of the "Gain" step: every scale's gain DAC code as a cubic of the range, with its
  // least and largest range and the centring offset code as a cubic of the gain code.
  int32_t RunGainCal(int32_t (*progress)(int32_t));
  // The body of the "Linearity" step: every scale's input volts as a cubic of the code.
  int32_t RunLinearityCal(int32_t (*progress)(int32_t));

 private:
  sVelmarVertChanCal& Cal() const;

  int32_t channel_;
  sVelmarChannelHw hw_;
  int32_t overloadEnabled_ = 1;
  int32_t scale_ = kTopScale;
  std::unique_ptr<sVelmarGainSetting> setting_;
  double expansion_ = 1.0;
  int32_t committedScale_ = 0;
  int32_t inputMode_ = kInputModeHighZ;
  cVelmarOffsetDriver* offset_ = nullptr;
};

}  // namespace Velmar
