// What the engine needs of the measurement algorithms (the compute routines of the timing, edge,
// jitter and eye types, and the edge search): the compute wrapper with its status rules, the
// routine the definitions point at until the algorithms replace it in place, and the shared words
// the algorithms and the evaluation both write.
#pragma once
#include <cstdint>

#include "measure/meas_definitions.h"
#include "measure/statistic_kernels.h"

// Runs the type's compute routine on the instance: returns its changed word; a status of 4 or
// above, or -3, forces the value to 0. The last status is kept in g_LastMeasStatus.
int32_t CallMeasCompute(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);

// The compute routine of the types whose algorithm is not built yet: no value, status 17.
int32_t ComputeNoValueYet(sMeasInstance* instance, int32_t* status, double* value,
                          uint32_t newData);
// Setup and release of the types that keep algorithm state (edge lists, decoders): setup makes
// the instance's state (its buffers by type), release frees it.
void SetupAlgorithmState(sMeasInstance* instance);
void ReleaseAlgorithmState(sMeasInstance* instance);
// The state setup made for the instance, or null (none made, released, or its buffers could not
// be had).
struct sMeasAlgorithmState;
sMeasAlgorithmState* AlgorithmStateOf(const sMeasInstance* instance);

// The shared last-status word and the per-edge value count the measurement-histogram functions
// read.
inline int32_t g_LastMeasStatus = 0;
inline double g_LastMeasValue = 0.0;
inline int32_t g_EdgeValueCount = 0;
// The time of the edge the last edge-finding routine started from (Period++'s first crossing).
inline double g_LastEdgeTime = 0.0;
