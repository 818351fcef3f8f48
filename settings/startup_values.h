// Start-up values of control records that the user interface shares with subsystems still to
// come: the probe attenuation and offset controls of the four probe groups (their limits describe
// one range, 0.001 to 10000 as a ratio and -60 to 80 dB), and the attenuator test's channel and
// relay choices of the self-test group. The records stand in the groups until their owners take
// them over; the groups' blocks are left as they are, so stored setups keep their layout.
#pragma once
#include <cstdint>

struct sControl;
struct sControlRequest;

namespace startup_item {
// Probe groups 5-8: the units of the offset, the attenuation as a ratio and in decibels, the
// offset.
constexpr int32_t kProbeUnits = 25, kProbeAttenRatio = 26, kProbeAttenDb = 27, kProbeOffset = 28;
constexpr int32_t kProbeUnitChoices = 10, kProbeUnitDefault = 1;
// Self-test group 39: the attenuator test's channel (0-3 the channels, 4 the external input,
// 5 all) and its relay, whose table the attenuator set-up dialog builds.
constexpr int32_t kAttenChannelSelect = 11, kAttenRelaySelect = 12;
constexpr int32_t kAttenChannelChoices = 6;
constexpr int32_t kAttenExternal = 4, kAttenAll = 5;
}  // namespace startup_item

// The start-up records of probe group 5 + input (input 0-3), null-terminated.
sControl* const* ProbeStartupControls(int32_t input);
// The start-up records of the self-test group, null-terminated.
sControl* const* SelfTestStartupControls();

// The allowed-entry routine of "Atten Channel Select": 0, 1 and 5, with 2 and 3 on a
// four-channel model and 4 (the external input) on any other.
void UpdateAttenChannelChoices(sControl* control = nullptr, sControlRequest* request = nullptr);
