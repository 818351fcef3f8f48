#include "settings/digital_pods.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/signal_set.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/settings_bracket.h"
#include "signals/base_signal.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

cContract<cPodNeighbours> g_neighbours;
uint32_t g_memberMask[4] = {};
sSignalSet g_busChannels(36);

constexpr float kPresets[N_THRESH_MODES] = {1.4f, 2.5f, 1.65f, 1.25f, -1.3f, 3.7f, 0.0f};
const char* const kModeNames[N_THRESH_MODES] = {"TTL", "5.0V CMOS", "3.3V CMOS", "2.5V CMOS",
                                                "ECL", "PECL", "User"};

struct PodStore {
  int32_t cur[75] = {}, shadow[75] = {}, def[75] = {};
  float threshold = 1.4f, thresholdShadow = 1.4f, thresholdDefault = 1.4f;
  char labels[8][3][16] = {};
};

struct Storage {
  PodStore pods[kPodCount];
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::string> nameText;
  std::deque<const char*> names;
  std::deque<sSignalSet> allowed;
  std::deque<sLimitsInt> limitsI;
  sLimitsFloat thresholdLimits{-8.0f, 8.0f, 0.01f, 0.1f, 0.1f};
  sOneOfNEntry stateEntries[4] = {{0, 0, 0, nullptr, nullptr},
                                  {1, 0, 0, nullptr, nullptr},
                                  {2, 0, 0, nullptr, nullptr},
                                  {3, 0, 0, nullptr, nullptr}};
  sOneOfNEntry modeEntries[N_THRESH_MODES] = {};
  std::vector<sControl*> lists[kPodCount];
  std::vector<sControl*> podLinks[kPodCount];
  sGroupTag descriptors[kPodCount][5] = {};
  bool built = false;
};

Storage& S() {
  static Storage s;
  return s;
}

int32_t PodOf(const sControl* c) { return c->group - 14; }
int32_t DigitalDisplayOn() {
  return FindControl(kGroupDigital, 0) && GetControlInt(kGroupDigital, 0) == 1;
}

// Whether the item enclosing a state control is on.
bool EnclosingOn(const sControl* c) {
  const PodStore& p = S().pods[PodOf(c)];
  if (c->id == kPodState) return DigitalDisplayOn() != 0;
  if (c->id >= kPodFirstChannelState && c->id < kPodFirstChannelState + 8)
    return p.cur[kPodState] == 3;
  const int32_t bus = (c->id - kPodFirstBusMember) / 8;
  return FindControl(kGroupDigital, 2 + bus) && GetControlInt(kGroupDigital, 2 + bus) == 3;
}

// Allowed entries and the pair rule: a stored value of the wrong half of its pair moves to its
// partner before the generic apply runs.
void ValidateState(sControl* c, sControlRequest* r) {
  sOneOfNValue& v = c->value->oneofn;
  const bool on = EnclosingOn(c);
  *v.allowed = sSignalSet(4);
  v.allowed->Add(on ? 1 : 0).Add(on ? 3 : 2);
  if (!r || !(r->flags & kReqUseStored)) return;
  int32_t* stored = v.shadow ? v.shadow : v.current;
  if (*stored >= 0 && *stored <= 3 && !v.allowed->Contains(*stored))
    *stored = (*stored & 1) ? *stored - 1 : *stored + 1;
}

void NotifyPodState(sControl*, uint32_t) { DigitalNeighbours().SetSignalLabelsShown(0); }

void NotifyThresholdMode(sControl* c, uint32_t) {
  PauseAcquisition();
  const int32_t mode = *c->value->oneofn.current;
  if (mode != THRESH_MODE_VAR) {
    sControl* value = FindControl(c->group, kPodThresholdValue);
    if (!value) return;
    sControlRequest r{};
    r.value.f = ThresholdPresetLevel(mode);
    SetControl(value, &r);
  }
}

void NotifyThresholdValue(sControl* c, uint32_t) {
  PauseAcquisition();
  PodNeighbours().SetPodThresholdDac(PodOf(c),
                                     *static_cast<float*>(c->value->continuous.current));
}

void Nothing(sControl*, uint32_t) {}

cScopeSignal* Sig(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }

// A channel is shown when the digital display, its pod and its own state are all on.
void NotifyChannelState(sControl* c, uint32_t) {
  PauseAcquisition();
  cDigitalNeighbours& n = DigitalNeighbours();
  const int32_t pod = PodOf(c);
  const int32_t signal = 4 + 8 * pod + c->id - kPodFirstChannelState;
  const bool show =
      DigitalDisplayOn() && S().pods[pod].cur[kPodState] == 3 && *c->value->oneofn.current == 3;
  if (show) {
    if (FindControl(kGroupDigital, 1)) SetControlValueById(kGroupDigital, 1, signal);
    if (g_InstalledChannels.Contains(signal)) {
      g_DisplayedChannels.Add(signal);
      n.DisplaySignal(signal, 1);
    }
  } else {
    n.DisplaySignal(signal, 0);
    g_AnalysisRequests.changedData.Add(signal);
    g_DisplayedChannels.Remove(signal);
  }
  OrVerticalChangeBits(signal, 4, kContextIncomingCurrent);
  g_VerticalChangedChannels.Add(signal);
  n.PostChannelSetChanged();
}

// A membership change reaches the bus signal's derived definition while the bus signal is a bus.
void NotifyBusMember(sControl* c, uint32_t) {
  PauseAcquisition();
  cDigitalNeighbours& n = DigitalNeighbours();
  const int32_t pod = PodOf(c);
  const int32_t bus = (c->id - kPodFirstBusMember) / 8;
  const int32_t ch = (c->id - kPodFirstBusMember) % 8;
  const int32_t signal = 4 + 8 * pod + ch;
  const int32_t busSignal = 36 + bus;
  cScopeSignal* s = Sig(busSignal);
  if (!s || s->GetOperatorKind(kContextCurrent) != 3) return;
  const int32_t v = *c->value->oneofn.current;
  const uint32_t bit = 1u << (8 * pod + ch);
  if (v == 2 || v == 3) {
    n.AddDerivedSource(11 + bus, signal);
    g_memberMask[bus] |= bit;
    g_busChannels.Add(signal);
  } else {
    n.RemoveDerivedSource(11 + bus, signal);
    g_memberMask[bus] &= ~bit;
  }
  g_AnalysisRequests.changedData.Add(signal);
  if (IsDigitalBusMode3(bus)) {
    SetControlValueById(kGroupDigital, 1, busSignal);
    n.DisplaySignal(busSignal, 1);
  } else {
    n.DisplaySignal(busSignal, 0);
    g_busChannels = sSignalSet(36);
    n.RefreshFunctionDisplays(3);
  }
  s->SetVerticalChangeBitsOr(4, kContextCurrent);
  n.PostChannelSetChanged();
}

void NotifyGeometry(sControl* c, uint32_t) {
  PauseAcquisition();
  ApplyDigitalGeometry(4 + 8 * PodOf(c) + c->id - kPodFirstGeometry);
}

std::string PodName(int32_t pod, const char* rest) {
  char text[48];
  std::snprintf(text, sizeof text, "Pod %d %s", pod + 1, rest);
  return text;
}

sControl* Add(int32_t pod, sControl c, const std::string& name) {
  Storage& st = S();
  c.group = 14 + pod;
  if (!name.empty()) {
    const std::string& t = st.nameText.emplace_back(name);
    c.name = &st.names.emplace_back(t.c_str());
  }
  sControl* p = &st.controls.emplace_back(c);
  st.lists[pod].push_back(p);
  return p;
}

sControl* AddState(int32_t pod, int32_t id, int32_t def, const std::string& name,
                   ControlNotifyFn notify) {
  Storage& st = S();
  PodStore& ps = st.pods[pod];
  ps.cur[id] = ps.shadow[id] = ps.def[id] = def;
  sSignalSet* allowed = &st.allowed.emplace_back(4, 4);
  sControlValue* v = &st.values.emplace_back(sOneOfNValue{
      4, 0, 0, &ps.cur[id], &ps.def[id], st.stateEntries, allowed, ValidateState, &ps.shadow[id]});
  return Add(pod, sControl{kControlOneOfN, kCtlPreValidate, 0, id, nullptr, v, notify, nullptr, 0,
                           nullptr},
             name);
}

sControl* AddPosition(int32_t pod, int32_t id, int32_t def, const std::string& name) {
  Storage& st = S();
  PodStore& ps = st.pods[pod];
  ps.cur[id] = ps.shadow[id] = ps.def[id] = def;
  sLimitsInt* lim = &st.limitsI.emplace_back(sLimitsInt{0, 18, 1, 1});
  sControlValue* v = &st.values.emplace_back(sContinuousValue{
      kSubtypeInt, 0, 4, 0, nullptr, lim, nullptr, &ps.cur[id], &ps.def[id], &ps.shadow[id],
      nullptr, nullptr});
  return Add(pod, sControl{kControlContinuous, 0, 0, id, nullptr, v, nullptr, nullptr, 0, nullptr},
             name);
}

void AfterInit(int32_t) {}
void Reapply(int32_t group, int32_t force) { MarkGroupChanged(group, 0, force); }
void Reset(int32_t group) { ResetGroupDefaults(group, 0); }

}  // namespace

float ThresholdPresetLevel(int32_t mode) {
  return mode >= 0 && mode < N_THRESH_MODES ? kPresets[mode] : 0.0f;
}

cPodNeighbours& PodNeighbours() { return g_neighbours.Get(); }
void InstallPodNeighbours(std::unique_ptr<cPodNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

uint32_t GetBusMemberMask(int32_t bus) { return bus >= 0 && bus < 4 ? g_memberMask[bus] : 0; }
sSignalSet& BusDigitalChannelSet() { return g_busChannels; }

const sPodGroupCallbacks& PodGroupCallbacks() {
  static const sPodGroupCallbacks callbacks{NotifyPodState, NotifyThresholdMode,
                                            NotifyThresholdValue, Nothing};
  return callbacks;
}

void BuildPodGroupDescriptors() {
  Storage& st = S();
  if (st.built) return;
  st.built = true;
  for (int32_t m = 0; m < N_THRESH_MODES; ++m)
    st.modeEntries[m] = sOneOfNEntry{m, 0, 0, &kModeNames[m], nullptr};
  for (int32_t pod = 0; pod < kPodCount; ++pod) {
    PodStore& ps = st.pods[pod];
    const int32_t onDefault = pod < 2 ? 2 : 0;
    sControl* podState =
        AddState(pod, kPodState, onDefault, PodName(pod, "State"), NotifyPodState);
    ps.cur[kPodThresholdMode] = ps.shadow[kPodThresholdMode] = ps.def[kPodThresholdMode] = 0;
    sControlValue* mode = &st.values.emplace_back(
        sOneOfNValue{N_THRESH_MODES, 0, 0, &ps.cur[1], &ps.def[1], st.modeEntries, nullptr,
                     nullptr, &ps.shadow[1]});
    Add(pod, sControl{kControlOneOfN, 0, 0, kPodThresholdMode, nullptr, mode, NotifyThresholdMode,
                      nullptr, 0, nullptr},
        PodName(pod, "Threshold Mode"));
    sControlValue* value = &st.values.emplace_back(sContinuousValue{
        kSubtypeFloat, 1, 3, 0, nullptr, &st.thresholdLimits, nullptr, &ps.threshold,
        &ps.thresholdDefault, &ps.thresholdShadow, nullptr, nullptr});
    Add(pod, sControl{kControlContinuous, 0, 0, kPodThresholdValue, nullptr, value,
                      NotifyThresholdValue, nullptr, 0, nullptr},
        PodName(pod, "Threshold Value"));
    // The channel states follow their pod: switching the pod re-validates them, which moves
    // each to the half of its pair that matches the pod.
    for (int32_t n = 0; n < 8; ++n)
      st.podLinks[pod].push_back(
          AddState(pod, kPodFirstChannelState + n, onDefault,
                   PodName(pod, ("D" + std::to_string(n) + " State").c_str()), NotifyChannelState));
    st.podLinks[pod].push_back(nullptr);
    podState->linked = st.podLinks[pod].data();
    // Positions: pods 1 and 3 from 16 down to 9, pods 2 and 4 from 8 down to 1.
    const int32_t top = pod % 2 == 0 ? 16 : 8;
    for (int32_t n = 0; n < 8; ++n)
      AddPosition(pod, kPodFirstPosition + n, top - n, "D" + std::to_string(n) + " Position");
    for (int32_t n = 0; n < 8; ++n) {
      sControlValue* v = &st.values.emplace_back(
          sTextValue{16, 1, ps.labels[n][0], nullptr, ps.labels[n][1]});
      Add(pod, sControl{kControlText, 0, 0, kPodFirstLabel + n, nullptr, v, nullptr, nullptr, 0,
                        nullptr},
          PodName(pod, ("D" + std::to_string(n) + " Label").c_str()));
    }
    for (int32_t bus = 0; bus < 4; ++bus)
      for (int32_t n = 0; n < 8; ++n) {
        const int32_t def = bus == pod && pod < 2 ? 2 : 0;
        AddState(pod, kPodFirstBusMember + 8 * bus + n, def,
                 PodName(pod, ("D" + std::to_string(n) + " In Bus " + std::to_string(bus + 1) +
                               " State")
                                  .c_str()),
                 NotifyBusMember);
      }
    if (pod < 2)
      for (int32_t n = 0; n < 8; ++n)
        Add(pod, sControl{kControlMomentary, kCtlSkip, 0, kPodFirstGeometry + n, nullptr, nullptr,
                          NotifyGeometry, nullptr, 0, nullptr},
            "");
    for (int32_t n = 0; n < 8; ++n)
      AddPosition(pod, kPodFirstSerialPosition + n, top - n,
                  "D" + std::to_string(n) + " Serial Position");
    st.lists[pod].push_back(nullptr);
    st.descriptors[pod][0] = GroupReapply(Reapply);
    st.descriptors[pod][1] = GroupReset(Reset);
    st.descriptors[pod][2] = GroupAfterInit(AfterInit);
    st.descriptors[pod][3] = GroupList(st.lists[pod].data());
    st.descriptors[pod][4] = GroupEnd();
  }
}

const sGroupTag* PodGroupDescriptor(int32_t pod) {
  if (pod < 0 || pod >= kPodCount) return nullptr;
  BuildPodGroupDescriptors();
  return S().descriptors[pod];
}

int32_t GetBusMembers(int32_t bus, sSignalSet* result) {
  if (bus < 0 || bus > 3) return 0;
  BuildPodGroupDescriptors();
  sSignalSet members(128);
  for (int32_t pod = 0; pod < kPodCount; ++pod)
    for (int32_t n = 0; n < 8; ++n) {
      const int32_t v = S().pods[pod].cur[kPodFirstBusMember + 8 * bus + n];
      if (v < 0 || v > 3) return 0;
      if (v >= 2) members.Add(4 + 8 * pod + n);
    }
  if (result) *result = members;
  return 1;
}

int32_t* PodValueCell(int32_t pod, int32_t id) {
  return pod >= 0 && pod < kPodCount && id >= 0 && id < 75 ? &S().pods[pod].cur[id] : nullptr;
}
