/*
 * Writes a number through the request field that matches the setting's subtype.
 */
#include "gui/setting_numbers.h"

#include <cmath>

#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"

uint16_t SetControlNumber(int32_t group, int32_t id, double value) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  // Settings of other kinds take the nearest integer, halves away from zero: 2.5 is written as 3.
  if (c->kind != kControlContinuous || !c->value) return SetControlValueById(group, id, static_cast<int32_t>(std::lround(value)));
  sControlRequest r{};
  switch (c->value->continuous.subtype) {
    case kSubtypeDouble:
      r.value.d = value;
      break;
    case kSubtypeFloat:
      r.value.f = static_cast<float>(value);
      break;
    case kSubtypeUInt:
      // Negative numbers become 0 here; converted directly, -3 would wrap to 4294967293.
      r.value.u = value <= 0 ? 0u : static_cast<uint32_t>(std::lround(value));
      break;
    default:
      r.value.i = static_cast<int32_t>(std::lround(value));
      break;
  }
  return SetControl(c, &r);
}
