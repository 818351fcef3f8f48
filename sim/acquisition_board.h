// The acquisition board's housekeeping registers, as a register model over the board's window:
// the state lives in the window's own bytes, and only the offsets with side effects are handled
// here, so plain reads of the window see what the hooked ones see.
//
//   0x00  interrupt enable   bit 1 front-panel key, bit 2 board timer
//   0x04  interrupt status   pending bits; writing ones clears them; bit 0 (the panel is ready
//                            for a byte) is always set
//   0x08  board status       cleared at bring-up
//   0x10  panel port         0x400 acknowledges a key; b | 0x100, then b, sends the panel b
//   0x14  key word           16 bits
//   0x20  timer count        2 MHz ticks to load
//   0x24  timer counter      counts down at 2 MHz on the platform clock while running
//   0x28  timer control      bit 0 run, a rising bit 1 loads the count
//   0x2C  timer expired      1 once the counter has run out; writing clears it, and so does
//                            loading a count (the timer's interrupt with it)
//   0x44  identity           the board's identity word (read only)
//   0x140 NVRAM access word  bits 0-14 cell, 16 read, 17 strobe, 24-31 data (a falling strobe
//                            ends the cycle)
//   0x144 NVRAM data         the cell of the last read cycle
//
// An interrupt pending while its enable bit is set raises the board's interrupt line, whose
// service routine is the board driver's: it sends the panel its bytes (transmit), reads a key
// word and acknowledges it, reads the counter of an expiry into its timer queue and switches the
// timer interrupt off until it is enabled again, and announces board events. An expiry stays
// pending until its count is replaced: stopping or running the counter (as the routine does to
// read it, and the instrument at any time) does not end it, so that no expiry is lost between
// the counter running out and the routine taking it.
//
// The board's other registers get their side effects from register handlers
// (sim/board_register_handler.h) added for their word offsets.
//
// The Kandor board (the Terrazo build of the driver) has the same registers at other offsets, as
// bytes: interrupt enable 0xA50000 and status 0xA50004 (bit 2 the timer, bits 3-6 the board's
// events), the count loaded as halves (0xA58004, then the low half at 0xA58000, which loads it),
// the counter read at 0xA58000, the counter run by bit 16 of 0xA58008, one panel byte register
// 0xA58010 (a byte written goes to the panel, a read takes the key byte and ends the key
// interrupt) and the identity word at 0xA00000; it has no board status, expiry register or NVRAM
// port.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/device/mmio.h"
#include "sim/board_register_handler.h"

namespace sim {

// Where delivered words go (the driver's queues and events).
class cBoardInterrupts {
 public:
  virtual ~cBoardInterrupts() = default;
  // The timer started counting towards an expiry (TimerDueNs): whoever polls the board looks
  // again by then. Called without the board's lock.
  virtual void TimerStarted() {}
  // An interrupt is pending with its enable bit set: the board's line is raised. Called without
  // the board's lock.
  virtual void InterruptPending() {}
  // Makes one register access, `access(context)`, as the machine's processor would: never in the
  // middle of the interrupt routine, which the processor runs to its end once it has taken the
  // interrupt. Otherwise a read-modify-write of the enable register by the instrument (through
  // its mapping) could read the enables the routine has switched off only while it works, and
  // write them back off for good. Called without the board's lock.
  virtual void Serialise(void (*access)(void*), void* context) { access(context); }
};

// Where a board keeps the registers the model serves itself. kNone: the board has no such
// register.
struct sAcqBoardLayout {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t interruptEnable, interruptStatus, boardStatus, panelPort, keyWord;
  uint32_t timerCount, timerCountHigh, timerCounter, timerControl, timerExpired;
  uint32_t identity, nvramAccess, nvramData;
  uint32_t timerRun;   // the run bit of the timer control word
  uint32_t timerLoad;  // its rising load bit; 0: writing the count's low half loads it
  bool bytePanel;      // one byte register for the panel both ways
  // Interrupt bits always enabled: the Tolvi board's event, gated by its causes' own enables in
  // the control register (whose bit 9 enables the fan-failure cause there).
  uint32_t alwaysEnabled = 0;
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
  static constexpr uint32_t kIrqTransmit = 1u << 0;
  static constexpr uint32_t kIrqKey = 1u << 1;
  static constexpr uint32_t kIrqTimer = 1u << 2;
  // The board's event (probes, overloads, fans, clock faults).
  static constexpr uint32_t kIrqBoardEvent = 1u << 9;
  static constexpr uint32_t kNvramCells = 0x8000;
  static constexpr uint64_t kTimerHz = 2'000'000;

  static const sAcqBoardLayout kVelmarLayout;
  static const sAcqBoardLayout kKandorLayout;
  static const sAcqBoardLayout kTolviLayout;

  cAcquisitionBoard(std::span<std::byte> window, uint16_t idWord, cBoardInterrupts& sink,
                    const sAcqBoardLayout& layout = kVelmarLayout);
  const sAcqBoardLayout& Layout() const { return layout_; }

  // Bring-up: board status cleared, key interrupt on.
  void Start();
  void SetKeyInterrupt(bool on);
  bool KeyInterrupt() const;
  // A front-panel key, pending in the key word for the interrupt routine: false when its
  // interrupt is off.
  bool Key(uint32_t word);
  // Lets the timer and the handlers catch up with the platform clock.
  void Poll();
  // The running timer's count ends now: it expires (with its interrupt) as when it runs out.
  // Nothing while no expiry is to come.
  void RunTimerOut();
  // When the running timer runs out, in ns on the platform clock; none while no expiry is to come.
  std::optional<uint64_t> TimerDueNs() const;
  // Serves the words [first, last] (4-byte aligned offsets inside the window) with `handler`.
  // False, and nothing added, for a range that is misaligned, reversed, outside the window, or
  // meets a register of the board's own or of another handler.
  bool AddHandler(uint32_t first, uint32_t last, std::shared_ptr<cBoardRegisterHandler> handler);
  // The bytes the front panel received, oldest first (the last kPanelBytesKept).
  std::vector<uint8_t> PanelBytes() const;
  static constexpr size_t kPanelBytesKept = 256;
  // The NVRAM cells (for persistence).
  std::vector<uint8_t> NvramCells() const;
  void SetNvramCells(std::span<const uint8_t> cells);

  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t offset) override;
  uint32_t Read32(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  void Write16(uint32_t offset, uint16_t value) override;
  void Write32(uint32_t offset, uint32_t value) override;

 private:
  struct sHandlerRange {
    uint32_t first, last;
    cBoardRegisterHandler* handler;
  };
  class cAccess final : public cBoardAccess {
   public:
    explicit cAccess(cAcquisitionBoard& board) : board_(board) {}
    uint32_t Word(uint32_t offset) const override;
    void SetWord(uint32_t offset, uint32_t value) override;

   private:
    cAcquisitionBoard& board_;
  };

  cBoardRegisterHandler* HandlerFor(uint32_t word) const;
  uint32_t Get(uint32_t offset) const;
  void Set(uint32_t offset, uint32_t value);
  // Lock held.
  void AdvanceTimer();
  void ClearExpiry();
  uint32_t ReadLocked(uint32_t offset, unsigned width);
  void WriteLocked(uint32_t offset, unsigned width, uint32_t value);
  uint32_t Counter() const;
  // One hooked access: a write of *value, or a read when value is null.
  uint32_t Access(uint32_t offset, unsigned width, const uint32_t* value);

  bool Has(uint32_t reg) const { return reg != sAcqBoardLayout::kNone; }
  bool Pending() const;

  std::span<std::byte> window_;
  cBoardInterrupts& sink_;
  const sAcqBoardLayout layout_;
  mutable std::mutex lock_;
  std::vector<uint8_t> nvram_;
  bool running_ = false;
  bool armed_ = false;         // an expiry is still to come
  uint64_t loadedTicks_ = 0;   // the counter when it last started or was loaded
  uint64_t startNs_ = 0;       // when it did, on the platform clock
  bool timerStarted_ = false;  // a write started it: the sink hears of it after the lock
  std::vector<std::shared_ptr<cBoardRegisterHandler>> handlers_;
  std::vector<sHandlerRange> ranges_;
  std::deque<uint8_t> panelBytes_;
  int32_t strobedByte_ = -1;  // the byte a strobed write announced
  cAccess access_{*this};
};

}  // namespace sim
