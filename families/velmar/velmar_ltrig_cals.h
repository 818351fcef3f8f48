// "LTrig 100MHz Osc": the logic trigger's 100 MHz oscillator, routed through the calibrator to the
// channel, is tuned by its DAC until it runs at 100 MHz as the channel's sample clock times it.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

class c100MHzOscCal : public cCal {
 public:
  static constexpr double kTargetHz = 1e8;
  // The tune DAC's binary search: its start and first step, halved down to 1.
  static constexpr int32_t kStartCode = 0x3000, kFirstStep = 2048;
  // The code of a board never tuned.
  static constexpr int32_t kDefaultCode = 13000;

  c100MHzOscCal() : cCal(1, "LTrig 100MHz Osc") {}
  // kCalPassed with "LTrig: Osc Tune" stored, kCalFailed (logged) when a measurement failed or
  // the search never moved both ways, kCalAborted when the run was cancelled.
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "osc dac"); }
  void RecordValues(int32_t first) override;
};
c100MHzOscCal& LogicOscCal();

}  // namespace Velmar
