/*
 * Reads one state control per channel from the pods' control groups and joins the results, on
 * mixed-signal models only.
 */
#include "settings/digital_states.h"

#include "core/instrument_info.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"

namespace {
constexpr int32_t kChannelsPerPod = 8;
constexpr int32_t kShown = 3;
}  // namespace

int32_t FormatDigitalStates(std::string* out) {
  if (!g_InstrumentInfo.IsMixedSignal()) return kNoDigitalChannels;
  const int32_t channels = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
  std::string text;
  for (int32_t c = channels - 1; c >= 0; --c) {
    // Channel 11 is read from group kGroupFirstPod + 1 (11 / 8), item kPodFirstChannelState + 3
    // (11 % 8).
    const int32_t state = GetControlInt(kGroupFirstPod + c / kChannelsPerPod,
                                        kPodFirstChannelState + c % kChannelsPerPod);
    text += state == kShown ? '1' : '0';
  }
  *out = text;
  return 0;
}
