#include "measure/edge_ask.h"

#include <algorithm>

#include "measure/meas_instances.h"

namespace {
constexpr int32_t kFromReferenceWord = 1;  // the slot's edge settings put the flag here
}  // namespace

sEdgeAsk EdgeAskOf(const sMeasKernelInstance& in) {
  sEdgeAsk ask;
  const auto* owner = static_cast<const sMeasInstance*>(in.owner);
  if (owner == nullptr || owner->params == nullptr) return ask;
  const sMeasParams& p = *owner->params;
  ask.given = true;
  ask.number = static_cast<uint32_t>(std::max(p.edgeNumber, 0));
  ask.slope = p.edgeDirection;
  ask.timeKey = p.time;
  ask.fromReference = p.words[kFromReferenceWord] != 0;
  return ask;
}
