// Channel trigger levels, hardware levels and skew: the conversion of probe-tip values to the
// front-end input, the rule that keeps the trigger level above the supplemental level, and the
// skew alignment that keeps every source aligned to the trigger source.
#pragma once
#include <cstdint>

// The input value of a probe-tip value: (value - probe offset) / probe factor (a factor of 0
// leaves the value unchanged rather than dividing by it).
float HardwareValueOf(float value, float probeFactor, float probeOffset);

// Level ordering: after `changed` moved to `value`, the other level of the pair (the supplemental
// level when the level changed, else the level) when it must move, or `other` as it is. Limits
// that have collapsed (minimum equal to maximum) keep the other level where it is.
float OtherLevelAfterChange(bool levelChanged, float value, float other, float otherStep,
                            float otherMinimum, float otherMaximum);

// Skew sources: 0-3 the channels, 4 the first digital group, 5 the second.
constexpr int32_t kSkewSourceCount = 6;
struct sSkewState {
  float effective[kSkewSourceCount];  // last applied to each source's signal
  int32_t pending[kSkewSourceCount];  // a skew change not yet applied
};
// Applies the skews: with the trigger on the external input (36) or beyond, each source's
// effective skew is its probe skew plus its setting; otherwise the trigger's source class r is the
// reference: r gets 0 and every other source (probe skew + setting of s) - (probe skew + setting
// of r). `member` says which sources take part; `shift[s]` receives the time shift to apply to
// the source's signal (new minus old effective skew, 0 when nothing is pending).
void AlignSkews(int32_t triggerSource, const bool member[kSkewSourceCount],
                const float probeSkew[kSkewSourceCount], const float setting[kSkewSourceCount],
                sSkewState& state, float shift[kSkewSourceCount]);
// The skew source class of a trigger source: the channel itself, 4 for digital sources 4-19, 5
// for 20-35; a negative source (none) counts as channel 1.
int32_t SkewReferenceOf(int32_t triggerSource);

// Trigger-level changes by knob on a channel that is not shown: the user is told. 0 for a change
// that is not a knob step, or is quiet, or asks for the stored value, or concerns a displayed
// channel; otherwise 77 when the channel can be displayed, else 78.
constexpr int32_t kMsgLevelOnHiddenChannel = 77;
constexpr int32_t kMsgLevelOnUndisplayableChannel = 78;
int32_t TriggerLevelChangeMessage(uint16_t requestFlags, bool displayed, bool canDisplay);
// Shows that message (if any) with the channel's name in place of its %.
void ShowTriggerLevelChangeMessage(int32_t channel, uint16_t requestFlags, bool displayed,
                                   bool canDisplay);
