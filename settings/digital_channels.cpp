/*
 * Defines the controls for digital channels and buses and carries their changes through to the
 * signal model, the display and the front panel. DigitalChannelsBuild ties each value control to
 * matching fields in three records (current, stored, default), and the callbacks given there do
 * the work: rules narrow the allowed sets, applies store a value, notifies act on it. Follow-up
 * work such as geometry, display order and skews sits in controls without a value, reached through
 * the linked lists LinkControls builds. Display, board and math calls go through
 * cDigitalNeighbours, whose default methods at the end stand in until others are installed.
 */
#include "settings/digital_channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/signal_categories.h"
#include "core/signal_set.h"
#include "core/startup_state.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "signals/base_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

// Three parallel copies: the value in force, the stored value that requests with kReqUseStored
// read, and the default. A control points at the same field in all three, so a field added to the
// record needs no copying code here.
alignas(8) sDigitalRecord g_DigitalRecord{}, g_DigitalShadow{}, g_DigitalDefaults{};

namespace {

// What the neighbours' stand-ins remember.
sSignalSet g_shownByDefault(128);  // signals the stand-in display switched on
// Entries are derived ids (11 + bus), not signal ids (36 + bus).
sSignalSet g_definedByDefault(128);  // definitions the stand-in math holds

cContract<cDigitalNeighbours> g_digitalChannelsNeighbours;
cDigitalNeighbours& DigitalChannelsN() { return g_digitalChannelsNeighbours.Get(); }

// Vertical centre of each of the 19 lanes, filled by ComputeLevels. Lane 0 is the highest level
// and lane 18 the lowest.
float g_levels[19];
// Trace height by size index 0, 1, 2, as a fraction of the screen's unit height.
constexpr float kHeights[3] = {1.0f / 19, 1.5f / 19, 3.0f / 19};
// Signal ids in display order, then 55 for "no signal", then -1 as the terminator. The largest
// case just fits: 32 channels, 4 buses, 55 and -1 make 38 entries, so one more kind of entry needs
// a larger array.
int32_t g_order[38] = {-1};
// Last display mode notified for each bus, read through GetBusDisplayModeWord. It starts at 5, the
// same as the default busMode.
int32_t g_busModeWords[4] = {5, 5, 5, 5};

bool DisplayOn() { return g_DigitalRecord.state == 1; }
// Here k counts channels from 0, while signal ids start at 4. For k = 13 the pod is 1 and the
// channel within it 5, and the signal is 17. Both the pod and the channel must be in state 3.
bool ChannelShown(int32_t k) {  // k = 0..31
  const int32_t pod = k / 8;
  return DisplayOn() && GetControlInt(PodGroup(pod), kPodState) == 3 &&
         GetControlInt(PodGroup(pod), kPodFirstChannelState + k % 8) == 3;
}

// Writes go through the control rather than straight into the record, so that the control system
// handles them as a change to that control.
void DigitalChannelsSet(int32_t id, int32_t value) {
  SetControlValueById(kGroupDigital, id, value);
}

// ---- Allowed sets

sSignalSet g_stateAllowed(2, 0), g_selectorAllowed(56), g_busAllowed[4] = {sSignalSet(4), sSignalSet(4),
    sSignalSet(4), sSignalSet(4)}, g_modeAllowed(6, 6), g_sizeAllowed(3), g_slopeAllowed(2, 2),
    g_autoAllowed(2, 2), g_clockAllowed(56);

// State 1 is offered only on a mixed-signal instrument or a model with digital channels, and it is
// withdrawn again while any of the three display configuration controls is nonzero.
void RuleA(sControl*, sControlRequest*) {
  g_stateAllowed = sSignalSet(2, 0);
  if (!g_InstrumentInfo.IsMixedSignal() && !ModelHasDigitalChannels()) return;
  g_stateAllowed.Add(1);
  if (GetControlInt(kGroupDisplayConfig, 4) || GetControlInt(kGroupDisplayConfig, 3) ||
      GetControlInt(kGroupDisplayConfig, 1))
    g_stateAllowed.Remove(1);
}

void RuleB(sControl*, sControlRequest*) {
  g_selectorAllowed = sSignalSet(56);
  if (!ModelHasDigitalChannels()) return;
  // At least two pods are examined even when the instrument reports fewer; the loop's second bound
  // stops at the 32 channels that exist as signals 4 to 35.
  const int32_t pods = std::max(g_InstrumentInfo.GetDigitalPodCount(), 2);
  for (int32_t k = 0; k < 8 * pods && k < 32; ++k)
    if (ChannelShown(k)) g_selectorAllowed.Add(4 + k);
  for (int32_t b = 0; b < 2; ++b)
    if (IsDigitalBusMode3(b)) g_selectorAllowed.Add(36 + b);
  // 55 means no selection and is added whatever is shown, so on a model with digital channels the
  // selector has a valid value even with no trace up.
  g_selectorAllowed.Add(55);
}

// Bus states come in pairs: the low bit follows the digital display, the next bit is the bus's own
// switch. With the display on, 1 and 3 are allowed; with it off, 0 and 2. Only state 3 puts the
// bus on screen.
void RuleC(sControl* c, sControlRequest* r) {
  const int32_t b = c->id - kDigFirstBusState;
  g_busAllowed[b] = sSignalSet(4);
  g_busAllowed[b].Add(DisplayOn() ? 1 : 0).Add(DisplayOn() ? 3 : 2);
  // The pair rule for stored values.
  if (r && (r->flags & kReqUseStored)) {
    // Flips just the low bit, so a stored bus keeps its own on or off setting when the display
    // state differs. A stored 3 becomes 2 if the display is off, and a stored 2 becomes 3 if it is
    // on. Values outside 0 to 3 are left for the validation to deal with.
    int32_t& s = g_DigitalShadow.busState[b];
    if (s >= 0 && s <= 3 && !g_busAllowed[b].Contains(s)) s = (s & 1) ? s - 1 : s + 1;
  }
}

void RuleD(sControl*, sControlRequest*) { g_modeAllowed = sSignalSet(6, 6); }
void RuleE(sControl*, sControlRequest*) {
  // Size 0 joins sizes 1 and 2 only while display control 2 equals 1.
  g_sizeAllowed = sSignalSet(3, 1, 2);
  if (GetControlInt(kGroupDisplay, 2) == 1) g_sizeAllowed.Add(0);
}

sLimitsInt g_selectLim{0, 0, 1, 1};
// The select index runs over g_order, so its maximum follows the list's length. Two signals give
// {x, y, 55, -1}, hence a maximum of 2, where index 2 is "no signal". An empty list gives 0.
void SelectLimits(sControl*, sControlRequest*) {
  int32_t n = 0;
  while (n < 38 && g_order[n] != -1) ++n;
  g_selectLim.max = n > 0 ? n - 1 : 0;
}

// ---- Entries and values

std::vector<sOneOfNEntry> DigitalChannelsEntries(std::initializer_list<int32_t> values) {
  std::vector<sOneOfNEntry> e;
  for (int32_t v : values) e.push_back(sOneOfNEntry{v, 0, 0, nullptr, nullptr});
  return e;
}
std::vector<sOneOfNEntry> g_eOnOff = DigitalChannelsEntries({0, 1}),
                          g_eState4 = DigitalChannelsEntries({0, 1, 2, 3}),
                          g_eMode = DigitalChannelsEntries({0, 1, 2, 3, 4, 5}),
                          g_eSize = DigitalChannelsEntries({0, 1, 2}),
                          g_eSlope = DigitalChannelsEntries({1, 0}),
                          g_eClockSlope = DigitalChannelsEntries({1, 0, 2});
// Every channel and bus id, 4 to 39, followed by 55 for no selection. RuleB decides which of them
// can be chosen at a given moment.
std::vector<sOneOfNEntry> g_eSelector = [] {
  std::vector<sOneOfNEntry> e;
  for (int32_t v = 4; v <= 39; ++v) e.push_back(sOneOfNEntry{v, 0, 0, nullptr, nullptr});
  e.push_back(sOneOfNEntry{55, 0, 0, nullptr, nullptr});
  return e;
}();
// 55, meaning no clock, comes first, then sources 0 to 54. g_clockAllowed, completed in
// DigitalChannelsAfterInit, narrows them.
std::vector<sOneOfNEntry> g_eClock = [] {
  std::vector<sOneOfNEntry> e{sOneOfNEntry{55, 0, 0, nullptr, nullptr}};
  for (int32_t v = 0; v <= 54; ++v) e.push_back(sOneOfNEntry{v, 0, 0, nullptr, nullptr});
  return e;
}();

// Positions are lane numbers, so these limits must match the 19 entries of g_levels.
sLimitsInt g_posLim{0, 18, 1, 1};
sLimitsFloat g_skewLim{-100e-6f, 100e-6f, 1e-13f, 1e-13f, 1e-13f};

// Owns what the controls point at, for the life of the program. Controls hold raw pointers into
// values and namePtrs, so elements there must not move once a control refers to them.
struct DigitalChannelsStorage {
  std::vector<sControlValue> values;
  std::vector<sControl> controls;
  std::vector<sControl*> list;
  std::deque<std::string> names;  // stable addresses for the controls' name pointers
  std::deque<const char*> namePtrs;
};
DigitalChannelsStorage& DigitalChannelsS() {
  static DigitalChannelsStorage s;
  return s;
}

// Expands to the current, default and stored field, in the order that DigitalChannelsChoice, Int
// and sContinuousValue take their pointers.
#define REC(field) &g_DigitalRecord.field, &g_DigitalDefaults.field, &g_DigitalShadow.field

sOneOfNValue DigitalChannelsChoice(std::vector<sOneOfNEntry>& e, int32_t* cur, int32_t* def,
                                   int32_t* shadow, sSignalSet* allowed,
                                   ControlValidateFn validate) {
  return sOneOfNValue{static_cast<int32_t>(e.size()), 0, 0, cur, def, e.data(), allowed, validate,
                      shadow};
}
sContinuousValue Int(int32_t* cur, int32_t* def, int32_t* shadow, sLimitsInt* lim,
                     ControlValidateFn validate, int32_t digits) {
  return sContinuousValue{kSubtypeInt, 1, digits, 0x001, nullptr, lim, validate, cur, def, shadow,
                          nullptr, nullptr};
}

// ---- Signal model

cScopeSignal* Sig(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }
// Queues the signal so that analyses depending on its data are run again.
void Changed(int32_t id) { g_AnalysisRequests.changedData.Add(id); }

// ---- Notifies and applies

uint16_t ApplyDigitalState(sControl* c, sControlRequest* r) {
  // If the store had to fall back to the default on a model with digital channels, the user is
  // told, unless the request is quiet, and the result is reported as an ordinary change.
  const uint16_t res = StoreOneOfNValue(c, r);
  if (res == kResultSetToDefault && ModelHasDigitalChannels() && !(r->flags & kReqQuiet)) {
    ShowSettingsMessage(177, nullptr);
    return kResultChanged;
  }
  return res;
}

void DigitalStateChanged(sControl*, uint32_t) {
  PauseAcquisition();
  // The panel's digital key lights while the digital display is on.
  const int32_t bit = g_CmdSwitches.kandorKeys ? 39 : (g_CmdSwitches.digital ? 26 : -1);
  if (bit >= 0) DigitalChannelsN().SetControlBit(bit, DisplayOn() ? 1 : 0);
  DigitalChannelsN().SetSignalLabelsShown(0);
}

void ToggleDigitalState(sControl*, uint32_t) {
  PauseAcquisition();
  DigitalChannelsSet(kDigState, g_DigitalRecord.state != 1 ? 1 : 0);
}

void DigitalSizeChanged(sControl*, uint32_t) {
  PauseAcquisition();
  // One of the three size indicators of the panel lights.
  const int32_t size = g_DigitalRecord.size;
  // Sizes 0, 1 and 2 light indicators 42, 41 and 40. An unexpected value falls to 41, so one of
  // the three is lit in each case.
  const int32_t lit = size == 0 ? 42 : (size == 2 ? 40 : 41);
  for (int32_t bit : {40, 41, 42}) DigitalChannelsN().SetControlBit(bit, bit == lit ? 1 : 0);
}

// ---- Selection

int32_t SelectionOf(int32_t v) { return v == 55 ? -1 : v; }

// Stores the new selection and moves the highlight. The old selection has to be read before the
// store overwrites it.
uint16_t ApplyDigitalSelection(sControl* c, sControlRequest* r) {
  const int32_t before = SelectionOf(g_DigitalRecord.selector);
  // A request from storage carries no value of its own, so the target is taken from the shadow
  // record. A request for 55 then takes the plain store, because 55 is not a source for
  // ApplySourceChoice to choose.
  const int32_t requested = (r->flags & kReqUseStored) ? g_DigitalShadow.selector : r->value.i;
  const uint16_t res = requested == 55 ? StoreOneOfNValue(c, r) : ApplySourceChoice(c, r);
  const int32_t after = SelectionOf(g_DigitalRecord.selector);
  PauseAcquisition();
  // The old trace loses its highlight only if the selection really moved; the new one is
  // highlighted again even when it is unchanged. Refreshing the geometry controls has both traces
  // redrawn.
  if (before >= 0 && before != after) {
    DigitalChannelsN().TraceColour(before, 0);
    if (sControl* h = FindDigitalHighlightControl(before)) MarkControlRefresh(h);
  }
  if (after >= 0) {
    DigitalChannelsN().TraceColour(after, 1);
    if (sControl* h = FindDigitalHighlightControl(after)) MarkControlRefresh(h);
  }
  return res;
}

// Brings the position knob, the signal selection and the select index into line with the new
// selector. A signal that is not in g_order leaves the index as it is, until
// BuildDigitalDisplayOrder sets it.
void DigitalSelectionChanged(sControl*, uint32_t) {
  PauseAcquisition();
  BindDigitalPositionKnob();
  const int32_t sel = SelectionOf(g_DigitalRecord.selector);
  DigitalChannelsN().SelectDigitalSignal(sel);
  if (sel == -1) return;
  for (int32_t i = 0; i < 38 && g_order[i] != -1; ++i)
    if (g_order[i] == sel) {
      DigitalChannelsSet(kDigSelect, i);
      return;
    }
}

// ---- Buses

int32_t MembershipState(int32_t signal, int32_t bus) {
  // Membership controls lie in blocks of eight per bus within a pod. Signal 21 on bus 1 is pod 2,
  // channel 1, so the control is kPodFirstBusMember + 8 + 1. The signal must be 4 to 35.
  return GetControlInt(PodGroup((signal - 4) / 8), kPodFirstBusMember + 8 * bus + (signal - 4) % 8);
}

// The digital channels (category 1) with membership 2 or 3 that may feed a bus, in id order.
template <typename Fn>
void ForEachBusMember(int32_t bus, Fn fn) {
  // Asked afresh on each walk, since the neighbour decides which sources a bus may use at this
  // moment.
  sSignalSet allowed(128);
  DigitalChannelsN().AllowedSources(3, &allowed);
  for (int32_t id = 0; id <= 54; ++id) {
    if (SignalCategoryOfId(id) != kCategoryDigital || id < 4 || id > 35) continue;
    const int32_t state = MembershipState(id, bus);
    if ((state == 2 || state == 3) && allowed.Contains(id)) fn(id);
  }
}

uint16_t ApplyBusState(sControl* c, sControlRequest* r) { return StoreOneOfNValue(c, r); }

// Runs after a bus state is stored. A bus is both a signal (36 + b) and a derived definition (11 +
// b), and the two are switched on and off together here.
void BusStateChanged(sControl* c, uint32_t) {
  PauseAcquisition();
  const int32_t b = c->id - kDigFirstBusState;
  const int32_t s = 36 + b, k = 11 + b;
  if (g_DigitalRecord.busState[b] == 3) {
    // Selects the bus only if it also has members; a bus in state 3 without any does not count as
    // shown.
    if (IsDigitalBusMode3(b)) DigitalChannelsSet(kDigSelector, s);
    if (!DigitalChannelsN().DisplaySignal(s, 1)) {
      ShowSettingsMessage(39, "digital bus");
    } else if (!DigitalChannelsN().IsDerivedDefined(k)) {
      // A first switch-on defines the bus with all its members at once. If a definition exists
      // already, the branch below only adds the current members to it.
      int32_t members[55], flags[55];
      const int32_t count = CollectBusMembers(b, members, flags);
      DigitalChannelsN().DefineDerived(k, 3, 6, members, flags, count);
      if (sControl* apply = FindControl(kGroupTimebase, 13)) MarkControlRefresh(apply);
    } else {
      AddBusMembers(b);
    }
  } else if (DigitalChannelsN().SignalShown(s)) {
    // The trace is taken off the display before the definition that feeds it is removed. A bus
    // that was not shown has nothing to undo.
    DigitalChannelsN().DisplaySignal(s, 0);
    DigitalChannelsN().RemoveDerivedDefinition(k);
  }
  // Done on each path, including a refused display, so that the trace and the analyses depending
  // on it are brought up to date.
  OrVerticalChangeBits(s, 4, kContextCurrent);
  Changed(s);
  DigitalChannelsN().PostChannelSetChanged();
}

void BusDisplayModeChanged(sControl* c, uint32_t) {
  PauseAcquisition();
  g_busModeWords[c->id - kDigFirstBusMode] = *c->value->oneofn.current;
}

void ClearBusMembers(sControl* c, uint32_t) {
  PauseAcquisition();
  const int32_t b = c->id - kDigFirstBusClear;
  // Read once, ahead of the loop: the writes below take the members away, and IsDigitalBusMode3
  // turns false as soon as none is left. Both 0 and 1 mean "not a member" to ForEachBusMember; the
  // low bit records whether the bus was up.
  const int32_t v = IsDigitalBusMode3(b) ? 1 : 0;
  for (int32_t pod = 0; pod < 4; ++pod)
    for (int32_t n = 0; n < 8; ++n)
      SetControlValueById(PodGroup(pod), kPodFirstBusMember + 8 * b + n, v);
}

void BusClockChanged(sControl* c, uint32_t) {
  const int32_t b = c->id - kDigFirstBusClock;
  // GetBusClockSource turns the control's 55 into -1, so the signal sees -1 for "no clock".
  // Without a signal manager only the redraw and analysis marks are set.
  if (g_pSignalMgr)
    if (cBusSignal* bus = g_pSignalMgr->Bus(b)) bus->clockSource_ = GetBusClockSource(b);
  OrVerticalChangeBits(36 + b, 4, kContextCurrent);
  Changed(36 + b);
}

void BusClockSlopeChanged(sControl* c, uint32_t) {
  const int32_t b = c->id - kDigFirstBusClockSlope;
  if (g_pSignalMgr)
    if (cBusSignal* bus = g_pSignalMgr->Bus(b)) bus->clockSlope_ = g_DigitalRecord.busClockSlope[b];
  OrVerticalChangeBits(36 + b, 4, kContextCurrent);
  Changed(36 + b);
}

void BusGeometry(sControl* c, uint32_t) {
  PauseAcquisition();
  // Controls 30 to 33 stand for signals 36 to 39. FindDigitalHighlightControl uses the same offset
  // of 6 in the other direction.
  ApplyDigitalGeometry(36 + c->id - 30);
}

// ---- Digital trigger source and slope

int32_t TriggerMode() { return GetControlInt(kGroupTrigger, 2); }
int32_t TriggerSource() { return GetControlInt(kGroupTrigger, 7); }
void RaiseTriggerChanged() {
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(64, 0);
}

// Acts only in trigger mode 0 and for sources 4 to 35, 38 and 39; otherwise the new slope just
// stays in the record. DigitalTriggerSourceChanged passes it on when a digital channel becomes the
// source.
void DigitalSlopeChanged(sControl* c, uint32_t) {
  if (TriggerMode() != 0) return;
  const int32_t source = TriggerSource();
  if (source < 4 || source > 39 || source == 36 || source == 37) return;
  PauseAcquisition();
  RaiseTriggerChanged();
  DigitalChannelsN().SetSourceSlope(source, g_DigitalRecord.slope);
  DigitalChannelsN().UpdateSlopeLeds(c);
}

void DigitalTriggerSourceChanged(sControl*, uint32_t) {
  const int32_t source = TriggerSource();
  if (source < 4 || source > 35 || !g_TriggerCapableSources.Contains(source)) return;
  PauseAcquisition();
  // Other trigger modes do not take the slope from here, but the source change is still announced
  // below.
  if (TriggerMode() == 0) DigitalChannelsN().SetSourceSlope(source, g_DigitalRecord.slope);
  RaiseTriggerChanged();
}

// ---- Display order

int32_t PositionOf(int32_t id) {
  if (id >= 4 && id <= 35)
    return GetControlInt(PodGroup((id - 4) / 8), kPodFirstPosition + (id - 4) % 8);
  if (id >= 36 && id <= 39) return g_DigitalRecord.busPos[id - 36];
  return -1;
}
// Settles equal positions, the higher rank coming first. Channels rank 31 down to 0, so the lowest
// channel leads; buses rank 36 to 39, so they precede channels and the highest bus leads. Ranks
// are distinct for ids 4 to 39, which makes the order of different signals definite.
int32_t TieRank(int32_t id) {
  if (id >= 4 && id <= 35) return 35 - id;
  if (id >= 36 && id <= 39) return id;
  return 0;
}
// -1: a before b.
int32_t CompareDisplayOrder(int32_t a, int32_t b) {
  // The neighbour's display word decides first, then the lane, then TieRank, with the larger value
  // in front each time.
  const int32_t wa = DigitalChannelsN().DisplayWord(a), wb = DigitalChannelsN().DisplayWord(b);
  if (wa != wb) return wa > wb ? -1 : 1;
  const int32_t pa = PositionOf(a), pb = PositionOf(b);
  if (pa != pb) return pa > pb ? -1 : 1;
  const int32_t ta = TieRank(a), tb = TieRank(b);
  if (ta != tb) return ta > tb ? -1 : 1;
  return 1;
}

// Rebuilds g_order from what is on screen. With equal display words, channel 4 in lane 10, channel
// 5 in lane 12 and bus 36 in lane 17 give {36, 5, 4, 55, -1}.
void BuildDigitalDisplayOrder(sControl*, uint32_t) {
  std::vector<int32_t> list;
  if (DisplayOn()) {
    for (int32_t k = 0; k < 32; ++k)
      if (ChannelShown(k)) list.push_back(4 + k);
    for (int32_t b = 0; b < 4; ++b)
      if (IsDigitalBusMode3(b)) list.push_back(36 + b);
  }
  // Insertion sort: the comparison never reports equality.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && CompareDisplayOrder(list[j], list[j - 1]) < 0; --j)
      std::swap(list[j], list[j - 1]);
  size_t n = 0;
  for (int32_t id : list) g_order[n++] = id;
  // The "no signal" entry is offered only when there is a signal to move away from; otherwise the
  // list is just the terminator.
  if (n) g_order[n++] = 55;
  g_order[n] = -1;
  int32_t index = 0;
  while (g_order[index] != -1 && g_order[index] != g_DigitalRecord.selector) ++index;
  // Finds the selector's place in the new list. If the selector is not listed, the index is that
  // of the -1, which DigitalSelectChanged ignores.
  DigitalChannelsSet(kDigSelect, index);
}

// The counterpart of DigitalSelectionChanged: that one turns a signal into an index, this one an
// index into a signal. Both look in g_order, so the index and the selector settle on the same
// entry.
void DigitalSelectChanged(sControl*, uint32_t) {
  const int32_t i = g_DigitalRecord.select;
  if (i >= 0 && i < 38 && g_order[i] != -1) DigitalChannelsSet(kDigSelector, g_order[i]);
}

// Spreads the shown buses and channels over the lanes, buses first from lane 18 towards 0,
// channels in the lanes after them. The order in which channels fill their lanes depends on which
// of the two reorder controls was used.
void ReorderDigitalPositions(sControl* c, uint32_t) {
  std::vector<int32_t> buses, channels;
  for (int32_t b = 0; b < 4; ++b)
    if (IsDigitalBusMode3(b)) buses.push_back(b);
  if (DisplayOn())
    for (int32_t k = 0; k < 32; ++k)
      if (ChannelShown(k)) channels.push_back(k);
  if (buses.empty() && channels.empty()) return;
  int32_t step;
  if (g_DigitalRecord.autoSize) {
    // Each large trace needs 0.6 * 3/19, about 0.095 of the height. Nine traces need 0.85 and stay
    // large, two lanes apart; ten need 0.95 and drop to size 1 in adjacent lanes.
    const float need = static_cast<float>(buses.size() + channels.size()) * 0.6f * kHeights[2];
    step = need > 0.9f ? -1 : -2;
    DigitalChannelsSet(kDigSize, need > 0.9f ? 1 : 2);
  } else {
    step = g_DigitalRecord.size == 2 ? -2 : -1;
  }
  int32_t p = 18;
  // The highest bus gets lane 18, in keeping with TieRank. With buses 0 and 2 shown and a step of
  // -2, bus 2 takes 18, bus 0 takes 16 and the channels begin at 14.
  for (auto it = buses.rbegin(); it != buses.rend(); ++it) {
    DigitalChannelsSet(kDigFirstBusPos + *it, p);
    p += step;
    if (p < 0) p = 18;
  }
  if (channels.empty()) return;
  auto setChannel = [](int32_t k, int32_t pos) {
    SetControlValueById(PodGroup(k / 8), kPodFirstPosition + k % 8, pos);
  };
  if (c->id == kDigReorderUp) {
    // Channels go down through the lanes in id order. After lane 0 they start over at 18, so with
    // more channels than lanes some share one.
    for (int32_t k : channels) {
      setChannel(k, p);
      p += step;
      if (p < 0 || p > 18) p = 18;
    }
  } else {
    const int32_t d = -step;
    // Starts low enough for the last channel to end at p. After one bus, eight channels with a
    // step of 2 give start = 16 - 14 = 2 and lanes 2, 4, up to 16. If they do not fit, start is
    // raised to the first lane not below 0, and the channels wrap back to it.
    int32_t start = p - (static_cast<int32_t>(channels.size()) - 1) * d;
    while (start < 0) start += d;
    p = start;
    for (int32_t k : channels) {
      setChannel(k, p);
      p += d;
      if (p < 0 || p > 18) p = start;
    }
  }
}

void Pause(sControl*, uint32_t) { PauseAcquisition(); }
void Nothing(sControl*, uint32_t) {}
void ApplySkews(sControl*, uint32_t) { ApplyChannelSkews(); }

// Only the toggle, size and select keys are bound here, as their controls are fixed. The position
// key changes its target with the selection, so BindDigitalPositionKnob handles it.
void BindKeys() {
  auto find = [](int32_t id) { return FindControl(kGroupDigital, id); };
  if (g_CmdSwitches.kandorKeys) {
    BindFrontPanelKey(39, find(kDigToggle), 0x20);
    BindFrontPanelKey(62, find(kDigSize), 0x20);
    BindFrontPanelKey(240, find(kDigSelect), 0x40000);
  } else if (g_CmdSwitches.digital) {
    BindFrontPanelKey(61, find(kDigToggle), 0x20);
    BindFrontPanelKey(176, find(kDigSelect), 0x40000);
  }
}

// Spaces 19 lanes evenly about the screen's middle, leaving a quarter of the largest trace height
// free at either end. The spacing b is about 0.0485, so lane 0 lies at about 0.436, lane 9 at 0
// and lane 18 at about -0.436.
void ComputeLevels() {
  const float a = kHeights[2];
  const float b = (1.0f - a * 0.5f) * 0.05263158f;
  for (int32_t i = 0; i < 19; ++i) g_levels[i] = 0.5f - a * 0.5f * 0.5f - b * 0.5f - b * i;
}

// Linked lists that reach into other groups are resolved once every group exists.
struct LinkStore {
  std::vector<std::vector<sControl*>> lists;
};
LinkStore& Links() {
  static LinkStore l;
  return l;
}
// Builds the null-terminated array that a control's linked pointer refers to. Targets that do not
// exist are left out, and a control with none left gets a null pointer rather than an empty list.
void LinkList(int32_t id, const std::vector<std::pair<int32_t, int32_t>>& targets) {
  sControl* c = FindControl(kGroupDigital, id);
  if (!c) return;
  std::vector<sControl*> l;
  for (auto [g, t] : targets)
    if (sControl* x = FindControl(g, t)) l.push_back(x);
  c->linked = nullptr;
  if (l.empty()) return;
  l.push_back(nullptr);
  // Moving the vector keeps its buffer, so the pointer stays valid for as long as the list remains
  // in Links().
  c->linked = Links().lists.emplace_back(std::move(l)).data();
}

void Link(int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> targets) {
  LinkList(id, std::vector<std::pair<int32_t, int32_t>>(targets));
}

void LinkControls() {
  // This frees the arrays that controls linked earlier still point to, so each control linked
  // below has to be linked again in the same pass.
  Links().lists.clear();
  Links().lists.reserve(64);
  constexpr int32_t D = kGroupDigital;
  // The display switch re-validates what it encloses: the bus states and the pod states.
  Link(kDigState, {{D, 2}, {D, 3}, {D, 4}, {D, 5}, {14, 0}, {15, 0}, {16, 0}, {17, 0},
                   {kGroupDisplay, 24}, {kGroupMeasureSetup, 136}, {kGroupMeasureSetup, 137},
                   {kGroupMeasureSetup, 138}, {kGroupMeasureSetup, 139},
                   {kGroupMeasureSetup, 146}});
  for (int32_t b = 0; b < 4; ++b) {
    std::vector<std::pair<int32_t, int32_t>> members;
    for (int32_t pod = 0; pod < 4; ++pod)
      for (int32_t n = 0; n < 8; ++n) members.push_back({PodGroup(pod), kPodFirstBusMember + 8 * b + n});
    members.push_back({D, 30 + b});
    LinkList(kDigFirstBusState + b, members);
    // A new lane affects both the order list and the bus's own geometry.
    Link(kDigFirstBusPos + b, {{D, kDigComputeOrder}, {D, 30 + b}});
    Link(kDigFirstBusSerialPos + b, {{D, kDigComputeOrder}, {D, 30 + b}});
    Link(30 + b, {{kGroupRunActions, 9}});
    Link(kDigFirstBusClock + b, {{kGroupRunActions, 9}});
    Link(kDigFirstBusClockSlope + b, {{kGroupRunActions, 9}});
  }
  // A skew change leads to control 23, which applies the skews, and from there to the timebase
  // control.
  Link(kDigProbeSkew, {{D, 23}});
  Link(23, {{kGroupTimebase, 15}});
  Link(kDigReorderUp, {{D, kDigComputeOrder}});
  Link(kDigReorderDown, {{D, kDigComputeOrder}});
  std::vector<std::pair<int32_t, int32_t>> geometry;
  for (int32_t pod = 0; pod < 2; ++pod)
    for (int32_t n = 0; n < 8; ++n) geometry.push_back({PodGroup(pod), kPodFirstGeometry + n});
  geometry.push_back({D, 30});
  geometry.push_back({D, 31});
  LinkList(kDigSize, geometry);
  // The select control follows the order list because its limits are the length of that list.
  Link(kDigComputeOrder, {{D, kDigSelect}});
  Link(kDigTriggerSource, {{D, 36}, {kGroupRunActions, 11}, {kGroupMarkers, 11},
                           {kGroupRunActions, 9}, {kGroupTrigger, 86}});
  Link(kDigSlope, {{D, kDigTriggerSource}, {kGroupRunActions, 11}, {kGroupTrigger, 86}});
}

void DigitalChannelsAfterInit(int32_t group) {
  if (group == kGroupDigital) {
    BindKeys();
    LinkControls();
  }
  g_order[0] = -1;
  ComputeLevels();
  // The bus clocks may be any acquired source but the analog channels, or none.
  g_clockAllowed.UnionWith(g_DisplayableSources);
  for (int32_t id = 0; id <= 3; ++id) g_clockAllowed.Remove(id);
  g_clockAllowed.Add(55);
}
void DigitalChannelsReapply(int32_t group, int32_t run) {
  MarkGroupChanged(group, 0, run);
  // At start-up the stored probe skew must count as a change so that its notify programs it.
  if (g_StartupInProgress.load() != 0) {
    if (sControl* skew = FindControl(kGroupDigital, kDigProbeSkew)) {
      // Adding 1 puts the current value far outside the skew limits of 100e-6 either way, so it is
      // bound to differ from the stored one. The request below then sets the stored value again.
      g_DigitalRecord.probeSkew = g_DigitalShadow.probeSkew + 1.0f;
      sControlRequest r{};
      r.flags = kReqUseStored;
      SetControl(skew, &r);
    }
  }
}
void Reset(int32_t group) { ResetGroupDefaults(group, 0); }

std::vector<sGroupTag> g_digitalChannelsDescriptor;

// Fills the defaults, builds the controls and assembles the group descriptor. Ids of the four
// buses must be consecutive in each set, because the rules and notifies get the bus number by
// subtracting the first id.
void DigitalChannelsBuild() {
  DigitalChannelsStorage& st = DigitalChannelsS();
  sDigitalRecord& d = g_DigitalDefaults;
  d = sDigitalRecord{};
  d.selector = 4;
  const int32_t pos[4] = {17, 18, 17, 18};
  for (int32_t b = 0; b < 4; ++b) {
    d.busPos[b] = d.busSerialPos[b] = pos[b];
    d.busMode[b] = 5;
    d.busClock[b] = 55;
    d.busClockSlope[b] = 1;
  }
  d.size = 1;
  d.slope = 1;
  d.autoSize = 1;
  // Current and stored values start out equal to the defaults, before any control points at them.
  g_DigitalRecord = g_DigitalShadow = d;
  ComputeLevels();  // the keys and links follow when the group is built

  // The controls keep pointers into values while it is still being filled, so it must not grow
  // past this reserve: a reallocation would leave them dangling. There are 50 controls, and not
  // all have a value.
  st.values.reserve(64);
  st.controls.reserve(64);
  // Copies the value into the storage, which is why the one local v can be refilled for each
  // control. Names go into deques, whose elements stay put as more are added.
  auto add = [&](int32_t id, int32_t kind, uint32_t flags, const char* name,
                 const sControlValue* v, ControlNotifyFn notify, ControlApplyFn apply) {
    sControlValue* value = nullptr;
    if (v) value = &st.values.emplace_back(*v);
    const char* const* n = nullptr;
    if (name) n = &st.namePtrs.emplace_back(st.names.emplace_back(name).c_str());
    st.controls.push_back(
        sControl{kind, flags, kGroupDigital, id, n, value, notify, apply, 0, nullptr});
  };
  sControlValue v = DigitalChannelsChoice(g_eOnOff, REC(state), &g_stateAllowed, RuleA);
  add(0, kControlOneOfN, kCtlPreValidate, "Digital State", &v, DigitalStateChanged,
      ApplyDigitalState);
  v = DigitalChannelsChoice(g_eSelector, REC(selector), &g_selectorAllowed, RuleB);
  add(1, kControlOneOfN, kCtlPreValidate, "Digital Signal Selector", &v, DigitalSelectionChanged,
      ApplyDigitalSelection);
  const char* busNames[4][6] = {
      {"Digital Bus1 State", "Bus1 Pos", "Digital Bus1 Display Mode", "Digital Bus1 Label",
       "Digital Bus1 Clear", "Bus1 Serial Pos"},
      {"Digital Bus2 State", "Bus2 Pos", "Digital Bus2 Display Mode", "Digital Bus2 Label",
       "Digital Bus2 Clear", "Bus2 Serial Pos"},
      {"Digital Bus3 State", "Bus3 Pos", "Digital Bus3 Display Mode", "Digital Bus3 Label",
       "Digital Bus3 Clear", "Bus3 Serial Pos"},
      {"Digital Bus4 State", "Bus4 Pos", "Digital Bus4 Display Mode", "Digital Bus4 Label",
       "Digital Bus4 Clear", "Bus4 Serial Pos"}};
  for (int32_t b = 0; b < 4; ++b) {
    v = DigitalChannelsChoice(g_eState4, REC(busState[b]), &g_busAllowed[b], RuleC);
    add(2 + b, kControlOneOfN, kCtlDeferred | kCtlPreValidate, busNames[b][0], &v,
        BusStateChanged, ApplyBusState);
  }
  for (int32_t b = 0; b < 4; ++b) {
    v = Int(REC(busPos[b]), &g_posLim, nullptr, 4);
    add(6 + b, kControlContinuous, 0, busNames[b][1], &v, nullptr, nullptr);
  }
  for (int32_t b = 0; b < 4; ++b) {
    v = DigitalChannelsChoice(g_eMode, REC(busMode[b]), &g_modeAllowed, RuleD);
    add(10 + b, kControlOneOfN, kCtlPreValidate, busNames[b][2], &v, BusDisplayModeChanged,
        nullptr);
  }
  for (int32_t b = 0; b < 4; ++b) {
    // Labels live in the record and the shadow only; they have no pointer into the defaults.
    v = sTextValue{7, 1, g_DigitalRecord.busLabel[b], nullptr, g_DigitalShadow.busLabel[b]};
    add(14 + b, kControlText, kCtlPreference, busNames[b][3], &v, nullptr, nullptr);
  }
  for (int32_t b = 0; b < 4; ++b)
    add(18 + b, kControlMomentary, kCtlSkip, busNames[b][4], nullptr, ClearBusMembers, nullptr);
  v = sContinuousValue{kSubtypeFloat, 1, 6, 0x201, nullptr, &g_skewLim, nullptr, REC(probeSkew),
                       nullptr, nullptr};
  add(22, kControlContinuous, 0x1B, "Digital Probe Skew", &v, Pause, nullptr);
  add(23, kControlMomentary, kCtlDeferred | kCtlSkip, nullptr, nullptr, ApplySkews, nullptr);
  add(24, kControlMomentary, kCtlSkip, "Digital Reorder Up", nullptr, ReorderDigitalPositions,
      nullptr);
  add(25, kControlMomentary, kCtlSkip, "Digital Reorder Down", nullptr, ReorderDigitalPositions,
      nullptr);
  add(26, kControlMomentary, kCtlSkip, "Digital HK State", nullptr, ToggleDigitalState, nullptr);
  v = DigitalChannelsChoice(g_eSize, REC(size), &g_sizeAllowed, RuleE);
  add(27, kControlOneOfN, kCtlDeferred | kCtlPreValidate, "Digital Size", &v, DigitalSizeChanged,
      nullptr);
  add(28, kControlMomentary, kCtlDeferred | kCtlSkip, "Digital Compute Order", nullptr,
      BuildDigitalDisplayOrder, nullptr);
  v = Int(REC(select), &g_selectLim, SelectLimits, 0);
  add(29, kControlContinuous, kCtlDeferred | kCtlSkip | kCtlPreValidate, "Digital Select", &v,
      DigitalSelectChanged, nullptr);
  for (int32_t b = 0; b < 4; ++b)
    add(30 + b, kControlMomentary, kCtlDeferred, nullptr, nullptr, BusGeometry, nullptr);
  add(34, kControlMomentary, kCtlDeferred, nullptr, nullptr, DigitalTriggerSourceChanged, nullptr);
  v = DigitalChannelsChoice(g_eSlope, REC(slope), &g_slopeAllowed, nullptr);
  add(35, kControlOneOfN, 0, nullptr, &v, DigitalSlopeChanged, nullptr);
  add(36, kControlMomentary, kCtlDeferred, nullptr, nullptr, Nothing, nullptr);
  v = DigitalChannelsChoice(g_eOnOff, REC(autoSize), &g_autoAllowed, nullptr);
  add(37, kControlOneOfN, kCtlPreference, "Digital Reorder Auto Size", &v, nullptr, nullptr);
  const char* clockNames[4] = {"Digital Bus1 Clock", "Digital Bus2 Clock", "Digital Bus3 Clock",
                               "Digital Bus4 Clock"};
  const char* slopeNames[4] = {"Digital Bus1 Clock Slope", "Digital Bus2 Clock Slope",
                               "Digital Bus3 Clock Slope", "Digital Bus4 Clock Slope"};
  for (int32_t b = 0; b < 4; ++b) {
    v = DigitalChannelsChoice(g_eClock, REC(busClock[b]), &g_clockAllowed, nullptr);
    add(38 + b, kControlOneOfN, 0, clockNames[b], &v, BusClockChanged, nullptr);
  }
  for (int32_t b = 0; b < 4; ++b) {
    v = DigitalChannelsChoice(g_eClockSlope, REC(busClockSlope[b]), nullptr, nullptr);
    add(42 + b, kControlOneOfN, 0, slopeNames[b], &v, BusClockSlopeChanged, nullptr);
  }
  for (int32_t b = 0; b < 4; ++b) {
    v = Int(REC(busSerialPos[b]), &g_posLim, nullptr, 4);
    add(46 + b, kControlContinuous, 0, busNames[b][5], &v, nullptr, nullptr);
  }
  // The addresses are taken after the last control has been added, when the vector no longer
  // changes.
  for (sControl& c : st.controls) st.list.push_back(&c);
  st.list.push_back(nullptr);
  g_digitalChannelsDescriptor = {
      GroupList(st.list.data()), GroupAfterInit(DigitalChannelsAfterInit),
      GroupReapply(DigitalChannelsReapply), GroupReset(Reset), GroupEnd()};
}
#undef REC

}  // namespace

// Builds the group on the first call; afterwards the descriptor is no longer empty and the same
// one is returned.
const sGroupTag* DigitalGroupDescriptor() {
  if (g_digitalChannelsDescriptor.empty()) DigitalChannelsBuild();
  return g_digitalChannelsDescriptor.data();
}

cDigitalNeighbours& DigitalNeighbours() { return g_digitalChannelsNeighbours.Get(); }
void InstallDigitalNeighbours(std::unique_ptr<cDigitalNeighbours> impl) {
  if (!impl) {
    g_shownByDefault = sSignalSet(128);
    g_definedByDefault = sSignalSet(128);
  }
  g_digitalChannelsNeighbours.Install(std::move(impl));
}

// ---- Stand-ins for the neighbours until they install their routines

// The display and the board are reached the way the channel sets reach them, so one
// installation serves both.
bool cDigitalNeighbours::DisplaySignal(int32_t signal, int32_t on) {
  // Remembered so that SignalShown can answer, since the call forwarded below returns nothing that
  // is used here.
  if (on) g_shownByDefault.Add(signal);
  else g_shownByDefault.Remove(signal);
  ChannelSetNeighbours().DisplaySignal(signal, on);
  return true;
}
void cDigitalNeighbours::SetControlBit(int32_t bit, int32_t on) {
  ChannelSetNeighbours().SetControlBit(bit, on);
}
bool cDigitalNeighbours::SignalShown(int32_t signal) { return g_shownByDefault.Contains(signal); }
bool cDigitalNeighbours::IsDerivedDefined(int32_t d) { return g_definedByDefault.Contains(d); }
void cDigitalNeighbours::DefineDerived(int32_t d, int32_t, int32_t, const int32_t*,
                                       const int32_t*, int32_t) {
  // Only the fact that the definition exists is kept; the member list is dropped.
  g_definedByDefault.Add(d);
}
void cDigitalNeighbours::RemoveDerivedDefinition(int32_t d) { g_definedByDefault.Remove(d); }
void cDigitalNeighbours::AllowedSources(int32_t, sSignalSet* out) {
  // Allows the full range of sources, 0 to 54, so that membership alone decides what feeds a bus.
  if (out) *out = sSignalSet(128, 0, 54);
}
// The slope indicators show the selected trigger source's slope (the channel code's routine).
void cDigitalNeighbours::UpdateSlopeLeds(sControl*) {
  ::UpdateSlopeLeds(GetControlInt(kGroupTrigger, 7));
}
void cDigitalNeighbours::PostChannelSetChanged() { ::PostChannelSetChanged(); }

// Out-of-range lanes are pulled to the nearest end, so the table is not read outside its bounds.
float DigitalPositionLevel(int32_t position) {
  return g_levels[std::clamp(position, 0, 18)];
}
float DigitalTraceHeight(int32_t size) { return kHeights[std::clamp(size, 0, 2)]; }

// The inverse of DigitalPositionLevel: finds the lane whose centre lies within half a spacing of
// y. Levels fall as lanes rise, so anything above the first centre is lane 0 and anything below
// the last is lane 18; y = 0 gives lane 9.
int32_t LaneOfPosition(float y) {
  if (y >= g_levels[0]) return 0;
  if (y <= g_levels[18]) return 18;
  const float half = (g_levels[0] - g_levels[1]) * 0.5f;
  for (int32_t i = 0; i < 19; ++i)
    if (std::fabs(y - g_levels[i]) <= half) return i;
  return 0;
}

// True for a bus that is really on screen: display on, state 3 and at least one member. A bus that
// is switched on but empty counts as not shown.
bool IsDigitalBusMode3(int32_t bus) {
  if (bus < 0 || bus > 3 || !DisplayOn() || g_DigitalRecord.busState[bus] != 3) return false;
  sSignalSet members(128);
  return GetBusMembers(bus, &members) != 0 && !members.IsEmpty();
}

bool IsDigitalPodMode3(int32_t pod) {
  constexpr int32_t kShownState = 3;
  // The check for the control comes before its value is read, so a pod whose group does not exist
  // counts as not shown.
  if (pod < 0 || pod >= kPodCount || !DisplayOn() || !FindControl(PodGroup(pod), kPodState) ||
      GetControlInt(PodGroup(pod), kPodState) != kShownState)
    return false;
  for (int32_t k = 0; k < kPodBits; ++k)
    if (GetControlInt(PodGroup(pod), kPodFirstChannelState + k) == kShownState) return true;
  return false;
}

bool AnyDigitalPodMode3() {
  for (int32_t pod = 0; pod < kPodCount; ++pod)
    if (IsDigitalPodMode3(pod)) return true;
  return false;
}

bool AnyDigitalBusMode3() {
  for (int32_t bus = 0; bus < kPodBuses; ++bus)
    if (IsDigitalBusMode3(bus)) return true;
  return false;
}

bool AnyDigitalMode3() { return AnyDigitalPodMode3() || AnyDigitalBusMode3(); }

const int32_t* GetDigitalDisplayOrder() { return g_order; }

// Returns -1 both for a bus out of range and for the stored 55, so callers have one value for "no
// clock".
int32_t GetBusClockSource(int32_t bus) {
  if (bus < 0 || bus > 3) return -1;
  const int32_t v = g_DigitalRecord.busClock[bus];
  return v >= 0 && v <= 54 ? v : -1;
}

int32_t GetBusDisplayModeWord(int32_t bus) { return bus >= 0 && bus < 4 ? g_busModeWords[bus] : 0; }

// The control returned is the signal's geometry control, so marking it for refresh has the trace
// laid out again.
sControl* FindDigitalHighlightControl(int32_t signal) {
  if (signal >= 4 && signal <= 35)
    return FindControl(PodGroup((signal - 4) / 8), kPodFirstGeometry + (signal - 4) % 8);
  if (signal >= 36 && signal <= 39) return FindControl(kGroupDigital, signal - 6);
  return nullptr;
}

// Points the position knob at the selected signal's lane control. With no signal selected the
// pointer is null, and the key is bound to that in place of the previous signal's control.
void BindDigitalPositionKnob() {
  const int32_t sel = g_DigitalRecord.selector;
  sControl* position = nullptr;
  if (sel >= 4 && sel <= 35)
    position = FindControl(PodGroup((sel - 4) / 8), kPodFirstPosition + (sel - 4) % 8);
  else if (sel >= 36 && sel <= 39)
    position = FindControl(kGroupDigital, kDigFirstBusPos + sel - 36);
  if (g_CmdSwitches.kandorKeys) BindFrontPanelKey(512, position, 0x40000);
  else if (g_CmdSwitches.digital) BindFrontPanelKey(112, position, 0x40000);
}

// Returns the number of members and, where the arrays are given, their ids and flags. Either
// pointer may be null; an array needs room for 32 entries. As a side effect each member is marked
// as changed for the analyses.
int32_t CollectBusMembers(int32_t bus, int32_t* members, int32_t* memberFlags) {
  if (bus < 0 || bus > 3) return 0;
  int32_t count = 0;
  ForEachBusMember(bus, [&](int32_t id) {
    if (members) members[count] = id;
    if (memberFlags) memberFlags[count] = DigitalChannelsN().DependsOnlyOnMemories(id);
    ++count;
    Changed(id);
  });
  return count;
}

// Bit n stands for the channel n places after kFirstDigitalChannel; members at places 0, 2 and 7
// give 0x85. The shift is unsigned because the 32nd channel uses bit 31.
uint32_t BusMemberMask(int32_t bus) {
  if (bus < 0 || bus > 3) return 0;
  uint32_t mask = 0;
  ForEachBusMember(bus, [&](int32_t id) {
    const int32_t bit = id - kFirstDigitalChannel;
    if (bit >= 0 && bit < kDigitalChannelCount) mask |= 1u << bit;
  });
  return mask;
}

void AddBusMembers(int32_t bus) {
  if (bus < 0 || bus > 3) return;
  ForEachBusMember(bus, [&](int32_t id) { DigitalChannelsN().AddDerivedSource(11 + bus, id); });
}

void ShiftAcquiredSignalTime(int32_t signal, float delta) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Acquired(signal) : nullptr;
  if (!s) return;
  // The bit is added to those already pending, so an earlier change not yet handled is kept.
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextIncoming1) | 1, kContextIncoming1);
  // Contexts 0 to 4 all move together, so the copies of the signal stay aligned in time. A
  // positive delta moves the origin earlier: 5e-9 with a delta of 2e-9 becomes 3e-9.
  for (int32_t ctx = 0; ctx <= 4; ++ctx) s->SetSampleOrigin(s->GetSampleOrigin(ctx) - delta, ctx);
}

// Skew source 4 covers signals 4 to 19 and source 5 covers 20 to 35; other values do nothing.
// Signals that are not displayable are passed over.
void ShiftDigitalGroupTime(int32_t skewSource, float delta) {
  if (!g_pSignalMgr || (skewSource != 4 && skewSource != 5)) return;
  for (int32_t id = 4; id <= 35; ++id)
    if (g_DisplayableSources.Contains(id) && (id <= 19 ? 4 : 5) == skewSource)
      ShiftAcquiredSignalTime(id, delta);
}

// Turns the lane, the serial lane and the size into vertical range, centre and reference level for
// one channel or bus. Other ids are ignored.
void ApplyDigitalGeometry(int32_t signal) {
  int32_t position, serial;
  if (signal >= 4 && signal <= 35) {
    const int32_t g = PodGroup((signal - 4) / 8), n = (signal - 4) % 8;
    position = GetControlInt(g, kPodFirstPosition + n);
    serial = GetControlInt(g, kPodFirstSerialPosition + n);
  } else if (signal >= 36 && signal <= 39) {
    position = g_DigitalRecord.busPos[signal - 36];
    serial = g_DigitalRecord.busSerialPos[signal - 36];
  } else {
    return;
  }
  if (cScopeSignal* s = Sig(signal)) {
    // The range is 0.6 of the trace height: about 0.047 for size 1, just under one lane spacing of
    // 0.0485, and about 0.095 for size 2, just under two. That is why ReorderDigitalPositions
    // steps by one lane or by two.
    const double range = 0.6f * DigitalTraceHeight(g_DigitalRecord.size);
    // Both contexts get the same values, so data still coming in and data already on screen are
    // drawn in the same place.
    for (int32_t ctx : {kContextIncomingCurrent, kContextCurrent}) {
      s->SetVerticalRange(range, ctx);
      s->SetVerticalCentre(DigitalPositionLevel(position), ctx);
      s->SetReferenceLevel(DigitalPositionLevel(serial), ctx);
      s->SetVerticalChangeBitsOr(1, ctx);
    }
  }
  Changed(signal);
}

// Adds to the bits already set. Nothing happens if there is no signal manager or it has no such
// signal.
void OrVerticalChangeBits(int32_t signal, uint32_t bits, int32_t context) {
  if (cScopeSignal* s = Sig(signal)) s->SetVerticalChangeBitsOr(bits, context);
}
