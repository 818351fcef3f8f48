// The trigger-level calibration steps of the channel and secondary lists: each runs one search of
// the level driver of its input (velmar_trig_level_cals.cpp) and keeps its constants in the
// family's block. The three differ only in what they run, default and record: one class, three
// shapes.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

class cVelmarTrigLvlDriver;
struct sVelmarCalBlock;

struct sVelmarTrigLevelStepShape {
  const char* name;
  int32_t constants;
  // Runs on the first input's driver whatever the channel (the aux trigger).
  bool firstInput;
  int32_t (*run)(cVelmarTrigLvlDriver& driver);
  void (*defaults)(sVelmarCalBlock& block, int32_t channel);
  // `constants` names, or none: the step records nothing.
  const char* const* valueNames;
  void (*values)(const sVelmarCalBlock& block, int32_t channel, double* out);
};

class cVelmarTrigLevelStep : public cCal {
 public:
  static constexpr int32_t kMostValues = 8;
  explicit cVelmarTrigLevelStep(const sVelmarTrigLevelStepShape& shape)
      : cCal(shape.constants, shape.name), shape_(shape) {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;

 private:
  const sVelmarTrigLevelStepShape& shape_;
  int32_t channel_ = 0;
};

// "TrigLvl": both comparators' level cubics of every scale, hysteresis mode and slope.
cVelmarTrigLevelStep& VelmarTrigLvlCal();
// "Hyst": the hysteresis codes of both comparators at the three scale bands.
cVelmarTrigLevelStep& VelmarHystCal();
// "Aux Trig": the aux trigger's level lines, on the first input's level driver.
cVelmarTrigLevelStep& VelmarAuxTrigCal();

}  // namespace Velmar
