// The front-end DAC calibration ("FrntEnd DAC", main list): for each input's AD5532 chip the
// offset code that puts the input's front-end node at -0.5 V with every channel at mid-code, and
// the line of the test DAC's volts over its codes, both read through the board's measurement ADC.
// The self tests read the node through the same entry.
#pragma once
#include <cstdint>
#include <functional>

#include "calibration/cal_step.h"

class cAD5532Dac;

namespace Velmar {

struct sVelmarVertChanCal;

// The offset search both families' front-end DAC steps make on an AD5532 chip: from the default
// code 9557 in halving steps of 4096 down to 0 (14 readings, each the second after a settle), up
// while the node reads above the target, down otherwise. The best code (the first of equals),
// its distance from the target and whether readings on both sides were seen.
struct sFeDacOffsetSearch {
  int32_t best = 0;
  double bestError = 0;
  bool above = false, atOrBelow = false;
};
sFeDacOffsetSearch SearchFeDacOffset(cAD5532Dac& chip, double target,
                                     const std::function<double()>& readNode);
// The test DAC's line of volts over codes 4096 + i x 1638.4 (i = 0-4); false when no line fits.
bool FitFeDacLine(cAD5532Dac& chip, int32_t testDac, const std::function<double()>& readNode,
                  double line[2]);

class cVelmarFEDACCal : public cCal {
 public:
  static constexpr int32_t kValuesPerChannel = 3;
  // The chip's test DAC, whose output the node carries.
  static constexpr int32_t kTestDac = 28;
  // The measurement ADC's input that reads the node, on the input's multiplexer.
  static constexpr int32_t kNodeInput = 0;
  static constexpr int32_t kDefaultOffsetCode = 9557;
  static constexpr double kDefaultLineZero = -10.0, kDefaultLineSlope = 0.0012816;
  // The node's target at mid-code, and the farthest the best code may leave it.
  static constexpr double kNodeTarget = -0.5, kMostNodeError = 0.05;

  cVelmarFEDACCal();
  // Every input in turn (the argument is not used); 1 when any chip failed.
  int32_t Run(int32_t channel) override;
  // Every input's defaults: offset code 9557, the line (-10.0, 0.0012816).
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;

  static void SetChannelDefaults(sVelmarVertChanCal& cal);
  // The volts at input `channel`'s front-end node (0 without a measurement ADC).
  static double MeasureNode(int32_t channel);
  // One chip: the offset search, then the test DAC's line, stored in `cal` when both succeed
  // (logged with the input's number). The chip is left on its last codes. 0, or 1.
  static int32_t CalibrateChip(cAD5532Dac& chip, sVelmarVertChanCal& cal, int32_t channel,
                               const std::function<double()>& readNode);
};

cVelmarFEDACCal& VelmarFEDACCal();

}  // namespace Velmar
