// The Velmar board's serial bus and the chips on it, with the measurement ADC's latches.
//
//   0x130   measurement ADC: bits 0-5 input select, a rising bit 6 converts the selected input
//   0x1200  chip selects: 0x10 << n temperature sensor n (0-4), 0x200 measurement ADC, 0x400
//           logic trigger, 0x800 primary trigger, 0x1000 clock synthesizer
//   0x1204  read register: each selected chip's bit at its mask (temperature sensor n 0x10 << n,
//           measurement ADC 0x200, logic trigger 0x400; the others cannot be read)
//   0x1208  bit 0 data, a rising bit 1 clocks the data into every selected chip
//   0x1150  the logic trigger's lines: a rising bit 3 (0x8) pulses its test counter; bit 4 (0x10)
//           routes the calibrator's trigger-path pulse (sim/signal_sample_source.h)
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/board_register_handler.h"
#include "sim/hs_serial_devices.h"

namespace sim {

class cHsSerialBus final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegMeasAdc = 0x130;
  static constexpr uint32_t kRegSelect = 0x1200;
  static constexpr uint32_t kRegRead = 0x1204;
  static constexpr uint32_t kRegClockData = 0x1208;
  static constexpr uint32_t kRegLogicLines = 0x1150;
  static constexpr uint32_t kLogicTestLine = 0x8;
  static constexpr uint32_t kMeasAdcSelectMask = 0x3F;
  static constexpr uint32_t kMeasAdcConvert = 0x40;
  static constexpr uint32_t kSelectMeasAdc = 0x200;
  static constexpr uint32_t kSelectLogicTrigger = 0x400;
  static constexpr uint32_t kSelectPrimaryTrigger = 0x800;
  static constexpr uint32_t kSelectSynthesizer = 0x1000;
  static constexpr uint32_t kSelectFirstTempSensor = 0x10;
  static constexpr int32_t kTempSensors = 5;
  static constexpr int32_t kSynthesizerBits = 21;
  static constexpr int32_t kMeasAdcInputs = 64;
  // What every measurement-ADC input reads until told otherwise: mid-scale.
  static constexpr double kDefaultMeasAdcVolts = 2.0;

  cHsSerialBus();

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // Controls and views of the chips.
  void SetTemperature(int32_t sensor, double celsius);
  double Temperature(int32_t sensor) const;
  int32_t TempResolution(int32_t sensor) const;
  // The volts at the converter for an input select code (0-63).
  void SetMeasAdcVolts(uint32_t selectCode, double volts);
  // The volts of the inputs that follow the board (the front-end nodes): asked at each conversion,
  // never with the bus held; no answer leaves the fixed volts of the select code.
  using MeasAdcSource = std::function<std::optional<double>(uint32_t selectCode)>;
  void SetMeasAdcSource(MeasAdcSource source);
  uint32_t MeasAdcResult() const;
  uint32_t SynthesizerWord(uint32_t control) const;
  int32_t SynthesizerLoads() const;
  uint32_t PrimaryTriggerBank(int32_t bank) const;
  uint32_t LogicTriggerRegister(int32_t index) const;
  // All of the logic trigger's registers at once, and its lines (0x1150) as last written.
  std::array<uint8_t, cLogicTriggerDevice::kRegisters> LogicTriggerRegisters() const;
  uint32_t LogicLines() const;
  // Bits of a logic-trigger register that read 1 whatever was written (a planted fault).
  void SetLogicTriggerStuckBits(int32_t index, uint8_t bits);
  // The inputs' trigger comparators the logic trigger's comparator test reads; called with the
  // bus held, so they must not reach the bus themselves.
  void SetLogicComparators(cLogicTriggerDevice::Comparators comparators);

 private:
  struct sSlot {
    uint32_t select;
    uint32_t read;
    cHsSerialDevice* device;
  };
  void Selects(uint32_t value, uint32_t old);
  void ClockData(uint32_t value, uint32_t old, uint32_t select);
  uint32_t ReadBits(uint32_t select) const;

  mutable std::mutex lock_;
  std::array<cTempSensorDevice, kTempSensors> temp_;
  cMeasAdcDevice adc_;
  cLogicTriggerDevice logic_;
  uint32_t logicLines_ = 0;
  cPrimaryTriggerDevice primary_;
  cLatchingChainDevice synthesizer_{kSynthesizerBits};
  std::array<double, kMeasAdcInputs> adcVolts_;
  std::shared_ptr<const MeasAdcSource> adcSource_;
  std::array<sSlot, kTempSensors + 4> slots_;
};

}  // namespace sim
