/*
 * Corrects int16 sample records with an FIR filter taken from one bank that the whole process
 * shares. The first call of Bank() builds it in a fixed order: built-in coefficients, files over
 * them, float and decimated filters, then the rate table. Select must run before Apply: it turns
 * the signal's mode, class, channel and scale into a filter number and puts the requested rate
 * into use. Apply and GetHalfLength both go through Taps, so output length and filter agree.
 */
#include "families/velmar/velmar_correction_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/acq_if.h"
#include "core/options.h"
#include "families/velmar/filter_bank_files.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_hw_obj.h"
#include "settings/control_values.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Velmar {

namespace velmar_correction_filter {

constexpr int32_t kSets = 2;
// Boards of this revision and later take the second built-in set.
constexpr int32_t kSecondSetRevision = 6;
constexpr int32_t kScales = 7;
// Filter numbers run in blocks. At 20 GSa/s, 0-27 are the channel filters of class 0, and 28 and
// 29 serve classes 1 and 2. 30 is class 2 at 10 GSa/s. Blocks 31-59 and 60-88 repeat 0-28 at 10
// and 5 GSa/s, and 89 is class 2 at 5 GSa/s.
constexpr int32_t kJrFilter = 28, kBaby20Filter = 29, kBaby10Filter = 30;
constexpr int32_t kFirst10GFilter = 31, kJr10GFilter = 59, kFirst5GFilter = 60;
constexpr int32_t kJr5GFilter = 88, kBaby5GFilter = 89;
constexpr int32_t kModes = 4, kClasses = 3;
constexpr int32_t kChannelClass = 0;

// The built-in tap counts of the native filters 0-30, by set.
int32_t BuiltInTaps(int32_t set, int32_t filter) {
  if (filter < kJrFilter) return set ? 69 : 64;
  if (filter == kJrFilter) return set ? 64 : 28;
  if (filter == kBaby20Filter) return 64;
  return set ? 64 : 32;
}
// The tap counts of the other rates' channel filters (index 10 is the native rate's).
constexpr int32_t kRateTaps[cVelmarFilterBank::kRates] = {127, 91, 81, 81, 81, 81, 81,
                                                           81,  81, 81, 69, 81, 81};
constexpr double kFirstRate = 1.0e9, kRateStep = 0.5e9;

// A built-in filter: unit gain and a flat response, delayed by the filter's half length (the
// simulated front end needs no correction; measured files replace it).
void BuiltInFilter(int32_t taps, double* coefficients) {
  // The whole array is cleared, not just the first taps entries, because BuildNative and BuildRate
  // copy all kMaxTaps values.
  std::fill(coefficients, coefficients + cVelmarFilterBank::kMaxTaps, 0.0);
  coefficients[(taps - 1) / 2] = 1.0;
}

const char* const kScaleTexts[kScales] = {"0010", "0020", "0050", "0100",
                                          "0200", "0500", "1000"};
const char* const kModelFiles[] = {"jr_20GSa.txt", "baby_20GSa.txt", "baby_10GSa.txt"};

// Mode rows, class columns; class 0 adds 7c + s.
constexpr int32_t kSelection[kModes][kClasses] = {
    {cVelmarCorrectionFilter::kNoFilter, cVelmarCorrectionFilter::kNoFilter,
     cVelmarCorrectionFilter::kNoFilter},
    {kFirst5GFilter, kJr5GFilter, kBaby5GFilter},
    {kFirst10GFilter, kJr10GFilter, kBaby10Filter},
    {0, kJrFilter, kBaby20Filter},
};

// The acquisition setting that switches correction (the filter mode; 0 off).
constexpr int32_t kAcqGroup = 2, kFilterModeControl = 12;
constexpr uint32_t kFilterChangeBits = 2048;

float g_RateTable[cVelmarFilterBank::kRates];

}  // namespace velmar_correction_filter


// ---- the bank

cVelmarFilterBank::cVelmarFilterBank(int32_t set)
    : set_(set),
      coefficients_(kFileFilters, std::vector<double>(kMaxTaps)),
      native_(kFilters, std::vector<float>(kMaxTaps)),
      rate_(kChannelFilters, std::vector<float>(kMaxTaps)) {
  for (int32_t f = 0; f < kFileFilters; ++f) {
    taps_[f] = velmar_correction_filter::BuiltInTaps(set_, f);
    velmar_correction_filter::BuiltInFilter(taps_[f], coefficients_[f].data());
  }
}

// Filter 17 gives 17 / 7 + 1 = 3 and 17 % 7 = 3, so "sr_20GSa_3_0100.txt". The number must be
// 0-30, since the text tables are indexed unchecked.
void cVelmarFilterBank::FileName(int32_t filter, char* name, size_t size) {
  if (filter < kChannelFilters)
    std::snprintf(name, size, "sr_20GSa_%d_%s.txt", filter / velmar_correction_filter::kScales + 1,
                  velmar_correction_filter::kScaleTexts[filter % velmar_correction_filter::kScales]);
  else
    std::snprintf(name, size, "%s", velmar_correction_filter::kModelFiles[filter - kChannelFilters]);
}

void cVelmarFilterBank::Load() {
  char name[64];
  for (int32_t f = 0; f < kFileFilters; ++f) {
    // The filter's own file is read second into the same coefficients, so its values win over
    // those of the shared file.
    LoadFilterFile(kFolder, kAllFiltersFile, coefficients_[f].data(), &taps_[f]);
    FileName(f, name, sizeof name);
    LoadFilterFile(kFolder, name, coefficients_[f].data(), &taps_[f]);
  }
}

// Converts what coefficients_ holds at this moment, so it must follow Load.
void cVelmarFilterBank::BuildNative() {
  constexpr double kGain = 1.0;
  for (int32_t f = 0; f < kFileFilters; ++f)
    for (int32_t k = 0; k < kMaxTaps; ++k)
      native_[f][k] = static_cast<float>(coefficients_[f][k] / kGain);
  // Clearing the target first leaves zeros past the taps that DecimateFilter writes.
  auto derive = [this](int32_t from, int32_t to) {
    std::fill(native_[to].begin(), native_[to].end(), 0.0f);
    taps_[to] = DecimateFilter(native_[from].data(), taps_[from], native_[to].data());
  };
  // Each 5 GSa/s filter is decimated from the 10 GSa/s one made just before it, so the two calls
  // cannot be swapped: filter 3 gives 34, and 34 gives 63.
  for (int32_t k = 0; k < kChannelFilters; ++k) {
    derive(k, velmar_correction_filter::kFirst10GFilter + k);
    derive(velmar_correction_filter::kFirst10GFilter + k, velmar_correction_filter::kFirst5GFilter + k);
  }
  derive(velmar_correction_filter::kJrFilter, velmar_correction_filter::kJr10GFilter);
  derive(velmar_correction_filter::kJr10GFilter, velmar_correction_filter::kJr5GFilter);
  derive(velmar_correction_filter::kBaby10Filter, velmar_correction_filter::kBaby5GFilter);
}

// Overwrites the bank's single rate block, so the rate built before is gone. All 28 channel
// filters get the same built-in coefficients.
void cVelmarFilterBank::BuildRate(int32_t rateIndex) {
  rateTaps_ = velmar_correction_filter::kRateTaps[rateIndex];
  double coefficients[kMaxTaps];
  velmar_correction_filter::BuiltInFilter(rateTaps_, coefficients);
  for (int32_t f = 0; f < kChannelFilters; ++f)
    for (int32_t k = 0; k < kMaxTaps; ++k) rate_[f][k] = static_cast<float>(coefficients[k]);
  builtRate_ = rateIndex;
  ++rateBuilds_;
}

// ---- the filter

cVelmarFilterBank& cVelmarCorrectionFilter::Bank() {
  // The board revision is read only on the first call, so it must be known before the first filter
  // object is constructed.
  static std::unique_ptr<cVelmarFilterBank> bank;
  if (!bank) {
    bank = std::make_unique<cVelmarFilterBank>(g_VelmarBoardRevision >= velmar_correction_filter::kSecondSetRevision ? 1 : 0);
    bank->Load();
    bank->BuildNative();
    for (int32_t i = 0; i < cVelmarFilterBank::kRates; ++i)
      velmar_correction_filter::g_RateTable[i] = static_cast<float>(RateOf(i));
  }
  return *bank;
}

cVelmarCorrectionFilter::cVelmarCorrectionFilter(int32_t filterClass) : class_(filterClass) {
  Bank();
}

double cVelmarCorrectionFilter::RateOf(int32_t index) { return velmar_correction_filter::kFirstRate + velmar_correction_filter::kRateStep * index; }

int32_t cVelmarCorrectionFilter::RateIndexFor(double rate) {
  // The negated comparison also sends NaN to index 0, before the integer cast.
  if (!(rate > velmar_correction_filter::kFirstRate)) return 0;
  // 3.25e9 is 4.5 steps and ceil(4.0) gives index 4, the rate 3.0e9; 3.3e9 is 4.6 steps and
  // ceil(4.1) gives index 5, the rate 3.5e9.
  const double steps = (rate - velmar_correction_filter::kFirstRate) / velmar_correction_filter::kRateStep;
  // Halfway between two table rates takes the lower.
  const int32_t index = static_cast<int32_t>(std::ceil(steps - 0.5));
  return std::clamp(index, 0, cVelmarFilterBank::kRates - 1);
}

int32_t cVelmarCorrectionFilter::FilterFor(int32_t mode, int32_t filterClass, int32_t channel,
                                           int32_t scale) {
  if (mode < 0 || mode >= velmar_correction_filter::kModes || filterClass < 0 || filterClass >= velmar_correction_filter::kClasses) return kNoFilter;
  const int32_t base = velmar_correction_filter::kSelection[mode][filterClass];
  if (base == kNoFilter || filterClass != velmar_correction_filter::kChannelClass) return base;
  // Channel 2 at scale 3 adds 7 x 2 + 3 = 17: filter 17 in mode 3, 48 in mode 2, 77 in mode 1. A
  // channel outside 0-3 uses the filters of channel 0.
  const int32_t c = channel < 0 || channel > 3 ? 0 : channel;
  return base + velmar_correction_filter::kScales * c + scale;
}

// The null test comes first, so callers may use the signal once this has returned true.
bool cVelmarCorrectionFilter::CorrectionOn(const cScopeSignal* signal) {
  return signal && !g_CmdSwitches.noFilterCorrection &&
         GetControlInt(velmar_correction_filter::kAcqGroup, velmar_correction_filter::kFilterModeControl) != 0;
}

void cVelmarCorrectionFilter::Select(const cScopeSignal* signal) {
  gain_ = 1.0;
  if (!CorrectionOn(signal)) {
    selected_ = kNoFilter;
    return;
  }
  const int32_t id = signal->GetId();
  const int32_t mode = g_pAcqIF ? g_pAcqIF->SelectCorrectionFilter(id) : 0;
  const int32_t channel = id > 3 ? 0 : id;
  auto* velmar = dynamic_cast<cVelmarAcqIF*>(g_pAcqIF);
  const int32_t scale =
      velmar ? velmar->GetCommittedScale(channel) : cVelmarAcqIF::kNoCommittedScale;
  selected_ = FilterFor(mode, class_, channel, scale);
  // Rate filters exist only for filters 0-27, so only class 0 at 20 GSa/s takes the requested
  // rate. Any other selection, kNoFilter included, counts as native.
  rateInUse_ = class_ == velmar_correction_filter::kChannelClass && selected_ < cVelmarFilterBank::kChannelFilters
                   ? rateSelected_
                   : cVelmarFilterBank::kNativeRate;
}

// Mode and class alone decide whether there is a filter; channel and scale only choose which. The
// current selection stays untouched.
int32_t cVelmarCorrectionFilter::IsActive(const cScopeSignal* signal) {
  if (!CorrectionOn(signal)) return 0;
  const int32_t mode = g_pAcqIF ? g_pAcqIF->SelectCorrectionFilter(signal->GetId()) : 0;
  return velmar_correction_filter::kSelection[std::clamp(mode, 0, velmar_correction_filter::kModes - 1)][std::clamp(class_, 0, velmar_correction_filter::kClasses - 1)] !=
         kNoFilter;
}

const float* cVelmarCorrectionFilter::Taps(int32_t* count) const {
  const cVelmarFilterBank& bank = Bank();
  // kNoFilter is 91, past the last filter number 89, so it ends here with a null pointer.
  if (selected_ < 0 || selected_ >= cVelmarFilterBank::kFilters) {
    *count = 0;
    return nullptr;
  }
  // Other filter objects can rebuild the shared rate block. When it no longer holds this object's
  // rate, the native filter serves instead.
  if (rateInUse_ != cVelmarFilterBank::kNativeRate && selected_ < cVelmarFilterBank::kChannelFilters &&
      bank.BuiltRate() == rateInUse_) {
    *count = bank.RateTaps();
    return bank.RateFilter(selected_);
  }
  *count = bank.Taps(selected_);
  return bank.Native(selected_);
}

int32_t cVelmarCorrectionFilter::GetHalfLength() {
  int32_t taps = 0;
  Taps(&taps);
  return taps > 0 ? (taps - 1) / 2 : 0;
}

void cVelmarCorrectionFilter::Apply(int32_t count, const int16_t* samples, float* out) {
  int32_t taps = 0;
  const float* h = Taps(&taps);
  if (count <= 0 || !samples || !out) return;
  if (!h) {
    for (int32_t i = 0; i < count; ++i) out[i] = samples[i];
    return;
  }
  // 1000 samples and 69 taps give 932 outputs, exactly the number of full windows. With 64 taps
  // the result is 938, but only 937 windows fit. For a record shorter than the filter it can fall
  // to zero or below, and the loop further down then adds nothing.
  const int32_t outputs = count - 2 * ((taps - 1) / 2);
  int32_t written = FirFilter(count, samples, out, h, taps, 1, 1);
  // An even tap count leaves one output whose newest tap lies past the record: the record's last
  // sample stands in for it.
  for (int32_t j = std::max(written, 0); j < outputs; ++j) {
    float sum = 0.0f;
    for (int32_t k = 0; k < taps; ++k) sum += h[k] * samples[std::min(j + k, count - 1)];
    out[j] = sum;
  }
}

void cVelmarCorrectionFilter::SetSampleRate(double rate, int32_t notify) {
  rateSelected_ = RateIndexFor(rate);
  cVelmarFilterBank& bank = Bank();
  if (rateSelected_ != cVelmarFilterBank::kNativeRate && bank.BuiltRate() != rateSelected_)
    bank.BuildRate(rateSelected_);
  // Only Select moves rateInUse_, so it still holds the old rate here and the comparison shows
  // whether a change is pending.
  if (notify && rateSelected_ != rateInUse_ && g_pSignalMgr)
    g_pSignalMgr->SetChangeBits(velmar_correction_filter::kFilterChangeBits, 0);
}

const float* cVelmarCorrectionFilter::GetBandwidthTable() {
  Bank();
  return velmar_correction_filter::g_RateTable;
}

// The pointer is not kept here, so deleting the object is up to the caller.
cCorrectionFilter* MakeVelmarCorrectionFilter(int32_t filterClass) {
  return new cVelmarCorrectionFilter(filterClass);
}

}  // namespace Velmar
