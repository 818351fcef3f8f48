// The analysis pass that follows each acquisition cycle: hands the analyzer the signals to
// analyse (`measureNow` from the acquisition loop itself). The measurement engine fills it in.
#pragma once

void ScheduleAnalysis(bool measureNow);
