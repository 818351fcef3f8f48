// The math functions' own controls in each function group (26-33), each bound to its cell of the
// function settings section (function n's record at section offset 4 + 124n): "display", the
// four operands, "operator", the vertical and horizontal scales with offset and position, the two
// constants, the scale modes, "# of averages", "measurement" (the slot of a measurement
// function), "smooth pts", the label, "rise time", "Bandwidth" and "serial offset"; group 26
// also holds "scaling" and the three momentary controls the system actions and the autoscale
// press. The group handlers rebuild the lists after start-up, re-apply a recalled section and
// restore the defaults. A change of the display, operator or operands makes, replaces or removes
// the function's derived definitions.
#pragma once
#include <cstdint>
#include <memory>

struct sControl;
struct sGroupTag;

// Control ids.
constexpr int32_t kFnCtlDisplay = 0;
constexpr int32_t kFnCtlOperand1 = 1;
constexpr int32_t kFnCtlOperator = 5;
constexpr int32_t kFnCtlVerticalScale = 6;
constexpr int32_t kFnCtlOffset = 7;
constexpr int32_t kFnCtlHorizontalScale = 8;
constexpr int32_t kFnCtlPosition = 9;
constexpr int32_t kFnCtlConstant1 = 11;
constexpr int32_t kFnCtlConstant2 = 12;
constexpr int32_t kFnCtlApplyAutoScales = 13;  // group 26: system action 407
constexpr int32_t kFnCtlRunLimitReached = 14;  // group 26: system action 414
constexpr int32_t kFnCtlSwitchAllOff = 15;     // group 26
constexpr int32_t kFnCtlVerticalMode = 16;
constexpr int32_t kFnCtlHorizontalMode = 18;
constexpr int32_t kFnCtlScaling = 21;  // group 26
constexpr int32_t kFnCtlAverages = 22;
constexpr int32_t kFnCtlMeasurement = 23;
constexpr int32_t kFnCtlSmoothPoints = 24;
constexpr int32_t kFnCtlLabel = 25;
constexpr int32_t kFnCtlRiseTime = 26;
constexpr int32_t kFnCtlBandwidth = 27;
constexpr int32_t kFnCtlSerialOffset = 28;

// The null-terminated list of function n's controls (with its FFT controls); null outside 0-7.
sControl* const* FunctionGroupControls(int32_t n);
// The descriptor of function group 26 + n (its controls and handlers); null outside 0-7.
const sGroupTag* FunctionGroupDescriptor(int32_t n);
// Binds the controls to the function settings section (current, shadow and factory copies) and
// writes the factory values into it. Start-up, after the control groups exist and before the
// start-up setup is recalled; tests.
void InitFunctionControls();

// Whether function n (0-7) scales its own horizontal axis; otherwise the axis is its source's and
// the horizontal scale and position refuse a change.
bool FunctionHasOwnHorizontalAxis(int32_t n);

// Group handlers of the function groups.
void FunctionGroupAfterInit(int32_t group);
void ReapplyFunctionGroup(int32_t group, int32_t refresh);
void ResetFunctionGroup(int32_t group);

// Rebuilds the operand entries of function n (and function 0's allowed set), then the
// "measurement" entries.
void RebuildFunctionLists(int32_t n);
// Rebuilds the five "measurement" entries and their allowed set from the measurement slots.
void RebuildMeasurementEntries();
// Re-checks the first two operands of every function against the rebuilt lists; a function whose
// operand is no longer offered is switched off.
void ValidateFunctionSettings();
// Switches Function 1-4 off (and the measurement trend and jitter spectrum settings), then runs
// the update pass. Notify of control (26, 15).
void SwitchAllUserFunctionsOff();

class cFunctionSettingsNeighbours;
// The math code's view of the function settings section: the control database's current and
// shadow copies; the shadow is read while a recall re-applies the settings or the operands are
// re-validated.
std::unique_ptr<cFunctionSettingsNeighbours> MakeFunctionSectionAnswers();
