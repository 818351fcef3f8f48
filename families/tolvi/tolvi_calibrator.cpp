/*
 * Drives the calibration output: a level DAC, an output-select register, three shaping DACs and
 * the trigger chip's calibrator source. SetMode is the centre: it copies the shaping settings from
 * the calibration block to the DACs, then writes either the stored level code or the 0 V code.
 * SetLevel changes the stored code through the block's line, so edits to the block reach the
 * hardware only at a later SetMode or SetLevel.
 */
#include "families/tolvi/tolvi_calibrator.h"

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/velmar/velmar_calibrator.h"
#include "trigger/trig_driver.h"

namespace Tolvi {

// The constructor does not set this pointer, so whoever creates the calibrator must; the
// destructor clears it.
cTolviCalibrator* g_pTolviCalibrator = nullptr;

namespace tolvi_calibrator {

// The output-select register by mode: 4 the DC level, 2 the fast edge, 8 pulses, 1 the square
// wave of the internal aux trigger, 0 the secondary trigger chip's output.
constexpr uint32_t kSelect[cTolviCalibrator::kModes] = {4, 2, 3, 1, 0, 0, 0, 0, 0, 8, 1, 2, 4};
// The level DAC settles this long after a write; nothing else watches that time go by.
constexpr double kLevelSettleSeconds = 25e-6;
// With these defaults the 16-bit range covers about 2.49 V either side of zero (32768 / 13148).
constexpr double kDefaultZeroCode = 32768.0, kDefaultCodesPerVolt = 13148.0;
constexpr int32_t kDefaultRiseTime = 0, kDefaultDutyCycle = 7624;
constexpr int32_t kPulseRiseTime = 8192, kPulseAmplitude = 0x2C00;

}  // namespace tolvi_calibrator

cTolviCalibrator::cTolviCalibrator(const sTolviCalibratorHw& hw) : hw_(hw) {
  // Only the level is written here; the output stays unrouted by this object until the first
  // SetMode.
  WriteLevelCode(code_);
}

cTolviCalibrator::~cTolviCalibrator() {
  if (g_pTolviCalibrator == this) g_pTolviCalibrator = nullptr;
}

uint32_t cTolviCalibrator::SelectValue(int32_t mode) {
  return mode >= 0 && mode < kModes ? tolvi_calibrator::kSelect[mode] : 0;
}

int32_t cTolviCalibrator::TriggerSource(int32_t mode) {
  return mode >= kFirstTriggerMode && mode <= kLastTriggerMode ? mode : kDefaultTriggerSource;
}

void cTolviCalibrator::SetMode(int32_t mode) {
  if (mode < 0 || mode >= kModes) return;
  mode_ = mode;
  if (g_pTrigDriver) g_pTrigDriver->SetCalibrationSource(TriggerSource(mode));
  if (hw_.select) hw_.select->Write(SelectValue(mode));
  // Every valid mode rewrites the duty cycle, and modes other than DC the rise time and amplitude
  // too, so a direct DAC write must come after SetMode to last.
  if (hw_.block) WriteDutyCycleDac(hw_.block->calibratorDutyCycle);
  if (mode == kDcMode) {
    WriteLevelCode(code_);
    return;
  }
  if (hw_.block) {
    WriteRiseTimeDac(hw_.block->calibratorRiseTime);
    WriteAmplitudeDac(hw_.block->calibratorAmplitude);
  }
  // code_ is left alone, so a return to DC mode brings the stored level back.
  WriteLevelCode(VoltsToCode(0.0));
}

double cTolviCalibrator::SetLevel(double volts) {
  code_ = VoltsToCode(volts);
  if (mode_ == kDcMode) WriteLevelCode(code_);
  // The result is the quantised level: at 13148 codes per volt one code is about 76 uV. Without a
  // block it is 0.
  return CodeToVolts(code_);
}

int32_t cTolviCalibrator::VoltsToCode(double volts) const {
  if (!hw_.block) return kMidCode;
  return Velmar::CalibratorLineCode(hw_.block->calibratorDcLevel[0],
                                    hw_.block->calibratorDcLevel[1], volts);
}

double cTolviCalibrator::CodeToVolts(int32_t code) const {
  if (!hw_.block) return 0.0;
  return Velmar::CalibratorLineVolts(hw_.block->calibratorDcLevel[0],
                                     hw_.block->calibratorDcLevel[1], code);
}

void cTolviCalibrator::WriteLevelCode(int32_t code) {
  // The mask wraps rather than clamps: 0x10000 would be written as 0.
  if (hw_.levelDac) hw_.levelDac->Write(static_cast<uint32_t>(code) & kMaxCode);
  g_ScopeTimerTable.SettleDelay(tolvi_calibrator::kLevelSettleSeconds);
}

void cTolviCalibrator::WriteRiseTimeDac(int32_t code) {
  if (hw_.riseTime) hw_.riseTime->Write(code);
}

void cTolviCalibrator::WriteAmplitudeDac(int32_t code) {
  if (hw_.amplitude) hw_.amplitude->Write(code);
}

void cTolviCalibrator::WriteDutyCycleDac(int32_t code) {
  if (hw_.dutyCycle) hw_.dutyCycle->Write(code);
}

void cTolviCalibrator::SetCalibratorDefaults(sTolviCalBlock& block) {
  block.calibratorDcLevel[0] = tolvi_calibrator::kDefaultZeroCode;
  block.calibratorDcLevel[1] = tolvi_calibrator::kDefaultCodesPerVolt;
  block.calibratorRiseTime = tolvi_calibrator::kDefaultRiseTime;
  block.calibratorDutyCycle = tolvi_calibrator::kDefaultDutyCycle;
}

void cTolviCalibrator::SetPulseDefaults(sTolviCalBlock& block) {
  block.calibratorRiseTime = tolvi_calibrator::kPulseRiseTime;
  block.calibratorAmplitude = tolvi_calibrator::kPulseAmplitude;
}

void cTolviCalibrator::SetDutyDefaults(sTolviCalBlock& block) {
  block.calibratorDutyCycle = tolvi_calibrator::kDefaultDutyCycle;
}

}  // namespace Tolvi
