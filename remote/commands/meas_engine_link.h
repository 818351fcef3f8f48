// What the measurement handlers take from the measurement engine: the last measure-now result,
// the remote argument reset and whether a type tracks its edges with markers.
#pragma once
#include <cstdint>

struct sLastMeasResult {
  double value = 0;
  int32_t status = 4;  // 0 valid; 1-3 a qualified value; 4 and above no value
  int32_t digits = 0;
  int32_t resolutionExponent = 0;
  double second = 0;  // the effective-bits measurement's second output
};

sLastMeasResult LastMeasurementResult();
void ResetMeasurementCommandArgs();
bool TypeUsesMarkers(int32_t type);
