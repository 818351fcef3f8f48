// The trigger-level calibration steps of the channel and secondary lists: each runs its search on
// the level driver of its input (velmar_trig_level_cals.cpp) and keeps its constants in the
// family's block.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

// Both comparators' level cubics of every scale, hysteresis mode and slope.
class cVelmarTrigLvlCal : public cCal {
 public:
  static constexpr int32_t kConstants = 8;
  cVelmarTrigLvlCal() : cCal(kConstants, "TrigLvl") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t /*first*/) override {}
  void RecordValues(int32_t /*first*/) override {}

 private:
  int32_t channel_ = 0;
};

// The hysteresis codes of both comparators at the three scale bands.
class cVelmarHystCal : public cCal {
 public:
  static constexpr int32_t kConstants = 2;
  cVelmarHystCal() : cCal(kConstants, "Hyst") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;

 private:
  int32_t channel_ = 0;
};

// The aux trigger's level lines, on the first input's level driver whatever the channel.
class cVelmarAuxTrigCal : public cCal {
 public:
  static constexpr int32_t kConstants = 4;
  cVelmarAuxTrigCal() : cCal(kConstants, "Aux Trig") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

}  // namespace Velmar
