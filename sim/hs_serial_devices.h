// The chips on the Velmar board's serial bus (sim/hs_serial_bus.h), each seen the way its serial
// frames reach it: selected, clocked bit by bit (the data bit sampled on the rising clock edge),
// deselected; while selected it presents one bit to the bus's read register, the next one after
// each rising edge.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "sim/logic_trigger_logic.h"
#include "sim/serial_chain.h"

namespace sim {

class cHsSerialDevice {
 public:
  virtual ~cHsSerialDevice() = default;
  virtual void Select() {}
  // A rising clock edge with the data bit.
  virtual void Clock(int bit) = 0;
  virtual void Deselect() {}
  // The bit it presents to the read register.
  virtual int Out() const { return 0; }
};

// The temperature sensor: a 16-bit configuration word (highest bit first; bit 0 starts a
// conversion, bits 1-3 the resolution & 7) sets the resolution; an 8-bit frame 1 or 2 points at
// the low or high byte of the 12-bit reading, which the next frame reads out, highest bit first.
// The reading is ready at once.
class cTempSensorDevice final : public cHsSerialDevice {
 public:
  static constexpr double kDefaultCelsius = 35.0;
  void Select() override;
  void Clock(int bit) override;
  void Deselect() override;
  int Out() const override;
  void SetCelsius(double celsius) { celsius_ = celsius; }
  double Celsius() const { return celsius_; }
  int32_t Resolution() const { return resolution_; }
  // The 12-bit reading at the current resolution: sixteenths of a degree, two's complement.
  uint32_t Raw() const;

 private:
  uint8_t Byte() const;
  double celsius_ = kDefaultCelsius;
  int32_t resolution_ = 12;
  uint32_t in_ = 0;
  int32_t clocks_ = 0;
  uint32_t pointer_ = 0;
};

// The measurement ADC: a conversion latches a 17-bit result (the 16-bit code of 0-4 V shifted up
// one), which the serial frame reads out highest bit first.
class cMeasAdcDevice final : public cHsSerialDevice {
 public:
  static constexpr int32_t kResultBits = 17;
  static constexpr double kFullScaleVolts = 4.0;
  void Convert(double volts);
  void Select() override { clocks_ = 0; }
  void Clock(int /*bit*/) override { ++clocks_; }
  int Out() const override;
  uint32_t Result() const { return result_; }

 private:
  uint32_t result_ = 0;
  int32_t clocks_ = 0;
};

// A write-only chip of one shift register of its true length; on deselect it takes what the
// register holds. Sent highest bit first, register position k holds word bit k.
class cLatchingChainDevice final : public cHsSerialDevice {
 public:
  explicit cLatchingChainDevice(int32_t length) : chain_(length) {}
  void Select() override { clocked_ = false; }
  void Clock(int bit) override;
  void Deselect() override;
  // The words taken, by their lowest two bits (the chip's control bits); 0 until taken.
  uint32_t Latched(uint32_t control) const { return latched_[control & 3u]; }
  int32_t LatchCount() const { return latches_; }

 private:
  cSerialChain chain_;
  bool clocked_ = false;
  std::array<uint32_t, 4> latched_{};
  int32_t latches_ = 0;
};

// The primary trigger chip: an 18-bit frame, least significant bit first, of 16 value bits and
// 2 bank bits, loaded into the bank on deselect.
class cPrimaryTriggerDevice final : public cHsSerialDevice {
 public:
  static constexpr int32_t kFrameBits = 18;
  static constexpr int32_t kBanks = 4;
  void Select() override { clocked_ = false; }
  void Clock(int bit) override;
  void Deselect() override;
  uint32_t Bank(int32_t bank) const { return bank >= 0 && bank < kBanks ? banks_[bank] : 0; }

 private:
  cSerialChain chain_{kFrameBits};
  bool clocked_ = false;
  std::array<uint32_t, kBanks> banks_{};
};

// The logic trigger: 16-bit write frames (least significant bit first: data byte, 6 index bits,
// then 0 and 1) and 8-bit read commands (index | 0x40) after which, in the same selection or the
// next, the register comes back least significant bit first.
//
// Registers 0-49 hold only some of their bits (the rest read 0): kHeldBits. Registers 50-52 and 63
// are the chip's status, the rest of 50-62 read 0; the chip's logic (sim/logic_trigger_logic.h)
// answers them and bit 7 of the term registers 33, 35, ..., 47. A planted fault sticks bits of a
// register high: the chip's logic sees them too.
class cLogicTriggerDevice final : public cHsSerialDevice {
 public:
  static constexpr int32_t kRegisters = cLogicTriggerLogic::kRegisters;
  using Comparators = cLogicTriggerLogic::Comparators;

  void Select() override;
  void Clock(int bit) override;
  void Deselect() override;
  int Out() const override;
  uint32_t Register(int32_t index) const {
    return index >= 0 && index < kRegisters ? regs_[index] : 0;
  }
  void SetComparators(Comparators comparators) { logic_.SetComparators(std::move(comparators)); }
  static constexpr int32_t kHeldRegisters = 50;
  static const std::array<uint8_t, kHeldRegisters> kHeldBits;
  // Bits of a register that read 1 whatever was written (a planted fault; 0: none).
  void SetStuckBits(int32_t index, uint8_t bits);
  // One pulse of the test line.
  void PulseTestCounter() { logic_.PulseTestCounter(); }
  // A register as it reads now.
  uint8_t Read(int32_t index) const;

 private:
  // The registers as the chip's logic sees them: the held bits and the stuck ones.
  cLogicTriggerLogic::Registers Live() const;

  std::array<uint8_t, kRegisters> regs_{};
  std::array<uint8_t, kRegisters> stuck_{};
  cLogicTriggerLogic logic_;
  uint8_t readValue_ = 0;   // the register being read out, as it was when the command came
  uint32_t in_ = 0;
  int32_t clocks_ = 0;
  int32_t readIndex_ = -1;  // the register being read out
  int32_t readFrom_ = 0;    // the clock after which its bit 0 is out
  bool readPending_ = false;
};

}  // namespace sim
