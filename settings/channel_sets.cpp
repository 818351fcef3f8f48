/*
 * Keeps the sets that say which channels are installed, active, trigger-only and displayed, and
 * moves channels between them. BuildChannelSets fills the sets from the model and the front ends;
 * enabling or disabling an input later adjusts them for that one channel and rebuilds its control
 * group. The display functions take the complete wanted set, compare it with the displayed set and
 * the stored flags, and touch just the channels that differ. Signals, front ends and events are
 * reached through the installable neighbours object, and the last part formats the channel
 * summaries from the same controls.
 */
#include "settings/channel_sets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_text.h"
#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/source_names.h"
#include "core/startup_trace.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/constant_sets.h"
#include "signals/signal_analysis_record.h"

// Membership and the displayed flag of the channel record are separate: SetChannelsDisplayed with
// on = 0 puts a channel in this set while its flag stays 0.
sSignalSet g_DisplayedChannels(36);
sSignalSet g_NotInstalledScratch(36);
sSignalSet g_ModelAnalogInputs(4);
sSignalSet g_ModelAnalogInputsCopy(4);
sSignalSet g_InstalledChannelsCopy(36);
sSignalSet g_SkewSources(6);
sSignalSet g_VerticalChangedChannels(36);
sSignalSet g_ActiveInputs(38);
sSignalSet g_TriggerOnlyInputs(38);
// This set and g_DisplayableSources are inputs to AddChannelToSets; neither BuildChannelSets nor
// ForgetChannelSets changes them.
sSignalSet g_PresentInputs(38, 0, 3);
sSignalSet g_DisplayableSources(36, 0, 35);
constexpr int32_t kTriggerSourceSetSize = 38, kLastAnalogInput = 3;
sSignalSet g_TriggerCapableSources(kTriggerSourceSetSize, 0, kLastAnalogInput);

namespace {
constexpr int32_t kExternalTrigger = 36;
constexpr int32_t kInputAcquiring = 0;
constexpr int32_t kInputTriggerOnly = 1;

// Change-word bits of a channel signal.
constexpr uint32_t kChannelSetsChangeVertical = 1, kChannelSetsChangeDisplay = 2,
                   kChannelSetsChangeData = 4, kChangeDropped = 128;
// Pod channel display states.
constexpr int32_t kPodChannelOff = 1, kPodChannelOn = 3;

cContract<cChannelSetNeighbours> g_channelSetsNeighbours;
cChannelSetNeighbours& ChannelSetsN() { return g_channelSetsNeighbours.Get(); }

// The controls that depend on which channels are shown (re-validated after a display change):
// group in the low half, id in the high half.
constexpr uint32_t Packed(uint32_t group, uint32_t id) { return group | id << 16; }
const uint32_t kDisplayDependents[] = {
    Packed(43, 9),   Packed(21, 4),   Packed(23, 1),   Packed(23, 39),  Packed(23, 16),
    Packed(25, 23),  Packed(20, 11),  Packed(20, 2),   Packed(20, 3),   Packed(35, 84),
    Packed(26, 1),   Packed(35, 136), Packed(35, 137), Packed(35, 138), Packed(35, 139),
    Packed(35, 146), Packed(43, 10),  Packed(43, 16),  Packed(43, 20),  Packed(20, 27),
    Packed(43, 25),  0};
// The digital display: the digital group's display-dependent controls besides those above.
const uint32_t kDigitalDependents[] = {Packed(13, 0), Packed(13, 1), 0};

void ChannelSetsArmFirstTrigger() {
  SetFirstTrigAction(GetControlInt(kGroupAcquisition, 4) == 1 ? 1 : 0);
}

void SetChannelLed(int32_t n, int32_t on) { ChannelSetsN().SetControlBit(ChannelLedBit(n), on); }

// Both records take the flag, so a display change leaves no difference between current and shadow
// in this field.
void SetDisplayedFlag(int32_t n, int32_t on) {
  ChannelCurrentRecord(n).displayed = on;
  ChannelShadowRecord(n).displayed = on;
}

// A channel acquired with its display flag off (a digitize's) is analysed all the same, in window 1
// and not drawn: its measurements, its transfer and the signals that read it see the record it
// took. A channel shown, or not acquired, is analysed as its windows say.
void FollowAnalysedUnshown(int32_t n) {
  SetAnalysedUnshown(n, g_DisplayedChannels.Contains(n) && ChannelCurrentRecord(n).displayed == 0);
}

void NotifyChannelDisplay(int32_t n) {
  if (sControl* c = FindControl(ChannelGroup(n), kChDisplay)) NotifyControlChanged(c);
}

// Chooses where IsChannelInstalled looks: g_PresentInputs while false, g_InstalledChannels once
// BuildChannelSets has finished.
bool g_setsBuilt = false;

// The not-installed members of the caller's set are ignored (unless it is the installed set).
// Before the sets are built every present analog input counts as installed.
sSignalSet InstalledPart(const sSignalSet& set) {
  sSignalSet s = set;
  if (&set == &g_InstalledChannels) return s;
  if (g_setsBuilt) {
    s.IntersectWith(g_InstalledChannels);
  } else {
    // IsChannelInstalled answers false from id 4 on, so before the build this pass also drops the
    // digital channels from the copy.
    for (int32_t id = 0; id < 128; ++id)
      if (!IsChannelInstalled(id)) s.Remove(id);
  }
  return s;
}

// Passes on the installed channels and, as a separate set, the trigger-only inputs, then rebuilds
// the names and lists of the sources. It has to follow the last change of a membership, which is
// why the build, enable and disable functions call it after AddChannelToSets.
void SetSourceSets() {
  sSignalSet external(kSourceCount);
  for (int32_t n = 0; n < 4; ++n)
    if (g_TriggerOnlyInputs.Contains(n)) external.Add(n);
  SetSourceChannelSets(g_InstalledChannels, external);
  RebuildSourceNames();
  RebuildSourceLists();
}

// Summary entries: display, scale, offset, bandwidth limit, coupling and impedance of the channel.
sChannelSummaryEntry MakeEntry(int32_t entry) {
  sChannelSummaryEntry e{};
  e.item = kChannelSummaryFirstItem + entry;
  // The external-trigger entry is the fourth input standing in for the external trigger.
  e.source = entry < 4 ? entry : 3;
  // Group 255 marks an unused place, which FormatChannelSummary skips.
  for (auto& p : e.controls) p = {255, 255};
  // The display control must stay first: FormatChannelSummary reads place 0 to decide whether to
  // show the entry and prints from place 1 on.
  const int32_t ids[] = {0, 3, 4, 12, 14, 15};
  for (int32_t i = 0; i < 6; ++i) e.controls[i] = {ChannelGroup(entry < 4 ? entry : 3), ids[i]};
  return e;
}
const sChannelSummaryEntry kSummaryEntries[kChannelSummaryEntries] = {
    MakeEntry(0), MakeEntry(1), MakeEntry(2), MakeEntry(3), MakeEntry(4)};

sLabelRecord MakeSummaryRecord(int32_t entry) {
  sLabelRecord r{};
  const sChannelSummaryEntry& e = kSummaryEntries[entry];
  r.active = 1;
  r.labelIndex = e.item;
  for (int32_t i = 0; i < 10; ++i) {
    r.controls[i].group = e.controls[i].group;
    r.controls[i].id = e.controls[i].id;
  }
  return r;
}

}  // namespace

cChannelSetNeighbours& ChannelSetNeighbours() { return ChannelSetsN(); }
void InstallChannelSetNeighbours(std::unique_ptr<cChannelSetNeighbours> impl) {
  g_channelSetsNeighbours.Install(std::move(impl));
}

void cChannelSetNeighbours::UseFrontEnd(int32_t n, int32_t real) {
  if (real)
    UseRealFrontEnd(n);
  else
    UseNullFrontEnd(n);
}

// Unlike SkewReferenceOf, sources 36-39 and 54 count as class 4 here, and whatever is left,
// negative numbers included, as class 5: 37 gives 4, while 40 and -1 give 5.
int32_t SourceClass(int32_t s) {
  if (s >= 0 && s <= 3) return s;
  if (s >= 4 && s <= 19) return 4;
  if (s >= 20 && s <= 35) return 5;
  if ((s >= 36 && s <= 39) || s == 54) return 4;
  return 5;
}

void AddChannelToSets(int32_t n) {
  const cFrontEnd* fe = GetFrontEnd(n);
  // Without a front end the kind is 2, which matches neither case below, so the channel joins no
  // set.
  const int32_t kind = fe ? fe->GetInputKind() : 2;
  // A trigger-only input becomes active and a possible source but does not join
  // g_InstalledChannels, so the display functions ignore it. The function adds and does not
  // remove: DisableChannelInput takes the channel out of the sets before calling it.
  if (kind == kInputTriggerOnly) {
    if (g_PresentInputs.Contains(n)) {
      g_ActiveInputs.Add(n);
      g_TriggerOnlyInputs.Add(n);
      g_EverInstalledChannels.Add(n);
    }
  } else if (kind == kInputAcquiring) {
    if (g_PresentInputs.Contains(n)) {
      g_EverInstalledChannels.Add(n);
      g_ActiveInputs.Add(n);
    }
    if (g_DisplayableSources.Contains(n)) g_InstalledChannels.Add(n);
  }
}

void BuildChannelSets() {
  TraceStartupCall("BuildChannelSets");
  // g_EverInstalledChannels is left out of this list, so its members survive a rebuild;
  // ForgetChannelSets is what resets it.
  for (sSignalSet* s : {&g_InstalledChannels, &g_InstalledChannelsCopy, &g_TriggerOnlyInputs,
                        &g_ActiveInputs, &g_VerticalChangedChannels, &g_DisplayedChannels,
                        &g_ChannelsInUse, &g_ModelAnalogInputs, &g_ModelAnalogInputsCopy,
                        &g_ChannelSetPods})
    s->Clear();
  g_SkewSources.Clear();
  // The trigger sources: the analog inputs and the digital channels the model has.
  g_TriggerCapableSources = sSignalSet(kTriggerSourceSetSize, 0, kLastAnalogInput);
  if (g_InstrumentInfo.IsMixedSignal()) {
    for (int32_t s = 4; s <= 19; ++s) g_InstalledChannels.Add(s);
    for (int32_t s = 4; s <= 19; ++s) g_TriggerCapableSources.Add(s);
    g_ChannelSetPods.Add(0).Add(1);
    g_SkewSources.Add(4);
    if (g_InstrumentInfo.HasFourPods()) {
      for (int32_t s = 20; s <= 35; ++s) g_InstalledChannels.Add(s);
      for (int32_t s = 20; s <= 35; ++s) g_TriggerCapableSources.Add(s);
      g_ChannelSetPods.Add(2).Add(3);
    }
  }
  g_InstalledChannelsCopy = g_InstalledChannels;
  // At this point the installed set holds digital channels at most; the analog inputs reach these
  // two sets through AddChannelToSets below.
  g_EverInstalledChannels.UnionWith(g_InstalledChannels);
  g_ActiveInputs.UnionWith(g_InstalledChannels);
  // Input 3 belongs to two-channel models too, where it serves as the external trigger input;
  // input 2 is added for four-channel models alone.
  g_ModelAnalogInputs.Add(0).Add(1).Add(3);
  if (g_InstrumentInfo.IsFourChannel()) {
    g_ModelAnalogInputs.Add(2);
    g_EverInstalledChannels.Add(kExternalTrigger);
  }
  g_ModelAnalogInputsCopy = g_ModelAnalogInputs;
  g_SkewSources.UnionWith(g_ModelAnalogInputs);
  for (int32_t n = 0; n < 4; ++n) {
    ChannelGroupDescriptor(n);  // the descriptors exist before the sets name their lists
    AddChannelToSets(n);
  }
  sSignalSetIter it(g_InstalledChannels);
  for (int32_t s; it.Next(s);) ChannelSetsN().ReleaseBuffers(s);
  // The sources that cannot acquire are handed to the acquisition run loop to be dropped; the
  // scratch set is left empty.
  g_NotInstalledScratch = g_InstalledChannels;
  g_NotInstalledScratch.Complement();
  ChannelSetsN().DropSignals(g_NotInstalledScratch);
  g_NotInstalledScratch.Clear();
  SetSourceSets();
  g_setsBuilt = true;
}

// Returns to the state before a build. Most sets become empty, but the pods go back to all four
// and the trigger sources to the analog inputs, and the source names are rebuilt as if channels
// 0-3 were installed with no external input.
void ForgetChannelSets() {
  for (sSignalSet* s : {&g_InstalledChannels, &g_InstalledChannelsCopy, &g_TriggerOnlyInputs,
                        &g_ActiveInputs, &g_VerticalChangedChannels, &g_DisplayedChannels,
                        &g_ChannelsInUse, &g_ModelAnalogInputs, &g_ModelAnalogInputsCopy,
                        &g_NotInstalledScratch})
    s->Clear();
  g_SkewSources.Clear();
  g_ChannelSetPods = sSignalSet(4, 0, 3);
  g_EverInstalledChannels = sSignalSet(38, 37);
  g_TriggerCapableSources = sSignalSet(kTriggerSourceSetSize, 0, kLastAnalogInput);
  g_setsBuilt = false;
  SetSourceChannelSets(sSignalSet(kSignalCount, 0, kLastAnalogInput), sSignalSet(kSignalCount));
  RebuildSourceNames();
  RebuildSourceLists();
}

// Answers for the analog inputs alone: a digital channel gets false even when g_InstalledChannels
// holds it.
bool IsChannelInstalled(int32_t n) {
  if (n < 0 || n >= 4) return false;
  return g_setsBuilt ? g_InstalledChannels.Contains(n) : g_PresentInputs.Contains(n);
}

void DisableChannelInput(int32_t n) {
  if (n < 0 || n >= kChannelCount) return;
  PauseAcquisition();
  // The front end is switched first because AddChannelToSets further down asks the one then in use
  // for its input kind.
  ChannelSetsN().UseFrontEnd(n, 0);
  BindFrontPanelKey(ChannelScaleKnobCode(n), nullptr, kBindKnob);
  BindFrontPanelKey(ChannelOffsetKnobCode(n), nullptr, kBindKnob);
  // This must come before the removal from the sets, since membership tells whether there is a
  // signal to take off the screen, measurements to remove and data to report as changed.
  if (g_InstalledChannels.Contains(n)) {
    ChannelSetsN().MarkChangeWord(n, kChannelSetsChangeVertical | kChangeDropped);
    ChannelSetsN().DisplaySignal(n, 0);
    ChannelSetsN().RemoveChannelMeasurements(n);
    g_AnalysisRequests.changedData.Add(n);
  }
  for (sSignalSet* s : {&g_InstalledChannels, &g_TriggerOnlyInputs, &g_EverInstalledChannels,
                        &g_ActiveInputs, &g_DisplayedChannels, &g_ChannelsInUse})
    s->Remove(n);
  // The channel has just left the sets; it rejoins those that the kind of its replacement front
  // end allows, possibly none.
  AddChannelToSets(n);
  SetSourceSets();
  const int32_t group = ChannelGroup(n);
  BuildControlGroup(group);
  NotifyGroupInit(group);
  // The settings wait in the shadow record for the next enable.
  ChannelShadowRecord(n) = ChannelCurrentRecord(n);
  ReapplyGroup(group, 0, 0);
}

void EnableChannelInput(int32_t n) {
  if (n < 0 || n >= kChannelCount) return;
  PauseAcquisition();
  ChannelSetsN().UseFrontEnd(n, 1);
  AddChannelToSets(n);
  const int32_t group = ChannelGroup(n);
  // The control group is rebuilt after the front end and the sets have changed, and before its
  // settings are reapplied or reset.
  BuildControlGroup(group);
  NotifyGroupInit(group);
  ChannelShadowRecord(n) = ChannelCurrentRecord(n);
  // During a recall the group is reset; otherwise the settings the channel already had are
  // reapplied.
  if (IsRecallInProgress())
    ResetGroup(group, 0);
  else
    ReapplyGroup(group, 0, 0);
  ChannelSetsN().MarkVerticalAttribute(n, kChangeDropped);
  SetSourceSets();
}

// The set is the whole wanted selection, not an addition: with channel 0 displayed, a call with
// {1} and on = 1 takes channel 0 out and puts channel 1 in. With on = 0 the named channels are
// members of the displayed set but have their flag off. Ids from 4 up are ignored here;
// SetDigitalChannelsDisplayed handles them.
void SetChannelsDisplayed(const sSignalSet& set, int32_t on) {
  PauseAcquisition();
  const sSignalSet s = InstalledPart(set);
  // Reduced to 0 or 1 because it is stored in the records and compared with their flag below.
  on = on ? 1 : 0;
  bool changed = false;
  for (int32_t i = 0; i < kChannelCount; ++i) {
    const bool wanted = s.Contains(i);
    const bool shown = g_DisplayedChannels.Contains(i);
    const int32_t flag = ChannelCurrentRecord(i).displayed;
    if (wanted && !shown) {
      g_DisplayedChannels.Add(i);
      g_VerticalChangedChannels.Add(i);
      SetDisplayedFlag(i, on);
      if (on) {
        ChannelSetsN().DisplaySignal(i, 1);
        ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
        SetChannelLed(i, 1);
      } else {
        ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay);
      }
    } else if (wanted && flag != on) {
      SetDisplayedFlag(i, on);
      ChannelSetsN().DisplaySignal(i, on);
      SetChannelLed(i, on);
      g_VerticalChangedChannels.Add(i);
      ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
    } else if (!wanted && shown) {
      g_DisplayedChannels.Remove(i);
      g_VerticalChangedChannels.Add(i);
      // A channel that was a member with its flag off is not drawn and its LED needs no change, so
      // it just leaves the set.
      if (flag) {
        SetDisplayedFlag(i, 0);
        g_AnalysisRequests.changedData.Add(i);
        ChannelSetsN().DisplaySignal(i, 0);
        SetChannelLed(i, 0);
      }
      ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
    } else {
      // A channel already in the wanted state is neither notified nor counted as a change.
      continue;
    }
    // Called once the set and the flag both have their new values, since it compares the two.
    FollowAnalysedUnshown(i);
    NotifyChannelDisplay(i);
    changed = true;
  }
  // The dependent controls are refreshed once for the whole call, and not at all when no channel
  // changed.
  if (changed) {
    MarkControlListRefresh(nullptr, 0, kDisplayDependents);
    ChannelSetsArmFirstTrigger();
  }
}

// Works like SetChannelsDisplayed, with the state cells of the pods in place of the record flags.
// A set without digital channels therefore takes out those now displayed.
void SetDigitalChannelsDisplayed(const sSignalSet& set, int32_t on) {
  PauseAcquisition();
  const sSignalSet s = InstalledPart(set);
  const int32_t target = on ? kPodChannelOn : kPodChannelOff;
  bool changed = false;
  for (int32_t k = 0; k < kPodCount; ++k) {
    if (!g_ChannelSetPods.Contains(k)) continue;
    for (int32_t l = 0; l < 8; ++l) {
      // Channel 3 of pod 1 is source 4 + 8 + 3 = 15.
      const int32_t i = 4 + 8 * k + l;
      int32_t* state = PodValueCell(k, kPodFirstChannelState + l);
      if (!state) continue;
      const bool wanted = s.Contains(i);
      const bool shown = g_DisplayedChannels.Contains(i);
      if (wanted && shown) {
        if (*state == target) continue;
        *state = target;
        ChannelSetsN().DisplaySignal(i, on ? 1 : 0);
        g_VerticalChangedChannels.Add(i);
        ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
      } else if (wanted) {
        g_DisplayedChannels.Add(i);
        g_VerticalChangedChannels.Add(i);
        *state = target;
        if (on) {
          ChannelSetsN().DisplaySignal(i, 1);
          ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
        } else {
          ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay);
        }
      } else if (shown) {
        g_DisplayedChannels.Remove(i);
        g_VerticalChangedChannels.Add(i);
        // A channel whose state is already off leaves the set without touching its signal or
        // change word.
        if (*state == kPodChannelOn) {
          *state = kPodChannelOff;
          g_AnalysisRequests.changedData.Add(i);
          ChannelSetsN().DisplaySignal(i, 0);
          ChannelSetsN().MarkChangeWord(i, kChannelSetsChangeDisplay | kChannelSetsChangeData);
        }
      } else {
        continue;
      }
      if (sControl* c = FindControl(PodGroup(k), kPodFirstChannelState + l)) NotifyControlChanged(c);
      changed = true;
    }
  }
  if (changed) {
    MarkControlListRefresh(nullptr, 0, kDisplayDependents);
    MarkControlListRefresh(nullptr, 0, kDigitalDependents);
    ChannelSetsArmFirstTrigger();
  }
}

// The event is raised only while the text window is shown; at other times the call does nothing.
void PostChannelSetChanged() {
  if (ChannelSetsN().TextWindowShown()) ChannelSetsN().RaiseSystemEvent(kEventChannelSetChanged);
}

// An entry number out of range gives entry 0, so the reference is valid for any argument.
const sChannelSummaryEntry& GetChannelSummaryEntry(int32_t entry) {
  return kSummaryEntries[entry >= 0 && entry < kChannelSummaryEntries ? entry : 0];
}

// Slot 1 holds the acquisition's header and, after it, the channel entries: the one slot both
// name, so the table installed last keeps the header the acquisition put there.
void InstallChannelSummaries() {
  // Two places more than the entries: the header in front and a zeroed record at the end. Being
  // static, the table outlives the call that installs it.
  static sLabelRecord table[kChannelSummaryEntries + 2];
  table[0] = *AcqHeaderRecord();
  for (int32_t i = 0; i < kChannelSummaryEntries; ++i) table[1 + i] = MakeSummaryRecord(i);
  table[kChannelSummaryEntries + 1] = sLabelRecord{};
  InstallRecordTable(1, table);
}

// Matters for a channel whose display is off: FormatChannelSummary then prints it only if this
// returns true. A source that cannot trigger gives false. Otherwise false needs trigger control 2
// at 2, control 115 at 0 or 1, and the channel's own control at 2, which is control 17 for channel
// 3.
bool IsChannelSummaryShown(int32_t channel) {
  if (!g_TriggerCapableSources.Contains(channel)) return false;
  if (GetControlInt(kGroupTrigger, 2) != 2) return true;
  const int32_t subMode = GetControlInt(kGroupTrigger, 115);
  if (subMode != 0 && subMode != 1) return true;
  if (channel < 0 || channel > 3) return true;
  return GetControlInt(kGroupTrigger, 14 + channel) != 2;
}

// Returns the position of the terminating null, so a caller can append the next entry there with
// the size that remains. When nothing is to be shown it returns the start of the buffer, holding
// an empty string; a null buffer or a size of 0 is returned untouched.
char* FormatChannelSummary(int32_t entry, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  if (entry < 0 || entry >= kChannelSummaryEntries) return buffer;
  const sChannelSummaryEntry& e = kSummaryEntries[entry];
  if (entry == 4 && !g_InstrumentInfo.HasExtTriggerChannel()) return buffer;
  sControl* first = FindControl(e.controls[0].group, e.controls[0].id);
  if (!first) return buffer;
  if (GetOneOfNValue(first) == 0 && !IsChannelSummaryShown(e.source)) return buffer;
  size_t used = 0;
  auto add = [&](const char* text) {
    const int k = std::snprintf(buffer + used, size - used, "%s", text);
    // snprintf reports the length the text would have needed, so the position is capped: with size
    // 16, 10 used and 9 more wanted, it stops at 15. Later additions then have room for the null
    // alone.
    if (k > 0) used = used + static_cast<size_t>(k) < size ? used + static_cast<size_t>(k) : size - 1;
  };
  char name[64];
  std::snprintf(name, sizeof name, "%s", GetSourceNameById(e.source));
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  add(name);
  add(":\n");
  for (int32_t i = 1; i < 10; ++i) {
    if (e.controls[i].group == 255) continue;
    sControl* c = FindControl(e.controls[i].group, e.controls[i].id);
    if (!c) continue;
    if (c->id == kChBandwidth) {
      // The bandwidth control contributes a line break at most, never its name or value.
      if (g_InstrumentInfo.GetChannelFeatureFlag()) add("\n");
      continue;
    }
    char value[64];
    // The value is formatted before the name is added, so a control without a printable value
    // leaves no stray name behind.
    if (!FormatControlValue(c, value, sizeof value, 0, 0)) continue;
    add(ControlName(c).c_str());
    add(" ");
    add(value);
    add(" ");
  }
  add("\n");
  return buffer + used;
}
