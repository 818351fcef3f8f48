#include "measure/analysis_tables.h"

#include "core/pool_list.h"
#include "core/startup_trace.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"

void InitAnalysis() {
  TraceStartupCall("InitAnalysis");
  BuildMeasDefTable();
  InitMeasInstances();
}

void FreeAnalysisEngineTables() {
  TraceStartupCall("FreeAnalysisEngineTables");
  // Every instance gives back what its setup allocated; the pools stay until the process ends.
  const cPoolList& global = GlobalInstanceList();
  for (void* p = global.First(); p != nullptr; p = global.Next(p)) {
    auto* i = static_cast<sMeasInstance*>(p);
    if (const MeasInstanceFn release = GetMeasDef(i->type).release) release(i);
  }
}
