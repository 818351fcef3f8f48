/*
 * Simulates the control and status words through which a driver writes the registers of four
 * front-end chips. Write latches the chip selects and, on a strobe, stores data, echo and busy
 * time; Read builds the status word from these when asked. One mutex guards this state, so the
 * getters may run beside register accesses.
 */
#include "sim/pellow_ports.h"

#include "platform/os/clock.h"

namespace sim {

uint32_t cPellowPorts::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  if (offset != kRegStatus) return stored;
  std::lock_guard<std::mutex> hold(lock_);
  if (faults_ & kFaultBrokenLink) return kEchoMask | kBusy;
  uint32_t echo = 0;
  // With several chips selected the highest one's echo is returned, with none 0.
  for (int32_t n = 0; n < kChips; ++n)
    if ((selected_ >> n) & 1) echo = echo_[static_cast<size_t>(n)];
  if (faults_ & kFaultWrongEcho) echo ^= 1;
  return (plat::clock::NowNs() < busyUntilNs_ ? kBusy : 0) | (echo & kEchoMask);
}

void cPellowPorts::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  if (offset == kRegStatus) {
    board.SetWord(offset, old);  // read only
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (faults_ & kFaultBrokenLink) return;
  // The selects follow every control write, strobe or not, so a driver can choose whose echo to
  // read without writing a register.
  selected_ = (value >> kSelectShift) & ((1u << kChips) - 1);
  // The strobe's rising edge takes the data.
  if ((value & kStrobe) == 0 || (old & kStrobe) != 0) return;
  const int32_t reg = static_cast<int32_t>((value >> kRegShift) & (kRegs - 1));
  const int32_t data = static_cast<int32_t>(value & kDataMask);
  for (int32_t n = 0; n < kChips; ++n) {
    if (((selected_ >> n) & 1) == 0) continue;
    const size_t c = static_cast<size_t>(n);
    regs_[c][static_cast<size_t>(reg)] = data;
    echo_[c] = value & kEchoMask;
    if (reg == kRegControlBits) programmed_[c] = true;
  }
  busyUntilNs_ = plat::clock::NowNs() + kBusyNs;
  ++writes_;
}

int32_t cPellowPorts::Reg(int32_t chip, int32_t reg) const {
  if (chip < 0 || chip >= kChips || reg < 0 || reg >= kRegs) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  return regs_[static_cast<size_t>(chip)][static_cast<size_t>(reg)];
}

bool cPellowPorts::Programmed(int32_t chip) const {
  if (chip < 0 || chip >= kChips) return false;
  std::lock_guard<std::mutex> hold(lock_);
  return programmed_[static_cast<size_t>(chip)];
}

void cPellowPorts::SetFaults(uint32_t faults) {
  std::lock_guard<std::mutex> hold(lock_);
  faults_ = faults;
}

int32_t cPellowPorts::Writes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return writes_;
}

std::optional<double> PellowVersionAdcVolts(uint32_t select, int32_t revision) {
  // The multiplexer's input bits (0-2 and the bank bit 5); bits 3-4 name the input.
  constexpr uint32_t kInputBits = 0x27, kVersionPin = 6;
  constexpr double kVersionVolts[] = {0.0, 0.05, 1.3};
  // Select 14 & 0x27 = 6 matches; 38 has the bank bit set and gives nothing.
  if ((select & kInputBits) != kVersionPin) return std::nullopt;
  if (revision < 0 || revision > 2) return std::nullopt;
  return kVersionVolts[revision];
}

}  // namespace sim
