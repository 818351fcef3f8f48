// Numbers of the generic set commands: the value a parsed number, MINimum or MAXimum stands for,
// and its setting into a control in the control's own numeric type.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sPxlParam;

// The value of a numeric parameter for control (group, id): the number written, or the control's
// low or high limit for MINimum or MAXimum. -32 without the control, -57 for MINimum or MAXimum
// of a control without limits and for a parameter of another class.
pxl_status NumberParamValue(const sPxlParam* param, int32_t group, int32_t id, double* value);
// The number written (no MINimum or MAXimum); -57 for a parameter of another class.
pxl_status ParamNumber(const sPxlParam* param, double* value);

// Sets control (group, id) from a numeric parameter: a double control takes the double, a float
// control the float's bits, an integer or choice control the integer (rounded to nearest). A
// value the control's type cannot hold is -11 and changes nothing.
pxl_status SetNumberParam(const sPxlParam* param, int32_t group, int32_t id);
// The same with a value already read.
pxl_status SetControlNumber(double value, int32_t group, int32_t id);
