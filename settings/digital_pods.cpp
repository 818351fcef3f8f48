/*
 * Builds the control groups of the four digital pods over one settings record per pod, and carries
 * changes in them to the display, the buses and the threshold DAC. The records exist as current,
 * shadow and default copies, and the controls point straight into them. The build runs once, on
 * first use; the after-init step of each group then links its controls to their followers and must
 * run again when other groups' controls are rebuilt. From there a change passes through a validate
 * function, which fits states to their enclosing item, and then a notify, which updates the shared
 * signal sets and calls the neighbours.
 */
#include "settings/digital_pods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

cContract<cPodNeighbours> g_digitalPodsNeighbours;
// One mask per bus, bit 8 x pod + channel. NotifyBusMember writes it only while the bus signal has
// operator kind 3, so it can lag behind the stored memberships that GetBusMembers reads.
uint32_t g_memberMask[4] = {};
sSignalSet g_busChannels(36);

// Indexed by threshold mode, as are the names below, so both must keep the order of the
// THRESH_MODE enum. The CMOS levels are half the supply: 3.3 V gives 1.65 V. The User entry is a
// placeholder that NotifyThresholdMode does not apply.
constexpr float kPresets[N_THRESH_MODES] = {1.4f, 2.5f, 1.65f, 1.25f, -1.3f, 3.7f, 0.0f};
const char* const kModeNames[N_THRESH_MODES] = {"TTL", "5.0V CMOS", "3.3V CMOS", "2.5V CMOS",
                                                "ECL", "PECL", "User"};

// The shared set of the seven threshold modes and the threshold's limits.
constexpr sLimitsFloat kThresholdLimits{-8.0f, 8.0f, 0.01f, 0.1f, 0.1f};
constexpr int32_t kLabelFocusGroup = 24, kLabelFocusId = 24;
// Lowest and highest by number: on the screen level 0 is the top one, so a larger position sits
// further down.
constexpr int32_t kLowestPosition = 0, kHighestPosition = 18;

// A link target: a control of another group.
struct DigitalPodsLinkTarget {
  int32_t group, id;
};
// clang-format off
// The bit states' followers, and the bus memberships'.
constexpr DigitalPodsLinkTarget kBitStateLinks[] = {{43, 9}, {43, 10}, {13, 27}, {13, 1}, {13, 28}, {20, 2},
    {20, 3}, {35, 138}, {35, 136}, {35, 137}, {35, 139}, {25, 23}};
constexpr DigitalPodsLinkTarget kBusMemberLinks[] = {{43, 9}, {43, 10}, {13, 27}, {13, 1}, {13, 28}, {20, 2},
    {20, 3}, {43, 11}, {3, 52}, {3, 53}};
// Control 28 of group 13 is kDigComputeOrder: moving a channel makes the display order list
// follow.
constexpr DigitalPodsLinkTarget kPositionLinks[] = {{13, 28}};
constexpr DigitalPodsLinkTarget kBitPositionLinks[] = {{43, 9}};
// clang-format on

sPodSettings g_digitalPodsCurrent[kPodCount], g_digitalPodsShadow[kPodCount],
    g_digitalPodsDefaults[kPodCount];

// Owns what the controls point to. Controls, values, names, allowed sets and link lists refer to
// each other by address, so they live in deques, where appending leaves earlier elements in place;
// a vector would move them and leave the pointers dangling.
struct DigitalPodsStorage {
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::string> nameText;
  std::deque<const char*> names;
  std::deque<sSignalSet> allowed;
  sLimitsInt positionLimits{kLowestPosition, kHighestPosition, 1, 1};
  // Zero until ResetPodThresholdLimits fills them, so a range read before that call would be 0 to
  // 0.
  sLimitsFloat thresholdLimits[kPodCount] = {};
  sSignalSet modeChoices{N_THRESH_MODES, N_THRESH_MODES};
  std::deque<std::vector<sControl*>> links;
  sOneOfNEntry stateEntries[4] = {{0, 0, 0, nullptr, nullptr},
                                  {1, 0, 0, nullptr, nullptr},
                                  {2, 0, 0, nullptr, nullptr},
                                  {3, 0, 0, nullptr, nullptr}};
  sOneOfNEntry modeEntries[N_THRESH_MODES] = {};
  // Each pod's controls in build order, closed by a null. The descriptors keep the address of the
  // array, so a list must not grow once its descriptor is made.
  std::vector<sControl*> lists[kPodCount];
  sGroupTag descriptors[kPodCount][5] = {};
  bool built = false;
};

DigitalPodsStorage& DigitalPodsS() {
  static DigitalPodsStorage s;
  return s;
}

int32_t PodOf(const sControl* c) { return c->group - kGroupFirstPod; }
int32_t DigitalDisplayOn() {
  return FindControl(kGroupDigital, 0) && GetControlInt(kGroupDigital, 0) == 1;
}
bool IsBitState(int32_t id) { return id >= kPodFirstChannelState && id < kPodFirstChannelState + kPodBits; }

// Whether the item enclosing a state control is on.
bool EnclosingOn(const sControl* c) {
  if (c->id == kPodState) return DigitalDisplayOn() != 0;
  if (IsBitState(c->id)) return g_digitalPodsCurrent[PodOf(c)].state == 3;
  const int32_t bus = (c->id - kPodFirstBusMember) / kPodBits;
  return FindControl(kGroupDigital, 2 + bus) && GetControlInt(kGroupDigital, 2 + bus) == 3;
}

// Allowed entries and the pair rule: a stored value of the wrong half of its pair moves to its
// partner before the generic apply runs.
void ValidateState(sControl* c, sControlRequest* r) {
  sOneOfNValue& v = c->value->oneofn;
  const bool on = EnclosingOn(c);
  *v.allowed = sSignalSet(4);
  // Enclosing item on allows 1 and 3, off allows 0 and 2. State 3 therefore means on and visible,
  // while 2 means on but hidden by the enclosing item.
  v.allowed->Add(on ? 1 : 0).Add(on ? 3 : 2);
  if (!r || !(r->flags & kReqUseStored)) return;
  // The shadow is the stored copy when there is one. Flipping the low bit keeps the user's on/off
  // choice: with the pod on, a stored 2 becomes 3 and a stored 0 becomes 1; with it off, 3 goes
  // back to 2. Values outside 0-3 are left alone.
  int32_t* stored = v.shadow ? v.shadow : v.current;
  if (*stored >= 0 && *stored <= 3 && !v.allowed->Contains(*stored))
    *stored = (*stored & 1) ? *stored - 1 : *stored + 1;
}

// Every threshold mode is always allowed: the shared set of all seven.
void CopyThresholdModeChoices(sControl* c, sControlRequest*) {
  sSignalSet* allowed = c->value->oneofn.allowed;
  if (allowed && allowed != &DigitalPodsS().modeChoices) *allowed = DigitalPodsS().modeChoices;
}

// The threshold's limits come into force when the settings model first asks for them.
void ResetPodThresholdLimits(sControl* c, sControlRequest*) {
  *static_cast<sLimitsFloat*>(c->value->continuous.limits) = kThresholdLimits;
}

// Showing and hiding the channels is not done here: the eight channel states are linked as
// followers of the pod state, and NotifyChannelState does that work for each.
void NotifyPodState(sControl*, uint32_t) { DigitalNeighbours().SetSignalLabelsShown(0); }

// A logic family sets the threshold to its level (the integer setter carries the float's bits);
// the threshold's own notify then programs the DAC.
void NotifyThresholdMode(sControl* c, uint32_t) {
  PauseAcquisition();
  const int32_t mode = *c->value->oneofn.current;
  // User mode stops here, so choosing it keeps the threshold that was in force instead of jumping
  // to the 0 V of the table.
  if (mode < 0 || mode >= THRESH_MODE_VAR) return;
  sControl* threshold = FindControl(c->group, kPodThresholdValue);
  if (!threshold) return;
  sControlRequest r{};
  r.value.f = ThresholdPresetLevel(mode);
  SetControl(threshold, &r);
}

void NotifyThresholdValue(sControl* c, uint32_t) {
  PauseAcquisition();
  PodNeighbours().SetPodThresholdDac(PodOf(c),
                                     *static_cast<float*>(c->value->continuous.current));
}

void DigitalPodsNothing(sControl*, uint32_t) {}

cScopeSignal* DigitalPodsSig(int32_t id) {
  return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
}

// A channel is shown when the digital display, its pod and its own state are all on.
void NotifyChannelState(sControl* c, uint32_t) {
  PauseAcquisition();
  cDigitalNeighbours& n = DigitalNeighbours();
  const int32_t pod = PodOf(c);
  // Digital channels are signals 4-35. Pod 1 (group 15) with id 5 gives 4 + 8 + 5 - 3 = 14, which
  // is D10.
  const int32_t signal = 4 + 8 * pod + c->id - kPodFirstChannelState;
  const bool show =
      DigitalDisplayOn() && g_digitalPodsCurrent[pod].state == 3 && *c->value->oneofn.current == 3;
  if (show) {
    // The channel just switched on becomes the selected digital signal. The check allows for group
    // 13 not being in the database.
    if (FindControl(kGroupDigital, 1)) SetControlValueById(kGroupDigital, 1, signal);
    if (g_InstalledChannels.Contains(signal)) {
      g_DisplayedChannels.Add(signal);
      n.DisplaySignal(signal, 1);
    }
  } else {
    // A channel going off is also marked as changed data, so that analysis that used it runs
    // again. This branch also runs for a channel that is on while its pod or the display is off.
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
  // Membership ids run by bus, then channel: id 44 is 17 past the first, so bus 2, channel 1. In
  // pod 1 that is signal 4 + 8 + 1 = 13 and mask bit 9.
  const int32_t bus = (c->id - kPodFirstBusMember) / 8;
  const int32_t ch = (c->id - kPodFirstBusMember) % 8;
  const int32_t signal = 4 + 8 * pod + ch;
  const int32_t busSignal = 36 + bus;
  cScopeSignal* s = DigitalPodsSig(busSignal);
  // Signal 36 + bus may hold something other than a bus, or not exist yet. The membership is then
  // only stored in the settings; the mask, the channel set and the derived definition stay as they
  // were.
  if (!s || s->GetOperatorKind(kContextCurrent) != 3) return;
  const int32_t v = *c->value->oneofn.current;
  const uint32_t bit = 1u << (8 * pod + ch);
  if (v == 2 || v == 3) {
    n.AddDerivedSource(11 + bus, signal);
    g_memberMask[bus] |= bit;
    g_busChannels.Add(signal);
  } else {
    n.RemoveDerivedSource(11 + bus, signal);
    // Only this bus's bit is cleared. The channel stays in g_busChannels, since that set is shared
    // and another bus or function may still use the channel.
    g_memberMask[bus] &= ~bit;
  }
  g_AnalysisRequests.changedData.Add(signal);
  // Tested after the source and mask updates. A shown bus needs a member as well as state 3, so
  // taking out the last member leads to the branch that hides the bus.
  if (IsDigitalBusMode3(bus)) {
    SetControlValueById(kGroupDigital, 1, busSignal);
    n.DisplaySignal(busSignal, 1);
  } else {
    n.DisplaySignal(busSignal, 0);
    // Emptied before the refresh, because the math functions' refresh is what rebuilds the set;
    // clearing it afterwards would drop the channels just collected.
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

std::string PodName(int32_t pod, const std::string& rest) {
  return "Pod " + std::to_string(pod + 1) + " " + rest;
}
std::string BitName(int32_t bit) { return "D" + std::to_string(bit); }

// Sets the group, stores the control and appends it to the pod's list. The control's name is a
// pointer to a pointer, so both the text and the pointer to it are kept in the storage. An empty
// name leaves the control unnamed.
sControl* Add(int32_t pod, sControl c, const std::string& name) {
  DigitalPodsStorage& st = DigitalPodsS();
  c.group = kGroupFirstPod + pod;
  if (!name.empty()) {
    const std::string& t = st.nameText.emplace_back(name);
    c.name = &st.names.emplace_back(t.c_str());
  }
  sControl* p = &st.controls.emplace_back(c);
  st.lists[pod].push_back(p);
  return p;
}

// The cell of an integer setting in each of a pod's three records.
struct DigitalPodsCells {
  int32_t *current, *shadow, *defaults;
};
// The field function picks one member of a settings record; applying it to all three records
// guarantees that current, shadow and default cells refer to the same setting.
template <typename Field>
DigitalPodsCells CellsOf(int32_t pod, Field field) {
  return {field(g_digitalPodsCurrent[pod]), field(g_digitalPodsShadow[pod]),
          field(g_digitalPodsDefaults[pod])};
}

// The allowed set is passed in because controls with the same enclosing item can share one:
// ValidateState rewrites it with the same answer for each of them.
sControl* AddState(int32_t pod, int32_t id, const DigitalPodsCells& cells, sSignalSet* allowed,
                   uint32_t flags, const std::string& name, ControlNotifyFn notify) {
  DigitalPodsStorage& st = DigitalPodsS();
  sControlValue* v = &st.values.emplace_back(sOneOfNValue{
      4, 0, 0, cells.current, cells.defaults, st.stateEntries, allowed, ValidateState, cells.shadow});
  return Add(pod, sControl{kControlOneOfN, flags, 0, id, nullptr, v, notify, nullptr, 0, nullptr},
             name);
}

sControl* AddPosition(int32_t pod, int32_t id, const DigitalPodsCells& cells,
                      const std::string& name, ControlNotifyFn notify) {
  DigitalPodsStorage& st = DigitalPodsS();
  sControlValue* v = &st.values.emplace_back(sContinuousValue{
      kSubtypeInt, 1, 4, kValInvertSteps, nullptr, &st.positionLimits, nullptr, cells.current, cells.defaults,
      cells.shadow, nullptr, nullptr});
  return Add(pod, sControl{kControlContinuous, 0, 0, id, nullptr, v, notify, nullptr, 0, nullptr},
             name);
}

// The pod's factory settings: pods 1 and 2 on, their bits in buses 1 and 2; positions from 16
// (pods 1 and 3) or 8 (pods 2 and 4) down; labels D0 to D31.
void FillDefaults(int32_t pod, sPodSettings& d) {
  d = sPodSettings{};
  // The default for on is 2, not 3: it records the choice without claiming that the enclosing item
  // is on. ValidateState raises it to 3 once that is so.
  const int32_t on = pod < 2 ? 2 : 0;
  // D0-D7 take levels 16 down to 9 and D8-D15 take 8 down to 1, so the first two pods do not
  // overlap. Pods 3 and 4 reuse the same levels.
  const int32_t top = pod % 2 == 0 ? 16 : 8;
  d.state = on;
  d.thresholdMode = THRESH_MODE_TTL;
  d.threshold = ThresholdPresetLevel(THRESH_MODE_TTL);
  for (int32_t k = 0; k < kPodBits; ++k) {
    d.bitState[k] = on;
    d.position[k] = d.serialPosition[k] = top - k;
    std::snprintf(d.label[k], kPodLabelSize, "D%d", static_cast<int>(kPodBits * pod + k));
    for (int32_t bus = 0; bus < kPodBuses; ++bus) d.busMember[bus][k] = bus == pod && pod < 2 ? 2 : 0;
  }
}

// Collects the targets that exist in the database, skips the rest and closes the list with a null.
// The result can thus hold the null alone, which the caller treats as no followers.
template <size_t N>
std::vector<sControl*>* DigitalPodsLinks(const DigitalPodsLinkTarget (&targets)[N],
                                         sControl* first = nullptr) {
  std::vector<sControl*>& list = DigitalPodsS().links.emplace_back();
  if (first) list.push_back(first);
  for (const DigitalPodsLinkTarget& t : targets)
    if (sControl* c = FindControl(t.group, t.id)) list.push_back(c);
  list.push_back(nullptr);
  return &list;
}

// The followers of each control, against the controls of the other groups that exist now.
void DigitalPodsAfterInit(int32_t group) {
  const int32_t pod = group - kGroupFirstPod;
  if (pod < 0 || pod >= kPodCount) return;
  // A new database: the bus signals know none of this pod's channels until the membership
  // notifies tell them again (the masks of an earlier build would add members nobody set).
  for (uint32_t& mask : g_memberMask) mask &= ~(0xFFu << (kPodBits * pod));
  for (int32_t ch = 0; ch < kPodBits; ++ch) g_busChannels.Remove(4 + kPodBits * pod + ch);
  // Runs once the controls of the group can be found. Each run makes new link lists, since the
  // controls found in other groups may differ from the last time; the old lists stay in storage,
  // so pointers to them remain valid.
  for (sControl* c : DigitalPodsS().lists[pod]) {
    if (!c) break;
    std::vector<sControl*>* list = nullptr;
    if (c->id == kPodState) {
      list = &DigitalPodsS().links.emplace_back();
      for (int32_t k = 0; k < kPodBits; ++k)
        list->push_back(FindControl(group, kPodFirstChannelState + k));
      if (sControl* focus = FindControl(kLabelFocusGroup, kLabelFocusId)) list->push_back(focus);
      list->push_back(nullptr);
    } else if (IsBitState(c->id)) {
      list = DigitalPodsLinks(kBitStateLinks);
    } else if (c->id >= kPodFirstBusMember && c->id < kPodFirstGeometry) {
      list = DigitalPodsLinks(kBusMemberLinks);
    } else if ((c->id >= kPodFirstPosition && c->id < kPodFirstLabel) ||
               c->id >= kPodFirstSerialPosition) {
      const int32_t bit = c->id >= kPodFirstSerialPosition ? c->id - kPodFirstSerialPosition
                                                          : c->id - kPodFirstPosition;
      list = DigitalPodsLinks(kPositionLinks, nullptr);
      // The geometry control of the same channel goes in before the closing null. Only pods 1 and
      // 2 have these controls; for the others the lookup finds none and the display order action
      // is the sole follower.
      if (sControl* apply = FindControl(group, kPodFirstGeometry + bit))
        list->insert(list->end() - 1, apply);
    } else if (c->id >= kPodFirstGeometry && c->id < kPodFirstSerialPosition) {
      list = DigitalPodsLinks(kBitPositionLinks);
    }
    // The address is taken last, when the list has its final size; a later insertion could move
    // the array.
    c->linked = list && list->size() > 1 ? list->data() : nullptr;
  }
}
void DigitalPodsReapply(int32_t group, int32_t force) { MarkGroupChanged(group, 0, force); }
void DigitalPodsReset(int32_t group) { ResetGroupDefaults(group, 0); }

}  // namespace

float ThresholdPresetLevel(int32_t mode) {
  return mode >= 0 && mode < N_THRESH_MODES ? kPresets[mode] : 0.0f;
}

cPodNeighbours& PodNeighbours() { return g_digitalPodsNeighbours.Get(); }
void InstallPodNeighbours(std::unique_ptr<cPodNeighbours> impl) {
  g_digitalPodsNeighbours.Install(std::move(impl));
}

uint32_t GetBusMemberMask(int32_t bus) { return bus >= 0 && bus < 4 ? g_memberMask[bus] : 0; }
sSignalSet& BusDigitalChannelSet() { return g_busChannels; }

const sPodGroupCallbacks& PodGroupCallbacks() {
  static const sPodGroupCallbacks callbacks{NotifyPodState, NotifyThresholdMode,
                                            NotifyThresholdValue, DigitalPodsNothing};
  return callbacks;
}

void BuildPodGroupDescriptors() {
  DigitalPodsStorage& st = DigitalPodsS();
  if (st.built) return;
  st.built = true;
  for (int32_t m = 0; m < N_THRESH_MODES; ++m)
    st.modeEntries[m] = sOneOfNEntry{m, 0, 0, &kModeNames[m], nullptr};
  constexpr uint32_t kStateFlags = kCtlDeferred | kCtlPreValidate;
  for (int32_t pod = 0; pod < kPodCount; ++pod) {
    FillDefaults(pod, g_digitalPodsDefaults[pod]);
    // All three copies start equal. As the build runs once, later calls do not overwrite settings
    // that have since changed.
    g_digitalPodsCurrent[pod] = g_digitalPodsShadow[pod] = g_digitalPodsDefaults[pod];
    AddState(pod, kPodState, CellsOf(pod, [](sPodSettings& p) { return &p.state; }),
             &st.allowed.emplace_back(4), kStateFlags, PodName(pod, "State"), NotifyPodState);
    sControlValue* value = &st.values.emplace_back(sContinuousValue{
        kSubtypeFloat, 1, 3, 0, nullptr, &st.thresholdLimits[pod], ResetPodThresholdLimits,
        &g_digitalPodsCurrent[pod].threshold, &g_digitalPodsDefaults[pod].threshold,
        &g_digitalPodsShadow[pod].threshold, nullptr, nullptr});
    Add(pod, sControl{kControlContinuous, kCtlPreValidate, 0, kPodThresholdValue, nullptr, value,
                      NotifyThresholdValue, nullptr, 0, nullptr},
        PodName(pod, "Threshold Value"));
    sControlValue* mode = &st.values.emplace_back(
        sOneOfNValue{N_THRESH_MODES, 0, 0, &g_digitalPodsCurrent[pod].thresholdMode,
                     &g_digitalPodsDefaults[pod].thresholdMode, st.modeEntries,
                     &st.allowed.emplace_back(N_THRESH_MODES), CopyThresholdModeChoices,
                     &g_digitalPodsShadow[pod].thresholdMode});
    Add(pod, sControl{kControlOneOfN, kCtlPreValidate, 0, kPodThresholdMode, nullptr, mode,
                      NotifyThresholdMode, nullptr, 0, nullptr},
        PodName(pod, "Threshold Mode"));
    // The eight bit states share one allowed set.
    sSignalSet* bitChoices = &st.allowed.emplace_back(4);
    for (int32_t k = 0; k < kPodBits; ++k)
      AddState(pod, kPodFirstChannelState + k,
               CellsOf(pod, [k](sPodSettings& p) { return &p.bitState[k]; }), bitChoices,
               kStateFlags, PodName(pod, BitName(k) + " State"), NotifyChannelState);
    for (int32_t k = 0; k < kPodBits; ++k)
      AddPosition(pod, kPodFirstPosition + k,
                  CellsOf(pod, [k](sPodSettings& p) { return &p.position[k]; }),
                  BitName(kPodBits * pod + k) + " Position", DigitalPodsNothing);
    for (int32_t k = 0; k < kPodBits; ++k)
      AddPosition(pod, kPodFirstSerialPosition + k,
                  CellsOf(pod, [k](sPodSettings& p) { return &p.serialPosition[k]; }),
                  BitName(kPodBits * pod + k) + " Serial Position", nullptr);
    // These controls hold no value: they exist to be triggered by a position change, and their
    // notify applies the channel's geometry.
    if (pod < 2)
      for (int32_t k = 0; k < kPodBits; ++k)
        Add(pod, sControl{kControlMomentary, kCtlDeferred | kCtlSkip, 0, kPodFirstGeometry + k,
                          nullptr, nullptr, NotifyGeometry, nullptr, 0, nullptr},
            "");
    for (int32_t k = 0; k < kPodBits; ++k) {
      sControlValue* v = &st.values.emplace_back(
          sTextValue{kPodLabelSize, 1, g_digitalPodsCurrent[pod].label[k],
                     g_digitalPodsDefaults[pod].label[k], g_digitalPodsShadow[pod].label[k]});
      Add(pod, sControl{kControlText, kCtlPreference, 0, kPodFirstLabel + k, nullptr, v, nullptr,
                        nullptr, 0, nullptr},
          PodName(pod, BitName(k) + " Label"));
    }
    for (int32_t bus = 0; bus < kPodBuses; ++bus) {
      // One allowed set per pod and bus: the eight memberships in it all depend on the state of
      // the same bus.
      sSignalSet* memberChoices = &st.allowed.emplace_back(4);
      for (int32_t k = 0; k < kPodBits; ++k)
        AddState(pod, kPodFirstBusMember + kPodBits * bus + k,
                 CellsOf(pod, [bus, k](sPodSettings& p) { return &p.busMember[bus][k]; }),
                 memberChoices, kCtlPreValidate,
                 PodName(pod, BitName(k) + " In Bus " + std::to_string(bus + 1) + " State"),
                 NotifyBusMember);
    }
    // The null must be in before GroupList takes the array's address, as the append may reallocate
    // it.
    st.lists[pod].push_back(nullptr);
    st.descriptors[pod][0] = GroupReapply(DigitalPodsReapply);
    st.descriptors[pod][1] = GroupReset(DigitalPodsReset);
    st.descriptors[pod][2] = GroupAfterInit(DigitalPodsAfterInit);
    st.descriptors[pod][3] = GroupList(st.lists[pod].data());
    st.descriptors[pod][4] = GroupEnd();
  }
}

const sGroupTag* PodGroupDescriptor(int32_t pod) {
  if (pod < 0 || pod >= kPodCount) return nullptr;
  BuildPodGroupDescriptors();
  return DigitalPodsS().descriptors[pod];
}

sControl* const* GetPodControlList(int32_t pod) {
  if (pod < 0 || pod >= kPodCount) return nullptr;
  BuildPodGroupDescriptors();
  return DigitalPodsS().lists[pod].data();
}

sSettingsBlock PodSettingsBlock(int32_t pod) {
  if (pod < 0 || pod >= kPodCount) return {nullptr, nullptr, nullptr, 0};
  BuildPodGroupDescriptors();
  return {reinterpret_cast<uint8_t*>(&g_digitalPodsCurrent[pod]),
          reinterpret_cast<uint8_t*>(&g_digitalPodsShadow[pod]),
          reinterpret_cast<uint8_t*>(&g_digitalPodsDefaults[pod]),
          static_cast<uint16_t>(sizeof(sPodSettings))};
}

void SanitizePodSettings(int32_t pod, uint8_t* section, size_t size) {
  // A section of the wrong size is left untouched, not partly repaired.
  if (pod < 0 || pod >= kPodCount || !section || size != sizeof(sPodSettings)) return;
  BuildPodGroupDescriptors();
  const sPodSettings& d = g_digitalPodsDefaults[pod];
  if (std::all_of(section, section + size, [](uint8_t b) { return b == 0; })) {
    std::memcpy(section, &d, sizeof d);
    return;
  }
  sPodSettings p;
  // Worked on as a local copy, since the byte section need not be aligned for the record's
  // integers and floats.
  std::memcpy(&p, section, sizeof p);
  const auto state = [](int32_t& v, int32_t fallback) {
    if (v < 0 || v > 3) v = fallback;
  };
  const auto position = [](int32_t& v) { v = std::clamp(v, kLowestPosition, kHighestPosition); };
  // Only the range 0-3 is checked here. Whether 2 or 3 fits the enclosing item depends on other
  // groups' settings and is left to ValidateState.
  state(p.state, d.state);
  if (p.thresholdMode < 0 || p.thresholdMode >= N_THRESH_MODES) p.thresholdMode = d.thresholdMode;
  if (!std::isfinite(p.threshold)) p.threshold = d.threshold;
  for (int32_t k = 0; k < kPodBits; ++k) {
    state(p.bitState[k], d.bitState[k]);
    position(p.position[k]);
    position(p.serialPosition[k]);
    p.label[k][kPodLabelSize - 1] = '\0';
    for (int32_t bus = 0; bus < kPodBuses; ++bus) state(p.busMember[bus][k], d.busMember[bus][k]);
  }
  std::memcpy(section, &p, sizeof p);
}

// Reads the stored settings, not the mask the notifies keep, so it also answers while the bus
// signal is not a bus. On a 0 return the result is not written; a null result just checks the
// stored values.
int32_t GetBusMembers(int32_t bus, sSignalSet* result) {
  if (bus < 0 || bus >= kPodBuses) return 0;
  BuildPodGroupDescriptors();
  sSignalSet members(128);
  for (int32_t pod = 0; pod < kPodCount; ++pod)
    for (int32_t k = 0; k < kPodBits; ++k) {
      const int32_t v = g_digitalPodsCurrent[pod].busMember[bus][k];
      if (v < 0 || v > 3) return 0;
      if (v >= 2) members.Add(4 + kPodBits * pod + k);
    }
  if (result) *result = members;
  return 1;
}

// Gives direct access to the current record: writing through the pointer runs neither validation
// nor notify, and leaves the shadow unchanged. The threshold value, labels and geometry controls
// have no integer cell and give null.
int32_t* PodValueCell(int32_t pod, int32_t id) {
  if (pod < 0 || pod >= kPodCount) return nullptr;
  BuildPodGroupDescriptors();
  sPodSettings& p = g_digitalPodsCurrent[pod];
  if (id == kPodState) return &p.state;
  if (id == kPodThresholdMode) return &p.thresholdMode;
  if (IsBitState(id)) return &p.bitState[id - kPodFirstChannelState];
  if (id >= kPodFirstPosition && id < kPodFirstLabel) return &p.position[id - kPodFirstPosition];
  if (id >= kPodFirstBusMember && id < kPodFirstGeometry)
    return &p.busMember[(id - kPodFirstBusMember) / kPodBits][(id - kPodFirstBusMember) % kPodBits];
  if (id >= kPodFirstSerialPosition && id < kPodFirstSerialPosition + kPodBits)
    return &p.serialPosition[id - kPodFirstSerialPosition];
  return nullptr;
}
