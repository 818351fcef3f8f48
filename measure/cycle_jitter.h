// Jitter between adjacent cycles of a clock-like signal, measured in jitter mode over every edge
// of the record: the difference of adjacent periods ("Cyc-cyc jitr"), of adjacent groups of N
// periods ("NCycle Jitr", N in the first type word, the starting cycle in the mode word), of
// adjacent positive or negative pulse widths ("Cy-Cy +Width", "Cy-Cy -Width") and of adjacent duty
// cycles ("Cyc-Cyc Duty", percent). Slope Both means the slope of the record's first edge.
//
// Statuses: 39 outside jitter mode; 5 too few edges or no value; 4 coincident edges, no parameter
// record or an N below 1; 40 values but none on screen; a crossing's status of 4 or more (37 only
// ends the walk) is passed on.
#pragma once
#include <cstdint>

struct sMeasInstance;

int32_t ComputeCycleJitter(sMeasInstance* i, int32_t* status, double* value,
                           uint32_t newData);  // 141
int32_t ComputeNCycleJitter(sMeasInstance* i, int32_t* status, double* value,
                            uint32_t newData);  // 145
int32_t ComputeCycleDuty(sMeasInstance* i, int32_t* status, double* value,
                         uint32_t newData);  // 150
int32_t ComputeCyclePositiveWidth(sMeasInstance* i, int32_t* status, double* value,
                                  uint32_t newData);  // 151
int32_t ComputeCycleNegativeWidth(sMeasInstance* i, int32_t* status, double* value,
                                  uint32_t newData);  // 152

// The worst-case span of an N-cycle value, as a share of its second group.
constexpr double kNCycleSpanShare = 1.2;
