// Setup time, hold time and "Advanced" (either, chosen by the first part's mode word: 0 setup,
// else hold) between the edges of a data source and a clock source, in jitter mode. Each is two
// part instances linked as partners, one on each source: the part that runs first on new data
// parks its source's edges in the first part's list and waits (-3); the part that runs next pairs
// every edge of the first source with the clock edge after it (setup) or before it (hold) through
// the two-source walk of delta_phase.h, and both parts are then stale until their sources bring
// new data (a waveform memory's part stays).
//
// Statuses: 39 outside jitter mode (-3 when the partner failed); -3 waiting, or the first part
// while both parts measure one source; 4 no parameter record (user message 13) or no list to
// park in; the walk's own: 5 no pairs, 40 none on screen, a crossing's failure.
#pragma once
#include <cstdint>

struct sMeasInstance;

int32_t ComputeSetupFirst(sMeasInstance* i, int32_t* status, double* value,
                          uint32_t newData);  // 159
int32_t ComputeSetupSecond(sMeasInstance* i, int32_t* status, double* value,
                           uint32_t newData);  // 160
int32_t ComputeHoldFirst(sMeasInstance* i, int32_t* status, double* value,
                         uint32_t newData);  // 162
int32_t ComputeHoldSecond(sMeasInstance* i, int32_t* status, double* value,
                          uint32_t newData);  // 163
int32_t ComputeAdvancedFirst(sMeasInstance* i, int32_t* status, double* value,
                             uint32_t newData);  // 156
int32_t ComputeAdvancedSecond(sMeasInstance* i, int32_t* status, double* value,
                              uint32_t newData);  // 157
