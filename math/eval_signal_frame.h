// The attribute frame the averaging, smoothing and filter kinds share with magnify: the function
// takes its source's vertical scale (with a resolution adjustment), units and horizontal units;
// each kind places its own record geometry.
#pragma once
#include <cstdint>

struct sDerivedDef;
class cScopeSignal;

// Runs the frame; returns 1 when the vertical scale was taken anew. averageCount: what the
// function's average count becomes on a full update.
int32_t RunSignalFrame(sDerivedDef& d, cScopeSignal& f, cScopeSignal& s, int32_t resolutionAdjust,
                       int32_t averageCount);
// The end of the frame: the request flags of this evaluation are done, the availability follows
// the source.
void EndSignalFrame(sDerivedDef& d, cScopeSignal& f, const cScopeSignal& s);
// The x of a source sample (its index in the source's record).
double SampleTime(const cScopeSignal& s, double index);
