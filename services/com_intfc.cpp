#include "services/com_intfc.h"

#include "core/startup_trace.h"

void RegisterComIntfcFactory() { TraceStartupCall("RegisterComIntfcFactory"); }
