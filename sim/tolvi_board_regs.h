// The Tolvi board's own clock reference and fan events, beside the Velmar board's models it
// shares. The reference select (0x40, bit 1) takes the external 10 MHz reference when one is
// present; the clock status (bits 20 and 21 of 0x44, over the identity word) says whether an
// external clock is seen and whether it was taken. A lost external reference raises the clock
// fault (board status bit 16) while the reference is taken and its cause is enabled (control bit
// 16); the fault lasts until the internal reference is selected. Stopped fans raise the one-fan
// warning (bit 8, one fan) or the fan failure (bit 9, more), each while its cause is enabled
// (control bits 8 and 9). Each event is raised once when its condition comes; the fans running
// again clear their bits.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/board_register_handler.h"

namespace sim {

class cAcquisitionBoard;

class cTolviBoardRegs final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegRefSelect = 0x40, kRegClockStatus = 0x44;
  static constexpr uint32_t kRefSelectBit = 0x2;
  static constexpr uint32_t kClockNoExternal = 0x100000, kClockExternalTaken = 0x200000;
  static constexpr uint32_t kIdentityBits = 0xFFFF;
  static constexpr uint32_t kStatusOneFan = 1u << 8, kStatusFanFailure = 1u << 9,
                            kStatusClockFault = 1u << 16;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;
  void Poll(cBoardAccess& board) override;

  // The external 10 MHz reference comes or goes.
  void SetExternalReference(bool present);
  bool ExternalReference() const;
  // The fans whose bits are set in `mask` stop (0: all run).
  void SetStoppedFans(uint32_t mask);

  // Adds the handler to the board: the reference select's word.
  static std::shared_ptr<cTolviBoardRegs> AddTo(cAcquisitionBoard& board);

 private:
  void UpdateClockStatus(cBoardAccess& board) const;

  mutable std::mutex lock_;
  bool external_ = true;
  bool lostPending_ = false;
  uint32_t fans_ = 0;
  bool fansPending_ = false;
};

}  // namespace sim
