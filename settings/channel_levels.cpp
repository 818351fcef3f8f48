/*
 * Computes the trigger-level and skew values that callers then apply, and picks the message for a
 * level change on an unshown channel. Nothing is remembered here: results go back to the caller,
 * and the one lasting state, the skew state, is the caller's and is updated in place. Only showing
 * the message reaches outside.
 */
#include "settings/channel_levels.h"

#include "core/source_names.h"
#include "core/user_messages.h"
#include "settings/control.h"

float HardwareValueOf(float value, float probeFactor, float probeOffset) {
  if (probeFactor == 0.0f) return value - probeOffset;
  return (value - probeOffset) / probeFactor;
}

float OtherLevelAfterChange(bool levelChanged, float value, float other, float otherStep,
                            float otherMinimum, float otherMaximum) {
  if (otherMaximum == otherMinimum) return other;
  if (levelChanged) {
    if (value > other) return other;
    // The other level lands one step below the new value: a level moved to 1.0 against a
    // supplemental level of 1.2 with step 0.1 puts the latter at 0.9, or at its minimum if that is
    // higher.
    const float moved = value - otherStep;
    return moved < otherMinimum ? otherMinimum : moved;
  }
  if (value < other) return other;
  const float moved = value + otherStep;
  return moved > otherMaximum ? otherMaximum : moved;
}

int32_t SkewReferenceOf(int32_t triggerSource) {
  if (triggerSource < 0) return 0;
  if (triggerSource <= 3) return triggerSource;
  return triggerSource <= 19 ? 4 : 5;
}

void AlignSkews(int32_t triggerSource, const bool member[kSkewSourceCount],
                const float probeSkew[kSkewSourceCount], const float setting[kSkewSourceCount],
                sSkewState& state, float shift[kSkewSourceCount]) {
  for (int32_t s = 0; s < kSkewSourceCount; ++s) shift[s] = 0.0f;
  if (triggerSource >= 36) {
    for (int32_t s = 0; s < kSkewSourceCount; ++s) {
      if (!member[s]) continue;
      const float next = probeSkew[s] + setting[s];
      if (state.pending[s]) {
        shift[s] = next - state.effective[s];
        state.pending[s] = 0;
      }
      state.effective[s] = next;
    }
    return;
  }
  const int32_t r = SkewReferenceOf(triggerSource);
  // Read before the loop, which clears this flag on reaching r; the sources after r would
  // otherwise miss the reference's change.
  const bool referencePending = state.pending[r] != 0;
  for (int32_t s = 0; s < kSkewSourceCount; ++s) {
    if (!member[s]) continue;
    float next = 0.0f;
    // With no probe skews, settings of 3 ns for s and 1 ns for r give 2 ns; if 0.5 ns was in
    // effect, the shift is 1.5 ns.
    if (s != r) next = (probeSkew[s] + setting[s] - setting[r]) - probeSkew[r];
    if (state.pending[s] || referencePending) {
      shift[s] = next - state.effective[s];
      state.pending[s] = 0;
    }
    state.effective[s] = next;
  }
  // The loop passes over r when it is not a member, so its flag is cleared here.
  state.pending[r] = 0;
}

int32_t TriggerLevelChangeMessage(uint16_t requestFlags, bool displayed, bool canDisplay) {
  if (!(requestFlags & kReqStep) || (requestFlags & (kReqQuiet | kReqUseStored)) || displayed)
    return 0;
  return canDisplay ? kMsgLevelOnHiddenChannel : kMsgLevelOnUndisplayableChannel;
}

void ShowTriggerLevelChangeMessage(int32_t channel, uint16_t requestFlags, bool displayed,
                                   bool canDisplay) {
  const int32_t n = TriggerLevelChangeMessage(requestFlags, displayed, canDisplay);
  if (n) ShowUserMessageWith(n, GetSourceNameById(channel), -1);
}
