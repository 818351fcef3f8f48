// What the measurement handlers take from the measurement engine: the last measure-now result,
// the remote argument reset and whether a type tracks its edges with markers.
#pragma once
#include <cstdint>
#include <string>

struct sLastMeasResult {
  double value = 0;
  int32_t status = 4;  // 0 valid; 1-3 a qualified value; 4 and above no value
  int32_t digits = 0;
  int32_t resolutionExponent = 0;
  double second = 0;  // the effective-bits measurement's second output
};

sLastMeasResult LastMeasurementResult();

// The measurement list as the result queries read it (slot 0 holds the latest measurement).
int32_t MeasurementCount();
// Sub-result `record` of the slot's last refresh (0 the value, 1-5 the statistics, 8-10 the
// limit test).
sLastMeasResult SlotResult(int32_t slot, int32_t record);
// The slot's label as the screen shows it; false for a slot that holds no measurement.
bool SlotLabel(int32_t slot, std::string* label);
// The slot's type and sources; false for a slot that holds no measurement.
bool SlotMeasurement(int32_t slot, int32_t* type, int32_t* source1, int32_t* source2);
// The type's display name (at most 16 characters) and whether it measures between two sources.
std::string MeasurementTypeName(int32_t type);
bool IsTwoSourceType(int32_t type);
// The statistics show every figure (the engine's statistics display mode).
bool StatisticsShownInFull();
void ResetMeasurementCommandArgs();
bool TypeUsesMarkers(int32_t type);
