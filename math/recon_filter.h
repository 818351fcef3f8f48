// The sin(x)/x reconstruction filter: holds the coefficient set that suits the current record
// (by board family, model bandwidth class and the record's sample-rate class), and runs the
// polyphase interpolation at 1, 2, 4, 8 or 16 points per sample, after the front end's
// correction filter when that one is active. Two instances exist: the main one, which follows
// the signals, and the edge one, which always uses the edge filter with the plain correction
// filter (measurements interpolate edges of records already reconstructed with it).
//
// Not thread-safe: the analyzer and the acquisition thread take turns (the run cycle keeps them
// apart). The output of Interpolate is valid until the next call.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "math/correction_filter.h"
#include "math/recon_coefficients.h"

class cScopeSignal;

constexpr int32_t kReconRatioCount = 5;  // 1, 2, 4, 8, 16
constexpr int32_t kReconMaxRatio = 16;
constexpr int32_t kReconRateClasses = 4;
constexpr int32_t kReconBandwidthClasses = 3;
constexpr int32_t kReconFamilies = 3;
// The valid range of 16-bit reconstructed samples (above it lie the special codes).
constexpr int32_t kReconSampleMax = 30720;
constexpr int32_t kReconSampleMin = -32736;

// The filter index for (sample-rate class, bandwidth class, family); out-of-range arguments are
// clamped into the table.
int32_t ReconFilterIndex(int32_t rateClass, int32_t bandwidthClass, int32_t family);
// Index of a ratio among 1, 2, 4, 8, 16, or -1.
int32_t ReconRatioIndex(int32_t ratio);
// Reconstructed points of `count` inputs with n taps at the ratio: (count - n + 1) R + 1, or 0
// when count < n.
int64_t ReconOutputCount(int64_t count, int32_t taps, int32_t ratio);

class cReconFilter {
 public:
  // family 0 Kandor, 1 Velmar, 2 Tolvi; edge 1 makes the edge filter.
  cReconFilter(int32_t family, int32_t bandwidthClass, cCorrectionFilter* correction, int32_t edge);
  virtual ~cReconFilter() = default;
  cReconFilter(const cReconFilter&) = delete;
  cReconFilter& operator=(const cReconFilter&) = delete;

  // Forwarded to the correction filter.
  virtual void SetBandwidth(double value, int32_t notify);
  virtual double GetBandwidth();
  virtual double GetRequestedBandwidth();
  virtual double GetMaxBandwidth();
  virtual const float* GetBandwidthTable();
  virtual int32_t GetBandwidthTableSize();

  // Chooses the coefficient set for the signal's record (rebuilt only when it changes) and
  // prepares the correction filter for it.
  void SelectFilter(const cScopeSignal* signal);
  // Interpolates count samples by the ratio into the filter's double buffer, sized to the
  // result; *output points at it. Returns the number of values (0 for a ratio other than 1, 2,
  // 4, 8, 16 or too few samples; *output is then null).
  int32_t Interpolate(int32_t count, const int16_t* samples, const double** output, int32_t ratio);
  // The same into `out` as 16-bit samples (rounded half away from zero, clamped to the valid
  // range), at most `capacity` of them. Returns the number written.
  int32_t InterpolateToRecord(int32_t count, const int16_t* samples, int16_t* out, int32_t ratio,
                              int64_t capacity);

  int32_t TapsPerPhase() const { return ReconRecord(index_ < kReconFilterCount ? index_ : 0).taps; }
  static int32_t TapsPerPhase(int32_t index) { return ReconRecord(index).taps; }
  static double BandwidthDivisor(int32_t index) { return ReconRecord(index).divisor; }
  double BandwidthDivisor() const { return BandwidthDivisor(index_ < kReconFilterCount ? index_ : 0); }
  // The correction filter's delay and half length (0 without one).
  int32_t GetDelay() { return correction_ ? correction_->GetDelay() : 0; }
  int32_t GetHalfLength() { return correction_ ? correction_->GetHalfLength() : 0; }
  double GetCorrectionGain() { return correction_ ? correction_->GetGain() : 1.0; }
  bool IsCorrectionActive(const cScopeSignal* signal) {
    return correction_ && correction_->IsActive(signal) != 0;
  }

  int32_t GetFamily() const { return family_; }
  int32_t GetBandwidthClass() const { return bandwidthClass_; }
  cCorrectionFilter* GetCorrection() const { return correction_; }
  int32_t GetFilterIndex() const { return index_; }
  double GetGain() const { return gain_; }
  // Element 0 is 0; elements 1 ... 16 n hold the coefficients divided by the gain.
  const float* Coefficients() const { return coefficients_.data(); }
  // How often the coefficients were built (tests).
  int32_t BuildCount() const { return builds_; }

 private:
  void Build();
  // The inputs to interpolate: the samples, or the correction filter's output. count is updated.
  const float* Corrected(int32_t& count, const int16_t* samples);
  template <class In, class Out>
  int64_t Run(int32_t count, const In* x, Out* y, int32_t ratio, int64_t capacity) const;

  int32_t family_, bandwidthClass_;
  cCorrectionFilter* correction_;
  bool edge_;
  int32_t index_ = kReconNoFilter;
  double gain_ = 1.0;
  const cScopeSignal* signal_ = nullptr;
  std::array<float, kReconMaxCoefficients + 1> coefficients_{};
  // Per ratio and phase, the n coefficients in input order (newest tap last), so that each
  // output is a plain dot product over consecutive inputs.
  std::array<std::array<std::array<float, kReconMaxTaps>, kReconMaxRatio>, kReconRatioCount> phases_{};
  int32_t builds_ = 0;
  std::vector<float> scratch_;
  std::vector<double> output_;
};
