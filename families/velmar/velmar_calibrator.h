// The Velmar calibrator: the board's calibration-signal source at Aux Out and on the internal
// calibration path. A 16-bit DC level DAC (a strobed register) with a calibrated line from volts
// to code, a mode register that routes the signal, and three DAC channels of the fourth DAC chip
// for the pulse modes' rise time, amplitude and duty cycle. Every calibration step of the family
// takes its stimulus from it.
#pragma once
#include <cstdint>

#include "acquisition/calibrator.h"

class cAD5532Dac;
class cStrobedDacReg;
template <class T>
class cHwReg;
template <class T>
class cLatchBits;

namespace Velmar {

struct sVelmarCalBlock;

// The calibrator line both families keep (code = c1 x volts + c0): the code of a level, clamped
// to 0..65535 and rounded half up (mid-scale for a level that is not a number), and the volts of
// a code (the code rounded to 6 significant digits; 0 on a flat line).
int32_t CalibratorLineCode(double c0, double c1, double volts);
double CalibratorLineVolts(double c0, double c1, int32_t code);

// What the calibrator drives (null parts are skipped).
struct sVelmarCalibratorHw {
  cHwReg<unsigned int>* modeReg = nullptr;
  cStrobedDacReg* levelReg = nullptr;
  // The fourth DAC chip: duty cycle, amplitude and rise time on its channels 29, 30, 31.
  cAD5532Dac* chip = nullptr;
  // The routing latch of the trigger-path modes.
  cLatchBits<unsigned int>* routing = nullptr;
  sVelmarCalBlock* block = nullptr;
};

class cVelmarCalibrator : public cCalibrator {
 public:
  static constexpr int32_t kModes = 12;
  static constexpr int32_t kDcMode = 0;
  // Aux Out off: 0 V whatever the level DAC holds.
  static constexpr int32_t kOffMode = 4;
  static constexpr int32_t kTriggerPathMode = 8;
  static constexpr int32_t kMidCode = 0x8000, kMaxCode = 0xFFFF;
  static constexpr int32_t kDutyChannel = 29, kAmplitudeChannel = 30, kRiseTimeChannel = 31;
  // The logic trigger registers whose bit 0x40 follows the trigger-path mode.
  static constexpr int32_t kLogicRegA = 47, kLogicRegB = 48;
  static constexpr uint32_t kLogicCalBit = 0x40;

  // Made in pulse mode 1 with the level at mid-scale (written at once).
  explicit cVelmarCalibrator(const sVelmarCalibratorHw& hw);

  void SetMode(int32_t mode) override;
  double SetLevel(double volts) override;
  double CodeToVolts(int32_t code) const override;
  int32_t VoltsToCode(double volts) const override;
  void WriteLevelCode(int32_t code) override;
  int32_t GetLevelCode() const override { return code_; }
  // The pulse modes' rise-time and amplitude DACs (channels 31 and 30 of the fourth DAC chip),
  // written at once; the block's settings come back with the next mode.
  void WriteRiseTimeDac(int32_t code);
  void WriteAmplitudeDac(int32_t code);
  int32_t GetMode() const { return mode_; }

  // The block's calibrator line (32768 + 13148 codes per volt) and pulse settings: rise time 0
  // and duty cycle 7624, the amplitude as it is.
  static void SetCalibratorDefaults(sVelmarCalBlock& block);
  // The pulse steps' defaults: rise time 8192, amplitude 11264, duty cycle 7624.
  static void SetPulseDefaults(sVelmarCalBlock& block);

 private:
  sVelmarCalibratorHw hw_;
  int32_t mode_ = 1;
  int32_t code_ = kMidCode;
};

}  // namespace Velmar
