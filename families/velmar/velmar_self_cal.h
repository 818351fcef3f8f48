// The Velmar board's periodic self-calibration: a restart of the memory controllers' ADC clocks
// every 300 s.
#pragma once
#include "calibration/self_cal.h"

namespace Velmar {

class cVelmarSelfCal : public cSelfCal {
 public:
  static constexpr double kRepeatPeriod = 300.0;
  cVelmarSelfCal();
  ~cVelmarSelfCal() override;
  // Nothing to report: an empty text, passed.
  int32_t RunReport(char* text) override;
  int32_t RunStep(int32_t force) override;
  double RepeatPeriod() override { return kRepeatPeriod; }
  static int32_t LiveCount();
};

}  // namespace Velmar
