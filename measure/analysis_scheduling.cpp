#include "measure/analysis_scheduling.h"

void ScheduleAnalysis(bool) {}
