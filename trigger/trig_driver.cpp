#include "trigger/trig_driver.h"

#include "core/startup_trace.h"

std::atomic<int32_t> g_AlternateTrigger{0};
sTrigSetupModes g_TrigSetupModes;

cTrigDriver* g_pTrigDriver = nullptr;

int32_t cTrigDriver::GetComparatorState(int32_t, int32_t) { return 0; }

void cTrigDriver::SetEdgeSlope(int32_t source, int32_t slope) {
  if (source < 0 || source >= 40 || slope < 0 || slope > 2) return;
  slopes_[source] = static_cast<int8_t>(slope);
}

int32_t cTrigDriver::GetEdgeSlope(int32_t source) const {
  return source >= 0 && source < 40 ? slopes_[source] : -1;
}

void DeleteTriggerDriver() {
  TraceStartupCall("DeleteTriggerDriver");
  delete g_pTrigDriver;
  g_pTrigDriver = nullptr;
}
