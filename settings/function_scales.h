// The scale controls of the math functions ("vertical scale", "offset", "serial offset",
// "horizontal scale", "position" and the two scale modes): a change reaches the shown function
// signal at once, without a new definition; the scales an operator chose by itself are copied
// back into the controls (system action 407); and the step sizes of offset and position follow
// the scales. Each function keeps its own limits and number formats for these controls.
#pragma once
#include <cstdint>

#include "core/units.h"
#include "settings/control.h"

// Limits of one function's scale controls: {minimum, maximum, rounding resolution, step, step}.
// The rounding resolution is the smallest step a value keeps; the step is what a click moves.
struct sFunctionLimits {
  sLimitsFloat verticalScale{1e-24f, 1e16f, 1e-24f, 1e-24f, 1e-24f};
  sLimitsFloat offset{-1e16f, 1e16f, 1e-24f, 1e-24f, 1e-24f};
  sLimitsFloat horizontalScale{1e-12f, 5e13f, 1e-12f, 1e-12f, 1e-12f};
  sLimitsDouble position{-1e12, 1e12, 1e-14, 1e-12, 1e-12};
};

struct sFunctionScaleState {
  sFunctionLimits limits;
  sUnits verticalFormat{1, 9, 1, 0};     // "vertical scale", "offset", "serial offset"
  sUnits horizontalFormat{11, 9, 1, 0};  // "horizontal scale", "position"
  // The scales before the last change (the validates keep them; not saved).
  float previousVerticalScale = 0.0f;
  float previousHorizontalScale = 0.0f;
};
// Function n's (0-7; others read function 0's).
sFunctionScaleState& FunctionScaleState(int32_t n);
// Limits and number formats back to the control table's.
void RestoreFunctionScaleDefaults(int32_t n);

// Notifies of the scale controls (function n = group - 26).
void ScaleModeNotify(sControl* control, uint32_t flags);
void OffsetNotify(sControl* control, uint32_t flags);
void SerialOffsetNotify(sControl* control, uint32_t flags);
void VerticalScaleNotify(sControl* control, uint32_t flags);
void HorizontalScaleNotify(sControl* control, uint32_t flags);
void PositionNotify(sControl* control, uint32_t flags);
// Copies the scales the evaluation reported (system action 407) into the controls of the
// functions concerned, then empties the report set. Notify of control (26, 13).
void ApplyAutoScalesToControls(sControl* control, uint32_t flags);
