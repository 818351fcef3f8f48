// What the serial data measurements read of a source beyond its edges: its whole record in volts,
// the range of sample positions shown in its window, and its level between samples.
#pragma once
#include <cstdint>
#include <vector>

// The whole current record of a source in volts (every point); false without a record.
bool SerialRecordVolts(int32_t source, std::vector<double>* volts);
// The first and last sample position shown in the source's window; false without a window.
bool SerialShownRange(int32_t source, double* first, double* last);
// The time lies within the shown positions.
bool SerialTimeOnScreen(int32_t source, double time);
// The number of samples of the source's current record (0 without one).
int32_t SerialRecordLength(int32_t source);
