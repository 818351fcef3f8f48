// The calibrations of the Tolvi calibrator and the front-end test DAC: "FrntEnd DAC" (the offset
// code of channel 1's AD5532 chip that puts its test voltage at 0 V, and the test DAC's line),
// "Calibrator (Main)" (the zero point: the mean converter code of the first selected channel,
// centred at 0 V), "Calibrator (Ref Slot)" (the level DAC code that reads the zero point on the
// reference input: the zero of the calibrator line), "Cal Risetime" (the amplitude setting of
// 0.5 V pulses) and "Cal DutyCycle" (the duty-cycle setting of 50 % pulses).
#pragma once
#include <cstdint>
#include <functional>

#include "calibration/cal_step.h"
#include "hardware/chips/pellow/pellow_chip.h"

namespace Tolvi {

class cTolviFEDACCal : public cCal {
 public:
  static constexpr int32_t kDefaultOffsetCode = 9557;
  static constexpr double kDefaultLineZero = -10.5, kDefaultLineSlope = 0.0012816;

  cTolviFEDACCal() : cCal(3, "FrntEnd DAC") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

class cTolviCalibratorCalMain : public cCal {
 public:
  cTolviCalibratorCalMain() : cCal(1, "Calibrator (Main)") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Zero Point"); }
  void RecordValues(int32_t first) override { RecordValue(first, zeroPoint_); }
  double ZeroPoint() const { return zeroPoint_; }
  int32_t OffsetCode() const { return offsetCode_; }
  int32_t Channel() const { return channel_; }
  const cPellowChip::Image& PellowImage() const { return image_; }

 private:
  double zeroPoint_ = 0;
  int32_t offsetCode_ = 0;
  int32_t channel_ = 0;
  cPellowChip::Image image_{};
};

class cTolviCalibratorCalRefSlot : public cCal {
 public:
  static constexpr int32_t kLowestZeroCode = 0x7E00, kHighestZeroCode = 0x8100;
  cTolviCalibratorCalRefSlot() : cCal(1, "Calibrator (Ref Slot)") {}
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Calibrator 0 DAC Code"); }
  void RecordValues(int32_t first) override;
  // The fitted zero code (truncated) within 0x8000 +- 0x100: kCalPassed, else kCalFailed with the
  // log lines.
  static int32_t CheckZeroCode(double code);
};

class cTolviCalRisetimeCal : public cCal {
 public:
  static constexpr int32_t kStartSetting = 8192, kFirstStep = 4096;
  static constexpr double kTargetAmplitude = 0.5;
  cTolviCalRisetimeCal() : cCal(1, "Cal Risetime") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Amplitude DAC"); }
  void RecordValues(int32_t first) override;
  // The amplitude search: `measure` sets the amplitude setting and reads the pulses' V p-p (0,
  // or the failure that ends the search). Down a step above 0.5 V, up otherwise, from 8192 by
  // 4096 halving to a last step of 1 (13 measurements). The setting and the last amplitude.
  static int32_t SearchAmplitude(const std::function<int32_t(int32_t setting, double* vpp)>& measure,
                                 int32_t* setting, double* amplitude);
};

class cTolviCalDutyCycle : public cCal {
 public:
  static constexpr double kTolerance = 10.0;  // percent either side of 50 %
  cTolviCalDutyCycle() : cCal(1, "Cal DutyCycle") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "DAC Value"); }
  void RecordValues(int32_t first) override;
  // The duty at a reading: the duty measurement's, or 0 % / 100 % by the average's side of mid
  // when there was no duty (status non-zero when neither measurement gave a value).
  static double DutyOf(bool dutyMeasured, double duty, bool averageMeasured, double average,
                       double mid, int32_t* status);
};

cTolviFEDACCal& TolviFEDACCal();
cTolviCalibratorCalMain& TolviCalibratorCalMain();
cTolviCalibratorCalRefSlot& TolviCalibratorCalRefSlot();
cTolviCalRisetimeCal& TolviCalRisetimeCal();
cTolviCalDutyCycle& TolviCalDutyCycle();

}  // namespace Tolvi
