#include "app/acq_ring_wiring.h"

#include <memory>

#include "acquisition/acq_ring_setup.h"
#include "core/analysis_requests.h"
#include "math/function_definitions.h"
#include "settings/channel_sets.h"
#include "settings/control_values.h"
#include "signals/base_signal.h"
#include "signals/scope_signal.h"
#include "signals/constant_sets.h"
#include "signals/signal_mgr.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"

namespace acq_ring_wiring {

// The advanced trigger mode whose trigger sources are acquired although they are not shown.
constexpr int32_t kModeAcquiringTriggerSources = 5;

cScopeSignal* ChannelSignal(int32_t id) {
  if (id < 0 || id >= kAcquiredSignalCount || g_pSignalMgr == nullptr) return nullptr;
  return g_pSignalMgr->Signal(id);
}

// What the ring acquires: the installed channels switched on; beside them the analysis's channels
// in use and the installed channels the displayed functions rest on (a function of a channel that
// is switched off is computed from that channel's own records); in advanced trigger mode 5 the
// trigger's sources; the trigger-only inputs. A channel's display change bits are its vertical
// change bits of context 10, the word the re-arm set and Clear Display mark through the analysis
// requests.
class cAppAcqRingNeighbours final : public cAcqRingNeighbours {
 public:
  sSignalSet DisplayedChannels() override {
    sSignalSet shown = g_DisplayedChannels;
    return shown.IntersectWith(g_InstalledChannels);
  }
  sSignalSet ExtraChannels() override {
    sSignalSet extra = g_ChannelsInUse;
    return extra.UnionWith(FunctionSourceInputs());
  }
  bool AdvancedTriggerMode5() override { return IsAdvancedTrigMode(kModeAcquiringTriggerSources); }
  sSignalSet TriggerSources() override { return ActiveTrigSources(); }
  sSignalSet ExternalTriggerInputs() override { return g_TriggerOnlyInputs; }
  int32_t ControlInt(int32_t group, int32_t id) override { return GetControlInt(group, id); }
  uint32_t DisplayChangeBits(int32_t signal) override {
    const cScopeSignal* s = ChannelSignal(signal);
    return s ? s->GetVerticalChangeBits(kContextIncomingCurrent) : 0;
  }
  void SetDisplayChangeBits(int32_t signal, uint32_t bits) override {
    if (cScopeSignal* s = ChannelSignal(signal)) s->SetVerticalChangeBits(bits, kContextIncomingCurrent);
  }
};

}  // namespace acq_ring_wiring

sSignalSet FunctionSourceInputs() {
  sSignalSet functions = FunctionSourceChannels();
  return functions.IntersectWith(g_InstalledChannels);
}

void InstallAcqRingContracts() {
  InstallAcqRingNeighbours(std::make_unique<acq_ring_wiring::cAppAcqRingNeighbours>());
}
