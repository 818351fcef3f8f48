/*
 * Reports the initialisation of the log texts to the start-up trace.
 */
#include "calibration/test_log.h"

#include "core/startup_trace.h"

void InitTestLogTexts() { TraceStartupCall("InitTestLogTexts"); }
