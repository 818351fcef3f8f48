#include "app/filter_wiring.h"

#include <memory>
#include <vector>

#include "acquisition/acq_if.h"
#include "gui/horizontal_readouts.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "math/filter_neighbours.h"
#include "math/filter_strategy.h"
#include "math/filters.h"
#include "math/recon_filter.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "signals/acq_allowed_check.h"
#include "signals/acq_record_words.h"
#include "signals/hw_fetch.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kFilterWiringChannelCount = 4;
// Interpolation factors a reconstructed record carries in its range flags.
constexpr uint32_t kFactorBits = 0x1F;
// Muxing modes 1 and 2 pair the chips the other way round for the partner.
constexpr int32_t kMuxingA = 1, kMuxingB = 2;

cScopeSignal* Channel(int32_t id) {
  return g_pSignalMgr && id >= 0 && id < kFilterWiringChannelCount ? g_pSignalMgr->Signal(id)
                                                                   : nullptr;
}

void Bypass(int32_t source) {
  if (!g_pQuillonMgr) return;
  if (cQuillonChip* c = g_pQuillonMgr->GetChipForSource(source)) c->recon.SetReconBypass(1);
}

class cAppFilterNeighbours final : public cFilterNeighbours {
 public:
  int32_t SampleRateClass(const cScopeSignal* s) override {
    return g_pAcqIF && s ? g_pAcqIF->SelectCorrectionFilter(s->GetId()) : 0;
  }
  int32_t MemoryDepthLimit() override {
    return g_pAcqIF ? g_pAcqIF->GetMemoryDepthLimit() : cFilterNeighbours::MemoryDepthLimit();
  }
  double FastestSampleInterval() override { return g_pAcqIF ? g_pAcqIF->GetMinSampleInterval() : 0.0; }
  bool IsRollMode() override { return GetControlInt(kGroupDisplayConfig, kCfgRollMode) != 0; }
  bool NeedsAcqAllowedCheck() override { return ::NeedsAcqAllowedCheck(); }
  // The chip of the channel (by the muxing), and its partner when the record is paired.
  void BypassReconstruction(const cScopeSignal* s) override {
    if (!s || s->GetId() < 0 || s->GetId() >= kFilterWiringChannelCount) return;
    const int32_t c = s->GetId();
    const sAcqRecordWords& w = AcqRecordWords(c);
    const int32_t m = w.muxingMode;
    Bypass(HwChipSource(c, m));
    if (w.pairedFlag == 0) return;
    if (m == kMuxingA || m == kMuxingB)
      Bypass(HwChipSource(c, m == kMuxingA ? kMuxingB : kMuxingA));
    else
      Bypass(c ^ 1);
  }
  // The bandwidth note over the grid.
  void ShowBandwidthAnnotation(float bandwidth, float maximum) override {
    ::ShowBandwidthAnnotation(bandwidth, maximum);
  }
  void HideBandwidthAnnotation() override { ::HideBandwidthAnnotation(); }
  void UpdateWindowX(cScopeSignal* s) override {
    if (cWindowSig* w = s ? s->GetWindowSig(kContextWindow1) : nullptr) w->UpdateX();
  }
};

// The channels' reconstruction buffers, grown to the largest record asked for and reused.
std::vector<int16_t>& ReconBuffer(int32_t id) {
  static std::vector<int16_t> buffers[kFilterWiringChannelCount];
  return buffers[id];
}

}  // namespace

void InstallFilterContracts() { InstallFilterNeighbours(std::make_unique<cAppFilterNeighbours>()); }

sHwReconstruction ChannelReconstruction(int32_t id) {
  sHwReconstruction r;
  const cScopeSignal* s = Channel(id);
  cReconFilter* recon = MainReconFilter();
  if (!s || !recon || !s->TestSignalFlags(kSigFlagReconstructed, kContextCurrent) ||
      s->GetAveragingCount(kContextAveraging) > 1)
    return r;
  const int32_t factor = static_cast<int32_t>(s->GetFilterFlags(kContextCurrent) & kFactorBits);
  if (ReconRatioIndex(factor) < 0) return r;
  // The taps and the delay are those of the filters this signal's read will run: the
  // reconstruction and the correction filter of its rate, chosen now (the last read may have been
  // another signal's, or another rate's). Sized from another filter's, a short read gave the
  // longer one too few samples and made nothing.
  recon->SelectFilter(s);
  r.filtered = true;
  r.taps = recon->TapsPerPhase();
  r.delay = recon->GetDelay();
  r.halfLength = recon->GetHalfLength();
  r.interpolation = factor;
  return r;
}

const int16_t* ReconstructChannel(int32_t id, const int16_t* in, int32_t n, int32_t interpolation) {
  cScopeSignal* s = Channel(id);
  cReconFilter* recon = MainReconFilter();
  if (!s || !recon || !in || n <= 0) return nullptr;
  recon->SelectFilter(s);
  const int64_t want = ReconOutputCount(n, recon->TapsPerPhase(), interpolation);
  if (want <= 0) return nullptr;
  std::vector<int16_t>& out = ReconBuffer(id);
  if (out.size() < static_cast<size_t>(want)) out.resize(want);
  const int32_t made = recon->InterpolateToRecord(n, in, out.data(), interpolation, want);
  return made > 0 ? out.data() : nullptr;
}
