// The acquisition board's housekeeping registers, as a register model over the board's window:
// the state lives in the window's own bytes, and only the offsets with side effects are handled
// here, so plain reads of the window see what the hooked ones see.
//
//   0x00  interrupt enable   bit 1 front-panel key, bit 2 board timer
//   0x04  interrupt status   pending bits; writing ones clears them
//   0x08  board status       cleared at bring-up
//   0x10  panel port         0x400 acknowledges a key
//   0x14  key word           16 bits
//   0x20  timer count        2 MHz ticks to load
//   0x24  timer counter      counts down at 2 MHz on the platform clock while running
//   0x28  timer control      bit 0 run, a rising bit 1 loads the count
//   0x2C  timer expired      1 once the counter has run out; writing clears it
//   0x44  identity           the board's identity word (read only)
//   0x140 NVRAM access word  bits 0-14 cell, 16 read, 17 strobe, 24-31 data (a falling strobe
//                            ends the cycle)
//   0x144 NVRAM data         the cell of the last read cycle
//
// An expiry or a key whose interrupt is enabled is delivered as a word to the board's queues;
// the timer interrupt then switches itself off until it is enabled again.
//
// Other registers with side effects are served by handlers that other models register for a
// range of words (AddHandler).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/device/mmio.h"

namespace sim {

// Where delivered words go (the driver's queues and events).
class cBoardInterrupts {
 public:
  virtual ~cBoardInterrupts() = default;
  // False when the word was dropped.
  virtual bool DeliverTimerWord(uint32_t word) = 0;
  virtual bool DeliverKeyWord(uint32_t word) = 0;
};

// Serves a range of the board's 32-bit registers. Called with the board's lock held; `offset` is
// the word's offset (a multiple of 4). A narrower write arrives merged into the whole word; the
// window holds what was written, and `stored` is that.
class cBoardRegisterHandler {
 public:
  virtual ~cBoardRegisterHandler() = default;
  virtual uint32_t ReadWord(uint32_t offset, uint32_t stored) = 0;
  virtual void WriteWord(uint32_t offset, uint32_t value, uint32_t old) = 0;
};

class cAcquisitionBoard final : public plat::mmio::RegisterModel {
 public:
  static constexpr uint32_t kRegInterruptEnable = 0x00;
  static constexpr uint32_t kRegInterruptStatus = 0x04;
  static constexpr uint32_t kRegBoardStatus = 0x08;
  static constexpr uint32_t kRegPanelPort = 0x10;
  static constexpr uint32_t kRegKeyWord = 0x14;
  static constexpr uint32_t kRegTimerCount = 0x20;
  static constexpr uint32_t kRegTimerCounter = 0x24;
  static constexpr uint32_t kRegTimerControl = 0x28;
  static constexpr uint32_t kRegTimerExpired = 0x2C;
  static constexpr uint32_t kRegIdentity = 0x44;
  static constexpr uint32_t kRegNvramAccess = 0x140;
  static constexpr uint32_t kRegNvramData = 0x144;
  static constexpr uint32_t kIrqKey = 1u << 1;
  static constexpr uint32_t kIrqTimer = 1u << 2;
  static constexpr uint32_t kNvramCells = 0x8000;
  static constexpr uint64_t kTimerHz = 2'000'000;

  cAcquisitionBoard(std::span<std::byte> window, uint16_t idWord, cBoardInterrupts& sink);

  // Bring-up: board status cleared, key interrupt on.
  void Start();
  void SetKeyInterrupt(bool on);
  // A front-panel key: false when its interrupt is off or the word was dropped.
  bool Key(uint32_t word);
  // Lets the timer catch up with the platform clock.
  void Poll();
  // The NVRAM cells (for persistence).
  std::vector<uint8_t> NvramCells() const;
  void SetNvramCells(std::span<const uint8_t> cells);
  // Words first..last (offsets, inclusive) served by `handler`; false when the range overlaps a
  // range already handled, or a register this board serves itself.
  bool AddHandler(uint32_t first, uint32_t last, std::shared_ptr<cBoardRegisterHandler> handler);

  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t offset) override;
  uint32_t Read32(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  void Write16(uint32_t offset, uint16_t value) override;
  void Write32(uint32_t offset, uint32_t value) override;

 private:
  uint32_t Get(uint32_t offset) const;
  void Set(uint32_t offset, uint32_t value);
  // Lock held. Words to deliver are collected and handed over after the lock is released.
  void AdvanceTimer(std::vector<uint32_t>& timerWords);
  void Deliver(std::vector<uint32_t>& timerWords);
  uint32_t ReadLocked(uint32_t offset, unsigned width);
  void WriteLocked(uint32_t offset, unsigned width, uint32_t value,
                   std::vector<uint32_t>& timerWords);
  uint32_t Counter() const;
  // One hooked access: a write of *value, or a read when value is null.
  uint32_t Access(uint32_t offset, unsigned width, const uint32_t* value);

  struct sHandled {
    uint32_t first, last;
    std::shared_ptr<cBoardRegisterHandler> handler;
  };
  cBoardRegisterHandler* HandlerOf(uint32_t word) const;

  std::vector<sHandled> handlers_;
  std::span<std::byte> window_;
  cBoardInterrupts& sink_;
  mutable std::mutex lock_;
  std::vector<uint8_t> nvram_;
  bool running_ = false;
  bool armed_ = false;         // an expiry is still to come
  uint64_t loadedTicks_ = 0;   // the counter when it last started or was loaded
  uint64_t startNs_ = 0;       // when it did, on the platform clock
};

}  // namespace sim
