// The Tolvi calibrator: the board's calibration-signal source at Aux Out. A 16-bit DC level DAC
// (a strobed register) with the calibrated line from volts to code the Velmar calibrator keeps
// too, an output-select register with thirteen modes, and three AD5532 channels that shape the
// AC outputs: amplitude (chip 3 channel 30), rise time (chip 3 channel 31) and duty cycle (chip 0
// channel 30). The calibration steps, the front end's and the converters' calibrations take their
// stimulus from it.
#pragma once
#include <cstdint>

#include "acquisition/calibrator.h"

class cDac;
class cStrobedDacReg;
template <class T>
class cHwReg;

namespace Tolvi {

struct sTolviCalBlock;

// What the calibrator drives (null parts are skipped).
struct sTolviCalibratorHw {
  cStrobedDacReg* levelDac = nullptr;
  cHwReg<unsigned int>* select = nullptr;
  cDac* riseTime = nullptr;
  cDac* amplitude = nullptr;
  cDac* dutyCycle = nullptr;
  sTolviCalBlock* block = nullptr;
};

class cTolviCalibrator : public cCalibrator {
 public:
  static constexpr int32_t kModes = 13;
  static constexpr int32_t kDcMode = 0;
  // The pulse mode the duty-cycle steps use, and the rise-time step's mode.
  static constexpr int32_t kPulseMode = 9, kEdgeMode = 1;
  // The first mode that hands Aux Out to the secondary trigger chip (select 0): quiet while that
  // chip sends nothing, as the calibration steps that read 0 V need it.
  static constexpr int32_t kQuietMode = 4;
  static constexpr int32_t kMidCode = 0x8000, kMaxCode = 0xFFFF;
  // The secondary trigger chip's calibrator output: its own source outside modes 4-8.
  static constexpr int32_t kDefaultTriggerSource = 13;
  static constexpr int32_t kFirstTriggerMode = 4, kLastTriggerMode = 8;

  // Made in mode 1 with the level at mid-scale (written at once).
  explicit cTolviCalibrator(const sTolviCalibratorHw& hw);
  ~cTolviCalibrator() override;

  // Routes the output; mode 0 writes the stored level code, the others the 0 V code (keeping the
  // stored code) after the block's rise-time and amplitude settings.
  void SetMode(int32_t mode) override;
  // Stores the level's code (written in mode 0 only); the volts that code gives.
  double SetLevel(double volts) override;
  double SetDcLevel(double volts) { return SetLevel(volts); }
  double CodeToVolts(int32_t code) const override;
  int32_t VoltsToCode(double volts) const override;
  // Writes the code to the level DAC (with the load bit, then without) and waits 25 us.
  void WriteLevelCode(int32_t code) override;
  int32_t GetLevelCode() const override { return code_; }
  int32_t GetMode() const { return mode_; }
  void WriteRiseTimeDac(int32_t code);
  void WriteAmplitudeDac(int32_t code);
  void WriteDutyCycleDac(int32_t code);

  // The output-select value of a mode (0 outside 0-12).
  static uint32_t SelectValue(int32_t mode);
  // The secondary trigger chip's calibrator output of a mode.
  static int32_t TriggerSource(int32_t mode);

  // The block's calibrator line (32768 + 13148 codes per volt), rise time 0, duty cycle 7624.
  static void SetCalibratorDefaults(sTolviCalBlock& block);
  // The rise-time step's defaults: rise time 8192, amplitude 0x2C00.
  static void SetPulseDefaults(sTolviCalBlock& block);
  static void SetDutyDefaults(sTolviCalBlock& block);

 private:
  sTolviCalibratorHw hw_;
  int32_t mode_ = 1;
  int32_t code_ = kMidCode;
};

// The board's calibrator (null outside bring-up).
extern cTolviCalibrator* g_pTolviCalibrator;

}  // namespace Tolvi
