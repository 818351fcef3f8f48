// The math functions' own controls in each function group (26-33): "display", the four
// operands, "operator", the vertical and horizontal scale modes, "# of
// averages" and "smooth pts", each bound to its cell of the function settings section (function
// n's record at section offset 4 + 124n). The constants (ids 11 and 12) are not controls yet: the
// control database stores doubles aligned, and the record's are not. A change of the display,
// operator or operands makes, replaces or removes the function's derived definitions.
#pragma once
#include <cstdint>
#include <memory>

struct sControl;

// Control ids.
constexpr int32_t kFnCtlDisplay = 0;
constexpr int32_t kFnCtlOperand1 = 1;
constexpr int32_t kFnCtlOperator = 5;
constexpr int32_t kFnCtlSwitchAllOff = 15;
constexpr int32_t kFnCtlVerticalMode = 16;
constexpr int32_t kFnCtlHorizontalMode = 18;
constexpr int32_t kFnCtlAverages = 22;
constexpr int32_t kFnCtlSmoothPoints = 24;

// The null-terminated list of function n's controls (with its FFT controls); null outside 0-7.
sControl* const* FunctionGroupControls(int32_t n);
// Binds the controls to the function settings section (current, shadow and factory copies) and
// writes the factory values into it. Start-up, after the control groups exist and before the
// start-up setup is recalled; tests.
void InitFunctionControls();

class cFunctionSettingsNeighbours;
// The math code's view of the function settings section: the control database's current and
// shadow copies.
std::unique_ptr<cFunctionSettingsNeighbours> MakeFunctionSectionAnswers();
