// Function settings become derived definitions only while the function is displayed, or while a
// displayed function rests on it. These routines make and remove the definitions of a function
// and of the functions below it, switch user functions on and off, and keep the set of the
// non-function signals the displayed functions rest on. GUI thread, inside the pause-commit
// bracket of a settings change.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

// What these routines need of the waveform display.
class cFunctionDisplayNeighbours {
 public:
  virtual ~cFunctionDisplayNeighbours() = default;
  // Shows a signal; false when it cannot be shown.
  virtual bool DisplaySignalOn(int32_t /*signal*/) { return true; }
  virtual void DisplaySignalOff(int32_t /*signal*/, int32_t /*redraw*/) {}
  virtual bool IsSignalDisplayed(int32_t /*signal*/) { return false; }
};
cFunctionDisplayNeighbours& FunctionDisplayNeighbours();
void InstallFunctionDisplayNeighbours(std::unique_ptr<cFunctionDisplayNeighbours> impl);

// Actions of EnsureFunctionDefinition.
constexpr int32_t kEnsureDefine = 0;
constexpr int32_t kEnsureRemove = 1;
constexpr int32_t kEnsureMark = 2;
constexpr int32_t kEnsureCollect = 3;

// User messages of a refused function.
constexpr int32_t kMsgPeakDetectFunction = 8;
constexpr int32_t kMsgFunctionNotPossible = 39;
constexpr int32_t kMsgOneMeasurementFunction = 51;

// Applies `action` to signal s and, for a function, to its tree; 1 when a definition of the tree
// was refused (action define), else 0.
int32_t EnsureFunctionDefinition(int32_t action, int32_t displayedOnly, int32_t signal);
// Rebuilds the function source set from every displayed function.
void RefreshFunctionDisplays(int32_t action);
// Switches user function n (4-7) on or off with its definitions; false when switching on failed.
bool SetFunctionDisplayed(int32_t n, bool on);
// After a change of a displayed function's operator or operands: its old tree is removed and the
// displayed functions are defined again from the settings.
void RedefineFunctionsAfterChange(int32_t n);
// 0 when the settings of a function signal and of every function below it are acceptable, else
// 1 after the refusal messages. 0 for a signal that is no function. Before a setup is applied.
int32_t CheckFunctionTree(int32_t signal);
// The same test without messages: whether the function signal's tree can be defined.
bool FunctionTreeAcceptable(int32_t signal);
// Adds the channels and buses a signal rests on, following functions by their operand mode
// through the current records (memories, the histogram and the database are not added). Returns
// the last operand mode seen (or the class - 2 of a memory, histogram or database); -1 none.
int32_t CollectLeafSources(int32_t signal, sSignalSet* set);
// Whether some function's current display field is on.
bool AnyFunctionEnabled();

// "name (label)" of a function signal, or the label alone for an empty name.
const char* FormatFunctionLabel(const char* name, char* buffer, int32_t size, int32_t signal);

struct sFunctionDisplayState {
  sSignalSet displayed{8};  // function numbers switched on
  sSignalSet sources{55};   // the non-function signals displayed functions rest on
};
extern sFunctionDisplayState g_FunctionDisplay;
// The channels (ids 0-35) of the function source set: acquired while the functions are displayed,
// whether or not they are shown themselves.
sSignalSet FunctionSourceChannels();
