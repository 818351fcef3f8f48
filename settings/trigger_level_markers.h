// The trigger-level markers of the marker group: the trigger settings place trigger-level marker
// n (0-15) on a channel at a level; a marker that the trigger marker set enables on a displayed
// channel is drawn again on the channel's next analysis. Defined with the marker group's logic
// (settings/marker_modes.cpp).
#pragma once
#include <cstdint>

// Trigger-level marker n (0-15) on a channel at a level (and its second value: 1 for a marker of
// the channel's second level). Outside 0-15 or a level that is no number: nothing.
void SetTriggerLevelMarker(int32_t n, int32_t channel, float level);
void SetTriggerLevelMarkerEx(int32_t n, int32_t channel, int32_t second, float level);
