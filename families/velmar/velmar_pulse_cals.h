// The calibrations of the calibrator's pulse modes, run in a channel's reference pass with Aux Out
// on the channel: "Cal Risetime" finds the amplitude code that gives 0.5 V pulses and the edge
// code whose falling edge takes 88 ps (20-80 %), "Cal DutyCycle" the duty-cycle code that gives
// pulses of 50 % duty.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

// Tests: the points and the averages of every record the two steps take (0: their own, 131072
// points averaged 16 and 8 times).
void SetPulseCalRecords(int32_t points, int32_t averages);

class cVelmarCalRisetimeCal : public cCal {
 public:
  cVelmarCalRisetimeCal() : cCal(1, "Cal Risetime") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "DAC Value"); }
  void RecordValues(int32_t first) override;
};

class cVelmarCalDutyCycle : public cCal {
 public:
  cVelmarCalDutyCycle() : cCal(1, "Cal DutyCycle") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "DAC Value"); }
  void RecordValues(int32_t first) override;
};

cVelmarCalRisetimeCal& VelmarCalRisetimeCal();
cVelmarCalDutyCycle& VelmarCalDutyCycle();

}  // namespace Velmar
