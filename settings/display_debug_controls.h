// The display strategies' service controls of group 40: the dim-peaks mode, its threshold and
// slope, the digital drawing style, the two-colour peaks and the debug display size. Their
// current values are the display's tuning settings (display/display_debug_settings.h), which
// every change copies over; the display debug dialog binds them.
#pragma once
#include "settings/control.h"

// Item ids in group 40.
constexpr int32_t kTaviModeControl = 22;
constexpr int32_t kTaviThresholdControl = 23;
constexpr int32_t kDigitalStyleControl = 24;
constexpr int32_t kTwoColoursControl = 25;
constexpr int32_t kTaviSlopeControl = 26;
constexpr int32_t kDisplaySizeControl = 36;

// The six controls, null-terminated, made on first use (they join the group's stand-ins).
sControl* const* DisplayDebugControls();
