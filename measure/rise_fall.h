// Rise time and fall time: the time between an edge's crossings of the lower and the upper
// threshold. One edge (the instance's edge request), or in jitter mode every edge of the
// record's edge list, the first edge wholly on screen giving the result.
//
// Statuses: 0; 1 both crossings on one position; 2 fewer than 3 samples between the crossings
// (without refinement); the crossing statuses of 4 or more; 5 no such edge; 40 edges but none on
// screen (jitter mode).
#pragma once
#include <cstdint>

struct sMeasInstance;

// Transitions shorter than this many samples are resolution-limited.
constexpr double kShortestTransition = 3.0;

int32_t RiseTimeOfEdge(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t FallTimeOfEdge(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
// The compute routines of "Rise time" and "Fall time".
int32_t ComputeRiseTime(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeFallTime(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
