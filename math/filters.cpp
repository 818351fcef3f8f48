/*
 * Chooses which filter strategy handles a signal's record and passes the record to it. Each filter
 * maps mode keys to shared strategies it does not own; SetMode picks the current one and Apply
 * runs it on the signal, looked up by id on each call. The hardware filter also brings the
 * signal's flags, geometry and change bits into line when its mode changes. The installed
 * neighbours and the main reconstruction filter are held here for the whole program.
 */
#include "math/filters.h"

#include <atomic>

#include "core/contract.h"

#include "math/filter_neighbours.h"
#include "math/filter_strategy.h"
#include "math/interp_strategy.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {
cContract<cFilterNeighbours> g_filtersNeighbours;
// Not owned: whoever sets the filter must keep it alive until another pointer or null is stored.
std::atomic<cReconFilter*> g_mainRecon{nullptr};
std::atomic<bool> g_strategiesInitialised{false};
constexpr int32_t kFiltersChannelCount = 4;
constexpr uint32_t kFiltersDisplayRescale = 0x1;
}  // namespace

cFilterNeighbours& FilterNeighbours() { return g_filtersNeighbours.Get(); }
void InstallFilterNeighbours(std::unique_ptr<cFilterNeighbours> impl) {
  g_filtersNeighbours.Install(std::move(impl));
}

cReconFilter* MainReconFilter() { return g_mainRecon.load(); }
void SetMainReconFilter(cReconFilter* filter) { g_mainRecon.store(filter); }

// ---- cFilter

cScopeSignal* cFilter::Signal() const { return g_pSignalMgr ? g_pSignalMgr->Signal(signalId_) : nullptr; }

cFilterStrategy* cFilter::StrategyAt(int32_t key) const {
  // Uses find because operator[] would add a null entry for an unknown key.
  auto it = strategies_.find(key);
  return it == strategies_.end() ? nullptr : it->second;
}

void cFilter::Init() {
  // The exchange lets only the first caller through, program-wide. A strategy filed under several
  // keys gets Init once for each key, so Init must bear being repeated.
  if (!g_strategiesInitialised.exchange(true))
    for (int32_t key = 0; key < kFilterModeCount; ++key)
      if (cFilterStrategy* s = StrategyAt(key)) s->Init();
  current_ = StrategyAt(0);
}

// ---- cSWFilter

cSWFilter::cSWFilter(int32_t signalId) : cFilter(signalId) {
  for (int32_t key = 0; key < kFilterModeCount; ++key) strategies_[key] = &cNullFilterStrategy::Shared();
}

int32_t cSWFilter::IsModeChange(int32_t mode, int32_t interp) {
  return mode == GetMode() && interp == GetInterpValue() ? 0 : 1;
}

void cSWFilter::SetMode(int32_t mode, int32_t interp) {
  if (!IsModeChange(mode, interp)) return;
  mode_ = mode;
  interp_ = interp;
  current_ = StrategyAt(mode);
  // Drops the result of the former mode, since Apply hands result_ to the strategy as the value to
  // pass on.
  result_ = 0;
}

int32_t cSWFilter::Apply(int32_t argument) {
  cScopeSignal* s = Signal();
  // Without a strategy or a signal the answer is 1, and no filtering takes place.
  if (!current_ || !s) return 1;
  return current_->Filter(s, argument, GetInterpValue(), GetResult());
}

// ---- cHwFilter

cHwFilter::cHwFilter(int32_t channel, bool correctionFamily)
    : cSWFilter(channel), correctionFamily_(correctionFamily) {
  cFilterStrategy* shift = &cHwShiftStrategy::Shared();
  cFilterStrategy* full = &cHwInterpStrategy::Full();
  cFilterStrategy* unity = &cHwInterpStrategy::Unity();
  // Indexed by key: 2 and 6 interpolate with the full strategy, 3 with unity, and the remaining
  // keys only strip guard points.
  cFilterStrategy* const table[kFilterModeCount] = {shift, shift, full, unity, shift,
                                                    shift, full,  shift, shift};
  for (int32_t key = 0; key < kFilterModeCount; ++key) strategies_[key] = table[key];
}

// Interpolation off leads to key 0, except that interpolation mode on the correction family falls
// back to the real-time key. With any other setting the mode itself is the key.
int32_t cHwFilter::KeyFor(int32_t mode, int32_t interp, bool correctionFamily) {
  if (interp == kInterpNew) return 0;
  if (interp == kInterpOff)
    return mode == kFilterModeInterpolation && correctionFamily ? kFilterModeRealTime : 0;
  return mode;
}

void cHwFilter::SetMode(int32_t mode, int32_t interp) {
  cScopeSignal* s = Signal();
  // Comes before the test for a change, so a channel's reconstruction is put into bypass even when
  // the same mode is set again.
  if (s && signalId_ >= 0 && signalId_ < kFiltersChannelCount)
    FilterNeighbours().BypassReconstruction(s);
  if (!IsModeChange(mode, interp)) return;
  mode_ = mode;
  interp_ = interp;
  const int32_t key = KeyFor(mode, interp, correctionFamily_);
  current_ = StrategyAt(key);
  result_ = 0;
  if (!s) return;
  s->ClearSignalFlagBits(kSigFlagReconstructed | kSigFlagFiltered, kContextCurrent);
  // Compares strategies, not keys: keys 1, 4, 5, 7 and 8 share the shift strategy with key 0 and
  // so also return to the raw view.
  if (current_ != nullptr && current_ == StrategyAt(0)) {
    // Has to come before ShowRawGeometry, which makes the two increments equal.
    if (s->GetVerticalIncrement(kContextCurrent) != s->GetVerticalIncrement(kContextStored))
      s->SetVerticalChangeBitsOr(kFiltersDisplayRescale, kContextCurrent);
    ShowRawGeometry(*s);
  }
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextIncoming1) | kChangeFilter,
                             kContextIncoming1);
}
