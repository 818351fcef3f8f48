// The Velmar correction filter: an FIR filter over real-time channel data that flattens the front
// end's step response. A bank of 90 filters serves it: 31 at the native rate (one per channel and
// scale, "jr_20GSa.txt", "baby_20GSa.txt", "baby_10GSa.txt"), read from step-response files over
// built-in coefficients, and 59 derived by decimation for the 10 GSa/s and 5 GSa/s modes. Each
// signal takes the filter of its acquisition mode, the model's filter class, its channel and the
// channel's committed scale. Twelve further bandwidths (the rate table) replace the 28 channel
// filters at 20 GSa/s on the first filter class.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "math/correction_filter.h"

namespace Velmar {

class cVelmarFilterBank {
 public:
  static constexpr int32_t kMaxTaps = 256;
  static constexpr int32_t kFileFilters = 31;
  static constexpr int32_t kChannelFilters = 28;
  static constexpr int32_t kFilters = 90;
  static constexpr int32_t kRates = 13;
  static constexpr int32_t kNativeRate = 10;
  static constexpr const char* kFolder = "c:\\scope\\cal\\";
  static constexpr const char* kAllFiltersFile = "all_filters.txt";

  // Set 1 serves boards of revision 6 and above, set 0 the others: the built-in coefficients.
  explicit cVelmarFilterBank(int32_t set);

  // Filters 0-30 from the files (all_filters.txt's first block first, then the filter's own
  // file), over the built-in coefficients; a file that cannot be read whole changes nothing.
  void Load();
  // The native float filters 0-89: 0-30 converted, the others decimated.
  void BuildNative();
  // The 28 channel filters of a rate other than the native one.
  void BuildRate(int32_t rateIndex);

  int32_t Taps(int32_t filter) const { return taps_[filter]; }
  const float* Native(int32_t filter) const { return native_[filter].data(); }
  const double* Coefficients(int32_t filter) const { return coefficients_[filter].data(); }
  const float* RateFilter(int32_t channelFilter) const { return rate_[channelFilter].data(); }
  int32_t RateTaps() const { return rateTaps_; }
  int32_t BuiltRate() const { return builtRate_; }
  int32_t RateBuilds() const { return rateBuilds_; }

  // The file of native filter 0-30 ("sr_20GSa_1_0010.txt" ...).
  static void FileName(int32_t filter, char* name, size_t size);

 private:
  int32_t set_;
  std::vector<std::vector<double>> coefficients_;
  std::vector<std::vector<float>> native_;
  std::vector<std::vector<float>> rate_;
  int32_t taps_[kFilters] = {};
  int32_t rateTaps_ = 0;
  int32_t builtRate_ = kNativeRate;
  int32_t rateBuilds_ = 0;
};

class cVelmarCorrectionFilter : public cCorrectionFilter {
 public:
  static constexpr int32_t kNoFilter = 91;
  static constexpr int32_t kFirstSelected = 31;
  static constexpr double kNativeSampleRate = 6.0e9;

  explicit cVelmarCorrectionFilter(int32_t filterClass);

  // Picks the filter for the signal (kNoFilter while correction is off for it).
  void Select(const cScopeSignal* signal);
  // Filters count samples into count - 2 x GetHalfLength() values (a copy without a filter).
  void Apply(int32_t count, const int16_t* samples, float* out);
  // Selects the table rate nearest `rate` and builds its filters; with notify, a change of the
  // rate in use marks the acquired signals changed.
  void SetSampleRate(double rate, int32_t notify);

  void Prepare(const cScopeSignal* signal) override { Select(signal); }
  void Correct(int32_t count, const int16_t* samples, float* out) override {
    Apply(count, samples, out);
  }
  int32_t IsActive(const cScopeSignal* signal) override;
  void SetBandwidth(double rate, int32_t notify) override { SetSampleRate(rate, notify); }
  double GetBandwidth() override { return RateOf(rateInUse_); }
  double GetRequestedBandwidth() override { return RateOf(rateSelected_); }
  double GetMaxBandwidth() override { return kNativeSampleRate; }
  const float* GetBandwidthTable() override;
  int32_t GetBandwidthTableSize() override { return cVelmarFilterBank::kRates; }
  int32_t GetHalfLength() override;
  double GetGain() override { return gain_; }

  int32_t SelectedFilter() const { return selected_; }
  int32_t RateInUse() const { return rateInUse_; }
  int32_t RateSelected() const { return rateSelected_; }

  // The filter of acquisition mode 0-3 (none, 5, 10, 20 GSa/s) for the class, channel and scale.
  static int32_t FilterFor(int32_t mode, int32_t filterClass, int32_t channel, int32_t scale);
  // The table index nearest the rate (the lower one halfway between two).
  static int32_t RateIndexFor(double rate);
  static double RateOf(int32_t index);
  // The process's bank, made and built by the first filter.
  static cVelmarFilterBank& Bank();

 private:
  // False when correction is off for the signal (none, the option, or acquisition control 12).
  static bool CorrectionOn(const cScopeSignal* signal);
  const float* Taps(int32_t* count) const;

  int32_t selected_ = kFirstSelected;
  double gain_ = 1.0;
  int32_t class_;
  int32_t rateInUse_ = cVelmarFilterBank::kNativeRate;
  int32_t rateSelected_ = cVelmarFilterBank::kNativeRate;
};

cCorrectionFilter* MakeVelmarCorrectionFilter(int32_t filterClass);

}  // namespace Velmar
