// Generic handlers that bind a command or query directly to a control of the control database by
// its (group, id), and the limit queries (the hidden ":TESTLIMITS?" of most settings) that
// describe the values a control allows:
//   1,<numeric><low>:<high>          numeric limits
//   1,<enum><name>|<name>|...        the choices allowed now, by their remote names
// A (group, id) that names no control of this model answers nothing and gives -32 (undefined
// header), as a command of hardware the model lacks does.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sPxlParser;

// The control's value as reply text, case-folded to the session's form (text controls as
// stored).
pxl_status QueryControlById(sPxlParser* context, int32_t group, int32_t id, const char** reply);
// Sets a control (a boolean, choice value, integer, or float bits), a Continuous control with a
// double, or presses a Momentary control. The control database's result, or -32 without control.
pxl_status RemoteSetControl(int32_t value, int32_t group, int32_t id);
pxl_status RemoteSetControlDouble(double value, int32_t group, int32_t id);
pxl_status RemotePressControl(int32_t group, int32_t id);

// Limits times `factor` ("%E" for floating limits, "%d" for integer ones).
pxl_status QueryFloatLimits(sPxlParser* context, int32_t group, int32_t id, float factor,
                            const char** reply);
pxl_status QueryDoubleLimits(sPxlParser* context, int32_t group, int32_t id, double factor,
                             const char** reply);
pxl_status QueryIntLimitsScaled(sPxlParser* context, int32_t group, int32_t id, int32_t factor,
                                const char** reply);
pxl_status QueryIntLimits(sPxlParser* context, int32_t group, int32_t id, const char** reply);
// The choices of a multiple-choice control that are allowed now, in table order; "CHANnel4"
// reads "EXTernal" where the external trigger input works as a channel.
pxl_status QueryEnumChoices(sPxlParser* context, int32_t group, int32_t id, const char** reply);
