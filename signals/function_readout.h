// Per math function 0-7, the values its scale readout lines show. The math settings write them;
// the signals' scale readouts read them.
#pragma once
#include <cstdint>

struct sFunctionReadout {
  float verticalScale = 0.0f;
  float verticalOffset = 0.0f;
  double horizontalScale = 0.0;
  double horizontalPosition = 0.0;
};
constexpr int32_t kFunctionReadoutCount = 8;
inline sFunctionReadout g_FunctionReadoutTable[kFunctionReadoutCount];
