#include "settings/channel_sets.h"

#include "acquisition/front_end.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/startup_trace.h"
#include "signals/constant_sets.h"

sSignalSet g_DisplayedChannels(36);
sSignalSet g_NotInstalledScratch(36);
sSignalSet g_ModelAnalogInputs(4);
sSignalSet g_ModelAnalogInputsCopy(4);
sSignalSet g_InstalledChannelsCopy(36);
sSignalSet g_SkewSources(6);
sSignalSet g_VerticalChangedChannels(36);
sSignalSet g_ActiveInputs(38);
sSignalSet g_TriggerOnlyInputs(38);
sSignalSet g_PresentInputs(38, 0, 3);
sSignalSet g_DisplayableSources(36, 0, 35);

namespace {
constexpr int32_t kExternalTrigger = 36;
constexpr int32_t kInputAcquiring = 0;
constexpr int32_t kInputTriggerOnly = 1;
}  // namespace

int32_t SourceClass(int32_t s) {
  if (s >= 0 && s <= 3) return s;
  if (s >= 4 && s <= 19) return 4;
  if (s >= 20 && s <= 35) return 5;
  if ((s >= 36 && s <= 39) || s == 54) return 4;
  return 5;
}

void AddChannelToSets(int32_t n) {
  const cFrontEnd* fe = GetFrontEnd(n);
  const int32_t kind = fe ? fe->GetInputKind() : 2;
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
  for (sSignalSet* s : {&g_InstalledChannels, &g_InstalledChannelsCopy, &g_TriggerOnlyInputs,
                        &g_ActiveInputs, &g_VerticalChangedChannels, &g_DisplayedChannels,
                        &g_ChannelsInUse, &g_ModelAnalogInputs, &g_ModelAnalogInputsCopy,
                        &g_ChannelSetPods})
    s->Clear();
  g_SkewSources.Clear();
  if (g_InstrumentInfo.IsMixedSignal()) {
    for (int32_t s = 4; s <= 19; ++s) g_InstalledChannels.Add(s);
    g_ChannelSetPods.Add(0).Add(1);
    g_SkewSources.Add(4);
    if (g_InstrumentInfo.HasFourPods()) {
      for (int32_t s = 20; s <= 35; ++s) g_InstalledChannels.Add(s);
      g_ChannelSetPods.Add(2).Add(3);
    }
  }
  g_InstalledChannelsCopy = g_InstalledChannels;
  g_EverInstalledChannels.UnionWith(g_InstalledChannels);
  g_ActiveInputs.UnionWith(g_InstalledChannels);
  g_ModelAnalogInputs.Add(0).Add(1).Add(3);
  if (g_InstrumentInfo.IsFourChannel()) {
    g_ModelAnalogInputs.Add(2);
    g_EverInstalledChannels.Add(kExternalTrigger);
  }
  g_ModelAnalogInputsCopy = g_ModelAnalogInputs;
  g_SkewSources.UnionWith(g_ModelAnalogInputs);
  for (int32_t n = 0; n < 4; ++n) AddChannelToSets(n);
  // The sources that cannot acquire are handed to the acquisition run loop to be dropped (by
  // its owner, when it takes them); the scratch set is left empty.
  g_NotInstalledScratch = g_InstalledChannels;
  g_NotInstalledScratch.Complement();
  g_NotInstalledScratch.Clear();
}
