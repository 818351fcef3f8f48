// The calibrator's own calibration: the mean converter code of the first input at 0 V on the most
// sensitive scale ("Calibrator (Main)"), and the calibrator's level DAC code that gives the same
// reading on the reference input on the cable ("Calibrator (Ref Slot)"): the zero of its line.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

class cCalibrator;

namespace Velmar {

class cVelmarFtEndDriver;
class cVelmarOffsetDriver;
struct sVelmarCalBlock;
struct sVelmarChannelHw;

// The zero point: the offset code that centres the input (*centre) and the mean code of four
// records there at 0 V (*zero). The calibrator is switched off first: an input left on the cable
// (a fixture's splitter) then reads 0 V too, not the level DAC at a zero code not yet found nor
// pulses an earlier step left running. kCalPassed, or kCalFailed ("Couldn't Find Center Point").
int32_t MeasureZeroPoint(cVelmarFtEndDriver& gain, cVelmarOffsetDriver& offset,
                         const sVelmarChannelHw& hw, int32_t channel, cCalibrator& calibrator,
                         double* zero, int32_t* centre);
// The calibrator's zero code: the level DAC swept 32640..32896 about the line's zero with the
// input held at the main step's centre code, the line through (mean code, DAC code) read at the
// zero point; stored as the zero of the block's calibrator line. kCalPassed, or kCalFailed
// ("Acquire Failed!").
int32_t FitCalibratorZero(cVelmarFtEndDriver& gain, cVelmarOffsetDriver& offset,
                          const sVelmarChannelHw& hw, int32_t channel, cCalibrator& calibrator,
                          sVelmarCalBlock& block, double zeroPoint, int32_t centre);

class cVelmarCalibratorCalMain : public cCal {
 public:
  cVelmarCalibratorCalMain() : cCal(1, "Calibrator (Main)") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Zero Point"); }
  void RecordValues(int32_t first) override { RecordValue(first, zeroPoint_); }
  double ZeroPoint() const { return zeroPoint_; }
  int32_t CentreCode() const { return centre_; }

 private:
  double zeroPoint_ = 0;
  int32_t centre_ = 0;
};

class cVelmarCalibratorCalRefSlot : public cCal {
 public:
  cVelmarCalibratorCalRefSlot() : cCal(1, "Calibrator (Ref Slot)") {}
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Calibrator 0 DAC Code"); }
  void RecordValues(int32_t first) override;
};

cVelmarCalibratorCalMain& VelmarCalibratorCalMain();
cVelmarCalibratorCalRefSlot& VelmarCalibratorCalRefSlot();

}  // namespace Velmar
