// "+ width" (rising edge to the following falling edge) and "- width" (falling to the following
// rising edge), both at the middle threshold, on analog and digital records, and on colour-graded
// database sources with an eye type (between the upper or lower crossings of the eye's edges).
//
// Statuses: 4 no parameters, 5 edge not found (by number or time key), 2 a pulse shorter than 6
// samples (analog without refinement: 1 when both crossings coincide), 1 a questionable
// crossing; a crossing's status of 4 or more is passed on.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

int32_t PositiveWidthOfPulse(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t NegativeWidthOfPulse(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t DigitalPositiveWidth(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 130
int32_t DigitalNegativeWidth(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 132
int32_t DatabasePositiveWidth(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t DatabaseNegativeWidth(const sMeasKernelInstance&, int32_t*, double*, int32_t);

struct sMeasInstance;
// The compute routines of the definitions: one pulse (or cycle), or in jitter mode every pulse of
// the full-record edge list, the first on screen giving the result (status 40 when none is).
int32_t ComputePositiveWidth(sMeasInstance*, int32_t*, double*, uint32_t);  // 129
int32_t ComputeNegativeWidth(sMeasInstance*, int32_t*, double*, uint32_t);  // 131, 50
// "Duty cycle": the positive width as a percentage of the period; the period's status of 4 or
// more first, then the width's, then 4 for a zero period.
int32_t DutyCycleOfCycle(sMeasInstance*, int32_t*, double*, uint32_t);
int32_t ComputeDutyCycle(sMeasInstance*, int32_t*, double*, uint32_t);  // 133
int32_t DigitalDutyCycle(sMeasInstance*, int32_t*, double*, uint32_t);  // 134

// Pulses shorter than this many samples are questionable (status 2).
constexpr double kShortPulseSamples = 6.0;
