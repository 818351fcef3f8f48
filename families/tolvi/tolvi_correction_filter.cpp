/*
 * Corrects raw channel samples with FIR filters held in a bank that all filter objects share
 * unless one is given its own. Loading fills double coefficients from text files, turns them into
 * float taps and derives a decimated filter from each. Selection then maps a signal's rate class,
 * channel and scale to a filter number. That number is stored in the object, and the later
 * filtering and half-length calls read it, so a filter must be selected again whenever the signal,
 * rate or scale changes.
 */
#include "families/tolvi/tolvi_correction_filter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "acquisition/acq_if.h"
#include "core/options.h"
#include "families/tolvi/tolvi_acq_if.h"
#include "families/velmar/filter_bank_files.h"
#include "settings/control_values.h"
#include "signals/scope_signal.h"

namespace Tolvi {

namespace tolvi_correction_filter {

// LoadFilterFile is handed bare pointers without a length, so the bank's rows must be as long as
// the limit the Velmar loader works to.
static_assert(cTolviFilterBank::kMaxTaps == Velmar::kFilterBankMaxTaps);

const char* const kScaleTexts[cTolviFilterBank::kScales] = {"0010", "0020", "0050", "0100",
                                                            "0200", "0500", "1000"};
// The gate's value that sends the choice on to the filter map.
constexpr int32_t kByChannel = 58;
// The rate classes the 40 GSa/s files (3) and the derived filters (2) serve.
constexpr int32_t kDerivedRate = 2, kFileRate = 3;
// The acquisition setting that switches correction.
constexpr int32_t kAcqGroup = 2, kFilterCorrectionControl = 12;
constexpr int32_t kChannels = 4;

}  // namespace tolvi_correction_filter

// ---- the bank

cTolviFilterBank::cTolviFilterBank()
    : coefficients_(kFileFilters, std::vector<double>(kMaxTaps)),
      taps32_(kFilters, std::vector<float>(kMaxTaps)) {}

// Filters run channel by channel, seven scales each. Filter 9 gives 9 / 7 + 1 = 2 and 9 % 7 = 2,
// hence "sr_40GSa_2_0050.txt".
void cTolviFilterBank::FileName(int32_t filter, char* name, size_t size) {
  std::snprintf(name, size, "sr_40GSa_%d_%s.txt", filter / kScales + 1,
                tolvi_correction_filter::kScaleTexts[filter % kScales]);
}

void cTolviFilterBank::Load() {
  bool opened = false;
  char name[64];
  for (int32_t f = 0; f < kFileFilters; ++f) {
    // The common file from its start for every filter; the filter's own file over it.
    opened |= Velmar::LoadFilterFile(kFolder, kAllFiltersFile, coefficients_[f].data(), &taps_[f]);
    FileName(f, name, sizeof name);
    opened |= Velmar::LoadFilterFile(kFolder, name, coefficients_[f].data(), &taps_[f]);
  }
  // One opened file of any kind is enough to leave correction enabled.
  noFiles_ = !opened;
  constexpr double kGain = 1.0;
  for (int32_t f = 0; f < kFileFilters; ++f) {
    for (int32_t k = 0; k < taps_[f]; ++k)
      taps32_[f][k] = static_cast<float>(coefficients_[f][k] * (1.0 / kGain));
    // Runs after the float taps of filter f are ready, because the derived filter is computed from
    // them. Its length is whatever DecimateFilter returns, and it lands 28 places up: filter 3
    // yields filter 31.
    taps_[kFileFilters + f] =
        Velmar::DecimateFilter(taps32_[f].data(), taps_[f], taps32_[kFileFilters + f].data());
  }
}

// Out-of-range arguments leave the bank unchanged. Older taps past n stay in the row but are not
// used, since readers stop at the tap count. Replacing a file filter does not recompute its
// derived one.
void cTolviFilterBank::SetFilter(int32_t filter, const float* taps, int32_t n) {
  if (filter < 0 || filter >= kFilters || n < 0 || n > kMaxTaps) return;
  std::copy(taps, taps + n, taps32_[filter].begin());
  taps_[filter] = n;
}

// ---- the filter

cTolviFilterBank& cTolviCorrectionFilter::Bank() {
  // Built on the first call and kept for the life of the process, so the files are read once. A
  // filter constructed over its own bank does not trigger the load.
  static std::unique_ptr<cTolviFilterBank> bank;
  if (!bank) {
    bank = std::make_unique<cTolviFilterBank>();
    bank->Load();
  }
  return *bank;
}

cTolviCorrectionFilter::cTolviCorrectionFilter(int32_t kind, const cTolviFilterBank* bank)
    : bank_(bank ? *bank : Bank()), kind_(kind) {}

int32_t cTolviCorrectionFilter::EntryOf(int32_t signalId) {
  const int32_t channel =
      signalId >= 0 && signalId < tolvi_correction_filter::kChannels ? signalId : 0;
  // Signal 2 at scale class 3 gives entry 2 x 7 + 3 = 17.
  return channel * cTolviFilterBank::kScales + cTolviAcqIF::GetChannelScaleClass(channel);
}

// Entry 17 becomes filter 17 at rate class 3 and 28 + 17 = 45 at rate class 2. Other rate classes,
// kinds other than 0 and entries outside 0-27 give kNoFilter, which lies above the last filter so
// that the range checks elsewhere treat it as no filter.
int32_t cTolviCorrectionFilter::FilterFor(int32_t rateClass, int32_t kind, int32_t entry) {
  using namespace tolvi_correction_filter;
  if (kind != 0 || (rateClass != kDerivedRate && rateClass != kFileRate)) return kNoFilter;
  if (entry < 0 || entry >= cTolviFilterBank::kFileFilters) return kNoFilter;
  return rateClass == kFileRate ? entry : cTolviFilterBank::kFileFilters + entry;
}

bool cTolviCorrectionFilter::CorrectionOn(const cScopeSignal* signal) const {
  return signal && !g_CmdSwitches.noFilterCorrection && !bank_.NoFiles() &&
         GetControlInt(tolvi_correction_filter::kAcqGroup,
                       tolvi_correction_filter::kFilterCorrectionControl) != 0;
}

void cTolviCorrectionFilter::SelectFilter(const cScopeSignal* signal) {
  gain_ = 1.0;
  selected_ = kNoFilter;
  if (!CorrectionOn(signal)) return;
  const int32_t id = signal->GetId();
  // Without an acquisition interface the rate class is 0, which FilterFor turns into kNoFilter.
  const int32_t rateClass = g_pAcqIF ? g_pAcqIF->SelectCorrectionFilter(id) : 0;
  selected_ = FilterFor(rateClass, kind_, EntryOf(id));
}

int32_t cTolviCorrectionFilter::IsFilterActive(const cScopeSignal* signal) {
  if (!CorrectionOn(signal)) return 0;
  const int32_t rateClass = g_pAcqIF ? g_pAcqIF->SelectCorrectionFilter(signal->GetId()) : 0;
  // Whether a filter exists depends on rate class and kind alone for valid entries, so entry 0
  // stands in for the signal's own and the selection is left untouched.
  return FilterFor(rateClass, kind_, 0) != kNoFilter;
}

int32_t cTolviCorrectionFilter::GetHalfLength() {
  if (selected_ < 0 || selected_ >= cTolviFilterBank::kFilters) return 0;
  const int32_t taps = bank_.Taps(selected_);
  // 64 taps give 31; the lower bound keeps a single tap from giving -1.
  return taps > 0 ? std::max(taps / 2 - 1, 0) : 0;
}

void cTolviCorrectionFilter::ApplyFilter(int32_t count, const int16_t* samples, float* out) {
  if (count <= 0 || !samples || !out) return;
  // With no filter selected, or an empty one, the samples pass through converted to float.
  if (selected_ < 0 || selected_ >= cTolviFilterBank::kFilters) {
    std::copy(samples, samples + count, out);
    return;
  }
  const int32_t m = bank_.Taps(selected_);
  const float* h = bank_.Filter(selected_);
  if (m <= 0) {
    std::copy(samples, samples + count, out);
    return;
  }
  // The output buffer is left as it was here, so the caller cannot count on it being filled.
  if (count < m) return;
  // Reversed taps, so that each output is a plain dot product.
  float r[cTolviFilterBank::kMaxTaps];
  for (int32_t k = 0; k < m; ++k) r[k] = h[m - 1 - k];
  const int32_t full = count - m + 1;
  for (int32_t j = 0; j < full; ++j) {
    const int16_t* x = samples + j;
    // Four partial sums take every fourth product each, and the loop after them adds the up to
    // three left-over taps to s0. Regrouping the additions can change the rounding of the result.
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int32_t k = 0;
    for (; k + 4 <= m; k += 4) {
      s0 += static_cast<long double>(x[k]) * r[k];
      s1 += static_cast<long double>(x[k + 1]) * r[k + 1];
      s2 += static_cast<long double>(x[k + 2]) * r[k + 2];
      s3 += static_cast<long double>(x[k + 3]) * r[k + 3];
    }
    for (; k < m; ++k) s0 += static_cast<long double>(x[k]) * r[k];
    out[j] = static_cast<float>((s0 + s1) + (s2 + s3));
  }
  // The outputs past the last full one leave out the taps whose samples lie past the record.
  const int32_t outputs = GetOutputCount(count);
  // With 4 taps and 10 samples, full is 7; output 8 then uses only samples 8 and 9 with r[0] and
  // r[1]. From j = full on, count - j is below m, so k stays inside the reversed taps.
  for (int32_t j = full; j < outputs; ++j) {
    long double sum = 0;
    for (int32_t k = 0; j + k < count; ++k) sum += static_cast<long double>(samples[j + k]) * r[k];
    out[j] = static_cast<float>(sum);
  }
}

cCorrectionFilter* MakeTolviCorrectionFilter(int32_t kind) {
  return new cTolviCorrectionFilter(kind);
}

}  // namespace Tolvi
