// The ports of the Velmar board's four AD5532 DAC chips (32 channels of 14 bits each).
//
//   0x110  command word: bits 24-27 chip selects (active low: chip n takes the command while
//          bit 24 + n is 0), bit 29 load, bit 22 write, bit 20 the offset instead of a channel,
//          bits 14-18 the channel, bits 0-13 the code
//   0x114  status: bit 4 busy for 30 us (on the platform clock) after each command with the load
//          bit; bits 0-3 the channels' overload flags (never set here)
//
// A command takes effect when it is given; the busy time is the chip's settling.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "sim/board_register_handler.h"

namespace sim {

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

  int32_t Code(int32_t chip, int32_t channel) const;
  int32_t OffsetCode(int32_t chip) const;
  int32_t Commands() const;

 private:
  mutable std::mutex lock_;
  std::array<std::array<int32_t, kChannels>, kChips> codes_;
  std::array<int32_t, kChips> offsets_;
  uint64_t busyUntilNs_ = 0;
  int32_t commands_ = 0;
};

}  // namespace sim
