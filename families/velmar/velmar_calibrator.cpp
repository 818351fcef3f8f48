/*
 * Drives the calibration signal: it turns volts into DAC codes along a calibrated line and sets up
 * registers, latch and trigger source for each output mode. SetMode sends out a table row and then
 * either the stored level (DC mode) or the pulse settings from the block. SetLevel always stores
 * its code in code_ but writes it only in DC mode. Choosing any other valid mode sets code_ back
 * to 0 V, so a level meant for DC has to be set after that.
 */
#include "families/velmar/velmar_calibrator.h"

#include <cmath>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "core/number_format.h"
#include "families/velmar/velmar_cal_block.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/trig_driver.h"

namespace Velmar {

namespace {

// One output mode: the mode register's value, the trigger chip's calibration source and the
// routing latch.
struct sCalibratorMode {
  uint32_t modeRegister;
  int32_t triggerSource;
  uint32_t latch;
};
// Indexed by mode number, so the order of the rows is part of the interface. Row 8, the
// trigger-path mode, writes 0 to the mode register and picks source 6; only rows 6 and 7 set the
// latch.
constexpr sCalibratorMode kCalibratorModes[cVelmarCalibrator::kModes] = {
    {4, 12, 0}, {2, 5, 0}, {3, 5, 0}, {1, 5, 0}, {0, 4, 0},  {0, 12, 0},
    {0, 0, 1},  {0, 2, 1}, {0, 6, 0}, {8, 5, 0}, {1, 5, 0},  {4, 12, 0},
};

// The level DAC settles this long after a new level; nothing else watches that time go by.
constexpr double kLevelSettleSeconds = 90e-6;
// Codes are rounded to this many significant digits before they turn into volts.
constexpr int kCalibratorCodeDigits = 6;
// The default line: mid-scale at 0 V, 13148 codes per volt.
constexpr double kDefaultZeroCode = 32768.0, kDefaultCodesPerVolt = 13148.0;
constexpr int32_t kDefaultRiseTime = 0, kDefaultDutyCycle = 7624;
constexpr int32_t kPulseRiseTime = 8192, kPulseAmplitude = 0x2C00;

// Sets or clears the calibration bit of a logic trigger register, keeping the other bits.
void SetLogicCalBit(int32_t reg, bool on) {
  cLogicTrigIF* chip = LogicTrigger().GetIF();
  uint32_t value = chip->GetCached(reg);
  // With no known cached value the register counts as 0, so this write also clears its other bits.
  // A cached 0x03 becomes 0x43 when switched on.
  if (value == cLogicTrigIF::kUnknown) value = 0;
  value = on ? (value | cVelmarCalibrator::kLogicCalBit) : (value & ~cVelmarCalibrator::kLogicCalBit);
  chip->WriteReg(reg, value);
}

}  // namespace

// Only the level goes out here; the mode register is first written by SetMode.
cVelmarCalibrator::cVelmarCalibrator(const sVelmarCalibratorHw& hw) : hw_(hw) {
  WriteLevelCode(code_);
}

void cVelmarCalibrator::SetMode(int32_t mode) {
  // A mode outside the table is ignored and the present one stays in force.
  if (mode < 0 || mode >= kModes) return;
  mode_ = mode;
  const sCalibratorMode& row = kCalibratorModes[mode];
  if (hw_.modeReg) hw_.modeReg->Write(row.modeRegister);
  if (hw_.routing) hw_.routing->Write(row.latch);
  if (g_pTrigDriver) g_pTrigDriver->SetCalibrationSource(row.triggerSource);
  SetLogicCalBit(kLogicRegA, mode == kTriggerPathMode);
  SetLogicCalBit(kLogicRegB, mode == kTriggerPathMode);
  // Comes before the DC branch returns, so the duty cycle is written in every mode.
  if (hw_.chip && hw_.block) hw_.chip->WriteChannel(kDutyChannel, hw_.block->calibratorDutyCycle);
  if (mode == kDcMode) {
    WriteLevelCode(code_);
    return;
  }
  if (hw_.chip && hw_.block) {
    hw_.chip->WriteChannel(kRiseTimeChannel, hw_.block->calibratorRiseTime);
    hw_.chip->WriteChannel(kAmplitudeChannel, hw_.block->calibratorAmplitude);
  }
  // With the default line, 0 V is code 32768.
  code_ = VoltsToCode(0.0);
  WriteLevelCode(code_);
}

double cVelmarCalibrator::SetLevel(double volts) {
  code_ = VoltsToCode(volts);
  if (mode_ == kDcMode) WriteLevelCode(code_);
  g_ScopeTimerTable.SettleDelay(kLevelSettleSeconds);
  return CodeToVolts(code_);
}

int32_t CalibratorLineCode(double c0, double c1, double volts) {
  if (!std::isfinite(volts)) return cVelmarCalibrator::kMidCode;
  const double code = c0 + c1 * volts;
  // Written as a negation so that a code that is not a number also ends at 0. On the default line
  // -3 V gives -6676 and so 0, while 3 V gives 72212 and is cut to 65535 below.
  if (!(code >= 0)) return 0;
  if (code > cVelmarCalibrator::kMaxCode) return cVelmarCalibrator::kMaxCode;
  return static_cast<int32_t>(code + 0.5);
}

double CalibratorLineVolts(double c0, double c1, int32_t code) {
  if (c1 == 0.0) return 0.0;
  return (RoundToSignificant(static_cast<uint32_t>(code), kCalibratorCodeDigits) - c0) / c1;
}

// Without a block every level maps to mid-scale and CodeToVolts answers 0, so SetLevel then
// returns 0 V.
int32_t cVelmarCalibrator::VoltsToCode(double volts) const {
  if (!hw_.block) return kMidCode;
  return CalibratorLineCode(hw_.block->calibratorDcLevel[0], hw_.block->calibratorDcLevel[1], volts);
}

double cVelmarCalibrator::CodeToVolts(int32_t code) const {
  if (!hw_.block) return 0.0;
  return CalibratorLineVolts(hw_.block->calibratorDcLevel[0], hw_.block->calibratorDcLevel[1],
                             code);
}

// Does not change code_, so GetLevelCode still gives the stored level. The mask keeps the low 16
// bits and does not clamp: 0x10005 is written as 5.
void cVelmarCalibrator::WriteLevelCode(int32_t code) {
  if (hw_.levelReg) hw_.levelReg->Write(static_cast<uint32_t>(code) & kMaxCode);
}

void cVelmarCalibrator::WriteRiseTimeDac(int32_t code) {
  if (hw_.chip) hw_.chip->WriteChannel(kRiseTimeChannel, code);
}

void cVelmarCalibrator::WriteAmplitudeDac(int32_t code) {
  if (hw_.chip) hw_.chip->WriteChannel(kAmplitudeChannel, code);
}

// Changes the block only; the hardware takes the pulse settings from it at the next SetMode.
void cVelmarCalibrator::SetCalibratorDefaults(sVelmarCalBlock& block) {
  block.calibratorDcLevel[0] = kDefaultZeroCode;
  block.calibratorDcLevel[1] = kDefaultCodesPerVolt;
  block.calibratorRiseTime = kDefaultRiseTime;
  block.calibratorDutyCycle = kDefaultDutyCycle;
}

// Leaves the DC line alone, so the conversion between volts and codes stays as calibrated.
void cVelmarCalibrator::SetPulseDefaults(sVelmarCalBlock& block) {
  block.calibratorRiseTime = kPulseRiseTime;
  block.calibratorAmplitude = kPulseAmplitude;
  block.calibratorDutyCycle = kDefaultDutyCycle;
}

}  // namespace Velmar
