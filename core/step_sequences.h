// The step sequences that knobs and autoscale walk through: the 1-2-5 sequence of scales and time
// bases and the finer 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 sequence, and the look-up of a value in any
// ascending table.
//
// Modes: 0 the next table value strictly below, 1 the next strictly above, 2 the nearest (the
// higher one on a tie), 3 the value itself when it is in the table, else the next higher. At the
// ends of a table the result stays at the first or last value. The sequences keep the sign of the
// argument and work on its magnitude; magnitudes outside the sequence (above its last value,
// below 1e-18, zero, NaN) come back unchanged.
#pragma once
#include <cstdint>

constexpr int kSnapBelow = 0;
constexpr int kSnapAbove = 1;
constexpr int kSnapNearest = 2;
constexpr int kSnapAtOrAbove = 3;

// 1, 2, 5 x 10^k from 1e-18 to 1e18 (109 values).
double SnapTo125(double x, int mode);
float SnapTo125(float x, int mode);
// 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 x 10^k from 1e-18 to 8e18 (333 values).
double SnapToFineSequence(double x, int mode);
float SnapToFineSequence(float x, int mode);

// The table value for x by `mode` in an ascending table of `count` values. The float and double
// forms keep the sign of x and work on its magnitude; the integer form takes x as it is. An empty
// table gives x.
double NearestInTable(double x, const double* table, int count, int mode);
float NearestInTable(float x, const float* table, int count, int mode);
int32_t NearestInTable(int32_t x, const int32_t* table, int count, int mode);
