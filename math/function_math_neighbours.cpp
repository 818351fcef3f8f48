/*
 * Forwards the signal model's questions to the derived definitions, keeping no state of its own.
 */
#include "math/function_math_neighbours.h"

#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/operator_kinds.h"

int32_t cFunctionMathNeighbours::RunDependents(int32_t sourceId, int32_t newData, int32_t second,
                                               int32_t multiWindow) {
  // Without the leading :: this method would call itself.
  return ::RunDependents(sourceId, newData, second, multiWindow);
}

bool cFunctionMathNeighbours::IsDerivedDefined(int32_t definition) {
  return ::IsDerivedDefined(definition);
}

int32_t cFunctionMathNeighbours::FunctionOperandMode(int32_t function, int32_t /*pending*/) {
  // An out-of-range number is not looked up and gives 0.
  const sDerivedDef* d =
      function >= 0 && function < kFirstFunctionDefinition + 4 ? FindDerived(function) : nullptr;
  return d ? d->operandMode : 0;
}
