// The compute routine of "is <" (type 123) and where its outcome goes.
#include "core/contract.h"
#include "measure/level_compare_neighbours.h"
#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"

namespace {
cContract<cLevelCompareNeighbours> g_levelCompareNeighbours;
}  // namespace

cLevelCompareNeighbours& LevelCompareNeighbours() { return g_levelCompareNeighbours.Get(); }
void InstallLevelCompareNeighbours(std::unique_ptr<cLevelCompareNeighbours> impl) {
  g_levelCompareNeighbours.Install(std::move(impl));
}

// The value returned is the limit that was passed, not the difference: with a = 1.0, b = 1.5 and a
// lower limit of -0.25, d is -0.5 and the result is status 0 with -0.25. A difference on a limit
// counts as neutral.
int32_t ComputeLevelCompare(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  *status = kMeasStatusLevelCompare;
  *value = 0.0;
  const sLevelCompareInputs& in = g_LevelCompareInputs;
  eLevelCompareOutcome outcome = eLevelCompareOutcome::kNeutral;
  if (instance != nullptr && in.aStatus < kLevelCompareFirstMissing &&
      in.bStatus < kLevelCompareFirstMissing) {
    // A NaN difference fails both comparisons below and so stays neutral.
    const float d = in.a - in.b;
    const float lower = static_cast<float>(instance->limit.lower);
    const float upper = static_cast<float>(instance->limit.upper);
    if (d < lower) {
      *status = 0;
      *value = lower;
      outcome = eLevelCompareOutcome::kBelow;
    } else if (d > upper) {
      *status = 0;
      *value = upper;
      outcome = eLevelCompareOutcome::kAbove;
    }
  }
  const std::string& message = outcome == eLevelCompareOutcome::kBelow   ? in.below
                               : outcome == eLevelCompareOutcome::kAbove ? in.above
                                                                         : in.neutral;
  // Reached on every call, also for a null instance or a missing level, which report the neutral
  // message.
  LevelCompareNeighbours().ShowOutcome(outcome, message.c_str());
  return 0;
}
