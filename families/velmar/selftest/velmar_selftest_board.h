// What the Velmar self tests read and drive on the board: the fan register, the five temperature
// sensors, each input's front-end DACs (the test DAC at the measurement ADC, the gain stages, the
// vernier and the user offset), the front-end DAC calibration and the mean code of a raw record.
// The family's hardware object serves the instrument's board; the tests use their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Velmar {

// Results of MeasureMeanCode.
inline constexpr int32_t kMeanMeasured = 0, kMeanClippedLow = 1, kMeanClippedHigh = 2,
                         kMeanAcqFailed = 3;

class cVelmarSelfTestBoard {
 public:
  virtual ~cVelmarSelfTestBoard() = default;
  // The fan register (key 0x54): bit k set on read k is a stopped fan.
  virtual uint32_t ReadFanRegister() = 0;
  virtual double ReadTemperature(int32_t sensor) = 0;

  // The front-end DAC calibration constants of all four inputs, saved and put back.
  virtual std::vector<uint8_t> SaveFeDacConstants() = 0;
  virtual void RestoreFeDacConstants(const std::vector<uint8_t>& saved) = 0;
  // The front-end DAC calibration step (it recalibrates the test DACs).
  virtual void RunFeDacCal() = 0;
  virtual void WriteTestDac(int32_t channel, int32_t code) = 0;
  // The volts at the input's front-end node.
  virtual double MeasureTestDac(int32_t channel) = 0;
  // The chip's transfer.
  virtual double CodeToVolts(int32_t channel, int32_t code) = 0;
  virtual int32_t VoltsToCode(int32_t channel, double volts) = 0;

  virtual void SetUserOffset(int32_t channel, int32_t code) = 0;
  virtual void Set1dBGain(int32_t channel, int32_t on) = 0;
  virtual void Set4dBGain(int32_t channel, int32_t on) = 0;
  virtual void Set6dBGain(int32_t channel, int32_t code) = 0;
  virtual void Set3dBVernier(int32_t channel, int32_t code) = 0;
  // The mean raw code of the input: kMeanMeasured .. kMeanAcqFailed.
  virtual int32_t MeasureMeanCode(int32_t channel, double* mean) = 0;
  virtual void Delay(double seconds) = 0;
  // The input's front end written again from its settings and calibration: the chip afresh (the
  // test DAC back at its rest code), then every gain stage, DAC and comparator. The routines call
  // it for each input they drove before they return, so that the input measures as before.
  virtual void RestoreChannel(int32_t channel) = 0;
};

// The board the routines use (the hardware's unless a test sets its own).
cVelmarSelfTestBoard& VelmarSelfTestBoard();
void SetVelmarSelfTestBoard(cVelmarSelfTestBoard* board);  // null: the hardware's

}  // namespace Velmar
