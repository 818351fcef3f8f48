// "Deemphasis": the level of every non-transition bit of a serial data signal against the
// transition bit before it, in dB (20 log10 of the ratio), the bits cut by the recovered clock of
// the same source. A transition bit is one during which the signal crosses the recovery level.
//
// Statuses: 0; 1 some bits skipped because the two levels had opposite signs; 4 no parameter
// record, no clock-recovery instance of the source, or an explicit-clock recovery; 5 fewer than
// two edges or no value; 40 values but none on screen; the last clock recovery's status when it
// left fewer than three times.
#pragma once
#include <cstdint>

struct sMeasInstance;

int32_t ComputeDeemphasis(sMeasInstance* i, int32_t* status, double* value,
                          uint32_t newData);  // 192
