// The ports of the Velmar board's four AD5532 DAC chips (32 channels of 14 bits each).
//
//   0x110  command word: bits 24-27 chip selects (active low: chip n takes the command while
//          bit 24 + n is 0), bit 29 load, bit 22 write, bit 20 the offset instead of a channel,
//          bits 14-18 the channel, bits 0-13 the code
//   0x114  status: bit 4 busy for 30 us (on the platform clock) after each command with the load
//          bit; bits 0-3 the inputs' overload latches
//
// A command takes effect when it is given; the busy time is the chip's settling.
//
// The overload detector of input n (chip n): while its enable, bit 4 + n of the board control
// register 0x0, is set, the latch of n sets when the signal at the detector goes above the volts
// of DAC channel 26 or below those of channel 25; channel 27 written above 5 V resets it. A latch
// shows in 0x114 and as board status bit 4 + n (through the board event,
// sim/velmar_board_regs.h). The detector sees the input amplified so that 2.5 full-scale ranges
// span 1 to 5 V (OverloadDetectorGain): the instrument's thresholds of 0.55 of that span put the
// overload at 0.55 full-scale ranges from the screen centre, the top and bottom scales clamped.
//
// On the Tolvi board (SetTolviDetectors) each input's Pellow chip holds the detector: it trips
// above the volts of channel 25 or below those of channel 24, a pulse of channel 26 to 5 V or more
// resets it, and a read of 0x114 acknowledges every latch (one whose overload goes on sets again
// when the detector looks again: at once with unannounced inputs, at the next change of the
// signals, codes or enables with announced ones, so a lasting overload raises no stream of events). Its detector sees the input so that the chip's +-8 V thresholds lie 1.375
// full-scale ranges from 0 V, where the Velmar detector trips at its middle scales
// (TolviOverloadDetectorGain).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sim/board_register_handler.h"

namespace sim {

// The detector's gain for an input at a full-scale range (volts over eight divisions).
double OverloadDetectorGain(double fullScale);
double TolviOverloadDetectorGain(double fullScale);

class cAd5532Ports final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegData = 0x110;
  static constexpr uint32_t kRegStatus = 0x114;
  static constexpr uint32_t kBusy = 0x10;
  static constexpr uint64_t kBusyNs = 30'000;
  static constexpr int32_t kChips = 4;
  static constexpr int32_t kChannels = 32;
  // A channel never written.
  static constexpr int32_t kNoCode = -1;

  cAd5532Ports();

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

  void Poll(cBoardAccess& board) override;

  // The lowest and highest volts of input n's signal at its detector (false: none known).
  using InputExtremes = std::function<bool(int32_t input, double* low, double* high)>;
  // announced: whoever supplies the extremes calls InputsChanged whenever the signals change;
  // the detectors are then worked out only when the signals, the DAC codes or the enables
  // changed, not at every register access. Otherwise they are worked out at every poll.
  void SetInputExtremes(InputExtremes extremes, bool announced = false);
  void InputsChanged() { inputsVersion_.fetch_add(1, std::memory_order_relaxed); }
  // Board status bits that rose (bit 4 + n for input n's latch).
  using StatusRaise = std::function<void(uint32_t statusBits)>;
  void SetStatusRaise(StatusRaise raise);
  // Called after each command that wrote a code (outside the ports' lock): what follows the
  // inputs' levels looks at them then.
  using CommandSeen = std::function<void()>;
  void SetCommandSeen(CommandSeen seen);
  // The overload latches (bit n for input n).
  uint32_t Overloads() const;
  // The Tolvi board's detectors and acknowledge.
  void SetTolviDetectors(bool on);

  int32_t Code(int32_t chip, int32_t channel) const;
  int32_t OffsetCode(int32_t chip) const;
  int32_t Commands() const;

 private:
  mutable std::mutex lock_;
  std::array<std::array<int32_t, kChannels>, kChips> codes_;
  std::array<int32_t, kChips> offsets_;
  uint64_t busyUntilNs_ = 0;
  int32_t commands_ = 0;
  uint32_t overloads_ = 0;
  // The detectors' channels: positive and negative thresholds, reset; the acknowledge by a read.
  int32_t posThreshold_, negThreshold_, latchReset_;
  bool ackOnRead_ = false;
  struct sDetectorInputs {
    InputExtremes extremes;
    bool announced = false;
  };
  // Replaced whole, never changed: a poll takes its own reference.
  std::shared_ptr<const sDetectorInputs> inputs_;
  std::shared_ptr<const StatusRaise> raise_;
  std::shared_ptr<const CommandSeen> seen_;
  // What the latches were last worked out from.
  struct sDetectorKey {
    uint32_t enables = 0;
    int32_t commands = -1;
    uint64_t inputs = 0;
    bool operator==(const sDetectorKey&) const = default;
  };
  sDetectorKey lastKey_;
  std::atomic<uint64_t> inputsVersion_{0};
};

}  // namespace sim
