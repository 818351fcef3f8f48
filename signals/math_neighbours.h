// What the signals ask of the math subsystem: the evaluation of the derived signals that use a
// source (the analysis pass), whether a derived-signal definition exists, and the operand mode
// of a math function. The math subsystem installs its answers when it is built; until then
// nothing is evaluated, no definition exists and every function reads operand mode 0.
#pragma once
#include <cstdint>
#include <memory>

class cMathNeighbours {
 public:
  virtual ~cMathNeighbours() = default;
  // Evaluates every derived signal that uses the source; 0 when nothing was evaluated.
  virtual int32_t RunDependents(int32_t /*sourceId*/, int32_t /*newData*/, int32_t /*second*/,
                                int32_t /*multiWindow*/) {
    return 0;
  }
  // True when a derived-signal definition with this id exists (0-7 functions, 8 histogram,
  // 9 database, 10 digital markers, 11-14 buses).
  virtual bool IsDerivedDefined(int32_t /*definition*/) { return false; }
  // The operand mode (0-7) of math function 0-7 in the pending or active settings. Modes 3 and 5
  // also make the function's window-2 span follow window 1.
  virtual int32_t FunctionOperandMode(int32_t /*function*/, int32_t /*pending*/) { return 0; }
};
cMathNeighbours& MathNeighbours();                                  // never null
void InstallMathNeighbours(std::unique_ptr<cMathNeighbours> impl);  // null: defaults
