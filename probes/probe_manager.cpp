#include "probes/probe_manager.h"

#include "core/startup_trace.h"

cProbeManager g_ProbeManager;

namespace {
uint32_t g_probeDescriptors[4][9] = {};
}

void cProbeManager::DetectAll() { TraceStartupCall("cProbeManager::DetectAll"); }

void cProbeManager::ApplyProbe(int32_t n) {
  (void)n;
  TraceStartupCall("cProbeManager::ApplyProbe");
}

cProbe* cProbeManager::GetProbe(int32_t n) {
  if (n < 0 || n >= 4) return nullptr;
  return &probes_[n];
}

const uint32_t* ProbeGroupDescriptor(int32_t n) {
  TraceStartupCall("ProbeGroupDescriptor");
  if (n < 0 || n >= 4) return nullptr;
  return g_probeDescriptors[n];
}
