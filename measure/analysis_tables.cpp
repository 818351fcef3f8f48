/*
 * Sets up the measurement engine at startup and, at the end, lets each instance give back its
 * resources. The definition table serves both: readouts get a type's traits from it, and it names
 * the function that releases an instance.
 */
#include "measure/analysis_tables.h"


#include "core/pool_list.h"
#include "core/startup_trace.h"
#include "measure/graticule_map.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_kernel_table.h"
#include "measure/period_edges.h"
#include "measure/serial_analysis_options.h"
#include "measure/result_units.h"
#include "measure/statistic_kernels.h"

namespace {

// What the readouts need of a measurement type.
sMeasTypeTraits TraitsOfType(int32_t type) {
  const sMeasDef& d = GetMeasDef(type);
  sMeasTypeTraits t;
  t.unitRule = d.unitRule;
  t.flags = d.flags;
  t.sourceMode = d.sourceMode;
  t.readoutFormat = d.readoutFormat;
  t.digitsAdjust = d.digitsAdjust;
  return t;
}

}  // namespace

void InitAnalysis() {
  TraceStartupCall("InitAnalysis");
  InstallIterFactoryTable();
  BuildGraticuleMap();
  InstallOneCycleFinder(FindPeriodCycle);
  BuildMeasDefTable();
  // TraitsOfType reads the definition table on each call, so that table is built first.
  InstallMeasTypeTraitsLookup(TraitsOfType);
  InitMeasInstances();
  LoadSerialAnalysisOptions();
}

void FreeAnalysisEngineTables() {
  TraceStartupCall("FreeAnalysisEngineTables");
  // Every instance gives back what its setup allocated; the pools stay until the process ends.
  const cPoolList& global = GlobalInstanceList();
  for (void* p = global.First(); p != nullptr; p = global.Next(p)) {
    auto* i = static_cast<sMeasInstance*>(p);
    // A type may have no release function. Next(p) is read afterwards, so release must leave the
    // instance in the list.
    if (const MeasInstanceFn release = GetMeasDef(i->type).release) release(i);
  }
}
