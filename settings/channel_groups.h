// The control groups of the four analog channels (groups 9-12): their controls, bound to the
// channel settings records, with the coupling and impedance rules against the attached probe,
// the display switch, the trigger-level ordering and the reset of a channel to its defaults.
#pragma once
#include <cstdint>

#include "settings/channel_vertical.h"

struct sGroupTag;
struct sControl;

// The records of channel n (0-3): current, shadow; the shared default record.
sChannelSettings& ChannelCurrentRecord(int32_t n);
sChannelSettings& ChannelShadowRecord(int32_t n);
sChannelSettings& ChannelDefaultsRecord();

// The descriptor of channel group n (list, after-init, reapply, reset); null outside 0-3.
const sGroupTag* ChannelGroupDescriptor(int32_t n);
// The null-terminated control list of a channel group (9-12), or null for any other group.
sControl* const* GetChannelControlList(int32_t group);
// Input code (coupling + 8 x impedance) of channel n.
int32_t GetChannelInputCode(int32_t n);

// What the probe of input n fixes. The probe code installs its query here; until it does no
// probe fixes anything.
extern sProbeInputLimits (*g_pfnChannelProbeLimits)(int32_t n);
// Full-scale range limits at the input (volts) and the probe factor of input n, installed by the
// front ends and the probes; until they do, 0.008-8 V and a factor of 1.
struct sChannelRangeLimits {
  float minimum, maximum, resolution;
};
extern sChannelRangeLimits (*g_pfnChannelRangeLimits)(int32_t n);
extern float (*g_pfnChannelProbeFactor)(int32_t n);

// Channel control ids the other settings code names.
constexpr int32_t kChDisplay = 0, kChMagnify = 1, kChScale = 3, kChOffset = 4, kChHwOffset = 6,
                  kChMagnifyScale = 7, kChMagnifyOffset = 8, kChBandwidth = 12, kChInput = 13,
                  kChCoupling = 14, kChImpedance = 15, kChSlope = 16, kChLevel = 17,
                  kChHwLevel = 19, kChSupplLevel = 20, kChHwSupplLevel = 22, kChSkew = 31,
                  kChOffsetReference = 35, kChReferencePosition = 36, kChCouplingToggle = 44,
                  kChImpedanceToggle = 45, kChDisplayToggle = 46, kChLabel = 48,
                  kChSerialOffset = 49;

// Skew: the trigger source (-1 none) and the time shift of a source's signal, installed by the
// trigger and the signal code; until they do, no source is selected and nothing is shifted.
extern int32_t (*g_pfnChannelTriggerSource)();
extern void (*g_pfnShiftSignalTime)(int32_t source, float delta);
// Applies the pending skew changes of every skew source relative to the trigger source.
void ApplyChannelSkews();
// The effective skew last applied to skew source s (0-5).
float EffectiveSkew(int32_t s);

// Sets channel n's scale to fullScale / 8 and its offset to `offset` given in reference
// `reference` (0 top, 1 middle, 2 bottom), converted to the channel's own reference; in the
// magnify mode the magnify pair takes them. Used by autoscale, default setup and calibration.
void SetChannelScaleOffset(int32_t n, int32_t reference, double fullScale, double offset);
