// The Velmar board's calibrator output, Aux Out, and the cable the simulated world connects it
// with. The instrument drives it through two acquisition-board registers:
//
//   0x120  the 16-bit level DAC (bit 16 strobes; the code is taken when the strobe falls)
//   0x128  the mode register (4: DC, the level DAC's voltage; 0: off, 0 V; any other value: a
//          pulse mode)
//
// In a pulse mode Aux Out gives a pulse train that rests at 0 V and falls to -amplitude: 50 MHz in
// the edge mode (8), whose steps look at several periods on a screen of tens of nanoseconds, 5 MHz
// in the others, whose steps look at one edge at a time. Three channels of the fourth AD5532 chip
// (sim/ad5532_ports.h) shape it:
//
//   channel 30  amplitude: 0.5 V at code 11264, in proportion to the code
//   channel 31  edge speed: 10-90 % edges of 250 ps at code 0, 12.2 fs faster a code (50 ps at
//               the top code)
//   channel 29  duty cycle: the share of each period at 0 V, 50 % at code 7624, in proportion to
//               the code
//
// On the Tolvi board the duty cycle is channel 30 of the first chip instead. A channel never
// written counts as code 0. The profile seeds the amplitude's gain error
// (`sim.auxout.amplitude_error`) and the duty cycle's offset (`sim.auxout.duty_error`, a share of
// the period). Mode 8 with the amplitude and edge DACs both at 0x3FFF is the converters' timing
// signal instead: it goes straight to the converters of the inputs on the cable
// (sim/ostrel_slice_model.h) and leaves Aux Out at 0 V.
//
// The Tolvi board's source select (0x128) means other things: 4 DC, 8 the pulses (as the Velmar
// edge mode), 2 the fast edge (one edge at a time), 1 a square on the internal aux trigger path
// and 0 the secondary trigger chip's output: Aux Out itself gives 0 V in both.
//
// The level DAC's transfer is 13148 codes per volt around code 32768, the instrument's default
// calibrator line, unless the profile seeds another zero code (`sim.auxout.zero_code`). The cable (sim-control `auxout`) reaches any of the four inputs or
// the aux trigger input (`auxout trig`), all of them at once (a splitter, so that a calibration
// may run unattended) or none; an input on the cable sees the Aux Out voltage in place of its own
// signal.
//
// BNC shorting caps (sim-control `cap`) put an input at 0 V whatever reaches it. The splitter's
// fixture carries two relays per input that do what the input-bias null calibration asks of the
// operator: one lifts the input off the cable while its null DAC makes its first sweep (code 0
// up to 16065 in steps of 255; the input then sees its own open input, not whatever Aux Out
// gives), the other shorts it for the second sweep (code 0 right after the first's top) and opens
// after that sweep's top, at the next other code.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sim/board_register_handler.h"
#include "sim/signal_source.h"

namespace sim {

class cAuxOut final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegLevel = 0x120, kRegMode = 0x128;
  static constexpr uint32_t kStrobeBit = 0x10000;
  static constexpr uint32_t kOffMode = 0, kDcMode = 4, kTimingMode = 8, kEdgeMode = 8;
  // The pulse DACs' channels on the fourth chip, and the codes that make mode 8 the timing signal.
  static constexpr int32_t kPulseChip = 3;
  static constexpr int32_t kDutyChannel = 29, kAmplitudeChannel = 30, kRiseTimeChannel = 31;
  // The Tolvi board's duty-cycle DAC: channel 30 of the first chip.
  static constexpr int32_t kTolviDutyChip = 0, kTolviDutyChannel = 30;
  static constexpr int32_t kTimingDacCode = 0x3FFF;
  static constexpr double kEdgePulseHz = 50e6, kPulseHz = 5e6;
  static constexpr double kVoltsPerAmplitudeCode = 0.5 / 11264;
  static constexpr double kSlowestRiseSeconds = 250e-12, kRiseSecondsPerCode = 200e-12 / 16384;
  static constexpr double kDutyPerCode = 0.5 / 7624;
  static constexpr double kZeroCode = 32768, kCodesPerVolt = 13148;
  static constexpr uint32_t kAllInputs = 0xF;
  static constexpr uint32_t kAuxTrigIn = 0x10;
  static constexpr uint32_t kEverything = kAllInputs | kAuxTrigIn;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  // The pulse DACs' codes (negative: never written).
  struct sPulseDacs {
    int32_t duty = -1, amplitude = -1, riseTime = -1;
  };

  // The DC volts at Aux Out now (0 in the pulse modes).
  double Volts() const;
  // What Aux Out gives now, with the pulse DACs at `dacs`.
  sSignal Signal(const sPulseDacs& dacs) const;
  // The pulses of a pulse mode at `hz`, with the pulse DACs at `dacs`, whatever the mode now (the
  // trigger-path modes put them on the calibration path with Aux Out off).
  sSignal Pulses(const sPulseDacs& dacs, double hz) const;
  // Whether the converters' timing signal goes out now.
  bool TimingSignal(const sPulseDacs& dacs) const;
  // The pulses' seeded errors: the amplitude's gain error and the duty cycle's offset.
  void SetPulseErrors(double amplitudeError, double dutyError);
  // The mode register.
  uint32_t Mode() const { return mode_.load(); }
  // The Tolvi board's select meanings (else the Velmar modes).
  void SetTolviSelect(bool on) {
    tolvi_.store(on);
    ++generation_;
  }
  static constexpr uint32_t kTolviFastEdge = 2, kTolviPulses = 8;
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
  // The splitter's relays and the caps now (bit n for input n): the inputs shorted and the
  // inputs lifted off the cable, with the inputs' null DAC codes as they stand (the relays follow
  // them; kNoCode for a code never written).
  struct sRelayState {
    uint32_t shorted = 0, lifted = 0;
  };
  sRelayState Relays(const std::array<int32_t, 4>& nullCodes) const;
  // Changes with every new level, mode, connection or cap.
  uint64_t Generation() const { return generation_.load(); }

  // The null DAC's sweep, as the relays recognise it.
  static constexpr int32_t kNullSweepFirst = 0, kNullSweepTop = 16065, kNullSweepStep = 255;

 private:
  enum class eRelayPhase { kIdle, kOpenSweep, kBetweenSweeps, kShortSweep, kShortTop };
  struct sRelay {
    int32_t lastCode = -1;
    eRelayPhase phase = eRelayPhase::kIdle;
  };
  std::atomic<uint32_t> level_{static_cast<uint32_t>(kZeroCode)};
  std::atomic<double> zeroCode_{kZeroCode};
  std::atomic<double> amplitudeError_{0}, dutyError_{0};
  std::atomic<uint32_t> mode_{0};
  std::atomic<bool> tolvi_{false};
  std::atomic<uint32_t> connected_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint32_t> caps_{0};
  std::atomic<bool> autoCap_{false};
  mutable std::mutex relayLock_;
  mutable std::array<sRelay, 4> relays_{};
};

}  // namespace sim
