/*
 * Copies an edge request out of an instance's parameters; without an owner or parameters the
 * defaults go back with given false, and a negative edge number becomes 0.
 */
#include "measure/edge_ask.h"

#include <algorithm>

#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"

sEdgeAsk EdgeAskOf(const sMeasKernelInstance& in) {
  sEdgeAsk ask;
  const auto* owner = static_cast<const sMeasInstance*>(in.owner);
  if (owner == nullptr || owner->params == nullptr) return ask;
  const sMeasParams& p = *owner->params;
  ask.given = true;
  ask.number = static_cast<uint32_t>(std::max(p.edgeNumber, 0));
  ask.slope = p.edgeDirection;
  ask.timeKey = p.time;
  ask.fromReference = FromReference(p);
  return ask;
}
