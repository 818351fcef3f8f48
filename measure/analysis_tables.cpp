#include "measure/analysis_tables.h"

#include "core/startup_trace.h"

void InitAnalysis() { TraceStartupCall("InitAnalysis"); }

void FreeAnalysisEngineTables() { TraceStartupCall("FreeAnalysisEngineTables"); }
