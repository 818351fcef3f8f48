// Start-up values of control records that the user interface shares with subsystems still to
// come: the probe attenuation and offset controls of the four probe groups (their limits describe
// one range, 0.001 to 10000 as a ratio and -60 to 80 dB). The records stand in the groups until
// their owners take them over; the groups' blocks are left as they are, so stored setups keep
// their layout. The self-test group's attenuator choices are the self-test controls' own
// (settings/selftest_controls.h); their names stay here for the callers that used them.
#pragma once
#include <cstdint>

#include "settings/selftest_controls.h"

struct sControl;
struct sControlRequest;

namespace startup_item {
// Probe groups 5-8: the units of the offset, the attenuation as a ratio and in decibels, the
// offset.
constexpr int32_t kProbeUnits = 25, kProbeAttenRatio = 26, kProbeAttenDb = 27, kProbeOffset = 28;
constexpr int32_t kProbeUnitChoices = 10, kProbeUnitDefault = 1;
// Self-test group 39: the attenuator test's channel (0-3 the channels, 4 the external input,
// 5 all) and its relay, whose table the attenuator set-up dialog builds.
constexpr int32_t kAttenChannelSelect = kSelfTestAttenChannel, kAttenRelaySelect = kSelfTestAttenRelay;
constexpr int32_t kAttenChannelChoices = 6;
constexpr int32_t kAttenExternal = kAttenChannelExternal, kAttenAll = kAttenChannelAll;
}  // namespace startup_item

// The start-up records of probe group 5 + input (input 0-3), null-terminated.
sControl* const* ProbeStartupControls(int32_t input);
