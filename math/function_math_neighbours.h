// The math subsystem's answers to the signal model: the evaluation of a source's dependents, the
// existence of definitions and the functions' operand modes.
#pragma once
#include <cstdint>

#include "signals/math_neighbours.h"

class cFunctionMathNeighbours : public cMathNeighbours {
 public:
  int32_t RunDependents(int32_t sourceId, int32_t newData, int32_t second,
                        int32_t multiWindow) override;
  bool IsDerivedDefined(int32_t definition) override;
  // The operand mode of the function's definition (0 while it has none).
  int32_t FunctionOperandMode(int32_t function, int32_t pending) override;
};
