/*
 * Shifts serial frames bit by bit into the chip models and works out the bit each one presents in
 * return. The temperature sensor and the logic trigger tell their frames apart by the number of
 * clocks seen at deselect, while the two chain devices take whatever their chain holds once a bit
 * has been clocked. The logic trigger also reports register changes to its logic object and asks
 * it for status bits on a read. Nothing here locks, so the caller must keep calls on a device from
 * overlapping.
 */
#include "sim/hs_serial_devices.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sim {
namespace {

constexpr int32_t kByteBits = 8;
constexpr int32_t kWordBits = 32;

// Temperature sensor.
constexpr int32_t kConfigBits = 16;
constexpr uint32_t kConfigStart = 1;
constexpr int32_t kResolutionShift = 1;
constexpr uint32_t kResolutionCode = 7;
constexpr int32_t kLowestResolution = 8, kHighestResolution = 12;
constexpr uint32_t kPointLow = 1, kPointHigh = 2;
constexpr double kSixteenths = 16.0;
constexpr long kLowestRaw = -2048, kHighestRaw = 2047;
constexpr uint32_t kRawMask = 0xFFF;
constexpr uint32_t kNibble = 0xF;

// Measurement ADC.
constexpr long kHighestCode = 0xFFFF;
constexpr double kCodes = 65536.0;

// Logic trigger.
constexpr int32_t kFrameBits = 16;
constexpr uint32_t kCommandMask = 0xC0;
constexpr uint32_t kReadCommand = 0x40;
constexpr uint32_t kIndexMask = 0x3F;
constexpr uint32_t kWriteMark = 0x8000;
constexpr uint32_t kWriteZero = 0x4000;
constexpr int32_t kIndexShift = 8;
constexpr uint32_t kByteMask = 0xFF;
constexpr uint8_t kPairReadout = 0x80;

// The bit `k` rising edges into a frame of `bits` bits read out highest first (0 outside it).
int HighestFirst(uint32_t value, int32_t bits, int32_t k) {
  // With 8 bits, k = 1 shifts by 7 and gives the top bit, k = 8 gives bit 0; before the first edge
  // k is 0 and so is the result.
  return k >= 1 && k <= bits ? static_cast<int>((value >> (bits - k)) & 1u) : 0;
}

}  // namespace

// The pointer is kept, because the byte it names is read out in a later selection.
void cTempSensorDevice::Select() {
  in_ = 0;
  clocks_ = 0;
}

void cTempSensorDevice::Clock(int bit) {
  in_ = (in_ << 1) | static_cast<uint32_t>(bit & 1);
  ++clocks_;
}

void cTempSensorDevice::Deselect() {
  // A frame of any other length, or a 16-bit word without the start bit, leaves the resolution
  // alone. Word 0x0005 holds code 2 and sets 10 bits; codes above 4 are capped at 12.
  if (clocks_ == kConfigBits && (in_ & kConfigStart) != 0) {
    const int32_t r =
        kLowestResolution + static_cast<int32_t>((in_ >> kResolutionShift) & kResolutionCode);
    resolution_ = std::min(r, kHighestResolution);
  } else if (clocks_ == kByteBits && (in_ & kByteMask) != 0) {
    pointer_ = in_ & kByteMask;  // a frame of zeros is a read, not a command
  }
}

uint32_t cTempSensorDevice::Raw() const {
  const double sixteenths = std::isfinite(celsius_) ? std::round(celsius_ * kSixteenths) : 0.0;
  // The inner clamp brings the double into the range of long before the cast; the outer one
  // applies the 12-bit limits.
  const long raw =
      std::clamp(static_cast<long>(std::clamp(sixteenths, -1e6, 1e6)), kLowestRaw, kHighestRaw);
  // The bits below the resolution read 0.
  const uint32_t unused = (1u << (kHighestResolution - resolution_)) - 1;
  // 35.25 degrees is 564 sixteenths, 0x234 at 12 bits; at 9 bits the low three bits are cleared,
  // leaving 0x230. A reading of -1.5 degrees gives 0xFE8.
  return static_cast<uint32_t>(raw) & kRawMask & ~unused;
}

uint8_t cTempSensorDevice::Byte() const {
  // The low byte carries the last four bits in its upper half: 0x234 reads as 0x40 here and 0x23
  // as the high byte.
  if (pointer_ == kPointLow) return static_cast<uint8_t>((Raw() & kNibble) << 4);
  if (pointer_ == kPointHigh) return static_cast<uint8_t>(Raw() >> 4);
  return 0;
}

int cTempSensorDevice::Out() const { return HighestFirst(Byte(), kByteBits, clocks_); }

void cMeasAdcDevice::Convert(double volts) {
  const double code = std::isfinite(volts) ? std::round(volts / kFullScaleVolts * kCodes) : 0.0;
  // 2 V gives code 0x8000 and result 0x10000; 4 V would be 65536 and is clamped to 0xFFFF, result
  // 0x1FFFE. Negative and non-finite volts give 0.
  result_ = static_cast<uint32_t>(std::clamp(code, 0.0, static_cast<double>(kHighestCode))) << 1;
}

int cMeasAdcDevice::Out() const { return HighestFirst(result_, kResultBits, clocks_); }

void cLatchingChainDevice::Clock(int bit) {
  chain_.ShiftIn(bit);
  clocked_ = true;
}

void cLatchingChainDevice::Deselect() {
  // Without this, a selection with no clocks would latch the old chain contents again and count as
  // a load.
  if (!clocked_) return;
  const uint32_t word = chain_.Field(0, std::min(chain_.Length(), kWordBits));
  latched_[word & 3u] = word;
  ++latches_;
}

void cPrimaryTriggerDevice::Clock(int bit) {
  chain_.ShiftIn(bit);
  clocked_ = true;
}

void cPrimaryTriggerDevice::Deselect() {
  if (!clocked_) return;
  // Sent lowest bit first: frame bit i sits at position 17 - i.
  uint32_t frame = 0;
  for (int32_t i = 0; i < kFrameBits; ++i)
    frame |= static_cast<uint32_t>(chain_.Bit(kFrameBits - 1 - i)) << i;
  // Frame 0x2ABCD puts 0xABCD into bank 2.
  banks_[(frame >> 16) & 3u] = frame & 0xFFFFu;
}

void cLogicTriggerDevice::Select() {
  in_ = 0;
  clocks_ = 0;
  // A read command that ended the last selection makes its register come out from the first clock
  // of this one; otherwise any earlier readout is dropped.
  if (readPending_) {
    readFrom_ = 0;
  } else {
    readIndex_ = -1;
  }
  readPending_ = false;
}

void cLogicTriggerDevice::Clock(int bit) {
  ++clocks_;
  // Bits past the sixteenth are counted but not stored, which also keeps the shift within the
  // word.
  if (clocks_ <= kFrameBits) in_ |= static_cast<uint32_t>(bit & 1) << (clocks_ - 1);
  // Byte 0x61 asks for register 33. A write frame whose data byte looks like this starts a readout
  // too, but still writes at deselect, which goes by the count of 16 clocks.
  if (clocks_ == kByteBits && readIndex_ < 0 && (in_ & kCommandMask) == kReadCommand) {
    readIndex_ = static_cast<int32_t>(in_ & kIndexMask);
    readFrom_ = kByteBits;
    readValue_ = Read(readIndex_);
  }
}

const std::array<uint8_t, cLogicTriggerDevice::kHeldRegisters> cLogicTriggerDevice::kHeldBits = {
    7,   31,  1,   7,   127, 63,  255, 255, 255, 31,  15,  127, 239, 255, 255, 255, 127,
    255, 255, 255, 255, 15,  30,  255, 7,   255, 255, 255, 127, 7,   255, 255, 255, 127,
    255, 63,  255, 127, 255, 127, 255, 127, 255, 127, 255, 127, 255, 127, 255, 3};

void cLogicTriggerDevice::SetStuckBits(int32_t index, uint8_t bits) {
  if (index < 0 || index >= kRegisters) return;
  stuck_[static_cast<size_t>(index)] = bits;
  logic_.Changed(Live());
}

cLogicTriggerLogic::Registers cLogicTriggerDevice::Live() const {
  cLogicTriggerLogic::Registers live{};
  for (int32_t r = 0; r < kRegisters; ++r) {
    // Registers from 50 up have no entry in kHeldBits, so only their stuck bits show here; Read
    // adds the status bits.
    const uint8_t held = r < kHeldRegisters ? static_cast<uint8_t>(regs_[r] & kHeldBits[r]) : 0;
    live[r] = static_cast<uint8_t>(held | stuck_[r]);
  }
  return live;
}

uint8_t cLogicTriggerDevice::Read(int32_t index) const {
  if (index < 0 || index >= kRegisters) return 0;
  const cLogicTriggerLogic::Registers live = Live();
  uint8_t value = live[index];
  if (cLogicTriggerLogic::IsStatus(index)) value |= logic_.Status(live, index);
  if (cLogicTriggerLogic::IsPairFirst(index) && logic_.Readout(live, index))
    value |= kPairReadout;
  return value;
}

// A read stays pending only if its command came in this selection, where readFrom_ is 8. While a
// pending register is being read out readFrom_ is 0, so eight clocks of readout do not repeat it.
void cLogicTriggerDevice::Deselect() {
  // Needs bit 15 set and bit 14 clear: 0x8512 writes 0x12 to register 5. A command and its readout
  // in one selection also make 16 clocks, so the bits sent during the readout must not end in that
  // pattern.
  if (clocks_ == kFrameBits && (in_ & (kWriteMark | kWriteZero)) == kWriteMark) {
    const uint32_t index = (in_ >> kIndexShift) & kIndexMask;
    // Stored unmasked, so Register() gives the byte as written while Read() goes through Live()
    // and its masks.
    regs_[index] = static_cast<uint8_t>(in_ & kByteMask);
    logic_.Written(Live(), static_cast<int32_t>(index));
  }
  // A read command alone: the register comes out in the next selection.
  readPending_ = readIndex_ >= 0 && clocks_ == kByteBits && readFrom_ == kByteBits;
}

int cLogicTriggerDevice::Out() const {
  if (readIndex_ < 0) return 0;
  // Bit 0 shows after clock 9 when the command came in this selection, and after clock 1 when it
  // came in the one before.
  const int32_t j = clocks_ - readFrom_ - 1;
  return j >= 0 && j < kByteBits ? (readValue_ >> j) & 1 : 0;
}

}  // namespace sim
