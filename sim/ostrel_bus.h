// The Ostrel serial bus of the Velmar acquisition board and the serial chains of its four Ostrel
// ADC chips, each chain a shift register of the chip's true length.
//
//   0x1100  control lines, three per chip: 0x100 << n toggle (held, no effect here); a rising
//           0x10 << n runs chip n's memory self test, a rising 0x1 << n its pattern test: the
//           chip's MEM_BIST chain (address 21) then holds, for each of its eight groups (36 bits
//           from 36 g), the done bit of that test (pattern test at 36 g, self test at 36 g + 1)
//           and the two 17-bit bank fields of bad memory bits (36 g + 2, 36 g + 19), which are
//           0 unless a fault planted them
//   0x1110  bus latches: bits 0-4 bit count - 1, 0x40 << n select of chip n, 0x400 address
//           line, 0x800 start (a rising edge shifts)
//   0x1120  data word to shift out
//   0x1124  the word that came back out of the chips during the last shift (read only)
//   0x1128  status, bit 0 shifter busy (never: a shift completes at once)
//
// A start shifts the count's bits of the data word, the highest first, into every selected chip:
// with the address line up into the chip's 5-bit address register, else into the chain at that
// address (an address without a chain takes the bits and gives back 0). What falls out of the
// lowest selected chip comes back into 0x1124, the first bit out highest, so that a word shifted
// through a chain of its own length comes back as it went in.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/board_register_handler.h"
#include "sim/serial_chain.h"

namespace sim {

// Which chain lengths a chip has: the short (5-bit VOLT_TEST, 54-bit ROSTEL_CTL) or the long
// (6-bit VOLT_TEST, 66-bit ROSTEL_CTL with thermal offsets) forms.
struct sOstrelChainShape {
  bool longVoltTest = false;
  bool thermalOffsets = false;
};

class cOstrelBus final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegControl = 0x1100;
  static constexpr uint32_t kRegLatches = 0x1110;
  static constexpr uint32_t kRegData = 0x1120;
  static constexpr uint32_t kRegCapture = 0x1124;
  static constexpr uint32_t kRegStatus = 0x1128;
  static constexpr uint32_t kFirstRegister = kRegControl;
  static constexpr uint32_t kLastRegister = kRegStatus;
  static constexpr uint32_t kBitCountMask = 0x1F;
  static constexpr uint32_t kSelectShift = 6;
  static constexpr uint32_t kAddressLine = 0x400;
  static constexpr uint32_t kStart = 0x800;
  static constexpr int32_t kChips = 4;
  static constexpr int32_t kAddresses = 32;
  static constexpr int32_t kVoltTestAddress = 18;
  static constexpr int32_t kRostelCtlAddress = 1;

  explicit cOstrelBus(sOstrelChainShape shape = {});

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // The true length of a chip's chain at an address (0: no chain there).
  int32_t ChainLength(int32_t chip, int32_t address) const;
  // `width` bits (at most 32) of a chain from position `first`, as the chip holds them.
  uint32_t ChainField(int32_t chip, int32_t address, int32_t first, int32_t width) const;
  // The chain address a chip has been given.
  int32_t Address(int32_t chip) const;
  // How many bits have been shifted into a chip's chain at an address so far.
  uint64_t BitsShifted(int32_t chip, int32_t address) const;
  // A planted fault: the bad memory bits a chip's memory tests find in a bank (0 or 1) of a
  // chain group (0-7); 0 clears it.
  void SetBadMemoryBits(int32_t chip, int32_t chainGroup, int32_t bank, uint32_t bits);
  static constexpr int32_t kMemBistAddress = 21;
  static constexpr int32_t kMemGroups = 8;
  static constexpr int32_t kMemGroupBits = 36;
  static constexpr int32_t kMemBankBits = 17;

 private:
  struct sChip {
    uint32_t address = 0;
    std::vector<cSerialChain> chains;  // by address; length 0 where there is none
    std::vector<uint64_t> shifted;     // bits shifted in, by address
  };
  // One bit into a chip; answers the bit that fell out.
  int ShiftIn(sChip& chip, int bit, bool addressLine);
  void Shift(uint32_t latches, uint32_t data);
  // Lock held. The results of a memory test of chip n into its MEM_BIST chain: `doneBit` 0 the
  // pattern test's, 1 the self test's.
  void PutMemoryResults(int32_t n, int32_t doneBit);

  mutable std::mutex lock_;
  std::array<sChip, kChips> chips_;
  uint32_t capture_ = 0;
  // By chip, chain group and bank.
  uint32_t badBits_[kChips][kMemGroups][2] = {};
};

}  // namespace sim
