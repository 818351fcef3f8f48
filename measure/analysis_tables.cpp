#include "measure/analysis_tables.h"

#include "core/startup_trace.h"

void FreeAnalysisEngineTables() { TraceStartupCall("FreeAnalysisEngineTables"); }
