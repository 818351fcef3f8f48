// The Tolvi correction filter: an FIR filter over a channel's raw samples at the two highest
// sample rates. A bank of 56 filters serves it: 28 at 40 GSa/s (one per channel and scale,
// "sr_40GSa_<channel>_<mV/div>.txt" over the common "all_filters.txt", both in C:\scope\cal), and
// 28 derived from them for 20 GSa/s. Without any file the bank corrects nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "math/correction_filter.h"

namespace Tolvi {

class cTolviFilterBank {
 public:
  static constexpr int32_t kMaxTaps = 256;
  static constexpr int32_t kFileFilters = 28;
  static constexpr int32_t kFilters = 56;
  static constexpr int32_t kScales = 7;
  static constexpr const char* kFolder = "c:\\scope\\cal\\";
  static constexpr const char* kAllFiltersFile = "all_filters.txt";

  cTolviFilterBank();
  // Filters 0-27 from the files, then the float taps and the derived filters 28-55.
  void Load();
  int32_t Taps(int32_t filter) const { return taps_[filter]; }
  const float* Filter(int32_t filter) const { return taps32_[filter].data(); }
  const double* Coefficients(int32_t filter) const { return coefficients_[filter].data(); }
  // Tests and benchmarks: puts n float taps into a filter.
  void SetFilter(int32_t filter, const float* taps, int32_t n);
  // True when no filter file could be opened: nothing is corrected.
  bool NoFiles() const { return noFiles_; }
  // The file of filter 0-27 ("sr_40GSa_1_0010.txt" ...).
  static void FileName(int32_t filter, char* name, size_t size);

 private:
  std::vector<std::vector<double>> coefficients_;
  std::vector<std::vector<float>> taps32_;
  int32_t taps_[kFilters] = {};
  bool noFiles_ = false;
};

class cTolviCorrectionFilter : public cCorrectionFilter {
 public:
  static constexpr int32_t kNoFilter = 57;
  static constexpr int32_t kFirstSelected = 28;
  static constexpr int32_t kRateClasses = 4, kKinds = 3;

  // Over the process's bank, or over `bank` (tests).
  explicit cTolviCorrectionFilter(int32_t kind, const cTolviFilterBank* bank = nullptr);

  void SelectFilter(const cScopeSignal* signal);
  // out[j] = sum over k of samples[j + k] x h[m - 1 - k] in extended precision, for the
  // GetOutputCount(count) outputs; the last outputs leave out the taps that fall past the
  // record. No output when the record is shorter than the filter.
  void ApplyFilter(int32_t count, const int16_t* samples, float* out);
  int32_t IsFilterActive(const cScopeSignal* signal);

  void Prepare(const cScopeSignal* signal) override { SelectFilter(signal); }
  void Correct(int32_t count, const int16_t* samples, float* out) override {
    ApplyFilter(count, samples, out);
  }
  int32_t IsActive(const cScopeSignal* signal) override { return IsFilterActive(signal); }
  // Tap count / 2 - 1; 0 without a filter.
  int32_t GetHalfLength() override;
  double GetGain() override { return gain_; }

  int32_t SelectedFilter() const { return selected_; }
  // Tests: selects a filter of the bank (or kNoFilter).
  void ForceFilter(int32_t filter) { selected_ = filter; }

  // The filter for rate class 0-3, kind and channel entry (channel x 7 + scale class).
  static int32_t FilterFor(int32_t rateClass, int32_t kind, int32_t entry);
  // The channel entry of a signal: signals other than channels take channel 1's filters.
  static int32_t EntryOf(int32_t signalId);
  // The process's bank, loaded by the first filter.
  static cTolviFilterBank& Bank();

 private:
  bool CorrectionOn(const cScopeSignal* signal) const;
  const cTolviFilterBank& bank_;
  int32_t selected_ = kFirstSelected;
  double gain_ = 1.0;
  int32_t kind_;
};

cCorrectionFilter* MakeTolviCorrectionFilter(int32_t kind);

}  // namespace Tolvi
