/*
 * Models the serial bus as register writes that act on rising edges. A rising start bit in the
 * latches shifts the word already in the data register through the selected chips, and what falls
 * out is kept for the capture register, so data must be written before the start. A rising control
 * line instead writes memory test results straight into a chain. The public methods take the lock
 * and the private helpers rely on it being held, since the mutex is not recursive.
 */
#include "sim/ostrel_bus.h"

namespace sim {
namespace {

constexpr uint32_t kAddressBits = 0x1F;
constexpr uint32_t kBistLine = 0x10, kPtestLine = 0x1;
constexpr int32_t kPtestDoneBit = 0, kBistDoneBit = 1, kMemBankFirst = 2;
constexpr int32_t kShortVoltTest = 5, kLongVoltTest = 6;
constexpr int32_t kShortRostelCtl = 54, kLongRostelCtl = 66;

// The chains of a chip by address: true lengths of the short form.
struct sChainLength {
  int32_t address;
  int32_t bits;
};
constexpr sChainLength kChains[] = {{1, kShortRostelCtl},
                                    {2, 1345},
                                    {4, 23760},
                                    {5, 154},
                                    {6, 21},
                                    {7, 73},
                                    {8, 560},
                                    {12, 60},
                                    {17, 62},
                                    {18, kShortVoltTest},
                                    {19, 5},
                                    {20, 91},
                                    {21, 288},
                                    {29, 256}};

bool OstrelBusIsChip(int32_t chip) { return chip >= 0 && chip < cOstrelBus::kChips; }
bool IsAddress(int32_t address) { return address >= 0 && address < cOstrelBus::kAddresses; }

}  // namespace

cOstrelBus::cOstrelBus(sOstrelChainShape shape) {
  for (sChip& chip : chips_) {
    // Each of the 32 addresses gets an entry, of length 0 at first, so any value of the 5-bit
    // address register is a valid index.
    chip.chains.assign(kAddresses, cSerialChain(0));
    chip.shifted.assign(kAddresses, 0);
    for (const sChainLength& c : kChains) {
      int32_t bits = c.bits;
      if (c.address == kVoltTestAddress && shape.longVoltTest) bits = kLongVoltTest;
      if (c.address == kRostelCtlAddress && shape.thermalOffsets) bits = kLongRostelCtl;
      chip.chains[c.address] = cSerialChain(bits);
    }
  }
}

int cOstrelBus::ShiftIn(sChip& chip, int bit, bool addressLine) {
  if (addressLine) {
    // The bit that falls out is the register's top bit before the shift. Five shifts, highest bit
    // first, load a full address; of a longer run the last five bits remain.
    const int out = (chip.address >> 4) & 1;
    chip.address = ((chip.address << 1) | static_cast<uint32_t>(bit)) & kAddressBits;
    return out;
  }
  // Counted even where the chain has length 0, so a count alone does not show that a chain exists.
  ++chip.shifted[chip.address];
  return chip.chains[chip.address].ShiftIn(bit);
}

void cOstrelBus::Shift(uint32_t latches, uint32_t data) {
  // The field holds the count less one: 0 shifts one bit and 31 shifts all 32.
  const int32_t count = static_cast<int32_t>(latches & kBitCountMask) + 1;
  const bool addressLine = (latches & kAddressLine) != 0;
  uint32_t captured = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int in = static_cast<int>((data >> i) & 1u);
    int out = 0;
    bool first = true;
    // Every selected chip takes the same bit, but only the lowest one's output is kept. With no
    // chip selected the capture becomes 0.
    for (int32_t n = 0; n < kChips; ++n) {
      if ((latches & (1u << (kSelectShift + n))) == 0) continue;
      const int o = ShiftIn(chips_[n], in, addressLine);
      if (first) out = o;
      first = false;
    }
    // Bits that come out as 1, 0, 1 build up 5; a new shift replaces the former capture entirely.
    captured = (captured << 1) | static_cast<uint32_t>(out);
  }
  capture_ = captured;
}

uint32_t cOstrelBus::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  std::lock_guard<std::mutex> hold(lock_);
  switch (offset) {
    case kRegCapture: return capture_;
    case kRegStatus: return 0;
    default: return stored;
  }
}

void cOstrelBus::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  std::lock_guard<std::mutex> hold(lock_);
  switch (offset) {
    case kRegLatches:
      // Start must be written back to 0 before another shift can begin; rewriting the latches with
      // it still set does nothing.
      if ((value & kStart) != 0 && (old & kStart) == 0) Shift(value, board.Word(kRegData));
      break;
    case kRegCapture:
      board.SetWord(offset, old);  // read only
      break;
    case kRegControl:
      for (int32_t n = 0; n < kChips; ++n) {
        // Lines are one bit per chip: for chip 2 the self test is 0x40 and the pattern test 0x4.
        // Both may rise in one write, and both done bits are then set.
        auto rose = [&](uint32_t line) { return (value & line) != 0 && (old & line) == 0; };
        if (rose(kBistLine << n)) PutMemoryResults(n, kBistDoneBit);
        if (rose(kPtestLine << n)) PutMemoryResults(n, kPtestDoneBit);
      }
      break;
    default: break;
  }
}

// Sets bits in place rather than shifting, so the shift count stays as it was, and the other
// test's done bit is not cleared. Bit 3 of bank 1 in group 2 lands at 72 + 2 + 17 + 3 = 94.
void cOstrelBus::PutMemoryResults(int32_t n, int32_t doneBit) {
  cSerialChain& chain = chips_[n].chains[kMemBistAddress];
  for (int32_t g = 0; g < kMemGroups; ++g) {
    const int32_t base = g * kMemGroupBits;
    chain.SetBit(base + doneBit, 1);
    for (int32_t bank = 0; bank < 2; ++bank)
      for (int32_t b = 0; b < kMemBankBits; ++b)
        chain.SetBit(base + kMemBankFirst + bank * kMemBankBits + b, (badBits_[n][g][bank] >> b) & 1);
  }
}

void cOstrelBus::SetBadMemoryBits(int32_t chip, int32_t chainGroup, int32_t bank, uint32_t bits) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!OstrelBusIsChip(chip) || chainGroup < 0 || chainGroup >= kMemGroups || bank < 0 || bank > 1)
    return;
  // Bits above the 17 of a bank are cut off. The chain shows the fault only once a memory test
  // runs again.
  badBits_[chip][chainGroup][bank] = bits & ((1u << kMemBankBits) - 1);
}

int32_t cOstrelBus::ChainLength(int32_t chip, int32_t address) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!OstrelBusIsChip(chip) || !IsAddress(address)) return 0;
  return chips_[chip].chains[address].Length();
}

uint32_t cOstrelBus::ChainField(int32_t chip, int32_t address, int32_t first, int32_t width) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!OstrelBusIsChip(chip) || !IsAddress(address)) return 0;
  return chips_[chip].chains[address].Field(first, width);
}

uint64_t cOstrelBus::BitsShifted(int32_t chip, int32_t address) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!OstrelBusIsChip(chip) || !IsAddress(address)) return 0;
  return chips_[chip].shifted[address];
}

int32_t cOstrelBus::Address(int32_t chip) const {
  std::lock_guard<std::mutex> hold(lock_);
  return OstrelBusIsChip(chip) ? static_cast<int32_t>(chips_[chip].address) : 0;
}

}  // namespace sim
