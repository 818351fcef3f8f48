/*
 * Turns a plain number into a typed change request: the control's kind and subtype pick the member
 * of the request's value to fill, and SetControl does the rest.
 */
#include "settings/control_script.h"

#include <cmath>

#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"

uint16_t SetControlNumber(int32_t group, int32_t id, double value, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  if (c->kind == kControlContinuous && c->value) {
    switch (c->value->continuous.subtype) {
      case kSubtypeDouble: r.value.d = value; break;
      case kSubtypeFloat: r.value.f = static_cast<float>(value); break;
      // Zero and below become 0 before the unsigned cast: -3.2 gives 0, 2.5 rounds to 3.
      case kSubtypeUInt: r.value.u = value <= 0 ? 0u : static_cast<uint32_t>(std::lround(value)); break;
      default: r.value.i = static_cast<int32_t>(std::lround(value)); break;
    }
  } else {
    r.value.i = static_cast<int32_t>(std::lround(value));
  }
  return SetControl(c, &r);
}

void RunControlScript(std::span<const sControlStep> steps) {
  // Results are dropped, so a failed step doesn't stop the later ones.
  for (const sControlStep& s : steps) SetControlNumber(s.group, s.id, s.value);
}
