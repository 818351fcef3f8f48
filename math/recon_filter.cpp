/*
 * Turns stored samples into a denser waveform by sliding a short dot product over them, with one
 * row of coefficients for each output point between two samples. Selecting a filter picks a
 * record, scales it by the gain and rearranges it into those rows; interpolating then only reads
 * them. For the main filter the selection must come first, because it also stores the signal that
 * decides whether the samples pass through the correction filter. Both output forms share one
 * template, which writes either doubles or clamped 16-bit values.
 */
#include "math/recon_filter.h"

#include <algorithm>
#include <cmath>

#include "math/filter_neighbours.h"

namespace {

constexpr int32_t kReconFilterRatios[kReconRatioCount] = {1, 2, 4, 8, 16};

// Filter index by sample-rate class, family and bandwidth class.
constexpr int32_t kSelection[kReconRateClasses][kReconFamilies][kReconBandwidthClasses] = {
    {{10, 10, 10}, {3, 3, 3}, {7, 7, 7}},
    {{10, 10, 10}, {3, 3, 3}, {7, 7, 7}},
    {{10, 10, 10}, {3, 3, 4}, {5, 5, 5}},
    {{8, 9, 8}, {0, 1, 2}, {5, 6, 5}},
};

int32_t Clamp(int32_t v, int32_t count) { return std::clamp(v, 0, count - 1); }

// Dot product of n consecutive inputs with n coefficients, four taps at a time, summed in
// double.
template <class In>
inline double Dot(const In* x, const float* c, int32_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t t = 0;
  for (; t + 4 <= n; t += 4) {
    s0 += static_cast<double>(x[t]) * c[t];
    s1 += static_cast<double>(x[t + 1]) * c[t + 1];
    s2 += static_cast<double>(x[t + 2]) * c[t + 2];
    s3 += static_cast<double>(x[t + 3]) * c[t + 3];
  }
  for (; t < n; ++t) s0 += static_cast<double>(x[t]) * c[t];
  return (s0 + s1) + (s2 + s3);
}

inline void Store(double v, double* y) { *y = v; }
inline void Store(double v, int16_t* y) {
  // Rounding and clamping are done in double, so the cast sees a value that fits: 40000 ends at
  // 30720 and does not wrap.
  const double r = std::round(v);  // half away from zero
  *y = static_cast<int16_t>(std::clamp(r, static_cast<double>(kReconSampleMin),
                                       static_cast<double>(kReconSampleMax)));
}

}  // namespace

int32_t ReconFilterIndex(int32_t rateClass, int32_t bandwidthClass, int32_t family) {
  // Rate class 3, family 1 and bandwidth class 2 give filter 2. The edge filter, 11, is not in the
  // table, so only the constructor can choose it.
  return kSelection[Clamp(rateClass, kReconRateClasses)][Clamp(family, kReconFamilies)]
                   [Clamp(bandwidthClass, kReconBandwidthClasses)];
}

int32_t ReconRatioIndex(int32_t ratio) {
  for (int32_t i = 0; i < kReconRatioCount; ++i)
    if (kReconFilterRatios[i] == ratio) return i;
  return -1;
}

int64_t ReconOutputCount(int64_t count, int32_t taps, int32_t ratio) {
  if (taps < 1 || count < taps) return 0;
  // 100 inputs with 8 taps at ratio 4 give 93 * 4 + 1 = 373 points.
  return (count - taps + 1) * ratio + 1;
}

cReconFilter::cReconFilter(int32_t family, int32_t bandwidthClass, cCorrectionFilter* correction,
                           int32_t edge)
    : family_(family), bandwidthClass_(bandwidthClass), correction_(correction), edge_(edge == 1) {
  ReconRecord(0);  // the first filter of the process reads the coefficient files
  // The edge filter is built here because SelectFilter returns early for it. Its gain includes the
  // correction gain as read at this moment; a later change of that gain is not followed.
  if (edge_) {
    index_ = kReconEdgeFilter;
    gain_ = (correction_ ? correction_->GetGain() : 1.0) * ReconUnityGain();
    Build();
  }
}

void cReconFilter::SetBandwidth(double value, int32_t notify) {
  if (correction_) correction_->SetBandwidth(value, notify);
}
double cReconFilter::GetBandwidth() { return correction_ ? correction_->GetBandwidth() : 0.0; }
double cReconFilter::GetRequestedBandwidth() {
  return correction_ ? correction_->GetRequestedBandwidth() : 0.0;
}
double cReconFilter::GetMaxBandwidth() { return correction_ ? correction_->GetMaxBandwidth() : 0.0; }
const float* cReconFilter::GetBandwidthTable() {
  return correction_ ? correction_->GetBandwidthTable() : nullptr;
}
int32_t cReconFilter::GetBandwidthTableSize() {
  return correction_ ? correction_->GetBandwidthTableSize() : 0;
}

void cReconFilter::SelectFilter(const cScopeSignal* signal) {
  signal_ = signal;
  if (correction_) correction_->Prepare(signal);
  if (edge_) return;  // the edge filter keeps its set
  const int32_t rate = FilterNeighbours().SampleRateClass(signal);
  const int32_t index = ReconFilterIndex(rate, bandwidthClass_, family_);
  const double gain = ReconUnityGain();
  // A changed gain forces a rebuild as well, since the stored coefficients are already divided by
  // it.
  if (index == index_ && gain == gain_ && builds_ > 0) return;
  index_ = index;
  gain_ = gain;
  Build();
}

void cReconFilter::Build() {
  const sReconFilterRecord& r = ReconRecord(index_);
  const double g = gain_ != 0.0 ? gain_ : 1.0;
  coefficients_.fill(0.0f);
  for (int32_t k = 0; k < r.lastIndex && k < kReconMaxCoefficients; ++k)
    coefficients_[k + 1] = static_cast<float>(r.h[k] / g);
  const int32_t n = r.taps;
  for (int32_t ri = 0; ri < kReconRatioCount; ++ri) {
    // Ratio 4 gives step 4. With 8 taps, phase 1 then takes coefficients_[116] for its oldest
    // input and coefficients_[4] for its newest. In phase 0 the newest input meets
    // coefficients_[0], which is 0.
    const int32_t step = kReconPhases / kReconFilterRatios[ri];
    for (int32_t j = 0; j < kReconFilterRatios[ri]; ++j)
      for (int32_t t = 0; t < n; ++t)
        phases_[ri][j][t] = coefficients_[kReconPhases * (n - 1 - t) + j * step];
  }
  ++builds_;
}

const float* cReconFilter::Corrected(int32_t& count, const int16_t* samples) {
  // A null result tells the caller to use the raw samples, with count unchanged. The test relies
  // on the signal stored by the last SelectFilter.
  if (!correction_ || !correction_->IsActive(signal_)) return nullptr;
  if (scratch_.size() < static_cast<size_t>(count)) scratch_.resize(count);
  correction_->Correct(count, samples, scratch_.data());
  count = std::clamp(correction_->GetOutputCount(count), 0, count);
  return scratch_.data();
}

template <class In, class Out>
int64_t cReconFilter::Run(int32_t count, const In* x, Out* y, int32_t ratio, int64_t capacity) const {
  const int32_t ri = ReconRatioIndex(ratio);
  const int32_t n = ReconRecord(index_ < kReconFilterCount ? index_ : 0).taps;
  const int64_t total = ReconOutputCount(count, n, ratio);
  if (ri < 0 || total <= 0 || capacity <= 0) return 0;
  const auto& phases = phases_[ri];
  const int64_t limit = std::min(total, capacity);
  int64_t written = 0;
  // 10 inputs with 8 taps at ratio 4 give 3 positions of 4 points, then one more point from the
  // seven inputs x[3] to x[9], 13 in all. Leaving out the newest tap there loses nothing, since
  // its coefficient is coefficients_[0]. A small capacity can end the loops in the middle of a
  // position.
  const int32_t positions = count - n + 1;
  for (int32_t i = 0; i < positions && written < limit; ++i) {
    const In* xi = x + i;
    for (int32_t j = 0; j < ratio && written < limit; ++j) Store(Dot(xi, phases[j].data(), n), y + written++);
  }
  // The last phase-0 sum, without its newest tap (beyond the input).
  if (written < limit) Store(Dot(x + positions, phases[0].data(), n - 1), y + written++);
  return written;
}

int32_t cReconFilter::Interpolate(int32_t count, const int16_t* samples, const double** output,
                                  int32_t ratio) {
  if (output) *output = nullptr;
  if (!samples || count <= 0 || ReconRatioIndex(ratio) < 0) return 0;
  int32_t a = count;
  const float* corrected = Corrected(a, samples);
  const int64_t total = ReconOutputCount(a, TapsPerPhase(), ratio);
  if (total <= 0) return 0;
  // The buffer only grows, so after a shorter run older values may remain behind the returned
  // count.
  if (output_.size() < static_cast<size_t>(total)) output_.resize(total);
  const int64_t w = corrected ? Run(a, corrected, output_.data(), ratio, total)
                              : Run(a, samples, output_.data(), ratio, total);
  if (output) *output = output_.data();
  return static_cast<int32_t>(w);
}

int32_t cReconFilter::InterpolateToRecord(int32_t count, const int16_t* samples, int16_t* out,
                                          int32_t ratio, int64_t capacity) {
  if (!samples || !out || count <= 0 || ReconRatioIndex(ratio) < 0) return 0;
  int32_t a = count;
  const float* corrected = Corrected(a, samples);
  const int64_t w = corrected ? Run(a, corrected, out, ratio, capacity)
                              : Run(a, samples, out, ratio, capacity);
  return static_cast<int32_t>(w);
}
