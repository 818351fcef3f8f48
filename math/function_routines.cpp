#include "math/function_routines.h"

#include "math/derived_defs.h"
#include "math/math_signals.h"
#include "signals/scope_signal.h"

namespace {

int32_t FunctionRoutinesLeaveWithoutData(sDerivedDef& d) {
  if (cScopeSignal* f = DerivedOutput(d)) f->SetAcquiredDataCount(0);
  return 0;
}

}  // namespace

// The routines whose computation is not here yet leave their function without data. The others
// live with their evaluators (math/eval_*.cpp).
#define VANTOR_PENDING_ROUTINES(X)                                            \
  X(AccumulateDatabase) X(AccumulateVertHistogram) X(AccumulateHorzHistogram) \
  X(AccumulateMeasHistogram)

#define VANTOR_DEFINE_ROUTINE(name) \
  int32_t name(sDerivedDef& d) { return FunctionRoutinesLeaveWithoutData(d); }
VANTOR_PENDING_ROUTINES(VANTOR_DEFINE_ROUTINE)
#undef VANTOR_DEFINE_ROUTINE
#undef VANTOR_PENDING_ROUTINES
