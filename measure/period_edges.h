// Period, frequency and edge times. The period is the time between two successive middle
// crossings of the same slope; the frequency its inverse. The period routines leave the cycle in
// the pass state (periodValue, periodStatus, periodStart, periodEnd, periodLevel) for the cycle
// measurements that follow them. "T Edge" is the time of an edge's crossing, "V time" the level
// of the waveform at a time.
//
// Statuses: 0; 1 a level taken at a sample or a clipped sample; 2 a cycle under 9 samples
// (without refinement, or on a digital source); 4 no parameters, coincident crossings or a zero
// period; 5 no such edge; 8 a time outside the window; 24 no usable window or samples; 30 the
// eye period of a database is not available; 40 cycles but none on screen (jitter mode).
#pragma once
#include <cstdint>

struct sMeasInstance;
struct sMeasKernelInstance;
struct sOneCycle;

constexpr int32_t kMeasStatusTimeOutside = 8;
constexpr int32_t kMeasStatusNoWindow = 24;
// The edge step of a digital period: edges of both slopes are counted.
constexpr int32_t kDigitalPeriodStep = 2;

int32_t PeriodOfCycle(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t DigitalPeriodOfCycle(sMeasInstance* instance, int32_t* status, double* value,
                             uint32_t newData);
int32_t FrequencyOfCycle(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
// The compute routines of the analog period and the frequencies: one cycle, or every cycle in
// jitter mode.
int32_t ComputePeriod(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeFrequency(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t TimeOfEdge(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t LevelAtTime(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);

// The cycle finder of the per-cycle sums (the cycle average and area): the period of the
// calling instance's edge settings.
sOneCycle FindPeriodCycle(const sMeasKernelInstance& instance);
