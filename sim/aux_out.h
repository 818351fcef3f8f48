// The Velmar board's calibrator output, Aux Out, and the cable the simulated world connects it
// with. The instrument drives it through two acquisition-board registers:
//
//   0x120  the 16-bit level DAC (bit 16 strobes; the code is taken when the strobe falls)
//   0x128  the mode register (4: DC, the level DAC's voltage; 8: the timing signal, which goes
//          straight to the converters of the inputs on the cable, sim/ostrel_slice_model.h, and
//          leaves Aux Out at 0 V; other values: pulse modes, whose waveforms are not simulated and
//          leave Aux Out at 0 V)
//
// The level DAC's transfer is 13148 codes per volt around code 32768, the instrument's default
// calibrator line, unless the profile seeds another zero code (`sim.auxout.zero_code`). The cable (sim-control `auxout`) reaches any of the four inputs or
// the aux trigger input (`auxout trig`), all of them at once (a splitter, so that a calibration
// may run unattended) or none; an input on the cable sees the Aux Out voltage in place of its own
// signal.
//
// BNC shorting caps (sim-control `cap`) put an input at 0 V whatever reaches it. The splitter's
// fixture carries a shorting relay per input that does what the input-bias null calibration asks
// of the operator: it closes when the input's null DAC starts its second sweep (code 0 right after
// the top of the first, 16065) and opens after that sweep's top, at the next other code.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sim/board_register_handler.h"

namespace sim {

class cAuxOut final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegLevel = 0x120, kRegMode = 0x128;
  static constexpr uint32_t kStrobeBit = 0x10000;
  static constexpr uint32_t kDcMode = 4, kTimingMode = 8;
  static constexpr double kZeroCode = 32768, kCodesPerVolt = 13148;
  static constexpr uint32_t kAllInputs = 0xF;
  static constexpr uint32_t kAuxTrigIn = 0x10;
  static constexpr uint32_t kEverything = kAllInputs | kAuxTrigIn;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // The volts at Aux Out now.
  double Volts() const;
  // The mode register.
  uint32_t Mode() const { return mode_.load(); }
  // The level DAC code that gives 0 V.
  void SetZeroCode(double code) { zeroCode_.store(code); }
  // Bit n: input n is on the cable; kAuxTrigIn: the aux trigger input.
  void Connect(uint32_t inputs);
  uint32_t Connected() const { return connected_.load(); }
  // Bit n: input n carries a shorting cap.
  void Cap(uint32_t inputs);
  // The splitter's relays (on with `auxout all`).
  void SetAutoCap(bool on);
  bool AutoCap() const { return autoCap_.load(); }
  // The inputs shorted now, with the inputs' null DAC codes as they stand (the relays follow
  // them; kNoCode for a code never written).
  uint32_t Shorted(const std::array<int32_t, 4>& nullCodes) const;
  // Changes with every new level, mode, connection or cap.
  uint64_t Generation() const { return generation_.load(); }

  // The null DAC's sweep, as the relays recognise it.
  static constexpr int32_t kNullSweepFirst = 0, kNullSweepTop = 16065;

 private:
  struct sRelay {
    int32_t lastCode = -1;
    bool seenTop = false;
    bool closed = false;
  };
  std::atomic<uint32_t> level_{static_cast<uint32_t>(kZeroCode)};
  std::atomic<double> zeroCode_{kZeroCode};
  std::atomic<uint32_t> mode_{0};
  std::atomic<uint32_t> connected_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint32_t> caps_{0};
  std::atomic<bool> autoCap_{false};
  mutable std::mutex relayLock_;
  mutable std::array<sRelay, 4> relays_{};
};

}  // namespace sim
