// The Velmar board's calibrator output, Aux Out, and the cable the simulated world connects it
// with. The instrument drives it through two acquisition-board registers:
//
//   0x120  the 16-bit level DAC (bit 16 strobes; the code is taken when the strobe falls)
//   0x128  the mode register (4: DC, the level DAC's voltage; other values: pulse modes, whose
//          waveforms are not simulated and leave Aux Out at 0 V)
//
// The level DAC's transfer is 13148 codes per volt around code 32768, exactly the instrument's
// default calibrator line. The cable (sim-control `auxout`) reaches any of the four inputs, all
// of them at once (a splitter, so that a calibration may run unattended) or none; an input on the
// cable sees the Aux Out voltage in place of its own signal.
#pragma once
#include <atomic>
#include <cstdint>

#include "sim/board_register_handler.h"

namespace sim {

class cAuxOut final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegLevel = 0x120, kRegMode = 0x128;
  static constexpr uint32_t kStrobeBit = 0x10000;
  static constexpr uint32_t kDcMode = 4;
  static constexpr double kZeroCode = 32768, kCodesPerVolt = 13148;
  static constexpr uint32_t kAllInputs = 0xF;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // The volts at Aux Out now.
  double Volts() const;
  // Bit n: input n is on the cable.
  void Connect(uint32_t inputs);
  uint32_t Connected() const { return connected_.load(); }
  // Changes with every new level, mode or connection.
  uint64_t Generation() const { return generation_.load(); }

 private:
  std::atomic<uint32_t> level_{static_cast<uint32_t>(kZeroCode)};
  std::atomic<uint32_t> mode_{0};
  std::atomic<uint32_t> connected_{0};
  std::atomic<uint64_t> generation_{0};
};

}  // namespace sim
