// Whether a signal's trace stays on one side of a level between two times: the test the mask
// folding display asks of each unit interval.
#pragma once

class cScopeSignal;

// The samples from the index of t1 to that of t2 (each (t - origin) / interval, truncated; 0 when
// negative, and for t1 when it is the largest double; both held to the last sample) against the
// level: when the first lies above the level, true iff none lies below it; otherwise true iff
// none lies above it. Samples not acquired take no part. The samples come through the signal's
// data strategy (FetchRaw), wherever its record lies. False without data.
bool IsSignalOneSidedOfLevel(cScopeSignal* signal, double t1, double t2, double level);
