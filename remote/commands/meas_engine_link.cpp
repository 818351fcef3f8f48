#include "remote/commands/meas_engine_link.h"

sLastMeasResult LastMeasurementResult() { return {}; }
void ResetMeasurementCommandArgs() {}
bool TypeUsesMarkers(int32_t) { return false; }
