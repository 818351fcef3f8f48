/*
 * Turns register writes into chip selects, clock edges and ADC conversions, and gathers the chips'
 * output bits into one read register. A slot table filled in the constructor ties each chip to its
 * select mask, and selecting, clocking and reading all walk it. A frame is a select write, then
 * writes that raise the clock, then a write that drops the select, which is when a chip acts on
 * what it was sent. One mutex guards the chips; the public methods take it and the private helpers
 * expect it held.
 */
#include "sim/hs_serial_bus.h"

#include <utility>

namespace sim {
namespace {
constexpr uint32_t kDataBit = 0x1;
constexpr uint32_t kClockBit = 0x2;
constexpr uint32_t kNoRead = 0;

// Guards the index into temp_: for a sensor outside 0-4 the setter does nothing and the getters
// return 0.
bool IsSensor(int32_t n) { return n >= 0 && n < cHsSerialBus::kTempSensors; }
}  // namespace

// The slots point at this object's own members, so they are valid only as long as it stays in
// place.
cHsSerialBus::cHsSerialBus() {
  adcVolts_.fill(kDefaultMeasAdcVolts);
  for (int32_t n = 0; n < kTempSensors; ++n)
    slots_[n] = {kSelectFirstTempSensor << n, kSelectFirstTempSensor << n, &temp_[n]};
  slots_[kTempSensors + 0] = {kSelectMeasAdc, kSelectMeasAdc, &adc_};
  slots_[kTempSensors + 1] = {kSelectLogicTrigger, kSelectLogicTrigger, &logic_};
  slots_[kTempSensors + 2] = {kSelectPrimaryTrigger, kNoRead, &primary_};
  slots_[kTempSensors + 3] = {kSelectSynthesizer, kNoRead, &synthesizer_};
}

// Only changed bits reach a chip: going from 0x10 to 0x200 deselects sensor 0 and selects the ADC,
// while writing 0x200 again does nothing and so does not restart its frame.
void cHsSerialBus::Selects(uint32_t value, uint32_t old) {
  for (const sSlot& s : slots_) {
    const bool now = (value & s.select) != 0, before = (old & s.select) != 0;
    if (now && !before) s.device->Select();
    if (!now && before) s.device->Deselect();
  }
}

void cHsSerialBus::ClockData(uint32_t value, uint32_t old, uint32_t select) {
  // The data bit comes from the same write that raises the clock: 0x1 followed by 0x3 clocks in a
  // 1, and the clock must be written low before the next bit.
  if ((value & kClockBit) == 0 || (old & kClockBit) != 0) return;
  for (const sSlot& s : slots_)
    if ((select & s.select) != 0) s.device->Clock(static_cast<int>(value & kDataBit));
}

uint32_t cHsSerialBus::ReadBits(uint32_t select) const {
  uint32_t v = 0;
  for (const sSlot& s : slots_)
    if ((select & s.select) != 0 && s.device->Out() != 0) v |= s.read;
  return v;
}

uint32_t cHsSerialBus::Read(uint32_t offset, uint32_t stored, cBoardAccess& board) {
  std::lock_guard<std::mutex> hold(lock_);
  // The select word comes from the board's stored registers, so this class keeps no copy of it;
  // other offsets read back as stored.
  return offset == kRegRead ? ReadBits(board.Word(kRegSelect)) : stored;
}

void cHsSerialBus::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  if (offset == kRegMeasAdc) {
    // Converts on the rise of bit 6: 0x45 after 0x05 converts input 5, and a second 0x45 does
    // nothing until the bit has been cleared.
    if ((value & kMeasAdcConvert) == 0 || (old & kMeasAdcConvert) != 0) return;
    const uint32_t select = value & kMeasAdcSelectMask;
    std::shared_ptr<const MeasAdcSource> source;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Copying the pointer keeps the callable alive through the call below, even if
      // SetMeasAdcSource replaces it meanwhile.
      source = adcSource_;
    }
    // The source reads other parts of the board: it runs with the bus free.
    const std::optional<double> volts = source && *source ? (*source)(select) : std::nullopt;
    std::lock_guard<std::mutex> hold(lock_);
    // The mask keeps select within 0-63, so it fits adcVolts_.
    adc_.Convert(volts ? *volts : adcVolts_[select]);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  switch (offset) {
    case kRegSelect: Selects(value, old); break;
    case kRegClockData: ClockData(value, old, board.Word(kRegSelect)); break;
    case kRegLogicLines:
      logicLines_ = value;
      // The line has to rise: 0x18 after 0x10 pulses the counter, 0x18 after 0x08 does not.
      if ((value & ~old & kLogicTestLine) != 0) logic_.PulseTestCounter();
      break;
    default: break;
  }
}

// An empty function may be set too: Write tests the pointer and the function, then falls back to
// the fixed volts.
void cHsSerialBus::SetMeasAdcSource(MeasAdcSource source) {
  auto held = std::make_shared<const MeasAdcSource>(std::move(source));
  std::lock_guard<std::mutex> hold(lock_);
  adcSource_ = std::move(held);
}

void cHsSerialBus::SetTemperature(int32_t sensor, double celsius) {
  std::lock_guard<std::mutex> hold(lock_);
  if (IsSensor(sensor)) temp_[sensor].SetCelsius(celsius);
}

double cHsSerialBus::Temperature(int32_t sensor) const {
  std::lock_guard<std::mutex> hold(lock_);
  return IsSensor(sensor) ? temp_[sensor].Celsius() : 0.0;
}

int32_t cHsSerialBus::TempResolution(int32_t sensor) const {
  std::lock_guard<std::mutex> hold(lock_);
  return IsSensor(sensor) ? temp_[sensor].Resolution() : 0;
}

// Seen from the next conversion on, as the last result stays latched; codes above 63 are ignored.
void cHsSerialBus::SetMeasAdcVolts(uint32_t selectCode, double volts) {
  std::lock_guard<std::mutex> hold(lock_);
  if (selectCode < adcVolts_.size()) adcVolts_[selectCode] = volts;
}

uint32_t cHsSerialBus::MeasAdcResult() const {
  std::lock_guard<std::mutex> hold(lock_);
  return adc_.Result();
}

uint32_t cHsSerialBus::SynthesizerWord(uint32_t control) const {
  std::lock_guard<std::mutex> hold(lock_);
  return synthesizer_.Latched(control);
}

int32_t cHsSerialBus::SynthesizerLoads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return synthesizer_.LatchCount();
}

uint32_t cHsSerialBus::PrimaryTriggerBank(int32_t bank) const {
  std::lock_guard<std::mutex> hold(lock_);
  return primary_.Bank(bank);
}

uint32_t cHsSerialBus::LogicTriggerRegister(int32_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return logic_.Register(index);
}

std::array<uint8_t, cLogicTriggerDevice::kRegisters> cHsSerialBus::LogicTriggerRegisters() const {
  std::array<uint8_t, cLogicTriggerDevice::kRegisters> regs{};
  // One hold for the whole loop, so no serial write can land between two registers of the
  // snapshot. The values are those written, without stuck or status bits.
  std::lock_guard<std::mutex> hold(lock_);
  for (int32_t i = 0; i < cLogicTriggerDevice::kRegisters; ++i)
    regs[static_cast<size_t>(i)] = static_cast<uint8_t>(logic_.Register(i));
  return regs;
}

uint32_t cHsSerialBus::LogicLines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return logicLines_;
}

void cHsSerialBus::SetLogicTriggerStuckBits(int32_t index, uint8_t bits) {
  std::lock_guard<std::mutex> hold(lock_);
  logic_.SetStuckBits(index, bits);
}

void cHsSerialBus::SetLogicComparators(cLogicTriggerDevice::Comparators comparators) {
  std::lock_guard<std::mutex> hold(lock_);
  logic_.SetComparators(std::move(comparators));
}

}  // namespace sim
