#include "trigger/trig_driver.h"

#include "core/startup_trace.h"

cTrigDriver* g_pTrigDriver = nullptr;

void DeleteTriggerDriver() {
  TraceStartupCall("DeleteTriggerDriver");
  delete g_pTrigDriver;
  g_pTrigDriver = nullptr;
}
