/*
 * Converts a parsed number to a double and hands it to a control in the form that control stores.
 * SetNumberParam joins the two halves: NumberParamValue reads the number or looks up a limit, then
 * SetControlNumber picks the double, float or integer route. A failed read returns before the
 * control is set.
 */
#include "remote/commands/numeric_params.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"

pxl_status NumberParamValue(const sPxlParam* p, int32_t group, int32_t id, double* value) {
  // Looked up even for a plain number, so a missing control is reported ahead of a bad parameter.
  const sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  if (!p) return kIllegalParameterValue;
  if (p->type == PXL_PARAM_MIN || p->type == PXL_PARAM_MAX) {
    double low = 0, high = 0;
    if (!ControlLimits(control, &low, &high)) return kIllegalParameterValue;
    *value = p->type == PXL_PARAM_MIN ? low : high;
    return 0;
  }
  return ParamNumber(p, value);
}

pxl_status ParamNumber(const sPxlParam* p, double* value) {
  if (!p || p->type != PXL_PARAM_NUMBER) return kIllegalParameterValue;
  switch (p->number.numeric_type) {
    case PXL_NUM_INT32: *value = p->number.value.i32; return 0;
    case PXL_NUM_INT16: *value = p->number.value.i16; return 0;
    case PXL_NUM_UINT32: *value = p->number.value.u32; return 0;
    case PXL_NUM_FLOAT: *value = p->number.value.f; return 0;
    case PXL_NUM_DOUBLE: *value = p->number.value.d; return 0;
    default: return kIllegalParameterValue;
  }
}

pxl_status SetControlNumber(double value, int32_t group, int32_t id) {
  const sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // Must come first: NaN fails every comparison and would pass the float range test below.
  if (std::isnan(value)) return PXL_ERR_OUT_OF_RANGE;
  const bool continuous = IsContinuous(control) && control->value;
  const int32_t subtype = continuous ? control->value->continuous.subtype : -1;
  if (subtype == kSubtypeDouble) return RemoteSetControlDouble(value, group, id);
  if (subtype == kSubtypeFloat) {
    if (std::fabs(value) > FLT_MAX) return PXL_ERR_OUT_OF_RANGE;
    const float f = static_cast<float>(value);
    // The setter takes an int32_t, so the float travels as its bit pattern: 1.0f goes as
    // 1065353216.
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return RemoteSetControl(bits, group, id);
  }
  const double rounded = std::nearbyint(value);
  // Tested after rounding: 2147483647.4 becomes 2147483647 and fits, while 2147483647.5 rounds to
  // 2147483648 and is refused.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return PXL_ERR_OUT_OF_RANGE;
  return RemoteSetControl(static_cast<int32_t>(rounded), group, id);
}

pxl_status SetNumberParam(const sPxlParam* param, int32_t group, int32_t id) {
  double value = 0;
  if (const pxl_status s = NumberParamValue(param, group, id, &value)) return s;
  return SetControlNumber(value, group, id);
}
