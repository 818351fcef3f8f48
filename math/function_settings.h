// Function settings the signal model asks about.
#pragma once
#include <cstdint>

// The operand mode (0-7) of math function 0-7 in the pending or active settings. Modes 3 and 5
// also make the function's window-2 span follow window 1. The math subsystem keeps the settings;
// until it is built every function reads mode 0.
inline int32_t (*g_pfnGetFunctionOperandMode)(int32_t function, int32_t pending) = nullptr;
inline int32_t GetFunctionOperandMode(int32_t function, int32_t pending) {
  return g_pfnGetFunctionOperandMode ? g_pfnGetFunctionOperandMode(function, pending) : 0;
}

// Per math function, the values its scale readout lines show (written by the math settings).
struct sFunctionReadout {
  float verticalScale = 0.0f;
  float verticalOffset = 0.0f;
  double horizontalScale = 0.0;
  double horizontalPosition = 0.0;
};
inline sFunctionReadout g_FunctionReadoutTable[8];
