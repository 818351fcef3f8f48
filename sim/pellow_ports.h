// The ports of the Tolvi board's four Pellow front-end chips:
//
//   0x160  control word: bits 0-5 data, 6-8 register, bit 9 write strobe, bit 10 read-back
//          request, bits 11-14 chip selects (chip n while bit 11 + n is 1)
//   0x164  status: bit 9 busy for kBusyNs (on the platform clock) after a strobe; bits 0-8 the
//          selected chip's last write (register in 6-8, data in 0-5)
//
// A write with the strobe (its rising edge) stores the data in the register of every selected chip. Registers:
// 0 system peaking, 1 and 2 output peaking, 3 input termination trim, 4 control (bits 0-1
// Gain2, 2-3 Gain3, bit 4 output 0 off, bit 5 output 1 off).
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "sim/board_register_handler.h"

namespace sim {

// Each chip's version pin on the board's measurement ADC (input 7 of the input's multiplexer,
// select code 8n + 6): 0 V for revision 0, 50 mV for revision 1, 1.3 V for revision 2 (2.1 and
// later); nothing for the other select codes.
std::optional<double> PellowVersionAdcVolts(uint32_t select, int32_t revision);

class cPellowPorts final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegControl = 0x160;
  static constexpr uint32_t kRegStatus = 0x164;
  static constexpr uint32_t kStrobe = 0x200, kBusy = 0x200, kEchoMask = 0x1FF;
  static constexpr int32_t kSelectShift = 11, kRegShift = 6;
  static constexpr uint32_t kDataMask = 0x3F;
  static constexpr uint64_t kBusyNs = 3'000;
  static constexpr int32_t kChips = 4, kRegs = 8;
  static constexpr int32_t kRegControlBits = 4;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  int32_t Reg(int32_t chip, int32_t reg) const;
  // A chip's control register was written at least once.
  bool Programmed(int32_t chip) const;
  int32_t Gain2(int32_t chip) const { return Reg(chip, kRegControlBits) & 3; }
  int32_t Gain3(int32_t chip) const { return (Reg(chip, kRegControlBits) >> 2) & 3; }
  bool OutputEnabled(int32_t chip, int32_t output) const {
    return ((Reg(chip, kRegControlBits) >> (4 + output)) & 1) == 0;
  }
  int32_t Writes() const;

  // Faults: a broken serial link (no write reaches a chip; the status lines all read high) and a
  // wrong echo (the read-back's lowest data bit inverted).
  static constexpr uint32_t kFaultBrokenLink = 0x1, kFaultWrongEcho = 0x2;
  void SetFaults(uint32_t faults);

 private:
  mutable std::mutex lock_;
  std::array<std::array<int32_t, kRegs>, kChips> regs_{};
  std::array<uint32_t, kChips> echo_{};
  std::array<bool, kChips> programmed_{};
  uint32_t selected_ = 0;
  uint64_t busyUntilNs_ = 0;
  int32_t writes_ = 0;
  uint32_t faults_ = 0;
};

}  // namespace sim
