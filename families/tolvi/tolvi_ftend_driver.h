// The gain path of one Tolvi input: given a full-screen range it picks one of the allowed gain
// settings ("Scales to Use": attenuator, Gain2, Gain3 packed in a gain code), sets the Pellow
// chip's vernier from the setting's calibrated range curve, programs the chip and writes the
// channel signal's volts per sample. It also fills the memory controller's code-correction
// tables from the linearity polynomial, keeps the list of allowed settings (scaleset.csv or the
// defaults) and holds the gain table's defaults.
#pragma once
#include <cstdint>

#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_channel_hw.h"

namespace Tolvi {

// A gain code: bits 0-2 attenuator step, 3-4 Gain2, 5-6 Gain3.
constexpr int32_t PackGainCode(int32_t atten, int32_t gain2, int32_t gain3) {
  return (gain3 & 3) << 5 | (gain2 & 3) << 3 | (atten & 7);
}
constexpr int32_t GainCodeAtten(int32_t code) { return code & 7; }
constexpr int32_t GainCodeGain2(int32_t code) { return (code >> 3) & 3; }
constexpr int32_t GainCodeGain3(int32_t code) { return (code >> 5) & 3; }

class cTolviFtEndDriver {
 public:
  // ADC path states: both ADCs of the pair, each channel on its own ADC, not acquired.
  static constexpr int32_t kPathPair = 0, kPathOwn = 1, kPathOff = 2;
  // Calibration sets: 20 GSa/s, 40 GSa/s.
  static constexpr int32_t kSet20 = 0, kSet40 = 1;
  static constexpr int32_t kMidVernier = 8192, kVernierSpan = 16383;
  // A vernier outside (kVernierLow, kVernierHigh) may not reach the range asked for.
  static constexpr int32_t kVernierLow = 2000, kVernierHigh = 14000;
  static constexpr int32_t kRangeKeyPerVolt = 125;
  // Volts per 16-bit sample count of one volt of range: 1/63456 x 256/245.
  static constexpr double kIncrementPerVolt = 1.5758951084215836e-05 * 1.0448979591836736;
  static constexpr int32_t kCorrectionEntries = 256;
  static constexpr double kLinearityLeast = -32736, kLinearityMost = 30720;
  static constexpr int32_t kEndOfList = -1;
  static constexpr double kOverloadVolts = 8.0;
  static constexpr const char* kScaleFile = "c:\\scope\\cal\\scaleset.csv";

  cTolviFtEndDriver(int32_t channel, const sTolviChannelHw& hw);
  virtual ~cTolviFtEndDriver() = default;

  void SetRange(double range, double probeFactor);
  int32_t SelectGainCode(double range, int32_t set);
  int32_t GetPathState() const;
  static int32_t SetOfPathState(int32_t state) { return state == kPathOwn || state == kPathOff ? kSet20 : kSet40; }
  void ApplyGainCode(int32_t code, int32_t set);
  void SetOutputsEnabled(int32_t flag);
  // The output enables of the path the converters' mode gives this channel now (its own
  // converter: the even channel's output 0, the odd channel's output 1).
  void SetOutputsOfPath();
  int32_t SetManualGain(int32_t atten, int32_t gain2, int32_t gain3, int32_t vernier);
  void SetPeaking(int32_t system, int32_t output0, int32_t output1, int32_t second);
  void ResetForCal();
  void LoadLinearityTable();
  void SetGainDefaults(int32_t set);
  // The allowed settings from `path` (the scale file by default), or the defaults when it cannot
  // be opened; logs "Loaded %d Scales to use".
  void LoadScaleList(const char* path = kScaleFile);
  void AddScale(int32_t atten, int32_t gain2, int32_t gain3);
  // The mean code of a raw record: 0 measured, 1 clipped low, 2 clipped high, 3 failed.
  int32_t MeasureMeanLevel(double* mean);

  double GetOffsetShift() const { return offsetShiftOff_ ? 0.0 : offsetShift_; }
  void SetOffsetShiftOff(int32_t off) { offsetShiftOff_ = off; }
  double GetEffectiveRange() const { return effectiveRange_; }
  int32_t GetAttenuatorStep() const { return attenStep_; }
  int32_t GetChannel() const { return channel_; }
  void SetReloadLinearity() { reloadLinearity_ = 1; }
  bool CacheUsed() const { return cacheUsed_ != 0; }
  sTolviVertCal* Cal() const;
  const sTolviChannelHw& Hw() const { return hw_; }

 private:
  sTolviGainEntry* Entry(int32_t code, int32_t set) const;
  // The Pellow record of the code's setting (enables by path state unless `keepEnables`).
  void Program(int32_t code, const sTolviGainEntry& e, int32_t vernier, int32_t state,
               bool keepEnables);
  void OutputEnables(int32_t state, int32_t* e0, int32_t* e1) const;

  int32_t channel_;
  sTolviChannelHw hw_;
  int32_t measurementSet_ = 0;
  double offsetShift_ = 0;
  int32_t attenStep_ = 0;
  int32_t offsetShiftOff_ = 0;
  double effectiveRange_ = 8.0;
  int32_t reloadLinearity_ = 1;
  int32_t cacheValid_ = 0;
  int32_t cacheUsed_ = 0;
  int32_t cachedAtten_ = 0, cachedGain2_ = 0, cachedGain3_ = 0, cachedVernier_ = 0;
  int32_t cachedKey_ = 0;
};

}  // namespace Tolvi
