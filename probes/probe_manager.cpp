#include "probes/probe_manager.h"

#include "core/startup_trace.h"

cProbeManager g_ProbeManager;

void cProbeManager::DetectAll() { TraceStartupCall("cProbeManager::DetectAll"); }

void cProbeManager::ApplyProbe(int32_t n) {
  (void)n;
  TraceStartupCall("cProbeManager::ApplyProbe");
}

cProbe* cProbeManager::GetProbe(int32_t n) {
  if (n < 0 || n >= 4) return nullptr;
  return &probes_[n];
}

const sGroupTag* ProbeGroupDescriptor(int32_t n) {
  TraceStartupCall("ProbeGroupDescriptor");
  (void)n;
  return nullptr;
}
